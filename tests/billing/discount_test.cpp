/*
 * Tests how a discount kind and a discount step move between SQL columns, JSON arguments and JSON
 * replies. The kind is stored as lower-case text, and a column holding anything else fails the
 * read with a database error. Readers of JSON arguments return a variant: the value at index 0, or
 * a string saying what was wrong. The reader of a stored step list has no such channel and answers
 * unreadable text with an empty list.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/db.hpp"
#include "services/discount.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using namespace ferovanta;
using namespace ferovanta::services;
using json = nlohmann::ordered_json;

TEST(BillingDiscountKind, ColumnTextRoundTripsAndStrangeTextFailsTheRead) {
    test_support::TempDir dir;
    auto db = database::Db::open(dir.db_path());
    ASSERT_TRUE(db.ok()) << db.error().debug();
    // The guard is held to the end of the test, and the queries below go through it.
    auto guard = (*db)->lock();
    // Each SQL literal plays the part of a stored column, so odd values can be tried without a
    // table.
    auto read = [&](const std::string& sql) {
        return guard->query_row(sql, {}, [](const database::Row& r) { return DiscountKind::from_sql(r, 0); });
    };
    for (DiscountKind kind : {DiscountKind::Percent, DiscountKind::Amount}) {
        const std::string text(kind.to_sql());
        // Binding the text and selecting it straight back gives the reader a real text column.
        auto back = guard->query_row("SELECT ?1", {text},
                                     [](const database::Row& r) { return DiscountKind::from_sql(r, 0); });
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.value(), kind);
    }
    // The loop above would still pass if writer and reader changed together, but rows already
    // stored would then stop reading. Pinning the exact words catches that.
    EXPECT_EQ(std::string(DiscountKind(DiscountKind::Percent).to_sql()), "percent");
    EXPECT_EQ(std::string(DiscountKind(DiscountKind::Amount).to_sql()), "amount");

    // The capital P is enough to fail: the comparison is case-sensitive, and the error quotes the
    // text as found.
    auto strange = read("SELECT 'Percent'");
    ASSERT_FALSE(strange.ok());
    EXPECT_EQ(strange.error(), AppError::database("unknown discount kind 'Percent'"));

    // An integer column fails on its type before any text is compared. The rest of that message is
    // not pinned, just the fragment that names the cause.
    auto number = read("SELECT 1");
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.error().kind(), AppError::Kind::Database);
    EXPECT_NE(number.error().payload().find("Invalid column type"), std::string::npos) << number.error().payload();
}

TEST(BillingDiscountKind, DefaultsToPercent) {
    // A default-constructed kind, and the kind inside a default-constructed step, must agree.
    EXPECT_EQ(DiscountKind(), DiscountKind::Percent);
    EXPECT_EQ(DiscountStep().kind, DiscountKind::Percent);
}

TEST(BillingDiscountStep, ReadsArgumentsInBothForms) {
    struct Case {
        const char* json_text;
        std::variant<DiscountStep, std::string> expected;
    };
    using K = DiscountKind;
    // Step fields stand in the order kind, percent, amount, which is also the order of the array
    // form. Missing numbers become 0, so ["amount"] gives {Amount, 0, 0}, but a missing kind is an
    // error. Unknown keys such as "note" are skipped. Numbers must be JSON integers within int64:
    // 5.0 is refused although it is whole, and 9223372036854775808 is one past the largest value.
    const Case cases[] = {
        {R"({"kind":"percent","percent":1000,"amount":0})", DiscountStep{K::Percent, 1000, 0}},
        {R"({"kind":"percent","percent":1000})", DiscountStep{K::Percent, 1000, 0}},
        {R"({"kind":"amount","amount":2000,"note":"ignored"})", DiscountStep{K::Amount, 0, 2000}},
        // Read as sent; the step list of a voucher drops the unused field (DiscountStep::entered).
        {R"({"kind":"amount","percent":500,"amount":2000})", DiscountStep{K::Amount, 500, 2000}},
        {R"({"kind":{"amount":null}})", DiscountStep{K::Amount, 0, 0}},
        {R"(["percent",250,0])", DiscountStep{K::Percent, 250, 0}},
        {R"(["amount"])", DiscountStep{K::Amount, 0, 0}},
        {R"({"percent":1000})", std::string("missing field `kind`")},
        {R"({"kind":"Percent"})", std::string("unknown variant `Percent`, expected `percent` or `amount`")},
        {R"({"kind":"flat"})", std::string("unknown variant `flat`, expected `percent` or `amount`")},
        {R"({"kind":{"rupees":null}})", std::string("unknown variant `rupees`, expected `percent` or `amount`")},
        {R"({"kind":7})", std::string("invalid type: integer `7`, expected string or map")},
        {R"({"kind":null})", std::string("invalid type: null, expected string or map")},
        {R"({"kind":"percent","percent":5.0})", std::string("invalid type: floating point `5.0`, expected i64")},
        {R"({"kind":"percent","percent":"5"})", std::string("invalid type: string \"5\", expected i64")},
        {R"({"kind":"amount","amount":null})", std::string("invalid type: null, expected i64")},
        {R"({"kind":"amount","amount":9223372036854775808})",
         std::string("invalid value: integer `9223372036854775808`, expected i64")},
        {R"([])", std::string("invalid length 0, expected struct DiscountStep with 3 elements")},
        {R"(["percent",1,2,3])", std::string("invalid length 4, expected fewer elements in array")},
        {R"("percent")", std::string("invalid type: string \"percent\", expected struct DiscountStep")},
    };
    for (const auto& c : cases) {
        // The whole variant is compared, so a case fails both on a wrong value and on an error
        // where a step was expected.
        const auto got = DiscountStep::deserialize(json::parse(c.json_text));
        EXPECT_EQ(got, c.expected) << c.json_text;
    }
}

TEST(BillingDiscountStep, ListsAreArraysAndAnythingElseIsRefused) {
    // One list may mix the object form and the array form, since each element is read on its own.
    auto list = DiscountStep::deserialize_list(json::parse(R"([{"kind":"percent","percent":1000},["amount",0,2000]])"));
    ASSERT_EQ(list.index(), 0u);
    EXPECT_EQ(std::get<0>(list),
              (std::vector<DiscountStep>{{DiscountKind::Percent, 1000, 0}, {DiscountKind::Amount, 0, 2000}}));
    // A single step outside an array is refused, not taken as a list of one.
    EXPECT_EQ(DiscountStep::deserialize_list(json::parse(R"({"kind":"percent"})")),
              (std::variant<std::vector<DiscountStep>, std::string>("invalid type: a map, expected a sequence")));
    // The first element reads well, yet the second one's error replaces the whole list; no partial
    // list comes back.
    EXPECT_EQ(DiscountStep::deserialize_list(json::parse(R"([{"kind":"percent"},{"amount":5}])")),
              (std::variant<std::vector<DiscountStep>, std::string>("missing field `kind`")));
}

TEST(BillingDiscountStep, EnteredKeepsOnlyTheFieldItsKindUses) {
    // The arguments are kind, percent, amount. For an Amount step the 500 becomes 0, for a Percent
    // step the 77 does.
    EXPECT_EQ(DiscountStep::entered(DiscountKind::Amount, 500, 2000), (DiscountStep{DiscountKind::Amount, 0, 2000}));
    EXPECT_EQ(DiscountStep::entered(DiscountKind::Percent, 1000, 77), (DiscountStep{DiscountKind::Percent, 1000, 0}));
}

TEST(BillingDiscountStep, StoredListIsCompactJsonAndReadsBack) {
    // The first step has a zero amount on purpose: it must be written and read back like the
    // other, not dropped as empty.
    const std::vector<DiscountStep> steps{{DiscountKind::Amount, 0, 0}, {DiscountKind::Amount, 0, 2000}};
    const std::string text = DiscountStep::write_json_list(steps);
    EXPECT_EQ(text,
              R"([{"kind":"amount","percent":0,"amount":0},{"kind":"amount","percent":0,"amount":2000}])");
    EXPECT_EQ(DiscountStep::list_from_column(text), steps);

    json reply = json::object();
    reply["id"] = 1;
    // The list is added to an object that already has a field, so the dump shows that "id" stays
    // and the steps follow it under their fixed key.
    DiscountStep::serialize_steps_field(reply, steps);
    EXPECT_EQ(reply.dump(),
              R"({"id":1,"bill_discount_steps":[{"kind":"amount","percent":0,"amount":0},{"kind":"amount","percent":0,"amount":2000}]})");
    json direct = json::object();
    // Plain assignment relies on the types' own conversion to JSON, which has to give the same
    // shape as the list writer.
    direct["discount_kind"] = DiscountKind(DiscountKind::Amount);
    direct["step"] = steps[1];
    EXPECT_EQ(direct.dump(), R"({"discount_kind":"amount","step":{"kind":"amount","percent":0,"amount":2000}})");

    // An empty list is still written, as [], so the key is present in the reply either way.
    json empty = json::object();
    DiscountStep::serialize_steps_field(empty, {});
    EXPECT_EQ(empty.dump(), R"({"bill_discount_steps":[]})");
}

TEST(BillingDiscountStep, UnreadableColumnGivesNoSteps) {
    // The nullopt entry stands for a NULL column. The others range from text that is no JSON,
    // through valid JSON of the wrong shape, to an array cut off before its closing bracket.
    const std::optional<std::string> cases[] = {
        std::nullopt, "", "[]", "not json", R"({"kind":"percent"})", R"([{"percent":5}])",
        R"([{"kind":"flat"}])", "[1,2]", R"([{"kind":"percent"})",
    };
    for (const auto& c : cases) EXPECT_TRUE(DiscountStep::list_from_column(c).empty()) << c.value_or("NULL");
}

}  // namespace
