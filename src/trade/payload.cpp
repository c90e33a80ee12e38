#include "trade/payload.hpp"

#include <fmt/format.h>

#include "services/masters/json_fields.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;
namespace f = services::masters::json_fields;

namespace {

// The array form carries the fields by position: it is read as the object of those keys, then
// its length is judged. `min_len` values must be there; more than the record has are refused.
std::optional<std::string> read_positional(const json& value, const char* type,
                                           std::initializer_list<f::Field> fields, std::size_t min_len) {
    if (!value.is_array()) return f::read_struct(value, type, fields);
    json as_object = json::object();
    std::size_t i = 0;
    for (const f::Field& field : fields) {
        if (i >= value.size()) break;
        as_object[std::string(field.key)] = value[i++];
    }
    // Fields given by position may not be left out by the object reader's defaults.
    if (auto e = f::read_struct(as_object, type, fields); e && e->rfind("missing field", 0) != 0) return e;
    const std::size_t n = value.size();
    if (n < min_len) return fmt::format("invalid length {}, expected struct {} with {} elements", n, type, fields.size());
    if (n > fields.size()) return fmt::format("invalid length {}, expected fewer elements in array", n);
    return std::nullopt;
}

}  // namespace

std::variant<CodeMapping, std::string> parse_code_mapping(const json& value) {
    CodeMapping m;
    if (auto e = read_positional(value, "CodeMapping",
                                 {f::required("remote_code", &m.remote_code), f::required("product_id", &m.product_id)},
                                 2))
        return *e;
    return m;
}

std::variant<std::any, std::string> read_code_mapping(const json& value) {
    auto m = parse_code_mapping(value);
    if (m.index() == 1) return std::get<1>(std::move(m));
    return std::any(std::get<0>(std::move(m)));
}

std::variant<RequirementLine, std::string> parse_requirement_line(const json& value) {
    RequirementLine l;
    if (auto e = read_positional(value, "RequirementLine",
                                 {f::optional("code", &l.code), f::required("name", &l.name),
                                  f::required("qty_milli", &l.qty_milli), f::optional("unit", &l.unit),
                                  f::optional("on_hand_milli", &l.on_hand_milli)},
                                 3))
        return *e;
    return l;
}

std::variant<std::any, std::string> read_requirement_line(const json& value) {
    auto l = parse_requirement_line(value);
    if (l.index() == 1) return std::get<1>(std::move(l));
    return std::any(std::get<0>(std::move(l)));
}

std::string requirement_payload_text(const std::vector<RequirementLine>& lines, const std::optional<std::string>& note) {
    // nlohmann::json keeps object members in a sorted map: byte order of the keys.
    using sorted = nlohmann::json;
    sorted items = sorted::array();
    for (const RequirementLine& l : lines) {
        sorted line = sorted::object();
        line["code"] = l.code ? sorted(*l.code) : sorted(nullptr);
        line["name"] = l.name;
        line["on_hand_milli"] = l.on_hand_milli ? sorted(*l.on_hand_milli) : sorted(nullptr);
        line["qty_milli"] = l.qty_milli;
        line["unit"] = l.unit ? sorted(*l.unit) : sorted(nullptr);
        items.push_back(std::move(line));
    }
    sorted payload = sorted::object();
    payload["items"] = std::move(items);
    payload["note"] = note ? sorted(*note) : sorted(nullptr);
    payload["v"] = 1;
    // The lines' texts came through the argument reader, so they are valid UTF-8 already.
    return payload.dump(-1, ' ', false, sorted::error_handler_t::replace);
}

}  // namespace ferovanta::trade
