/*
 * Tests the tax rate commands (list, create, update, delete) and the lower-casing helper. The
 * command tests build their own Books, which start with seven rates, send commands by name with
 * JSON arguments, and compare the reply or the exact refusal text. Rates are whole numbers in
 * hundredths of a percent, so 1800 is 18%. A value must be unique among live rates while names may
 * repeat, which is why tests look rates up by value. Deletion hides a rate from the list and frees
 * its value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/masters/tax_rates.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using test_support::Books;
using test_support::keys_of;

namespace {

// Nests the two fields under `input`, the argument that the create command reads.
json rate(const char* name, json value) { return {{"input", {{"name", name}, {"rate", std::move(value)}}}}; }

std::vector<std::int64_t> values(const json& list) {
    std::vector<std::int64_t> out;
    for (const auto& r : list) out.push_back(r["rate"]);
    return out;
}

std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    return out;
}

// Finds a live rate through the list command, so a deleted rate counts as absent. A miss is
// recorded with ADD_FAILURE because the fatal ASSERT macros need a void function; the caller then
// carries on with id 0.
std::int64_t id_of_rate(Books& b, std::int64_t value) {
    for (const auto& r : b.ok("tax_rates_list")) {
        if (r["rate"] == value) return r["id"];
    }
    ADD_FAILURE() << "no live rate " << value;
    return 0;
}

}  // namespace

TEST(TaxRatesList, NewBooksHaveSevenRatesInOrder) {
    Books b;
    const json list = b.ok("tax_rates_list");
    // Expects ascending values, which also puts 1200 at index 3, a position the update test relies
    // on.
    EXPECT_EQ(values(list), (std::vector<std::int64_t>{0, 300, 500, 1200, 1800, 2800, 4000}));
    ASSERT_FALSE(list.empty());
    // Comparing vectors pins the order of the fields as well as their names.
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"id", "uuid", "name", "rate", "cess_rate", "is_active",
                                                           "created_at", "updated_at"}));
    EXPECT_EQ(list[0]["cess_rate"], 0);
    EXPECT_EQ(list[0]["is_active"], true);
}

TEST(TaxRatesList, SearchIsTrimmedCaseFreeAndOnNamesOnly) {
    Books b;
    b.ok("tax_rates_create", rate("\xC3\x89XEMPT special", 1));  // ÉXEMPT
    struct Case {
        json args;
        std::vector<std::string> expected;
    };
    // The search text is trimmed and then looked for as a plain substring: " gst 1\t" becomes "gst
    // 1", which occurs in "GST 12%" and "GST 18%". A "%" finds the seven seeded names because they
    // contain that character, and misses the one added above, which doesn't.
    const Case cases[] = {
        {{{"search", " gst 1\t"}}, {"GST 12%", "GST 18%"}},
        {{{"search", "18"}}, {"GST 18%"}},
        {{{"search", "1800"}}, {}},  // the value is not searched
        {{{"search", "%"}}, {"GST 0%", "GST 3%", "GST 5%", "GST 12%", "GST 18%", "GST 28%", "GST 40%"}},
        {{{"search", "_"}}, {}},  // plain text here, no wildcards
        {{{"search", "\xC3\xA9xempt"}}, {"\xC3\x89XEMPT special"}},  // éxempt finds ÉXEMPT
    };
    for (const auto& c : cases) EXPECT_EQ(names(b.ok("tax_rates_list", c.args)), c.expected) << c.args.dump();
    // A null, empty or blank search means no filter, so all eight rates come back: seven seeded
    // and one created here.
    for (json blank : {json(nullptr), json(""), json("  \t ")})
        EXPECT_EQ(b.ok("tax_rates_list", {{"search", blank}}).size(), 8u) << blank.dump();
    EXPECT_EQ(b.ok("tax_rates_list").size(), 8u);
}

TEST(TaxRatesCreate, RefusalsInOrder) {
    struct Case {
        json args;
        std::string expected;
    };
    // The blank name paired with -1 breaks two rules and shows that the name is tested before the
    // range. The int64 limits show that extreme values are refused like 10001 rather than wrapping
    // into the range.
    const Case cases[] = {
        {rate(" ", 1800), "Name is required"},
        {rate(" ", -1), "Name is required"},
        {rate("Odd", -1), "Rate must be between 0 and 100%"},
        {rate("Odd", 10001), "Rate must be between 0 and 100%"},
        {rate("Odd", INT64_MIN), "Rate must be between 0 and 100%"},
        {rate("Odd", INT64_MAX), "Rate must be between 0 and 100%"},
        {rate("Another 18", 1800), "That rate already exists"},
    };
    for (const auto& c : cases) {
        // Fresh Books for each case keep the expected count at seven and stop one case from
        // affecting the next.
        Books b;
        EXPECT_EQ(b.refusal("tax_rates_create", c.args), c.expected) << c.args.dump();
        EXPECT_EQ(b.ok("tax_rates_list").size(), 7u);
    }
}

TEST(TaxRatesCreate, AcceptsTheEdgesAndTrimsTheName) {
    Books b;
    const json nine = b.ok("tax_rates_create", rate("  GST 9%  ", 900));
    EXPECT_EQ(nine["name"], "GST 9%");
    EXPECT_EQ(nine["rate"], 900);
    EXPECT_EQ(nine["cess_rate"], 0);
    EXPECT_EQ(nine["is_active"], true);
    EXPECT_EQ(nine["created_at"], nine["updated_at"]);
    // The upper bound is inclusive: 10000 is 100% and passes, while 10001 is refused in the test
    // above.
    EXPECT_EQ(b.ok("tax_rates_create", rate("Full", 10000))["rate"], 10000);
    // Names may repeat while values differ.
    EXPECT_TRUE(b.call("tax_rates_create", rate("GST 18%", 1750)).ok);

    // A deleted rate's value is free again.
    b.ok("tax_rates_delete", {{"id", id_of_rate(b, 1800)}});
    EXPECT_EQ(b.ok("tax_rates_create", rate("GST 18% (new)", 1800))["rate"], 1800);
}

TEST(TaxRatesCreate, InputReaderWordsMismatches) {
    Books b;
    const std::string head = "invalid args `input` for command `tax_rates_create`: ";
    struct Case {
        json input;
        std::string reason;
    };
    // The reader judges the JSON type, not the numeric value, so 1800.0 is refused although it is
    // whole. These messages carry the `head` prefix, unlike the rule refusals such as "Name is
    // required".
    const Case cases[] = {
        {json::array(), "invalid type: a sequence, expected struct TaxRateInput"},
        {{{"name", "GST 18.5%"}}, "missing field `rate`"},
        {{{"rate", 1850}}, "missing field `name`"},
        {{{"name", "GST 18.5%"}, {"rate", 18.5}}, "invalid type: floating point `18.5`, expected i64"},
        {{{"name", "GST 18%"}, {"rate", 1800.0}}, "invalid type: floating point `1800.0`, expected i64"},
        {{{"name", "GST"}, {"rate", "1800"}}, "invalid type: string \"1800\", expected i64"},
        {{{"name", "GST"}, {"rate", nullptr}}, "invalid type: null, expected i64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.refusal("tax_rates_create", {{"input", c.input}}), head + c.reason) << c.input.dump();
}

TEST(TaxRatesUpdate, RulesOfTheUpdate) {
    Books b;
    const std::int64_t twelve = id_of_rate(b, 1200);
    // Taken before the rename, so the uuid and creation time can be compared afterwards. Index 3
    // is the 1200 rate in the seeded order.
    const json before = b.ok("tax_rates_list")[3];
    // Its own value with a new name.
    const json renamed = b.ok("tax_rates_update", {{"id", twelve}, {"input", {{"name", " GST 12 "}, {"rate", 1200}}}});
    EXPECT_EQ(renamed["name"], "GST 12");
    EXPECT_EQ(renamed["uuid"], before["uuid"]);
    EXPECT_EQ(renamed["created_at"], before["created_at"]);

    struct Case {
        json args;
        std::string expected;
    };
    // The first case has an empty name and the taken value 1800, so the name rule must answer
    // first. Id 7777 is sent with the unused value 1300, leaving the missing row as the only
    // ground for refusal. The last case collides with the live 18% rate, whereas keeping its own
    // 1200 was accepted above.
    const Case cases[] = {
        {{{"id", twelve}, {"input", {{"name", ""}, {"rate", 1800}}}}, "Name is required"},
        {{{"id", twelve}, {"input", {{"name", "x"}, {"rate", 10001}}}}, "Rate must be between 0 and 100%"},
        {{{"id", 7777}, {"input", {{"name", "x"}, {"rate", 1300}}}}, "Tax rate not found"},
        {{{"id", twelve}, {"input", {{"name", "x"}, {"rate", 1800}}}}, "That rate already exists"},
    };
    for (const auto& c : cases) EXPECT_EQ(b.refusal("tax_rates_update", c.args), c.expected) << c.args.dump();

    b.ok("tax_rates_delete", {{"id", twelve}});
    EXPECT_EQ(b.refusal("tax_rates_update", {{"id", twelve}, {"input", {{"name", "x"}, {"rate", 1300}}}}),
              "Tax rate not found");
}

TEST(TaxRatesDelete, GuardCountsLiveProductsOnly) {
    const std::string refused =
        "Items are charged at this rate, so it can't be deleted. Move them to another rate first.";
    Books b;
    const std::int64_t eighteen = id_of_rate(b, 1800);
    // The product is inserted with SQL directly, charged at the 18% rate, to give the deletion
    // guard something to count.
    b.exec("INSERT INTO products (uuid, name, base_unit_id, tax_rate_id, created_at, updated_at) VALUES ('p', 'Tap', "
           "1, " + std::to_string(eighteen) + ", 1, 1)");
    EXPECT_EQ(b.refusal("tax_rates_delete", {{"id", eighteen}}), refused);
    EXPECT_EQ(b.ok("tax_rates_list").size(), 7u);
    // Setting deleted_at takes the product out of the guard's count though its row still names the
    // rate, so the same delete now succeeds.
    b.exec("UPDATE products SET deleted_at = 5");
    EXPECT_EQ(b.ok("tax_rates_delete", {{"id", eighteen}}), nullptr);
    EXPECT_EQ(values(b.ok("tax_rates_list")), (std::vector<std::int64_t>{0, 300, 500, 1200, 2800, 4000}));
    // Again, and an id that names nothing: both succeed and change nothing visible.
    EXPECT_EQ(b.ok("tax_rates_delete", {{"id", eighteen}}), nullptr);
    EXPECT_EQ(b.ok("tax_rates_delete", {{"id", 31337}}), nullptr);
    EXPECT_EQ(b.ok("tax_rates_list").size(), 6u);
}

// Calls the helper directly on UTF-8 bytes. For \xC3\x89 only the second byte changes, to \xA9,
// but \xCE\xA3 becomes \xCF\x83, so lowering can alter the lead byte too and must work on whole
// code points.
TEST(TaxRatesList, LowerCaseCoversLettersBeyondAscii) {
    namespace m = services::masters;
    EXPECT_EQ(m::lower_case("GST 18%"), "gst 18%");
    EXPECT_EQ(m::lower_case("\xC3\x89\xC3\x96\xC3\x9C"), "\xC3\xA9\xC3\xB6\xC3\xBC");   // ÉÖÜ -> éöü
    EXPECT_EQ(m::lower_case("\xCE\xA3\xCE\x9B"), "\xCF\x83\xCE\xBB");                  // ΣΛ -> σλ
    EXPECT_EQ(m::lower_case("\xE0\xA4\x95"), "\xE0\xA4\x95");                          // क has no case
}
