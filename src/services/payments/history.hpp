// The payment history: every movement of money the books know of, in one list. Recorded payments
// (on account or raised with a bill) come from `payments`; walk-in sales and purchases without a
// supplier cannot carry a payment row, so their paid amounts are read from the vouchers. Nothing
// is counted twice. The export of the reports reuses the filter reader and the query.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Row;
}  // namespace ferovanta::database

namespace ferovanta::services::payments {

struct PaymentHistoryFilter {
    std::optional<std::string> from;  // inclusive; blank is no bound
    std::optional<std::string> to;    // inclusive; blank is no bound
    std::optional<std::string> side;  // "sale" or "purchase" exactly; any other text does not filter
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    bool walk_in = false;               // only the walk-in counter rows
    std::optional<std::string> mode;    // trimmed; a text outside the five modes matches nothing
    std::optional<std::string> search;  // trimmed; blank is no search
};

std::variant<std::any, std::string> read_payment_history_filter(const nlohmann::ordered_json& value);

struct PaymentHistoryRow {
    std::string source;  // "payment", "sale" (walk-in) or "purchase" (no supplier)
    std::int64_t id = 0;
    std::string side;       // "sale" or "purchase"
    std::string direction;  // "in" or "out"
    std::string kind;
    std::string doc_date;
    std::optional<std::string> voucher_no;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::string party_name;
    std::string mode;
    std::optional<std::string> reference_no;
    std::optional<std::string> against;  // the bill a payment was recorded with
    std::optional<std::string> notes;
    std::int64_t amount = 0;  // always positive; `direction` gives the sign
};

nlohmann::ordered_json to_json(const PaymentHistoryRow& row);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<PaymentHistoryRow>& rows);

// The one statement of the history, with the eight parameters in the order of the filter's
// fields. The date range is applied inside each branch of the union rather than around it, so
// every branch walks its own date index instead of the whole table; an absent bound becomes ''
// below and an empty blob above, which every text lies between.
extern const std::string_view PAYMENT_HISTORY_SQL;

// Runs the history on the caller's locked connection, oldest first (date, time written, source,
// id). Never writes and opens no transaction.
Result<std::vector<PaymentHistoryRow>> payment_history(database::Conn& conn, const PaymentHistoryFilter& filter);
// The same list as `list_json_text(payment_history(...))` gives, written while the rows are
// stepped, after whatever `out` already holds (the start of the answer, for the command).
Result<std::string> payment_history_text(database::Conn& conn, const PaymentHistoryFilter& filter,
                                         std::string out = {});

}  // namespace ferovanta::services::payments
