#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 7: each purchase keeps its supplier's bill number in the form two numbers are compared
// in (util::bill_number_key: Unicode White_Space trimmed at both ends, ASCII letters in lower
// case; NULL when there is no number or it is blank), so the duplicate-bill check reads an index
// instead of trimming every bill of the supplier. The program writes the key with every purchase;
// this script fills it for the rows already there. The character list is the White_Space set
// util::trim_ws trims, and TRIM with it removes whole characters; lower() folds ASCII letters only.
const std::string_view kSupplierBillKey = R"sql(
ALTER TABLE purchases ADD COLUMN supplier_invoice_key TEXT;
UPDATE purchases
   SET supplier_invoice_key = NULLIF(lower(trim(supplier_invoice_no,
           char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200,
                8201, 8202, 8232, 8233, 8239, 8287, 12288))), '')
 WHERE supplier_invoice_no IS NOT NULL;
CREATE INDEX ix_purchases_supplier_bill ON purchases(supplier_id, supplier_invoice_key);
)sql";

}  // namespace ferovanta::database::migrations::scripts
