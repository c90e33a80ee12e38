#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 6: a supplier says whether it charges GST, instead of a missing GSTIN meaning that it
// charges none (for a customer the column is informational); and the further discount steps on
// the bill total.
const std::string_view kSupplierRegistrationAndExtraDiscounts = R"sql(
ALTER TABLE suppliers ADD COLUMN gst_registration TEXT NOT NULL DEFAULT 'regular'
    CHECK (gst_registration IN ('regular','composition','unregistered'));
ALTER TABLE customers ADD COLUMN gst_registration TEXT NOT NULL DEFAULT 'regular'
    CHECK (gst_registration IN ('regular','composition','unregistered'));

ALTER TABLE sales ADD COLUMN bill_discount_extra TEXT;
ALTER TABLE purchases ADD COLUMN bill_discount_extra TEXT;
)sql";

}  // namespace ferovanta::database::migrations::scripts
