// Writing a new sale invoice or credit note, whole, inside the caller's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "services/billing.hpp"
#include "services/masters/products.hpp"
#include "services/discount.hpp"
#include "services/sales/detail.hpp"
#include "services/sales/input.hpp"
#include "services/vouchers/create.hpp"

namespace ferovanta::services::sales {

inline constexpr std::string_view kSaleDocType = "sale";
inline constexpr std::string_view kSaleReturnDocType = "sale_return";

// The price list a voucher is stored under: the one given, else "retail".
std::string default_price_tier(const std::optional<std::string>& price_tier);

// What the law fixed on the day a voucher was made, kept with it: its tax heads (IGST when
// inter-state, else CGST and SGST), the state code it was billed for (none when neither the
// customer's nor the shop's state was known) and the buyer's GSTIN ('' when the buyer had none).
struct BilledFor {
    bool interstate = false;
    std::optional<std::string> place_of_supply;
    std::string buyer_gstin;
};

// What the live or cancelled sale `sale_id` was made for; none when there is no such row. A
// voucher written without them has its customer's as the GST files read them.
Result<std::optional<BilledFor>> billed_for_sale(database::Tx& tx, std::int64_t sale_id);

// The new header row with zero totals; gives its id.
Result<std::int64_t> insert_sale_header(database::Tx& tx, std::string_view uuid, const SaleInput& input,
                                        std::string_view doc_type, std::optional<std::int64_t> original_id,
                                        std::string_view invoice_no, const BilledFor& billed,
                                        std::string_view price_tier, std::int64_t now);

// The voucher's figures once its lines are written. `steps` is every bill-discount step as
// entered; the list is kept only when it holds more than the discount on the total.
Status update_sale_totals(database::Tx& tx, std::int64_t sale_id, const billing::BillTotals& totals,
                          const DiscountStep& first_step, const std::vector<DiscountStep>& steps,
                          std::int64_t paid_amount, std::int64_t now);

// Product id to base quantity from rows of (product_id, quantity).
std::map<std::int64_t, std::int64_t> returned_quantities(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows);

// Writes the whole voucher (an invoice, or a credit note when `is_return`) and gives it back as
// saved. Never commits: any failure leaves the caller to roll back everything, number included.
// `overrides` (product id to tax rate) win over the products' own rates; a credit note against
// an invoice adds the invoice's rates where the caller gave none. The voucher is made for `kept`
// when given (a correction for the same customer), else for its customer as they stand; a credit
// note against an invoice is made for what the invoice was, whatever is given.
Result<SaleDetail> create_sale(database::Tx& tx, const SaleInput& input, bool is_return,
                               const TaxRateOverrides& overrides, const std::optional<BilledFor>& kept = std::nullopt);

// The amount a voucher stores as paid: the total for a walk-in, nothing on credit, else what was
// received held between 0 and the total.
std::int64_t settled_amount(const SaleInput& input, std::int64_t total);

}  // namespace ferovanta::services::sales
