// Expenses: money the shop paid out for its running costs rather than for goods. Each takes a
// number from the expense sequence of its financial year and every write passes the books lock.
// They touch no stock, no party balance and no payment.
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
class Db;
class Row;
}  // namespace ferovanta::database

namespace ferovanta::services::expenses {

// The `input` of `expenses_create` and `expenses_update`.
struct ExpenseInput {
    std::optional<std::int64_t> category_id;  // not looked up: a deleted category's id passes
    std::string doc_date;
    std::optional<std::string> payee;
    std::int64_t amount = 0;      // paise before GST
    std::int64_t tax_amount = 0;  // GST paise; absent is 0
    std::string mode;
    std::optional<std::string> reference_no;
    std::optional<std::string> notes;

    // The input with payee, reference and notes trimmed (blank becomes none), or the first
    // refusal. Touches no data.
    Result<ExpenseInput> validate() const;
};

std::variant<std::any, std::string> read_expense_input(const nlohmann::ordered_json& value);

// An expense as the commands answer it.
struct ExpenseRow {
    std::int64_t id = 0;
    std::string uuid;
    std::optional<std::int64_t> category_id;
    // The name of the row `category_id` points at, live or deleted.
    std::optional<std::string> category_name;
    std::string doc_date;
    std::optional<std::string> voucher_no;
    std::optional<std::string> payee;
    std::int64_t amount = 0;
    std::int64_t tax_amount = 0;
    std::string mode;
    std::optional<std::string> reference_no;
    std::optional<std::string> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;

    static ExpenseRow from_row(const database::Row& row);
};

nlohmann::ordered_json to_json(const ExpenseRow& row);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<ExpenseRow>& rows);

// The base query of every read; no filter and no order of its own.
inline constexpr std::string_view EXPENSE_SELECT_SQL =
    "SELECT e.id, e.uuid, e.category_id, ec.name AS category_name, "
    "e.doc_date, e.voucher_no, e.payee, e.amount, e.tax_amount, e.mode, e.reference_no, e.notes, "
    "e.created_at, e.updated_at "
    "FROM expenses e LEFT JOIN expense_categories ec ON ec.id = e.category_id";

// The live expense, or none.
Result<std::optional<ExpenseRow>> get_expense(database::Conn& conn, std::int64_t id);
// The read-back after a write: none is "Failed to load expense".
Result<ExpenseRow> require_loaded_expense(std::optional<ExpenseRow> row);

// Live expenses whose category name, payee or number contains `search` (untrimmed, LIKE
// wildcards live; all when none), newest date first, then the later-entered row first.
Result<std::vector<ExpenseRow>> list_expenses(database::Db& db, const std::optional<std::string>& search);

// Command bodies, each in its own write transaction; inputs already validated.
Result<ExpenseRow> create_expense(database::Db& db, const ExpenseInput& input);
// Every field but the uuid, the number and created_at; the number stays as issued even when the
// new date lies in another financial year.
Result<ExpenseRow> update_expense(database::Db& db, std::int64_t id, const ExpenseInput& input);
Status delete_expense(database::Db& db, std::int64_t id);

}  // namespace ferovanta::services::expenses
