/*
 * Ends or corrects purchase bills and debit notes by giving the shared voucher functions the SQL,
 * messages and callbacks that are particular to purchases. Cancelling and correcting both pass
 * through `cancel_purchase_in_tx`, while deletion hands the same rules to the shared delete. A
 * correction cancels the old voucher, creates its successor through `create_purchase`, and
 * supplies a test for returns the new bill no longer covers. Each public operation does its work
 * in one transaction.
 */
#include "services/purchases/cancel.hpp"

#include <vector>

#include "services/limits.hpp"
#include "services/purchases/create.hpp"
#include "services/validation.hpp"
#include "services/vouchers/lifecycle.hpp"
#include "util/text.hpp"

namespace ferovanta::services::purchases {

using database::Tx;

namespace {

// The entries are positional, so their order must match `VoucherRules`. The placeholders change
// meaning between statements: where `revised_from_id` is set, ?1 is the correction and ?2 the
// voucher it replaces, but where returns are moved, ?1 is the old bill and ?2 the new one. The
// tests for a live return must stay alike here and in `returns_beyond`.
const vouchers::VoucherRules kPurchaseRules{
    "purchases",
    "Purchase not found",
    "SELECT EXISTS(SELECT 1 FROM purchases WHERE original_purchase_id = ?1 AND doc_type = 'purchase_return' "
    "AND status <> 'cancelled' AND deleted_at IS NULL)",
    "This bill has returns against it. Cancel or delete those first.",
    "SELECT id FROM purchases WHERE revised_from_id = ?1 AND deleted_at IS NULL LIMIT 1",
    "UPDATE purchases SET status = 'cancelled', cancelled_at = ?2, cancel_reason = ?3, updated_at = ?2 "
    "WHERE id = ?1",
    "UPDATE purchases SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
    "UPDATE purchases SET revised_from_id = ?2, updated_at = ?3 WHERE id = ?1",
    "UPDATE purchases SET original_purchase_id = ?2 "
    "WHERE original_purchase_id = ?1 AND doc_type = 'purchase_return' AND status <> 'cancelled' "
    "AND deleted_at IS NULL",
};

Result<std::optional<vouchers::Standing>> purchase_standing(Tx& tx, std::int64_t id) {
    FV_ASSIGN(const auto header, load_purchase_header(tx, id));
    // An id without a header gives an empty standing, not an error, so the shared code decides how
    // to answer.
    if (!header) return std::optional<vouchers::Standing>();
    // A debit note took stock out, so its reversal brings it back in.
    return std::optional<vouchers::Standing>(
        vouchers::Standing{header->doc_date, header->status, header->doc_type == kPurchaseReturnDocType});
}

// The live returns now against `bill_id` that it no longer covers.
Result<std::vector<std::string>> returns_beyond(Tx& tx, std::int64_t bill_id) {
    FV_ASSIGN(const auto original, load_purchase_header(tx, bill_id));
    if (!original) return std::vector<std::string>{};
    // The supplier and the lines are passed because a return depends on both: a correction to
    // another supplier, or one without the returned items, leaves that return uncovered.
    return vouchers::returns_beyond(tx, bill_id, original->supplier_id,
                                    "SELECT id, voucher_no, supplier_id FROM purchases WHERE original_purchase_id = ?1 "
                                    "AND doc_type = 'purchase_return' AND status <> 'cancelled' AND deleted_at IS NULL ORDER BY id",
                                    [](Tx& t, std::int64_t id) { return load_purchase_items(t, id); });
}

}  // namespace

Status ensure_no_live_returns(Tx& tx, std::int64_t id) {
    return vouchers::ensure_no_live_returns(tx, kPurchaseRules, id);
}

Status mark_purchase_cancelled(Tx& tx, std::int64_t id, const std::optional<std::string>& reason, std::int64_t now) {
    // The bind order follows the statement: ?2 is the time and fills both `cancelled_at` and
    // `updated_at`, ?3 is the reason.
    FV_CHECK(tx.execute(kPurchaseRules.mark_cancelled_sql, {id, now, reason}));
    return {};
}

// Does not look for live returns itself. `cancel_purchase` refuses them beforehand, whereas a
// correction must get past this point with returns in place, since they move to the new bill.
Result<PurchaseDetail> cancel_purchase_in_tx(Tx& tx, std::int64_t id, const std::optional<std::string>& reason) {
    FV_CHECK(vouchers::cancel_in_tx(tx, kPurchaseRules, id, reason, purchase_standing));
    FV_ASSIGN(auto reloaded, load_purchase_header(tx, id));
    if (!reloaded) return AppError::message("Failed to reload the cancelled purchase");
    FV_ASSIGN(auto items, load_purchase_items(tx, id));
    return PurchaseDetail{std::move(*reloaded), std::move(items)};
}

Result<PurchaseDetail> cancel_purchase(database::Db& db, std::int64_t id, const std::optional<std::string>& reason) {
    FV_CHECK(validation::ensure_fits("Reason", reason, limits::text::kCancelReason));
    return db.write([&](Tx& tx) -> Result<PurchaseDetail> {
        // Tested in the same transaction as the cancellation, so the answer still holds when the
        // bill is changed.
        FV_CHECK(ensure_no_live_returns(tx, id));
        return cancel_purchase_in_tx(tx, id, reason);
    });
}

Status delete_purchase(database::Db& db, std::int64_t id) {
    return vouchers::delete_voucher(db, kPurchaseRules, id, purchase_standing);
}

TaxRateOverrides correction_rates(const std::vector<PurchaseItemRow>& old_lines) {
    TaxRateOverrides rates;
    // A line that carried no GST (an unregistered supplier's) says nothing about the product's rate.
    for (const PurchaseItemRow& line : old_lines) {
        // Assignment lets a later line overwrite an earlier one: rates 1800, 0 and 500 for one
        // product leave 500, the zero being skipped.
        if (line.tax_rate > 0) rates[line.product_id] = line.tax_rate;
    }
    return rates;
}

Result<std::int64_t> revise_purchase(database::Db& db, std::int64_t id, const PurchaseInput& input) {
    vouchers::Correction correction;
    correction.replace = [&](Tx& tx) -> Result<std::int64_t> {
        // The old voucher is cancelled first, and the detail this returns supplies the type,
        // supplier, bill number and tax rates for the correction.
        FV_ASSIGN(const PurchaseDetail old, cancel_purchase_in_tx(tx, id, std::string(vouchers::kReplacedReason)));
        // The type comes from the saved voucher, so a correction cannot turn a bill into a debit
        // note.
        const bool is_return = old.header.doc_type == kPurchaseReturnDocType;
        const ReplacedBill replaced{old.header.supplier_id,
                                    util::bill_number_key(old.header.supplier_invoice_no.value_or(""))};
        FV_ASSIGN(const PurchaseDetail corrected,
                  create_purchase(tx, input, is_return, correction_rates(old.items), replaced));
        return corrected.header.id;
    };
    correction.returns_not_covered = returns_beyond;
    correction.not_covered_message =
        "The corrected bill no longer covers the returns made against it ({}). Cancel those returns first, or keep "
        "their supplier and items on the bill.";
    return vouchers::revise_voucher(db, kPurchaseRules, id, correction);
}

}  // namespace ferovanta::services::purchases
