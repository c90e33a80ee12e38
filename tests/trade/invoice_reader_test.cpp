// The partner's invoice payload read from its text: what reads, and the first fault with where
// the reader stopped.
#include <gtest/gtest.h>

#include "trade/invoice.hpp"

namespace ferovanta::trade {
namespace {

// Feeds invoice texts to read_invoice_payload, which answers with a variant: index 0 holds the
// payload, index 1 the message for the first fault. The first test checks values read from objects
// and from arrays, where a field is known by its position. The second compares whole messages with
// line and column, so a change in the wording or in where the reader stops breaks it.
TEST(InvoicePayloadReader, ReadsTheObjectAndArrayForms) {
    // The second item is an array in the order code, name, quantity, unit, rate; the sixth place,
    // the discount, may be left off. The unknown hsn key is skipped along with its nested value,
    // and blanks around the whole text are allowed.
    auto got = read_invoice_payload(
        "  {\"v\":255,\"invoice_no\":\"W-1\",\"date\":null,\"hsn\":{\"x\":[1,2]},\"items\":[{\"code\":\" A \","
        "\"name\":\"Paint\",\"qty_milli\":-5,\"rate_paise\":0,\"unit\":\"L\"},[null,\"Nails\",1000,null,20]]}\n\t");
    // std::get<1> is evaluated only when the check fails, which is when the variant holds the
    // message.
    ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
    const InvoicePayload& p = std::get<0>(got);
    // 255 is the largest value a u8 holds; the next test has 300 refused.
    EXPECT_EQ(p.v, 255);
    EXPECT_EQ(p.invoice_no, "W-1");
    EXPECT_FALSE(p.date.has_value());
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0].code, " A ");
    EXPECT_EQ(p.items[0].qty_milli, -5);
    EXPECT_EQ(p.items[0].unit, "L");
    // A discount left out reads as 0, while an explicit null is a fault, as a case in the next
    // test shows.
    EXPECT_EQ(p.items[0].discount_percent, 0);
    EXPECT_EQ(p.items[1].name, "Nails");
    EXPECT_EQ(p.items[1].rate_paise, 20);
    auto array = read_invoice_payload(R"([0,null,"2026-05-10",[]])");
    ASSERT_EQ(array.index(), 0u) << std::get<1>(array);
    EXPECT_EQ(std::get<0>(array).date, "2026-05-10");
}

// Columns count from 1. In the case with "v":300 the digits fill columns 6 to 8 and the fault is
// at 9, the comma that ended the number; true fills 6 to 9 and is also reported at 9, its own last
// letter. A missing field is reported at the closing brace of its object, so at column 2 for {}.
TEST(InvoicePayloadReader, FaultsAndWhereTheReaderStopped) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{}", "missing field `items` at line 1 column 2"},
        {"{\n  \"v\": 1\n}", "missing field `items` at line 3 column 1"},
        // An outbound requirement is no invoice: its first item lacks a rate.
        {R"({"items":[{"code":null,"name":"Paint","on_hand_milli":1500,"qty_milli":10000,"unit":"L"}],"note":null,"v":1})",
         "missing field `rate_paise` at line 1 column 88"},
        {R"({"items":[{"name":"a","qty_milli":1,"rate_paise":1,"discount_percent":null}]})",
         "invalid type: null, expected i64 at line 1 column 74"},
        // A number ends where the reader saw the character after it.
        {R"({"items":[{"name":"a","qty_milli":1.5,"rate_paise":1}]})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 38"},
        {R"({"items":[{"name":"a","qty_milli":"1","rate_paise":1}]})",
         "invalid type: string \"1\", expected i64 at line 1 column 37"},
        {R"({"items":[{"name":5,"qty_milli":1,"rate_paise":1}]})", "invalid type: integer `5`, expected a string at line 1 column 20"},
        {R"({"v":300,"items":[]})", "invalid value: integer `300`, expected u8 at line 1 column 9"},
        {R"({"v":-1,"items":[]})", "invalid value: integer `-1`, expected u8 at line 1 column 8"},
        {R"({"v":true,"items":[]})", "invalid type: boolean `true`, expected u8 at line 1 column 9"},
        {R"({"items":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
        {R"({"items":[5]})", "invalid type: integer `5`, expected struct InvoiceLine at line 1 column 12"},
        {"[]", "invalid length 0, expected struct InvoicePayload with 4 elements at line 1 column 2"},
        {R"({"items":[["c","n",1,null]]})", "invalid length 4, expected struct InvoiceLine with 6 elements at line 1 column 26"},
        {"\"x\"", "invalid type: string \"x\", expected struct InvoicePayload at line 1 column 3"},
        {R"({"items":[],"items":[]})", "duplicate field `items` at line 1 column 19"},
        {R"({"items":[{"name":"a","name":"b","qty_milli":1,"rate_paise":1}]})", "duplicate field `name` at line 1 column 28"},
        {R"({"items":[]} x)", "trailing characters at line 1 column 14"},
        {R"({"items":[)", "EOF while parsing a value at line 1 column 10"},
    };
    for (const auto& c : cases) {
        auto got = read_invoice_payload(c.text);
        ASSERT_EQ(got.index(), 1u) << c.text;
        EXPECT_EQ(std::get<1>(got), c.message) << c.text;
    }
    // An unknown key that repeats is no fault.
    EXPECT_EQ(read_invoice_payload(R"({"hsn":1,"hsn":2,"items":[]})").index(), 0u);
}

}  // namespace
}  // namespace ferovanta::trade
