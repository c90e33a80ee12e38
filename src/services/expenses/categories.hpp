// Expense categories: the shop's own headings for its running costs. Master-data rows of the same
// shape as product categories and brands, answered as `NamedRecord`. A category is never removed:
// a delete marks it, and it is refused while a live expense is filed under it.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "services/masters/named.hpp"

namespace ferovanta::database {
class Conn;
class Db;
}  // namespace ferovanta::database

namespace ferovanta::services::masters {

// A name (trimmed, required) and an optional description (blank becomes none).
using ExpenseCategoryInput = NamedInput;

std::variant<std::any, std::string> read_expense_category_input(const nlohmann::ordered_json& value);

// The live category, or none.
Result<std::optional<NamedRecord>> get_expense_category(database::Conn& conn, std::int64_t id);

// Live categories by name, ignoring the case of ASCII letters.
Result<std::vector<NamedRecord>> list_expense_categories(database::Db& db);

// Inputs already validated. A second live category of the same name, ignoring ASCII case, is
// refused; the row itself is left out of the test on an update.
Result<NamedRecord> create_expense_category(database::Db& db, const ExpenseCategoryInput& input);
Result<NamedRecord> update_expense_category(database::Db& db, std::int64_t id, const std::string& name,
                                            const std::optional<std::string>& description);

// Keyed on the id alone: an id that names no row changes nothing and succeeds, and a category
// deleted before is marked again.
Status delete_expense_category(database::Db& db, std::int64_t id);

}  // namespace ferovanta::services::masters
