// The documents the relay carries and the records the trade commands read: the user's product
// choice for a partner's item code, a requirement's lines and the requirement document, and the
// wholesaler's invoice (read from its text in invoice.hpp).
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferovanta::trade {

// The product the user chose for one of a partner's item codes.
struct CodeMapping {
    std::string remote_code;
    std::int64_t product_id = 0;
    bool operator==(const CodeMapping&) const = default;
};

// One line of a requirement.
struct RequirementLine {
    std::optional<std::string> code;
    std::string name;
    std::int64_t qty_milli = 0;
    std::optional<std::string> unit;
    std::optional<std::int64_t> on_hand_milli;
    bool operator==(const RequirementLine&) const = default;
};

// Command-table record readers (object form, or an array of the fields in order), answering in
// the argument reader's words.
std::variant<CodeMapping, std::string> parse_code_mapping(const nlohmann::ordered_json& value);
std::variant<std::any, std::string> read_code_mapping(const nlohmann::ordered_json& value);
std::variant<RequirementLine, std::string> parse_requirement_line(const nlohmann::ordered_json& value);
std::variant<std::any, std::string> read_requirement_line(const nlohmann::ordered_json& value);

// The requirement document as sent and kept: {"items":[…],"note":…,"v":1}, compact, keys in byte
// order in every object, every line with all five keys, UTF-8 written as it is.
std::string requirement_payload_text(const std::vector<RequirementLine>& lines, const std::optional<std::string>& note);

}  // namespace ferovanta::trade
