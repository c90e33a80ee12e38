// Units of measure: the records the unit commands take and answer, and the repository behind
// them. Deleting is soft; a unit stays while a live product or any voucher line is measured in it.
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
}  // namespace ferovanta::database

namespace ferovanta::services::masters {

struct Unit {
    std::int64_t id = 0;
    std::string uuid;
    std::string name;
    std::string symbol;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct UnitInput {
    std::string name;
    std::string symbol;

    // Both trimmed of white space; the name is tested first.
    Result<UnitInput> validate() const;
};

nlohmann::ordered_json to_json(const Unit& unit);
// The record reader of the `input` argument.
std::variant<std::any, std::string> read_unit_input(const nlohmann::ordered_json& value);

Result<std::optional<Unit>> get_unit(database::Conn& conn, std::int64_t id);
Result<bool> unit_name_taken(database::Conn& conn, std::string_view name, std::optional<std::int64_t> except);
// Live units whose name or symbol matches "%search%" (untrimmed, wildcards live), by name.
Result<std::vector<Unit>> list_units(database::Db& db, const std::optional<std::string>& search);
// Name and symbol already validated.
Result<Unit> create_unit(database::Db& db, const std::string& name, const std::string& symbol);
Result<Unit> update_unit(database::Db& db, std::int64_t id, const std::string& name, const std::string& symbol);
Status delete_unit(database::Db& db, std::int64_t id);

}  // namespace ferovanta::services::masters
