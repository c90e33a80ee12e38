#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 9, two steps.
//
// A sale keeps the buyer's GSTIN it was made for ('' when the buyer had none), as it keeps the
// state it was billed for, so that a customer who registers, changes GSTIN or moves later moves
// no filed voucher. The vouchers already there get both from their customer as they stand now,
// which is exactly what every GST file showed for them until today: the place of supply the
// GSTR-1 sections computed (the customer's state, else the state in the customer's GSTIN, else
// the shop's) and the GSTIN when it is not blank. Invoices and credit notes alike.
//
// The supplier-bill key also drops the invisible characters a bill can arrive wrapped in (zero
// width space U+200B, word joiner U+2060, byte-order mark U+FEFF), trimmed as one set with the
// White_Space list of version 7; every stored bill is keyed again so.
const std::string_view kSaleBuyerAndBillKey = R"sql(
ALTER TABLE sales ADD COLUMN buyer_gstin TEXT;
UPDATE sales
   SET place_of_supply_state = COALESCE(place_of_supply_state,
           (SELECT COALESCE(c.state_code, SUBSTR(c.gstin, 1, 2)) FROM customers c WHERE c.id = sales.customer_id),
           (SELECT state_code FROM company_profile WHERE id = 1)),
       buyer_gstin = COALESCE(
           (SELECT c.gstin FROM customers c WHERE c.id = sales.customer_id AND TRIM(c.gstin) <> ''), '');
UPDATE purchases
   SET supplier_invoice_key = NULLIF(lower(trim(supplier_invoice_no,
           char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200,
                8201, 8202, 8232, 8233, 8239, 8287, 12288, 8203, 8288, 65279))), '')
 WHERE supplier_invoice_no IS NOT NULL;
)sql";

}  // namespace ferovanta::database::migrations::scripts
