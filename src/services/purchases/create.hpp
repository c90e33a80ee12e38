// Writing a new purchase bill or debit note, whole, inside the caller's transaction. The trade
// network calls create_purchase on its own transaction with an input it built in code, after
// validate_purchase_input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "services/billing.hpp"
#include "services/discount.hpp"
#include "services/purchases/detail.hpp"
#include "services/purchases/input.hpp"
#include "services/vouchers/lifecycle.hpp"

namespace ferovanta::services::purchases {

// The supplier's live bill that already carries a bill number (?1 the supplier, ?2 the number's
// util::bill_number_key): its voucher number, empty when it has none. Read through the index on
// (supplier_id, supplier_invoice_key).
inline constexpr std::string_view kEnteredSupplierBillSql =
    "SELECT COALESCE(voucher_no, '') FROM purchases "
    "WHERE supplier_id = ?1 AND supplier_invoice_key = ?2 "
    "AND doc_type = 'purchase' AND status <> 'cancelled' AND deleted_at IS NULL "
    "LIMIT 1";

// The new header row with zero totals, the supplier's bill number kept also as its
// util::bill_number_key; gives its id.
Result<std::int64_t> insert_purchase_header(database::Tx& tx, std::string_view uuid, const PurchaseInput& input,
                                            std::string_view doc_type, std::string_view voucher_no,
                                            bool is_interstate, std::int64_t now);

// The voucher's figures once its lines are written. The list of steps is kept only when it holds
// more than the discount on the total.
Status update_purchase_totals(database::Tx& tx, std::int64_t purchase_id, const billing::BillTotals& totals,
                              const std::vector<DiscountStep>& steps, std::int64_t paid_amount, std::int64_t now);

// Base quantity already sent back, per product, by the live debit notes against the bill.
Result<vouchers::Quantities> returned_quantities(database::Tx& tx, std::int64_t bill_id);

// Paise per base unit at which `value` paise of stock comes in for `base_quantity` thousandths:
// value × 1000 / base_quantity, truncated. `base_quantity` is above 0.
Result<std::int64_t> stock_cost_rate(std::int64_t value, std::int64_t base_quantity);

// The bill a correction replaces, as the duplicate supplier-bill test knows it: its supplier and
// the util::bill_number_key of its number.
struct ReplacedBill {
    std::optional<std::int64_t> supplier_id;
    std::string key;
};

// Writes the whole voucher (a bill, or a debit note when `is_return`) with its lines, stock and
// payment, and gives it back as saved. Never commits: any failure leaves the caller to roll back
// everything, number included. `overrides` (product id to tax rate) win over the products' own
// rates; a debit note against a bill adds the bill's rates where the caller gave none. A
// correction names the bill it replaces: keeping that bill's supplier and number is not entering
// the number again.
Result<PurchaseDetail> create_purchase(database::Tx& tx, const PurchaseInput& input, bool is_return,
                                       const TaxRateOverrides& overrides,
                                       const std::optional<ReplacedBill>& replaced = std::nullopt);

}  // namespace ferovanta::services::purchases
