// The expense and expense-category commands.
#pragma once

#include "commands/dispatch.hpp"
#include "services/expenses/categories.hpp"
#include "services/expenses/expenses.hpp"

namespace ferovanta::commands {

// Record readers of the `input` arguments.
using services::expenses::read_expense_input;
using services::masters::read_expense_category_input;

Result<Written> expenses_list(const Call& call);
Result<nlohmann::ordered_json> expenses_create(const Call& call);
Result<nlohmann::ordered_json> expenses_update(const Call& call);
Result<nlohmann::ordered_json> expenses_delete(const Call& call);

Result<nlohmann::ordered_json> expense_categories_list(const Call& call);
Result<nlohmann::ordered_json> expense_categories_create(const Call& call);
Result<nlohmann::ordered_json> expense_categories_update(const Call& call);
Result<nlohmann::ordered_json> expense_categories_delete(const Call& call);

// A saved expense as a command's answer, or its error.
Result<nlohmann::ordered_json> respond_expense(Result<services::expenses::ExpenseRow> expense);

}  // namespace ferovanta::commands
