/*
 * Exercises how a sale request in JSON becomes a SaleInput and how that input is then judged. The
 * reader tests feed JSON to parse_sale_input, which returns a variant holding the input at index 0
 * or the fault text at index 1. Two further tests send the same sort of input through the command
 * layer, where the fault gains a prefix naming the argument and the command. The validation tests
 * skip JSON: they alter a known good SaleInput and compare the message from validate_sale_input.
 * Exact texts are compared throughout, so rewording a message or reordering two checks can fail a
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "services/sales/input.hpp"
#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

using services::DiscountKind;
using services::DiscountStep;
using services::sales::parse_sale_input;
using services::sales::SaleInput;
using services::sales::SaleItemInput;
using services::sales::validate_sale_input;

// Quantities count thousandths and rates count paise, so 1000 at 10050 is one whole unit for
// ₹100.50.
json one_line() { return json::array({line(1, 2, 1000, 10050)}); }

// Returns the fault text for JSON that should not read. If the value reads after all, this records
// a non-fatal failure with the JSON and returns "read", so std::get<1> cannot throw and a calling
// loop goes on to its next case.
std::string reader_fault(const json& value) {
    auto got = parse_sale_input(value);
    EXPECT_EQ(got.index(), 1U) << value.dump();
    return got.index() == 1 ? std::get<1>(got) : std::string("read");
}

// Unknown keys are planted both at the top level and inside a line, because the two levels are
// separate structs and each has to skip what it doesn't know.
TEST(SaleInputReader, ObjectTakesDefaultsAndIgnoresUnknownKeys) {
    json in = sale(one_line(), "2026-05-10");
    in["customer_name"] = "ignored";
    in["items"][0]["customer_name"] = "ignored too";
    auto got = parse_sale_input(in);
    // The streamed std::get<1> is evaluated only when the assertion fails, which is exactly when
    // the variant holds the fault text; on success it would throw.
    ASSERT_EQ(got.index(), 0U) << std::get<1>(got);
    const SaleInput& s = std::get<0>(got);
    // Comparing with a default-built SaleInput covers every field that its equality covers, so a
    // changed default in the reader alone shows up here without an assertion of its own.
    SaleInput expected;
    expected.doc_date = "2026-05-10";
    expected.items = {SaleItemInput{1, 2, 1000, 10050, DiscountKind::Percent, 0, 0}};
    EXPECT_EQ(s, expected);
}

TEST(SaleInputReader, ObjectReadsEveryField) {
    // Percent and amount are both given beside each kind, with different figures, so a reader that
    // swapped them or dropped the one the kind doesn't use would be caught. The kind selects a
    // figure later; reading keeps both.
    const json in = {{"customer_id", 7},
                     {"original_id", nullptr},
                     {"doc_date", "2026-05-10"},
                     {"price_tier", "wholesale"},
                     {"notes", "n"},
                     {"paid_amount", 500},
                     {"payment_mode", "upi"},
                     {"bill_discount_kind", "amount"},
                     {"bill_discount_percent", 3},
                     {"bill_discount_amount", 200},
                     {"extra_discounts", json::array({{{"kind", "percent"}, {"percent", 500}, {"amount", 0}}})},
                     {"items", json::array({{{"product_id", 1},
                                             {"unit_id", 2},
                                             {"quantity", 3},
                                             {"rate", 4},
                                             {"discount_kind", "amount"},
                                             {"discount_percent", 5},
                                             {"discount_amount", 6}}})}};
    auto got = parse_sale_input(in);
    ASSERT_EQ(got.index(), 0U) << std::get<1>(got);
    const SaleInput& s = std::get<0>(got);
    EXPECT_EQ(s.customer_id, 7);
    // An explicit null for an optional id reads the same as leaving the key out.
    EXPECT_FALSE(s.original_id);
    EXPECT_EQ(s.price_tier, "wholesale");
    EXPECT_EQ(s.notes, "n");
    EXPECT_EQ(s.paid_amount, 500);
    EXPECT_EQ(s.payment_mode, "upi");
    EXPECT_EQ(s.bill_discount_kind, DiscountKind::Amount);
    EXPECT_EQ(s.bill_discount_percent, 3);
    EXPECT_EQ(s.bill_discount_amount, 200);
    EXPECT_EQ(s.extra_discounts, (std::vector<DiscountStep>{{DiscountKind::Percent, 500, 0}}));
    EXPECT_EQ(s.items, (std::vector<SaleItemInput>{{1, 2, 3, 4, DiscountKind::Amount, 5, 6}}));
}

// Arrays are accepted in place of objects, with meaning given by position alone. Moving a field in
// the reader's table would therefore change what such callers send without any key to reveal it.
TEST(SaleInputReader, PositionalFormsReadInTableOrder) {
    const json line7 = json::array({1, 2, 3, 4, "amount", 5, 6});
    // Four values are enough for a line: the three discount fields at the end fall back to
    // percent, 0 and 0, as the last assertion shows.
    const json line4 = json::array({8, 9, 10, 11});
    // Optional fields are passed as null to hold their place; the extra discounts and the items
    // come last, at indexes 10 and 11.
    const json in = json::array({7, nullptr, "2026-05-10", nullptr, nullptr, 500, "cash", "percent", 1000, 0,
                                 json::array(), json::array({line7, line4})});
    auto got = parse_sale_input(in);
    ASSERT_EQ(got.index(), 0U) << std::get<1>(got);
    const SaleInput& s = std::get<0>(got);
    EXPECT_EQ(s.customer_id, 7);
    EXPECT_EQ(s.doc_date, "2026-05-10");
    EXPECT_EQ(s.paid_amount, 500);
    EXPECT_EQ(s.payment_mode, "cash");
    EXPECT_EQ(s.bill_discount_percent, 1000);
    EXPECT_EQ(s.items, (std::vector<SaleItemInput>{{1, 2, 3, 4, DiscountKind::Amount, 5, 6},
                                                   {8, 9, 10, 11, DiscountKind::Percent, 0, 0}}));
}

// Each row pairs one malformed value with the full text expected back. When several fields are
// missing, the one named is the earliest in field order: a line lacking both product_id and
// quantity is reported for product_id.
TEST(SaleInputReader, FaultsAnswerInTheReadersWords) {
    const json full12 = json::array({nullptr, nullptr, "2026-05-10", nullptr, nullptr, 0, nullptr, "percent", 0, 0,
                                     json::array(), one_line()});
    json thirteen = full12;
    thirteen.push_back(1);
    json eleven = full12;
    // Index 11 is the items array, the last position, which has no default. That is why eleven
    // values are too few, although a line may stop early.
    eleven.erase(11);
    json no_date = sale(one_line());
    no_date.erase("doc_date");
    json no_items_no_date = json::object({{"notes", "x"}});
    json items_first = json::object({{"items", one_line()}});
    json line_no_rate = sale(json::array({{{"product_id", 1}, {"unit_id", 2}, {"quantity", 3}}}));
    json line_no_product = sale(json::array({{{"rate", 1}, {"unit_id", 2}}}));

    // Integers are strict. 5.0 is refused although it is a whole number, since it is held as
    // floating point, and 9223372036854775808 is refused as one more than the largest signed
    // 64-bit value. Null is a fault for paid_amount, items and doc_date, unlike for the optional
    // fields. A line of three is told that 7 elements are expected, even though 4 would do.
    const struct {
        const char* what;
        json value;
        std::string fault;
    } cases[] = {
        {"not an object", "x", "invalid type: string \"x\", expected struct SaleInput"},
        {"doc_date missing", no_date, "missing field `doc_date`"},
        {"doc_date before items", no_items_no_date, "missing field `doc_date`"},
        {"items sent first, doc_date still named", items_first, "missing field `doc_date`"},
        {"items missing", json::object({{"doc_date", "2026-05-10"}}), "missing field `items`"},
        {"line rate missing", line_no_rate, "missing field `rate`"},
        {"line product first", line_no_product, "missing field `product_id`"},
        {"line not an object", sale(json::array({"x"})), "invalid type: string \"x\", expected struct SaleItemInput"},
        {"null paid amount", json::object({{"doc_date", "d"}, {"paid_amount", nullptr}, {"items", one_line()}}),
         "invalid type: null, expected i64"},
        {"null items", json::object({{"doc_date", "d"}, {"items", nullptr}}), "invalid type: null, expected a sequence"},
        {"null date", json::object({{"doc_date", nullptr}, {"items", one_line()}}),
         "invalid type: null, expected a string"},
        {"fraction", json::object({{"doc_date", "d"}, {"paid_amount", 5.0}, {"items", one_line()}}),
         "invalid type: floating point `5.0`, expected i64"},
        {"beyond 64 bits",
         json::object({{"doc_date", "d"}, {"paid_amount", json::parse("9223372036854775808")}, {"items", one_line()}}),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"unknown kind", json::object({{"doc_date", "d"}, {"bill_discount_kind", "flat"}, {"items", one_line()}}),
         "unknown variant `flat`, expected `percent` or `amount`"},
        {"eleven positions", eleven, "invalid length 11, expected struct SaleInput with 12 elements"},
        {"thirteen positions", thirteen, "invalid length 13, expected fewer elements in array"},
        {"line of three", sale(json::array({json::array({1, 2, 3})})),
         "invalid length 3, expected struct SaleItemInput with 7 elements"},
        {"line of eight", sale(json::array({json::array({1, 2, 3, 4, "percent", 0, 0, 9})})),
         "invalid length 8, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        // Adds the row's label to any failure raised in this pass, including the one inside
        // reader_fault.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reader_fault(c.value), c.fault);
    }
}

// The reader's text arrives unchanged after a prefix naming the argument and the command. Both
// commands report against SaleInput, so returns are read by the same struct as sales.
TEST(SaleInputReader, CommandAnswersTheArgumentError) {
    Books b;
    EXPECT_EQ(b.refusal("sales_create", {{"input", {{"items", json::array()}}}}),
              "invalid args `input` for command `sales_create`: missing field `doc_date`");
    EXPECT_EQ(b.refusal("sale_returns_create", {{"input", 5}}),
              "invalid args `input` for command `sale_returns_create`: invalid type: integer `5`, expected struct "
              "SaleInput");
}

// A parsed JSON object keeps a single value per key, so the second product_id can't be seen in the
// args. The text parser notes repeats separately, and they have to travel in the request for the
// command to refuse them.
TEST(SaleInputReader, ARepeatedKeyIsRefusedBeforeTheBody) {
    Books b;
    const auto parsed = commands::parse_args_text(
        R"({"input": {"doc_date": "2026-05-10", "items": [{"product_id": 1, "product_id": 2, "unit_id": 1,
           "quantity": 1000, "rate": 1}]}})");
    ASSERT_TRUE(parsed.ok);
    // Starts as a success so that a callback that never runs fails the EXPECT_FALSE below. The
    // reply is captured by reference and read straight after the call, so it must arrive before
    // invoke_handler returns.
    commands::Reply got{true, nullptr};
    // True here means only that the command was dispatched; the refusal itself comes through the
    // reply.
    ASSERT_TRUE(commands::invoke_handler(*b.host, commands::Request{"sales_create", parsed.args, "main",
                                                                    [&](commands::Reply r) { got = r; },
                                                                    parsed.repeated_keys}));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, "invalid args `input` for command `sales_create`: duplicate field `product_id`");
    // The table is still empty, so the refusal came before anything was stored.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sales"), 0);
}

// Baseline that passes every check: one unit at ₹100.50, no discount and no customer. Rows change
// only what they test, so any refusal comes from that change.
SaleInput valid() {
    SaleInput in;
    in.doc_date = "2026-05-10";
    in.items = {SaleItemInput{1, 1, 1000, 10050, DiscountKind::Percent, 0, 0}};
    return in;
}

// Flattens the status to one string, letting accepted and refused inputs share a table.
std::string verdict(const SaleInput& in) {
    const Status s = validate_sale_input(in);
    return s.ok() ? "ok" : s.error().display();
}

// Rows with two faults pin the order of checks: missing items are reported before a blank date.
// Others pin the edges: percentages are in hundredths, so 10000 is 100% and passes while 10001
// fails; a discount of 10050 equals the line and passes while 10051 fails. The payment mode is
// matched by exact case, so "Credit" needs no customer.
TEST(SaleInputValidation, ChecksInOrderWithTheirMessages) {
    // Builds a fresh valid input for every row, so no change leaks into the next.
    auto with = [](auto change) {
        SaleInput in = valid();
        change(in);
        return in;
    };
    auto step = [](DiscountKind k, std::int64_t p, std::int64_t a) { return DiscountStep{k, p, a}; };
    const struct {
        const char* what;
        SaleInput input;
        std::string answer;
    } cases[] = {
        {"valid", valid(), "ok"},
        {"no lines and a blank date", with([](SaleInput& s) { s.items.clear(); s.doc_date = ""; }),
         "Add at least one item"},
        {"blank date", with([](SaleInput& s) { s.doc_date = "  "; }), "Document date is required"},
        {"day first", with([](SaleInput& s) { s.doc_date = "31-12-2025"; }),
         "Enter a real date (YYYY-MM-DD) from the year 2000 on"},
        {"no such day", with([](SaleInput& s) { s.doc_date = "2026-02-30"; }),
         "Enter a real date (YYYY-MM-DD) from the year 2000 on"},
        {"before 2000", with([](SaleInput& s) { s.doc_date = "1999-12-31"; }),
         "Enter a real date (YYYY-MM-DD) from the year 2000 on"},
        {"negative paid", with([](SaleInput& s) { s.paid_amount = -1; }), "Amount received can't be negative"},
        {"credit without customer", with([](SaleInput& s) { s.payment_mode = "credit"; }),
         "Select a customer to sell on credit"},
        {"Credit is not credit", with([](SaleInput& s) { s.payment_mode = "Credit"; }), "ok"},
        {"credit with customer", with([](SaleInput& s) { s.payment_mode = "credit"; s.customer_id = 1; }), "ok"},
        {"zero quantity", with([](SaleInput& s) { s.items[0].quantity = 0; }),
         "Line 1: quantity must be more than zero"},
        {"one thousandth, free", with([](SaleInput& s) { s.items[0].quantity = 1; s.items[0].rate = 0; }), "ok"},
        {"second line negative rate",
         with([](SaleInput& s) { s.items.push_back(s.items[0]); s.items[1].rate = -1; }),
         "Line 2: rate can't be negative"},
        {"amount discount equal to the line",
         with([](SaleInput& s) { s.items[0].discount_kind = DiscountKind::Amount; s.items[0].discount_amount = 10050; }),
         "ok"},
        {"amount discount above the line",
         with([](SaleInput& s) { s.items[0].discount_kind = DiscountKind::Amount; s.items[0].discount_amount = 10051; }),
         "Line 1: discount can't be more than the line amount (₹100.50)"},
        {"negative amount discount",
         with([](SaleInput& s) { s.items[0].discount_kind = DiscountKind::Amount; s.items[0].discount_amount = -1; }),
         "Line 1: discount can't be negative"},
        {"line amount rounds to 0",
         with([](SaleInput& s) {
             // One thousandth of a unit at 499 paise is 0.499 paise, which becomes 0, so even a
             // discount of one paisa is more than the line.
             s.items[0] = {1, 1, 1, 499, DiscountKind::Amount, 0, 1};
         }),
         "Line 1: discount can't be more than the line amount (₹0.00)"},
        {"percent 100", with([](SaleInput& s) { s.items[0].discount_percent = 10000; }), "ok"},
        {"percent above 100", with([](SaleInput& s) { s.items[0].discount_percent = 10001; }),
         "Line 1: discount must be between 0 and 100%"},
        {"percent negative", with([](SaleInput& s) { s.items[0].discount_percent = -1; }),
         "Line 1: discount must be between 0 and 100%"},
        {"five extras", with([&](SaleInput& s) { s.extra_discounts.assign(5, step(DiscountKind::Percent, 0, 0)); }),
         "ok"},
        {"six extras", with([&](SaleInput& s) { s.extra_discounts.assign(6, step(DiscountKind::Percent, 0, 0)); }),
         "A bill can take at most 5 extra discounts"},
        {"six extras and a bad line",
         with([&](SaleInput& s) {
             // Too many extras and a bad quantity together: the line's message wins, so lines are
             // checked before the number of extras.
             s.extra_discounts.assign(6, step(DiscountKind::Percent, 0, 0));
             s.items[0].quantity = -5;
         }),
         "Line 1: quantity must be more than zero"},
        {"total percent above 100", with([](SaleInput& s) { s.bill_discount_percent = 10001; }),
         "Discount on total must be between 0 and 100%"},
        {"total amount negative",
         with([](SaleInput& s) { s.bill_discount_kind = DiscountKind::Amount; s.bill_discount_amount = -1; }),
         "Discount on total can't be negative"},
        {"extra 1 negative amount",
         with([&](SaleInput& s) { s.extra_discounts = {step(DiscountKind::Amount, 0, -2)}; }),
         "Extra discount 1 can't be negative"},
        {"extra 2 percent negative",
         with([&](SaleInput& s) {
             // The first step is valid, which shows that the number in the message is the step's
             // own position counted from 1.
             s.extra_discounts = {step(DiscountKind::Percent, 0, 0), step(DiscountKind::Percent, -1, 0)};
         }),
         "Extra discount 2 must be between 0 and 100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdict(c.input), c.answer);
    }
}

// Discounts compound in order: bill discount first, then the extras as listed. Were both
// percentages taken from the original 10000, 8000 would be left and the message would read ₹80.00.
TEST(SaleInputValidation, EachStepAppliesToWhatTheEarlierOnesLeft) {
    // 10000 paise of lines; 10 % takes 1000, the next 10 % takes 900, and 8100 is all that is left.
    SaleInput in = valid();
    in.items[0].rate = 10000;
    in.bill_discount_percent = 1000;
    in.extra_discounts = {{DiscountKind::Percent, 1000, 0}, {DiscountKind::Amount, 0, 8101}};
    // The figure shown is what remained before the refused step, here one paisa less than it asked
    // for.
    EXPECT_EQ(verdict(in), "Extra discount 2 can't be more than what is left of the bill before GST (₹81.00)");
    in.extra_discounts[1].amount = 8100;
    EXPECT_EQ(verdict(in), "ok");
    // Nothing is left after that, so one paisa more anywhere is too much.
    in.extra_discounts.push_back({DiscountKind::Amount, 0, 1});
    EXPECT_EQ(verdict(in), "Extra discount 3 can't be more than what is left of the bill before GST (₹0.00)");
}

// Quantity times rate is about 8.5e37, and still about 8.5e34 after dividing by 1000, far beyond
// 64 bits. A wrapped result could turn small or negative and make the INT64_MAX discounts look too
// large, so "ok" is the answer that proves the width.
TEST(SaleInputValidation, ExtremeFiguresAreJudgedWithoutOverflow) {
    SaleInput in = valid();
    in.items = {SaleItemInput{INT64_MAX, 1, INT64_MAX, INT64_MAX, DiscountKind::Amount, 0, INT64_MAX}};
    in.items.push_back(in.items[0]);
    in.bill_discount_kind = DiscountKind::Amount;
    in.bill_discount_amount = INT64_MAX;
    EXPECT_EQ(verdict(in), "ok");
    // Switching the kind leaves the old discount_amount in place, where it no longer counts. At
    // 100%, multiplying an amount near 8.5e34 by 10000 before dividing would give about 8.5e38,
    // more than even 128 bits can hold.
    in.items[1].discount_kind = DiscountKind::Percent;
    in.items[1].discount_percent = 10000;
    in.extra_discounts = {{DiscountKind::Percent, 10000, 0}};
    EXPECT_EQ(verdict(in), "ok");
}

}  // namespace
}  // namespace ferovanta::sales_test
