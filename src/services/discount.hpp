// How a discount was entered: a percentage or rupees. A voucher line carries one, and a voucher
// carries a chain of steps for its total (the discount on total, then up to five extras), each
// taken off what the ones before it left. Steps are kept as entered, never as the paise they came
// to, so that a reopened voucher shows what the user typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Row;
}

namespace ferovanta::services {

// A JSON reader's answer: the value, or the reason it does not fit (in the words the command layer
// shows after "invalid args …: ").
template <class T>
using JsonRead = std::variant<T, std::string>;

class DiscountKind {
public:
    enum Value : std::uint8_t { Percent, Amount };

    // Percent is the default of every input field of this type.
    constexpr DiscountKind() = default;
    constexpr DiscountKind(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }  // NOLINT(implicit): lets `switch` and `==` work

    // "percent" or "amount": the one text of a kind in columns, arguments and replies.
    std::string_view to_sql() const;
    std::string_view text() const { return to_sql(); }

    // The kind stored in column `index`. A value that is not text fails with the row's column-type
    // error; any text but the two fails with "unknown discount kind '{}'" (both Database errors).
    static Result<DiscountKind> from_sql(const database::Row& row, int index);
    // The two texts, matched exactly; none for anything else.
    static std::optional<DiscountKind> parse(std::string_view text);

    // A command argument: "percent" or "amount", or an object whose one key is the kind and whose
    // value is null.
    static JsonRead<DiscountKind> from_json(const nlohmann::ordered_json& value);

private:
    Value v_ = Percent;
};

struct DiscountStep {
    DiscountKind kind;
    std::int64_t percent = 0;  // hundredths of a percent; 0 for an amount step
    std::int64_t amount = 0;   // paise; 0 for a percent step

    bool operator==(const DiscountStep&) const = default;

    // A step as entered, keeping only the field its kind uses: whatever arrived in the other
    // field is dropped.
    static DiscountStep entered(DiscountKind kind, std::int64_t percent, std::int64_t amount);

    // {"kind":…,"percent":…,"amount":…}, keys in that order.
    nlohmann::ordered_json serialize() const;

    // One step: an object ("kind" required, "percent" and "amount" 0 when absent, other keys
    // ignored) or an array of up to three values in the order kind, percent, amount.
    static JsonRead<DiscountStep> deserialize(const nlohmann::ordered_json& value);
    // The `extra_discounts` of a voucher input: an array of steps.
    static JsonRead<std::vector<DiscountStep>> deserialize_list(const nlohmann::ordered_json& value);

    // The compact JSON array of a list, as kept in `bill_discount_extra`.
    static std::string write_json_list(const std::vector<DiscountStep>& steps);
    // The list kept in a `bill_discount_extra` column. NULL, or text that is not a JSON array of
    // steps, gives an empty list: an unreadable column must not stop the voucher from loading.
    static std::vector<DiscountStep> list_from_column(const std::optional<std::string>& text);
    // Writes "bill_discount_steps" into a voucher reply.
    static void serialize_steps_field(nlohmann::ordered_json& record, const std::vector<DiscountStep>& steps);
};

// So that a kind or a step can be put straight into a reply: `reply["discount_kind"] = kind`.
template <class BasicJson>
void to_json(BasicJson& j, const DiscountKind& kind) {
    j = std::string(kind.to_sql());
}
template <class BasicJson>
void to_json(BasicJson& j, const DiscountStep& step) {
    j = BasicJson::object();
    j["kind"] = std::string(step.kind.to_sql());
    j["percent"] = step.percent;
    j["amount"] = step.amount;
}

}  // namespace ferovanta::services
