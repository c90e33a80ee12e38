/*
 * Applies the rules for returning, cancelling, deleting and correcting a saved voucher, with the
 * SQL and wording supplied by the voucher kind. Quantity checks work on figures already loaded,
 * while the other operations run in a transaction. A delete goes through the same cancel steps
 * unless the voucher is already cancelled. A correction leaves cancelling and reissuing to its
 * callback, then links the two vouchers, moves the returns and tests whether they still fit.
 */
#include "services/vouchers/lifecycle.hpp"

#include <fmt/format.h>

#include "services/billing.hpp"
#include "services/books_lock.hpp"
#include "services/format.hpp"
#include "services/payments/payments.hpp"
#include "services/stock/reversal.hpp"
#include "util/time.hpp"

namespace ferovanta::services::vouchers {

using database::Tx;

// The builtin stores the wrapped result even when it reports overflow, so `sum` must not be used
// after a failure.
Status add_quantity(std::int64_t& sum, std::int64_t more) {
    if (__builtin_add_overflow(sum, more, &sum)) return AppError::message(std::string(billing::kBillTooLarge));
    return {};
}

// Walks the returned products in ascending id, so the lowest offending id is the one reported.
// With 10000 held and 4000 already returned, a further 7000 makes 11000 and is refused with 6000
// left.
Status check_return_quantities(const Quantities& original, const Quantities& already, const Quantities& returning,
                               const std::function<std::string(std::int64_t)>& name_of, std::string_view number,
                               const ReturnWords& words) {
    for (const auto& [product_id, now] : returning) {
        const auto held = original.find(product_id);
        if (held == original.end()) {
            return AppError::message(fmt::format(fmt::runtime(words.not_on), name_of(product_id), number));
        }
        const auto r = already.find(product_id);
        const std::int64_t returned = r == already.end() ? 0 : r->second;
        std::int64_t after = now;
        FV_CHECK(add_quantity(after, returned));
        if (after > held->second) {
            // Earlier returns never exceed what the original held, so the difference fits.
            const __int128 left = static_cast<__int128>(held->second) - returned;
            return AppError::message(fmt::format(fmt::runtime(words.only),
                                                 format::quantity_milli(static_cast<std::int64_t>(left)),
                                                 name_of(product_id), number, format::quantity_milli(held->second),
                                                 format::quantity_milli(returned)));
        }
    }
    return {};
}

// Lines of the same product are pooled, then each note draws on what the earlier ones left. A
// misfit still uses up its quantities: with 10 held, notes of 6, 5 and 1 leave 4, -1 and -2, so
// the second and third are both listed.
std::vector<std::string> returns_not_covered(const std::optional<std::int64_t>& party_id,
                                             const std::vector<CoveredLine>& lines,
                                             const std::vector<ReturnNote>& notes) {
    std::map<std::int64_t, __int128> left;
    for (const CoveredLine& line : lines) left[line.product_id] += line.base_quantity;
    std::vector<std::string> misfits;
    for (const ReturnNote& note : notes) {
        bool fits = note.party_id == party_id;
        for (const CoveredLine& item : note.lines) {
            const auto held = left.find(item.product_id);
            if (held == left.end()) {
                fits = false;
                // The note has already failed, but its remaining lines are still subtracted so
                // that later notes see the full amount drawn.
                continue;
            }
            held->second -= item.base_quantity;
            if (held->second < 0) fits = false;
        }
        if (!fits) misfits.push_back(note.number);
    }
    return misfits;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

Status ensure_no_live_returns(Tx& tx, const VoucherRules& rules, std::int64_t id) {
    FV_ASSIGN(const std::int64_t live, tx.query_value<std::int64_t>(rules.returns_guard_sql, {id}));
    return error::ensure(live == 0, std::string(rules.returns_guard_message));
}

// Makes its checks before the first write and opens no transaction, so the caller's must cover all
// the writes. Live returns are not tested here: a delete tests them beforehand, and a correction
// moves them only after the old voucher has been replaced.
Status cancel_in_tx(Tx& tx, const VoucherRules& rules, std::int64_t id, const std::optional<std::string>& reason,
                    const StandingReader& standing) {
    FV_ASSIGN(const auto voucher, standing(tx, id));
    if (!voucher) return AppError::message(std::string(rules.not_found));
    FV_CHECK(error::ensure(voucher->status != "cancelled", "This voucher is already cancelled"));
    FV_CHECK(books_lock::ensure_open(tx, voucher->doc_date));
    FV_ASSIGN(const auto newer, tx.query_optional_value<std::int64_t>(rules.newer_sql, {id}));
    if (newer) {
        return AppError::message(
            fmt::format("This voucher was already replaced by a newer one (#{}). Cancel that one instead.", *newer));
    }
    // The reversal uses the voucher's own date, the same one the books lock was just checked for.
    FV_CHECK(stock::reverse_document_stock(tx, rules.table, id, voucher->doc_date, voucher->into_stock));
    FV_CHECK(payments::release_document_payments(tx, rules.table, id));
    FV_CHECK(tx.execute(rules.mark_cancelled_sql, {id, unix_now_millis(), reason}));
    return {};
}

Status delete_voucher(database::Db& db, const VoucherRules& rules, std::int64_t id, const StandingReader& standing) {
    return db.write([&](Tx& tx) -> Status {
        FV_ASSIGN(const auto voucher, standing(tx, id));
        if (!voucher) return AppError::message(std::string(rules.not_found));
        // Checked before the status is looked at, so a cancelled voucher inside the lock can't be
        // deleted either.
        FV_CHECK(books_lock::ensure_open(tx, voucher->doc_date));
        FV_CHECK(ensure_no_live_returns(tx, rules, id));
        // A cancelled voucher keeps its cancellation and reason; nothing is reversed twice.
        if (voucher->status != "cancelled") {
            FV_CHECK(cancel_in_tx(tx, rules, id, std::string(kDeletedReason), standing));
        }
        FV_CHECK(tx.execute(rules.delete_sql, {id, unix_now_millis()}));
        return {};
    });
}

// The order matters: the new id must exist before it can be linked, and the returns must have
// moved before the coverage check, which looks at those now against the new voucher.
Result<std::int64_t> revise_voucher(database::Db& db, const VoucherRules& rules, std::int64_t id,
                                    const Correction& correction) {
    return db.write([&](Tx& tx) -> Result<std::int64_t> {
        FV_ASSIGN(const std::int64_t new_id, correction.replace(tx));
        FV_CHECK(tx.execute(rules.revised_from_sql, {new_id, id, unix_now_millis()}));
        // The old id comes first here, whereas the statement above takes the new one first.
        FV_CHECK(tx.execute(rules.move_returns_sql, {id, new_id}));
        // Returns the correction no longer covers would show more going back than ever came (or
        // going to another party), so such a correction is refused as a whole.
        FV_ASSIGN(const auto misfits, correction.returns_not_covered(tx, new_id));
        if (!misfits.empty()) {
            return AppError::message(fmt::format(fmt::runtime(correction.not_covered_message), joined(misfits)));
        }
        return new_id;
    });
}

}  // namespace ferovanta::services::vouchers
