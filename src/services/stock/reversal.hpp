// Putting back the stock of a cancelled, deleted or replaced voucher. Movements are never removed:
// each line gets one opposite "adjustment" dated on the voucher's own date, posted through the
// ledger so that it is costed in date order like any other movement.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "error.hpp"

namespace ferovanta::database {
class Row;
class Tx;
}  // namespace ferovanta::database

namespace ferovanta::services::stock {

inline constexpr std::string_view kCannotReverseMessage = "Cannot reverse {}";

// One voucher line as its reversal needs it.
struct ReversalLine {
    std::int64_t product_id = 0;
    std::int64_t base_quantity = 0;  // thousandths of the base unit, as stored on the line
    // The rate of the line's own "purchase" movement; never present on sale lines.
    std::optional<std::int64_t> purchase_rate;
    // A service carries no stock, so its line was never posted and gets no reversal.
    bool is_service = false;
};
ReversalLine read_reversal_lines(const database::Row& row);

// Posts the opposite of every stock-carrying line of the voucher `document_id` of
// `reference_table` ("sales" or "purchases"), dated `document_date`, inside the caller's
// transaction. `into_stock` is true when the voucher took stock out (a sale invoice, a purchase
// return), so that its reversal brings the stock back in at the running average; otherwise the
// stock goes out again: at the line's purchase rate (costing reverse) when it came in by a
// purchase movement, else at the average. Any other table is refused with "Cannot reverse {}".
Status reverse_document_stock(database::Tx& tx, std::string_view reference_table, std::int64_t document_id,
                              std::string_view document_date, bool into_stock);

}  // namespace ferovanta::services::stock
