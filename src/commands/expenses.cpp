/*
 * Command bodies for expenses and their categories. Arguments arrive already read and typed, the
 * service layer works on the call's Db, and the bodies turn its rows into JSON. Creates and
 * updates validate their record before the service is called, and an error from either becomes the
 * command's answer.
 */
#include "commands/expenses.hpp"

#include "commands/masters.hpp"
#include "database/db.hpp"

namespace ferovanta::commands {

namespace expenses = services::expenses;
namespace masters = services::masters;
using json = nlohmann::ordered_json;

// The error is passed on unchanged; value() is read only after ok() has ruled a failure out.
Result<json> respond_expense(Result<expenses::ExpenseRow> expense) {
    if (!expense.ok()) return expense.take_error();
    return expenses::to_json(expense.value());
}

// ---------------------------------------------------------------- expenses

Result<Written> expenses_list(const Call& call) {
    FV_ASSIGN(const auto rows, expenses::list_expenses(call.args.db(), call.args.opt_text("search")));
    // The text is the bare array value: `enveloped` stays false, so the {"ok":…} around it is
    // still to be added.
    return Written{expenses::list_json_text(rows)};
}

Result<json> expenses_create(const Call& call) {
    // record() is an any_cast, so the reader declared for `input` must yield exactly this type or
    // it throws. The service gets what validate() returns, not the record as it arrived.
    FV_ASSIGN(const expenses::ExpenseInput in, call.args.record<expenses::ExpenseInput>("input").validate());
    return respond_expense(expenses::create_expense(call.args.db(), in));
}

Result<json> expenses_update(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    // Invalid input is reported even for an id that does not exist.
    FV_ASSIGN(const expenses::ExpenseInput in, call.args.record<expenses::ExpenseInput>("input").validate());
    return respond_expense(expenses::update_expense(call.args.db(), id, in));
}

Result<json> expenses_delete(const Call& call) {
    FV_CHECK(expenses::delete_expense(call.args.db(), call.args.integer("id")));
    // Null is a success value here, answered as {"ok":null}.
    return json(nullptr);
}

// ---------------------------------------------------------------- expense categories

Result<json> expense_categories_list(const Call& call) {
    FV_ASSIGN(const auto rows, masters::list_expense_categories(call.args.db()));
    // Starting from an array makes an empty table answer [] and not null.
    json out = json::array();
    for (const auto& r : rows) out.push_back(masters::to_json(r));
    return out;
}

Result<json> expense_categories_create(const Call& call) {
    FV_ASSIGN(const masters::ExpenseCategoryInput in,
              call.args.record<masters::ExpenseCategoryInput>("input").validate());
    return resolve_named_record(masters::create_expense_category(call.args.db(), in));
}

Result<json> expense_categories_update(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const masters::ExpenseCategoryInput in,
              call.args.record<masters::ExpenseCategoryInput>("input").validate());
    // Update hands on the validated name and description separately, where create passes the whole
    // record.
    return resolve_named_record(masters::update_expense_category(call.args.db(), id, in.name, in.description));
}

Result<json> expense_categories_delete(const Call& call) {
    FV_CHECK(masters::delete_expense_category(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

}  // namespace ferovanta::commands
