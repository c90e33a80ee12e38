// The shared bill cases: the same file is read by the pages' tests, so the core and the pages are
// held to one set of answers.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/billing.hpp"

namespace {

using nlohmann::json;
using namespace ferovanta;
using namespace ferovanta::services;

// A missing file does not stop here, because EXPECT_TRUE lets the function go on. json::parse then
// throws on the empty input, which also fails the test.
json load_cases() {
    std::ifstream in(std::string(FEROVANTA_SOURCE_DIR) + "/tests/fixtures/bill_cases.json");
    EXPECT_TRUE(in.good());
    return json::parse(in);
}

// The key names must match those of a case's expect object, since the two are compared whole: a
// key that only one side has fails the case. Key order does not matter, but the order of lines and
// steps does.
json to_json(const billing::ComputedBill& bill) {
    json lines = json::array();
    for (const auto& l : bill.lines)
        lines.push_back({{"gross", l.gross}, {"discount", l.discount}, {"bill_discount", l.bill_discount},
                         {"taxable_value", l.taxable_value}, {"cgst", l.cgst}, {"sgst", l.sgst}, {"igst", l.igst},
                         {"line_total", l.line_total}});
    json steps = json::array();
    for (const auto& s : bill.steps) steps.push_back({{"base", s.base}, {"off", s.off}});
    const auto& t = bill.totals;
    return {{"lines", lines},
            {"bill_discount", bill.bill_discount},
            {"steps", steps},
            {"totals",
             {{"gross", t.gross}, {"discount", t.discount}, {"net", t.net}, {"bill_discount", t.bill_discount},
              {"discount_total", t.discount_total}, {"taxable", t.taxable}, {"cgst", t.cgst}, {"sgst", t.sgst},
              {"igst", t.igst}, {"raw_total", t.raw_total}, {"total", t.total}, {"round_off", t.round_off}}}};
}

TEST(BillingCases, SharedCaseFileGivesTheExpectedFigures) {
    const json file = load_cases();
    ASSERT_TRUE(file.contains("cases"));
    // With an empty list the loop below would run no case and the test would pass without checking
    // anything.
    ASSERT_FALSE(file["cases"].empty());
    for (const auto& c : file["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        std::vector<billing::LineEntry> entries;
        TaxRateOverrides overrides;
        for (std::size_t i = 0; i < c["lines"].size(); ++i) {
            const json& l = c["lines"][i];
            billing::LineEntry e;
            // A line that names no product takes its position, counted from 1, as its id.
            e.product_id = l.value("product_id", static_cast<std::int64_t>(i + 1));
            e.quantity = l["quantity"];
            e.rate = l["rate"];
            e.discount_kind = *DiscountKind::parse(l["discount_kind"].get<std::string>());
            e.discount_percent = l["discount_percent"];
            e.discount_amount = l["discount_amount"];
            if (!l["tax_rate"].is_null()) e.product_tax_rate = l["tax_rate"].get<std::int64_t>();
            // Overrides belong to a product, not to a line. If two lines share a product_id, the
            // later override replaces the earlier one and applies to both, because the inputs are
            // built after this loop.
            if (l.contains("tax_override")) overrides[e.product_id] = l["tax_override"];
            entries.push_back(e);
        }
        auto steps = DiscountStep::deserialize_list(c["steps"]);
        // Index 0 holds the parsed list, which std::get<0> below relies on. A failure here ends
        // the whole test, so later cases are not run.
        ASSERT_EQ(steps.index(), 0u);

        const json& expect = c["expect"];
        auto inputs = billing::build_line_inputs(entries, c["charges_gst"].get<bool>(), overrides);
        // A refusal may come from building the inputs or from computing the bill. Both end up in
        // one result, so a case's expected error need not say which stage refused it.
        Result<billing::ComputedBill> bill = inputs.ok()
            ? billing::compute_bill(inputs.value(), std::get<0>(steps), c["inter_state"].get<bool>())
            : Result<billing::ComputedBill>(inputs.error());
        if (expect.contains("error")) {
            ASSERT_FALSE(bill.ok());
            EXPECT_EQ(bill.error(), AppError::message(expect["error"].get<std::string>()));
            continue;
        }
        ASSERT_TRUE(bill.ok()) << bill.error().debug();
        EXPECT_EQ(to_json(bill.value()), expect);
    }
}

}  // namespace
