/*
 * Turns discount kinds and steps into JSON or column text and back. Kinds read from a column or
 * from JSON are matched by parse; steps build on that, and lists build on steps. A JSON reader
 * hands back either the value or a reason, and the first reason met ends the whole read. Command
 * input passes that reason on, while list_from_column swallows it and gives an empty list. Writing
 * goes through the header's to_json, so replies and stored lists share one shape.
 */
#include "services/discount.hpp"

#include "database/statement.hpp"
#include "services/masters/json_fields.hpp"

namespace ferovanta::services {

using json = nlohmann::ordered_json;
// The dispatcher's words for a value that does not fit, so that a step reads like any argument.
namespace json_fields = masters::json_fields;
using json_fields::invalid_type;

namespace {

constexpr std::string_view kExpectedKinds = "`percent` or `amount`";

std::string unknown_variant(std::string_view text) {
    return "unknown variant `" + std::string(text) + "`, expected " + std::string(kExpectedKinds);
}

// Folds the shared reader's out-parameter and optional problem into one JsonRead, so callers test
// a number the same way as a kind.
JsonRead<std::int64_t> read_i64(const json& v) {
    std::int64_t out = 0;
    if (auto problem = json_fields::read_i64(v, out)) return *problem;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- DiscountKind

std::string_view DiscountKind::to_sql() const { return v_ == Amount ? "amount" : "percent"; }

std::optional<DiscountKind> DiscountKind::parse(std::string_view text) {
    if (text == "percent") return DiscountKind(Percent);
    if (text == "amount") return DiscountKind(Amount);
    return std::nullopt;
}

Result<DiscountKind> DiscountKind::from_sql(const database::Row& row, int index) {
    const std::string text = row.get<std::string>(index);
    // The row's own error is looked at before the text is judged; otherwise a failed column read
    // would be reported as an unknown kind.
    if (row.error()) return *row.error();
    if (auto kind = parse(text)) return *kind;
    return AppError::database("unknown discount kind '" + text + "'");
}

JsonRead<DiscountKind> DiscountKind::from_json(const json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto kind = parse(text)) return *kind;
        return unknown_variant(text);
    }
    // The object form of a kind: {"amount": null} reads as Amount, while {"amount": 5} is refused
    // because a kind carries no value.
    if (value.is_object()) {
        if (value.size() != 1) return std::string("invalid value: map, expected map with a single key");
        const auto entry = value.begin();
        const std::string& key = entry.key();
        const json& inner = entry.value();
        const auto kind = parse(key);
        if (!kind) return unknown_variant(key);
        if (!inner.is_null()) return invalid_type(inner, "unit variant");
        return *kind;
    }
    return invalid_type(value, "string or map");
}

// ---------------------------------------------------------------- DiscountStep

DiscountStep DiscountStep::entered(DiscountKind kind, std::int64_t percent, std::int64_t amount) {
    // For example, a Percent entry with percent 250 and amount 900 becomes {Percent, 250, 0}.
    if (kind == DiscountKind::Amount) return {kind, 0, amount};
    return {kind, percent, 0};
}

json DiscountStep::serialize() const {
    json out;
    to_json(out, *this);
    return out;
}

JsonRead<DiscountStep> DiscountStep::deserialize(const json& value) {
    DiscountStep step;
    if (value.is_object()) {
        const auto kind_it = value.find("kind");
        if (kind_it == value.end()) return std::string("missing field `kind`");
        auto kind = DiscountKind::from_json(*kind_it);
        // Index 1 holds the reason. It has to be taken out and returned as a string, since a
        // JsonRead of a kind is a different type from a JsonRead of a step.
        if (kind.index() == 1) return std::get<1>(std::move(kind));
        step.kind = std::get<0>(kind);
        // Percent is read before amount whatever order the object has them in, so when both are
        // bad the percent's problem is the one reported. Both numbers are kept whatever the kind;
        // only entered drops the unused one.
        for (const auto& [key, field] : {std::pair{"percent", &step.percent}, std::pair{"amount", &step.amount}}) {
            const auto it = value.find(key);
            if (it == value.end()) continue;
            auto number = read_i64(*it);
            if (number.index() == 1) return std::get<1>(std::move(number));
            *field = std::get<0>(number);
        }
        return step;
    }
    if (value.is_array()) {
        const std::size_t n = value.size();
        if (n == 0) return std::string("invalid length 0, expected struct DiscountStep with 3 elements");
        if (n > 3) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
        auto kind = DiscountKind::from_json(value[0]);
        if (kind.index() == 1) return std::get<1>(std::move(kind));
        step.kind = std::get<0>(kind);
        std::int64_t* fields[] = {&step.percent, &step.amount};
        // Element i fills fields[i - 1], and the length limit above keeps that within the two
        // fields. ["percent", 250] sets percent to 250 and leaves amount at 0.
        for (std::size_t i = 1; i < n; ++i) {
            auto number = read_i64(value[i]);
            if (number.index() == 1) return std::get<1>(std::move(number));
            *fields[i - 1] = std::get<0>(number);
        }
        return step;
    }
    return invalid_type(value, "struct DiscountStep");
}

JsonRead<std::vector<DiscountStep>> DiscountStep::deserialize_list(const json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<DiscountStep> steps;
    steps.reserve(value.size());
    for (const auto& element : value) {
        auto step = deserialize(element);
        // One bad step refuses the whole list, so a caller never gets a shortened chain.
        if (step.index() == 1) return std::get<1>(std::move(step));
        steps.push_back(std::get<0>(step));
    }
    return steps;
}

std::string DiscountStep::write_json_list(const std::vector<DiscountStep>& steps) {
    json list = json::array();
    for (const auto& step : steps) list.push_back(step.serialize());
    return list.dump();
}

std::vector<DiscountStep> DiscountStep::list_from_column(const std::optional<std::string>& text) {
    if (!text) return {};
    // With exceptions off, malformed text comes back as a discarded value. Text that parses but is
    // no array, such as "null", is caught by deserialize_list instead.
    const json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return {};
    auto steps = deserialize_list(parsed);
    if (steps.index() == 1) return {};
    return std::get<0>(std::move(steps));
}

void DiscountStep::serialize_steps_field(json& record, const std::vector<DiscountStep>& steps) {
    json list = json::array();
    for (const auto& step : steps) list.push_back(step.serialize());
    record["bill_discount_steps"] = std::move(list);
}

}  // namespace ferovanta::services
