// What writing a sale or a purchase reads before its own rows: the shop's settings and the
// products of the lines, and the base quantity a line posts to the stock ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "services/vouchers/input.hpp"

namespace ferovanta::services::vouchers {

// What the company profile decides for a voucher; the defaults hold when there is no profile:
// no state, a regular registrant, the year starting in April.
struct Shop {
    std::optional<std::string> state_code;
    int start_month = 4;  // 0 when the stored month is unusable, which numbering refuses
    bool regular = true;
};
Result<Shop> read_shop(database::Tx& tx);

// What writing a line needs of its product: a live product as the product reader finds it
// (inactive ones included), cut to these fields.
struct LineProduct {
    std::int64_t id = 0;
    std::string name;
    std::int64_t base_unit_id = 0;
    std::optional<std::int64_t> secondary_unit_id;
    std::optional<std::int64_t> conversion_factor;  // base units per secondary unit, thousandths
    std::optional<std::int64_t> tax_rate;           // the rate of the product's GST rate row
    std::optional<std::int64_t> mrp;
    bool is_service = false;
};

// The products of the lines, line i paired with the product read for line i: "Product not found"
// for a missing or deleted one, and a line in a unit that is neither of the product's units is
// refused, as it would post the wrong quantity at the wrong price.
Result<std::vector<LineProduct>> read_products(database::Tx& tx, const std::vector<LineInput>& items);

// Base quantity (thousandths of the base unit) posted for `quantity` of a line in `unit_id`;
// a quantity in the secondary unit is converted and truncated.
Result<std::int64_t> base_quantity(std::int64_t quantity, std::int64_t unit_id,
                                   std::optional<std::int64_t> secondary_unit_id,
                                   std::optional<std::int64_t> conversion_factor);

}  // namespace ferovanta::services::vouchers
