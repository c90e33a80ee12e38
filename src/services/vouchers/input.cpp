/*
 * Turns the JSON of a voucher into typed fields and checks that its lines and discounts make
 * arithmetic sense. Tables of slots pair a key with a small reader, and parsing walks them for the
 * object form or hands them to the shared record reader for the array form. Parsing settles shape
 * and type, while ranges and amounts wait for the validation, which takes the lines together with
 * the chain of steps built from the parsed input. Parsing failures come back as text in the second
 * variant alternative, and validation failures as a status.
 */
#include "services/vouchers/input.hpp"

#include <fmt/format.h>

#include "services/format.hpp"
#include "services/masters/json_fields.hpp"

namespace ferovanta::services::vouchers {

using json = nlohmann::ordered_json;
namespace f = masters::json_fields;

namespace {

using Problem = std::optional<std::string>;

// ---------------------------------------------------------------- field readers

Problem read_int(const json& v, std::int64_t& out) { return f::read_i64(v, out); }

// Null clears the value, and a number is read into a local first, so a failed read leaves `out` as
// it was.
Problem read_opt_int(const json& v, std::optional<std::int64_t>& out) {
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::int64_t n = 0;
    if (auto e = f::read_i64(v, n)) return e;
    out = n;
    return std::nullopt;
}

Problem read_text(const json& v, std::string& out) {
    if (!v.is_string()) return f::invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
}

Problem read_opt_text(const json& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    if (!v.is_string()) return f::invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
}

// The parser gives either a kind or a message; index 1 is the message, which becomes the problem
// reported here.
Problem read_kind(const json& v, DiscountKind& out) {
    auto kind = DiscountKind::from_json(v);
    if (kind.index() == 1) return std::get<1>(std::move(kind));
    out = std::get<0>(kind);
    return std::nullopt;
}

Problem read_steps(const json& v, std::vector<DiscountStep>& out) {
    auto steps = DiscountStep::deserialize_list(v);
    if (steps.index() == 1) return std::get<1>(std::move(steps));
    out = std::get<0>(std::move(steps));
    return std::nullopt;
}

// The items of a voucher under construction; each line is read under the voucher's line name.
struct FieldsBeingRead {
    VoucherInputFields fields;
    const char* line_record = "LineInput";
};

// Stops at the first line that does not parse and passes its message on without a line number. The
// list is cleared first, so it holds the lines of this value alone.
Problem read_items(const json& v, FieldsBeingRead& r) {
    if (!v.is_array()) return f::invalid_type(v, "a sequence");
    auto& out = r.fields.items;
    out.clear();
    out.reserve(v.size());
    for (const json& element : v) {
        auto line = parse_line_input(element, r.line_record);
        if (line.index() == 1) return std::get<1>(std::move(line));
        out.push_back(std::get<0>(line));
    }
    return std::nullopt;
}

using f::read_record;
using f::Slot;

// The order is part of the format, since the array form is read by position. A discount field that
// is not read keeps the default of LineInput, which is a percentage of zero.
const Slot<LineInput> kItemSlots[] = {
    {"product_id", [](const json& v, LineInput& r) { return read_int(v, r.product_id); }, true},
    {"unit_id", [](const json& v, LineInput& r) { return read_int(v, r.unit_id); }, true},
    {"quantity", [](const json& v, LineInput& r) { return read_int(v, r.quantity); }, true},
    {"rate", [](const json& v, LineInput& r) { return read_int(v, r.rate); }, true},
    {"discount_kind", [](const json& v, LineInput& r) { return read_kind(v, r.discount_kind); }, false},
    {"discount_percent", [](const json& v, LineInput& r) { return read_int(v, r.discount_percent); }, false},
    {"discount_amount", [](const json& v, LineInput& r) { return read_int(v, r.discount_amount); }, false},
};

using Fields = FieldsBeingRead;

// The voucher's slots in their positional order, the party and fourth keys under `names`.
struct VoucherSlots {
    Slot<Fields> slots[12];
};

// Built for each call because two of the keys depend on the voucher kind. The order is that of the
// array form, so moving a row changes what a positional input means.
VoucherSlots voucher_slots(const VoucherRecordNames& names) {
    return VoucherSlots{{
        {names.party_key, [](const json& v, Fields& r) { return read_opt_int(v, r.fields.party_id); }, false},
        {"original_id", [](const json& v, Fields& r) { return read_opt_int(v, r.fields.original_id); }, false},
        {"doc_date", [](const json& v, Fields& r) { return read_text(v, r.fields.doc_date); }, true},
        {names.text_key, [](const json& v, Fields& r) { return read_opt_text(v, r.fields.text); }, false},
        {"notes", [](const json& v, Fields& r) { return read_opt_text(v, r.fields.notes); }, false},
        {"paid_amount", [](const json& v, Fields& r) { return read_int(v, r.fields.paid_amount); }, false},
        {"payment_mode", [](const json& v, Fields& r) { return read_opt_text(v, r.fields.payment_mode); }, false},
        {"bill_discount_kind", [](const json& v, Fields& r) { return read_kind(v, r.fields.bill_discount_kind); },
         false},
        {"bill_discount_percent",
         [](const json& v, Fields& r) { return read_int(v, r.fields.bill_discount_percent); }, false},
        {"bill_discount_amount", [](const json& v, Fields& r) { return read_int(v, r.fields.bill_discount_amount); },
         false},
        {"extra_discounts", [](const json& v, Fields& r) { return read_steps(v, r.fields.extra_discounts); }, false},
        {"items", [](const json& v, Fields& r) { return read_items(v, r); }, true},
    }};
}

// The doc_date and items checks of the object form come in that order, whatever the table order.
Problem missing_voucher_field(const json& value) {
    // Other forms pass through here untouched, as there are no keys to look for.
    if (!value.is_object()) return std::nullopt;
    for (const char* key : {"doc_date", "items"}) {
        if (!value.contains(key)) return fmt::format("missing field `{}`", key);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- arithmetic of the checks

using Wide = __int128;

// Far above any bill the books accept (billing refuses those), far below the 128-bit limit, so
// that the running sums of a long list of absurd lines cannot overflow.
constexpr Wide kSaturation = Wide{1} << 100;

// Caps upward only. A capped figure times 10000, the largest percentage accepted, stays below
// 2^114, and two capped figures add up to at most 2^101, so both fit in 128 bits.
Wide saturate(Wide v) { return v > kSaturation ? kSaturation : v; }

// The figure as shown in a message; a figure past 64 bits is only ever compared, never shown,
// because no 64-bit amount can exceed it.
std::int64_t shown(Wide v) {
    constexpr Wide kMax = static_cast<Wide>(INT64_MAX);
    return static_cast<std::int64_t>(v > kMax ? kMax : v);
}

// The cast turns a negative number into a huge unsigned one, so a single comparison refuses both
// ends: -1 fails like 10001, while 0 and 10000 (100%) pass.
bool outside_percent(std::int64_t percent) { return static_cast<std::uint64_t>(percent) > 10'000U; }

}  // namespace

std::variant<LineInput, std::string> parse_line_input(const json& value, const char* record) {
    LineInput line;
    if (auto e = read_record(value, record, kItemSlots, 4, line)) return *e;
    return line;
}

// Either form yields the complete fields or the first problem met. Only the shape is settled here;
// a negative quantity or an excessive discount still parses.
std::variant<VoucherInputFields, std::string> parse_voucher_input(const json& value,
                                                                  const VoucherRecordNames& names) {
    const VoucherSlots table = voucher_slots(names);
    Fields in;
    in.line_record = names.line;
    if (value.is_object()) {
        // The object form reads every value before it reports a missing key.
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (const auto& s : table.slots) {
                // A key that matches no slot runs off the end of this inner loop and is ignored.
                // Values are read in the order the input gives them, so the first bad one in that
                // order is reported.
                if (it.key() != s.key) continue;
                if (auto e = s.read(it.value(), in)) return *e;
                break;
            }
        }
        if (auto e = missing_voucher_field(value)) return *e;
        return std::move(in.fields);
    }
    // Anything that is not an object comes here, arrays included, and the record name goes along
    // for the messages.
    if (auto e = read_record(value, names.record, table.slots, 12, in)) return *e;
    return std::move(in.fields);
}
// The discount on the total is added even when it is zero, so it always sits at index 0 and the
// extra discounts start at 1. The validation relies on those positions for its labels.
std::vector<DiscountStep> discount_steps_from_input(const InputFields& input) {
    std::vector<DiscountStep> steps;
    steps.reserve(1 + input.extra_discounts.size());
    steps.push_back(
        DiscountStep::entered(input.bill_discount_kind, input.bill_discount_percent, input.bill_discount_amount));
    // Each step keeps only the figure of its own kind, whatever the other field was sent as.
    for (const DiscountStep& s : input.extra_discounts)
        steps.push_back(DiscountStep::entered(s.kind, s.percent, s.amount));
    return steps;
}

// Lines are checked first because their discounted amounts add up to the sum the steps are taken
// from. Each step is then measured against what the earlier ones left: on 100000 paise, 10% leaves
// 90000 and a second 10% takes 9000, leaving 81000.
Status validate_lines_and_steps(std::span<const LineInput> items, std::span<const DiscountStep> steps) {
    Wide left = 0;
    std::size_t number = 0;
    for (const LineInput& line : items) {
        ++number;
        // These two checks come before the multiplication, so the amount cannot be negative and
        // adding half the divisor rounds halves up.
        FV_CHECK(error::ensure(line.quantity > 0, fmt::format("Line {}: quantity must be more than zero", number)));
        FV_CHECK(error::ensure(line.rate >= 0, fmt::format("Line {}: rate can't be negative", number)));
        // Saturated like the running total, so the percentage below cannot overflow either.
        const Wide amount = saturate((static_cast<Wide>(line.quantity) * line.rate + 500) / 1000);
        Wide discount = 0;
        if (line.discount_kind == DiscountKind::Amount) {
            FV_CHECK(error::ensure(line.discount_amount >= 0, fmt::format("Line {}: discount can't be negative", number)));
            // The comparison is made in 128 bits. The message is put together even when the check
            // passes, which is why the amount goes through `shown` before it is formatted.
            FV_CHECK(error::ensure(line.discount_amount <= amount,
                                   fmt::format("Line {}: discount can't be more than the line amount (₹{})", number,
                                               format::paise(shown(amount)))));
            discount = line.discount_amount;
        } else {
            FV_CHECK(error::ensure(!outside_percent(line.discount_percent),
                                   fmt::format("Line {}: discount must be between 0 and 100%", number)));
            // Percentages are in hundredths, so 100% is 10000 and adding 5000 rounds halves up:
            // 1250 (12.5%) of 500 paise is 62.5, which becomes 63. At 100% the discount equals the
            // amount exactly.
            discount = (amount * line.discount_percent + 5000) / 10000;
        }
        // The discount is never more than the amount by this point, so a line can add zero but
        // cannot lower the total.
        left = saturate(left + (amount - discount));
    }
    // The extra one is the discount on the total, so up to six steps pass. An empty list passes
    // too and leaves nothing to check below.
    FV_CHECK(error::ensure(steps.size() <= 1 + kMaxExtraDiscounts,
                           fmt::format("A bill can take at most {} extra discounts", kMaxExtraDiscounts)));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DiscountStep& step = steps[i];
        const std::string label = i == 0 ? std::string("Discount on total") : fmt::format("Extra discount {}", i);
        Wide off = 0;
        if (step.kind == DiscountKind::Amount) {
            FV_CHECK(error::ensure(step.amount >= 0, fmt::format("{} can't be negative", label)));
            FV_CHECK(error::ensure(step.amount <= left,
                                   fmt::format("{} can't be more than what is left of the bill before GST (₹{})", label,
                                               format::paise(shown(left)))));
            off = step.amount;
        } else {
            FV_CHECK(error::ensure(!outside_percent(step.percent), fmt::format("{} must be between 0 and 100%", label)));
            off = (left * step.percent + 5000) / 10000;
        }
        // An amount was held to `left` and a percentage to 100%, so the remainder never drops
        // below zero for the next step.
        left -= off;
    }
    return {};
}
}  // namespace ferovanta::services::vouchers
