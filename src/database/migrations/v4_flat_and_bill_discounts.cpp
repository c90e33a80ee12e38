#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 4: flat line discounts and the discount on the bill total. The defaults describe every
// older row: line discounts were all percentages and nothing was taken off the total.
const std::string_view kFlatAndBillDiscounts = R"sql(
ALTER TABLE sale_items ADD COLUMN discount_kind TEXT NOT NULL DEFAULT 'percent'
    CHECK (discount_kind IN ('percent','amount'));
ALTER TABLE sale_items ADD COLUMN bill_discount_amount INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchase_items ADD COLUMN discount_kind TEXT NOT NULL DEFAULT 'percent'
    CHECK (discount_kind IN ('percent','amount'));
ALTER TABLE purchase_items ADD COLUMN bill_discount_amount INTEGER NOT NULL DEFAULT 0;

ALTER TABLE sales ADD COLUMN bill_discount_kind TEXT NOT NULL DEFAULT 'amount'
    CHECK (bill_discount_kind IN ('percent','amount'));
ALTER TABLE sales ADD COLUMN bill_discount_percent INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sales ADD COLUMN bill_discount_amount INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchases ADD COLUMN bill_discount_kind TEXT NOT NULL DEFAULT 'amount'
    CHECK (bill_discount_kind IN ('percent','amount'));
ALTER TABLE purchases ADD COLUMN bill_discount_percent INTEGER NOT NULL DEFAULT 0;
ALTER TABLE purchases ADD COLUMN bill_discount_amount INTEGER NOT NULL DEFAULT 0;
)sql";

}  // namespace ferovanta::database::migrations::scripts
