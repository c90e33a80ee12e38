/*
 * Cancels, deletes and corrects saved sale vouchers by giving the shared voucher code the SQL,
 * messages and readers that are particular to sales. `cancel_sale_in_tx` is the core:
 * `cancel_sale` runs it after refusing an invoice with live returns, and `revise_sale` runs it
 * just before `create_sale` issues the correction. The functions that take a `Tx` leave commit and
 * rollback to their caller, so a refusal at a later step undoes the earlier ones.
 */
#include "services/sales/cancel.hpp"

#include <vector>

#include "services/limits.hpp"
#include "services/sales/create.hpp"
#include "services/validation.hpp"
#include "util/time.hpp"

namespace ferovanta::services::sales {

using database::Tx;

namespace {

// The entries are matched by position, and most are plain texts, so two swapped ones would still
// build. ?1 changes its meaning: in the statement that sets `revised_from_id` it is the
// correction, in the last one it is the old invoice whose returns move to ?2. The test for a live
// return (not cancelled, not deleted) is repeated in `returns_beyond` and must stay the same.
const vouchers::VoucherRules kSaleRules{
    "sales",
    "Sale not found",
    "SELECT EXISTS (SELECT 1 FROM sales WHERE original_sale_id = ?1 AND doc_type = 'sale_return' "
    "AND status <> 'cancelled' AND deleted_at IS NULL)",
    "This invoice has returns against it. Cancel or delete those first.",
    "SELECT id FROM sales WHERE revised_from_id = ?1 AND deleted_at IS NULL LIMIT 1",
    "UPDATE sales SET status = 'cancelled', cancelled_at = ?2, updated_at = ?2, cancel_reason = ?3 WHERE id = ?1",
    "UPDATE sales SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
    "UPDATE sales SET revised_from_id = ?2, updated_at = ?3 WHERE id = ?1",
    "UPDATE sales SET original_sale_id = ?2 WHERE original_sale_id = ?1 AND doc_type = 'sale_return' "
    "AND status <> 'cancelled' AND deleted_at IS NULL",
};

Result<std::optional<vouchers::Standing>> sale_standing(Tx& tx, std::int64_t id) {
    FV_ASSIGN(const auto header, load_sale_header(tx, id));
    if (!header) return std::optional<vouchers::Standing>();
    // An invoice took stock out, so its reversal brings it back in.
    return std::optional<vouchers::Standing>(
        vouchers::Standing{header->doc_date, header->status, header->doc_type == kSaleDocType});
}

// The live returns now against `invoice_id` that it no longer covers.
Result<std::vector<std::string>> returns_beyond(Tx& tx, std::int64_t invoice_id) {
    // The invoice's customer is compared too, because a correction may change the buyer while a
    // return must be for its invoice's customer. An invoice that is not found gives an empty list.
    FV_ASSIGN(const auto original, load_sale_header(tx, invoice_id));
    if (!original) return std::vector<std::string>{};
    return vouchers::returns_beyond(tx, invoice_id, original->customer_id,
                                    "SELECT id, invoice_no, customer_id FROM sales WHERE original_sale_id = ?1 "
                                    "AND doc_type = 'sale_return' AND status <> 'cancelled' AND deleted_at IS NULL ORDER BY id",
                                    [](Tx& t, std::int64_t id) { return load_sale_items(t, id); });
}

}  // namespace

Status ensure_no_live_returns(Tx& tx, std::int64_t id) { return vouchers::ensure_no_live_returns(tx, kSaleRules, id); }

// The statement checks nothing but the id: on a voucher already cancelled it would overwrite the
// time and the reason.
Status mark_sale_cancelled(Tx& tx, std::int64_t id, const std::optional<std::string>& reason, std::int64_t now) {
    FV_CHECK(tx.execute(kSaleRules.mark_cancelled_sql, {id, now, reason}));
    return {};
}

// Live returns are checked by `cancel_sale` and not here, since `revise_sale` has to cancel an
// invoice whose returns then move to its correction.
Result<SaleDetail> cancel_sale_in_tx(Tx& tx, std::int64_t id, const std::optional<std::string>& reason) {
    FV_CHECK(vouchers::cancel_in_tx(tx, kSaleRules, id, reason, sale_standing));
    FV_ASSIGN(auto reloaded, load_sale_header(tx, id));
    if (!reloaded) return AppError::message("Failed to reload the cancelled sale");
    FV_ASSIGN(auto items, load_sale_items(tx, id));
    return SaleDetail{std::move(*reloaded), std::move(items)};
}

Result<SaleDetail> cancel_sale(database::Db& db, std::int64_t id, const std::optional<std::string>& reason) {
    FV_CHECK(validation::ensure_fits("Reason", reason, limits::text::kCancelReason));
    return db.write([&](Tx& tx) -> Result<SaleDetail> {
        // Checked in the same transaction as the cancel, so no return can be saved between the
        // two.
        FV_CHECK(ensure_no_live_returns(tx, id));
        return cancel_sale_in_tx(tx, id, reason);
    });
}

Status delete_sale(database::Db& db, std::int64_t id) {
    return vouchers::delete_voucher(db, kSaleRules, id, sale_standing);
}

Result<std::int64_t> revise_sale(database::Db& db, const SaleInput& input, std::int64_t id) {
    vouchers::Correction correction;
    correction.replace = [&](Tx& tx) -> Result<std::int64_t> {
        // The old voucher must be cancelled before the new one is made, or it would count against
        // its own correction. Take an invoice of 10 with a credit note for 8 that is corrected to
        // 9: with the old note still live, 8 + 9 exceeds 10; once it is cancelled, 0 + 9 passes.
        FV_ASSIGN(const SaleDetail old, cancel_sale_in_tx(tx, id, std::string(kReplacedReason)));
        const bool is_return = old.header.doc_type == kSaleReturnDocType;
        // A correction is of the voucher's own kind, so an invoice's correction may not name an
        // original either; refused here, the cancel above rolls back with it.
        FV_CHECK(error::ensure(is_return || !input.original_id, kOriginalOnInvoice));
        TaxRateOverrides rates;
        // Products kept from the old voucher keep the tax rate charged then. If a product was on
        // several lines, the last one wins here.
        for (const SaleItemRow& line : old.items) rates[line.product_id] = line.tax_rate;
        // A correction for the same buyer mends the voucher that was made, for what it was made
        // for; one to another buyer is a new supply, made for that buyer as they stand.
        std::optional<BilledFor> kept;
        // Two absent customers compare equal, so a walk-in sale corrected as a walk-in sale also
        // keeps what it was billed for.
        if (input.customer_id == old.header.customer_id) {
            FV_ASSIGN(kept, billed_for_sale(tx, id));
        }
        FV_ASSIGN(const SaleDetail corrected, create_sale(tx, input, is_return, rates, kept));
        return corrected.header.id;
    };
    correction.returns_not_covered = returns_beyond;
    correction.not_covered_message =
        "The corrected invoice no longer covers the returns made against it ({}). Cancel those returns first, or "
        "keep their customer and items on the invoice.";
    return vouchers::revise_voucher(db, kSaleRules, id, correction);
}

}  // namespace ferovanta::services::sales
