#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 10: the supplier-bill key also drops, at both ends, the control characters (general
// category Cc) and every default-ignorable code point (direction marks and isolates, joiners, the
// soft hyphen, variation selectors, tags and the rest of Unicode's Default_Ignorable_Code_Point),
// trimmed as one set with White_Space: text copied from a PDF or a chat brings them along unseen.
// The bills already stored are keyed again so (util::bill_number_key).
//
// The set is spelt as ranges of code points and joined into text once. The 4,096 tags
// (U+E0000..U+E0FFF) join it only for a number that holds one: SQLite's trim reads its whole set
// at every call. U+0000 is left out, since SQLite reads a trim set only up to its first NUL. Only a
// number that starts or ends with something other than a printable ASCII character can have a key
// that changes, so the others are not rewritten. Keys may now meet where they did not ("SW-9" and
// "SW-9" followed by U+200E): the index on them is not unique, and such bills stay as they are,
// as the ones version 7 and 9 brought together did.
const std::string_view kBillKeyControlsAndMarks = R"sql(
WITH RECURSIVE
  edge_range(lo, hi) AS (VALUES
      (0x1, 0x20), (0x7F, 0xA0), (0xAD, 0xAD), (0x34F, 0x34F), (0x61C, 0x61C), (0x115F, 0x1160),
      (0x1680, 0x1680), (0x17B4, 0x17B5), (0x180B, 0x180F), (0x2000, 0x200F), (0x2028, 0x202F),
      (0x205F, 0x206F), (0x3000, 0x3000), (0x3164, 0x3164), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF),
      (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0x1BCA0, 0x1BCA3), (0x1D173, 0x1D17A)),
  edge(cp, hi) AS (SELECT lo, hi FROM edge_range UNION ALL SELECT cp + 1, hi FROM edge WHERE cp < hi),
  tag(cp) AS (SELECT 0xE0000 UNION ALL SELECT cp + 1 FROM tag WHERE cp < 0xE0FFF)
UPDATE purchases
   SET supplier_invoice_key = NULLIF(lower(trim(supplier_invoice_no,
           CASE WHEN supplier_invoice_no GLOB '*[' || char(0xE0000) || '-' || char(0xE0FFF) || ']*'
                THEN (SELECT group_concat(char(cp), '') FROM edge) || (SELECT group_concat(char(cp), '') FROM tag)
                ELSE (SELECT group_concat(char(cp), '') FROM edge) END)), '')
 WHERE supplier_invoice_no IS NOT NULL
   AND (unicode(supplier_invoice_no) NOT BETWEEN 0x21 AND 0x7E
        OR unicode(substr(supplier_invoice_no, -1)) NOT BETWEEN 0x21 AND 0x7E);
)sql";

}  // namespace ferovanta::database::migrations::scripts
