// Ending or correcting a saved purchase voucher: cancelled (its stock taken back out or brought
// back in, its payment released), hidden by soft delete, or cancelled and replaced by a corrected
// voucher that points back at it and takes over its live debit notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "services/billing.hpp"
#include "services/purchases/detail.hpp"
#include "services/purchases/input.hpp"

namespace ferovanta::services::purchases {

// Refuses when a live debit note points at the bill `id`.
Status ensure_no_live_returns(database::Tx& tx, std::int64_t id);

// Writes the cancelled state of `id`; the reason is stored exactly as given.
Status mark_purchase_cancelled(database::Tx& tx, std::int64_t id, const std::optional<std::string>& reason,
                               std::int64_t now);

// The cancel core shared by cancel, delete and revise; gives the voucher as it now stands.
Result<PurchaseDetail> cancel_purchase_in_tx(database::Tx& tx, std::int64_t id,
                                             const std::optional<std::string>& reason);

// The body of `purchases_cancel`, in one transaction.
Result<PurchaseDetail> cancel_purchase(database::Db& db, std::int64_t id, const std::optional<std::string>& reason);

// The body of `purchases_delete`, in one transaction.
Status delete_purchase(database::Db& db, std::int64_t id);

// The tax rates a correction keeps: each old line above 0 %, the last line of a product winning.
TaxRateOverrides correction_rates(const std::vector<PurchaseItemRow>& old_lines);

// Cancels `id` and issues its correction from the validated `input` (of the old voucher's type)
// in one transaction; gives the corrected voucher's id. The old bill's live debit notes move to
// the correction, which must still cover them.
Result<std::int64_t> revise_purchase(database::Db& db, std::int64_t id, const PurchaseInput& input);

}  // namespace ferovanta::services::purchases
