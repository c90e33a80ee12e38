// Categories and brands: plain named masters with an optional description, answered as
// `NamedRecord` (the expense categories are answered in the same record). Brands refuse a second
// live brand of the same name; categories allow it. Neither has a delete guard.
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

namespace ferovanta::services::masters {

struct NamedRecord {
    std::int64_t id = 0;
    std::string uuid;
    std::string name;
    std::optional<std::string> description;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

// The `input` of the category and brand commands (and, under its own name, of the expense
// categories): a name and an optional description.
struct NamedInput {
    std::string name;
    std::optional<std::string> description;

    // Name trimmed and required ("Name is required"); a blank description becomes none.
    Result<NamedInput> validate() const;
};
using CategoryInput = NamedInput;
using BrandInput = NamedInput;

nlohmann::ordered_json to_json(const NamedRecord& record);
// Maps a row of "id, uuid, name, description, created_at, updated_at" in that order.
NamedRecord named_row(const database::Row& row);

// Record readers; `type` names the record in a mismatch ("expected struct BrandInput").
std::variant<std::any, std::string> read_named_input(const nlohmann::ordered_json& value, std::string_view type);
std::variant<std::any, std::string> read_category_input(const nlohmann::ordered_json& value);
std::variant<std::any, std::string> read_brand_input(const nlohmann::ordered_json& value);

Result<std::optional<NamedRecord>> get_category(database::Conn& conn, std::int64_t id);
Result<std::optional<NamedRecord>> get_brand(database::Conn& conn, std::int64_t id);
Result<bool> brand_name_taken(database::Conn& conn, std::string_view name, std::optional<std::int64_t> except);

// Live rows whose name matches "%search%" (untrimmed, wildcards live), by name.
Result<std::vector<NamedRecord>> list_categories(database::Db& db, const std::optional<std::string>& search);
Result<std::vector<NamedRecord>> list_brands(database::Db& db, const std::optional<std::string>& search);

// Inputs already validated.
Result<NamedRecord> create_category(database::Db& db, const NamedInput& input);
Result<NamedRecord> create_brand(database::Db& db, const NamedInput& input);
Result<NamedRecord> update_category(database::Db& db, std::int64_t id, const std::string& name,
                                    const std::optional<std::string>& description);
Result<NamedRecord> update_brand(database::Db& db, std::int64_t id, const std::string& name,
                                 const std::optional<std::string>& description);
Status delete_category(database::Db& db, std::int64_t id);
Status delete_brand(database::Db& db, std::int64_t id);

}  // namespace ferovanta::services::masters
