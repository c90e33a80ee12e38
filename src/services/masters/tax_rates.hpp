// GST rates: one row per slab, in hundredths of a percent. No two live rates share a value; a
// rate stays while a live product is charged at it.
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

struct TaxRate {
    std::int64_t id = 0;
    std::string uuid;
    std::string name;
    std::int64_t rate = 0;
    std::int64_t cess_rate = 0;
    bool is_active = true;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct TaxRateInput {
    std::string name;
    std::int64_t rate = 0;

    // Name trimmed and required; rate from 0 to 10000.
    Result<TaxRateInput> validate() const;
};

nlohmann::ordered_json to_json(const TaxRate& rate);
std::variant<std::any, std::string> read_tax_rate_input(const nlohmann::ordered_json& value);

Result<std::optional<TaxRate>> get_tax_rate(database::Conn& conn, std::int64_t id);
Result<bool> rate_taken(database::Conn& conn, std::int64_t rate, std::optional<std::int64_t> except);
// Live active rates, lowest first; a non-blank search keeps the names that contain it, case
// ignored.
Result<std::vector<TaxRate>> list_tax_rates(database::Db& db, const std::optional<std::string>& search);
Result<TaxRate> create_tax_rate(database::Db& db, const TaxRateInput& input);
Result<TaxRate> update_tax_rate(database::Db& db, std::int64_t id, const TaxRateInput& input);
Status delete_tax_rate(database::Db& db, std::int64_t id);

// Unicode lower case of UTF-8 text, code point by code point.
std::string lower_case(std::string_view text);

}  // namespace ferovanta::services::masters
