// Ending or correcting a saved sale voucher. Nothing is edited in place: a voucher is cancelled
// (its stock put back and its payment released), hidden by soft delete, or cancelled and replaced
// by a corrected voucher that points back at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/db.hpp"
#include "error.hpp"
#include "services/sales/detail.hpp"
#include "services/sales/input.hpp"
#include "services/vouchers/lifecycle.hpp"

namespace ferovanta::services::sales {

inline constexpr std::string_view kDeletedReason = vouchers::kDeletedReason;
inline constexpr std::string_view kReplacedReason = vouchers::kReplacedReason;

// Refuses when a live credit note points at the invoice `id`.
Status ensure_no_live_returns(database::Tx& tx, std::int64_t id);

// Writes the cancelled state of `id`; the reason is stored exactly as given.
Status mark_sale_cancelled(database::Tx& tx, std::int64_t id, const std::optional<std::string>& reason,
                           std::int64_t now);

// The cancel core shared by cancel, delete and revise: books lock, stock back, payments released,
// marked cancelled; gives the voucher as it now stands.
Result<SaleDetail> cancel_sale_in_tx(database::Tx& tx, std::int64_t id, const std::optional<std::string>& reason);

// The body of `sales_cancel`, in one transaction.
Result<SaleDetail> cancel_sale(database::Db& db, std::int64_t id, const std::optional<std::string>& reason);

// The body of `sales_delete`, in one transaction: cancels a live voucher ("Deleted"), then hides it.
Status delete_sale(database::Db& db, std::int64_t id);

// Cancels `id` and issues its correction from `input` (of the same document type), in one
// transaction; gives the corrected voucher's id. The credit notes made against the old invoice
// move to the correction, which must still cover them.
Result<std::int64_t> revise_sale(database::Db& db, const SaleInput& input, std::int64_t id);

}  // namespace ferovanta::services::sales
