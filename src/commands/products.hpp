// The six product commands and the reader of their `ProductInput` record.
#pragma once

#include <any>
#include <string>
#include <variant>

#include "commands/dispatch.hpp"

namespace ferovanta::commands {

// Reads a `ProductInput` the way the pages' JSON reader reports mismatches: keys in the order
// sent, a wrong type named as found, then the first missing required field.
std::variant<std::any, std::string> read_product_input(const nlohmann::ordered_json& json);

Result<nlohmann::ordered_json> products_list(const Call& call);
Result<nlohmann::ordered_json> products_by_barcode(const Call& call);
Result<nlohmann::ordered_json> products_get(const Call& call);
Result<nlohmann::ordered_json> products_create(const Call& call);
Result<nlohmann::ordered_json> products_update(const Call& call);
Result<nlohmann::ordered_json> products_delete(const Call& call);

}  // namespace ferovanta::commands
