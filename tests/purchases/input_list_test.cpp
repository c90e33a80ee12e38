// The purchase input as the reader takes it, as code builds it (the trade network's way in), and
// the lists and the single read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "database/db.hpp"
#include "purchases/support.hpp"
#include "services/purchases/create.hpp"
#include "services/purchases/detail.hpp"
#include "services/purchases/input.hpp"

namespace ferovanta::purchases_test {
namespace {

using services::DiscountKind;
using services::DiscountStep;
using services::purchases::parse_purchase_input;
using services::purchases::PurchaseInput;
using services::purchases::PurchaseItemInput;

// Compares purchase input read from JSON with the same record built in code, then carries such a
// record through validation and creation, and finally reads saved vouchers back through the list
// and get commands. The reader tests need no books. The others build their own, so voucher numbers
// start at 0001 in each test and nothing carries over. The list tests share the Listed helper,
// which saves vouchers and returns ids in reply order, and the last of them calls the list
// services directly to compare their two outputs.
TEST(PurchaseInputReader, ObjectAndPositionalFormsReadTheSameRecord) {
    PurchaseInput expected;
    expected.supplier_id = 7;
    expected.doc_date = "2026-05-10";
    expected.supplier_invoice_no = "SB-1";
    expected.paid_amount = 500;
    expected.bill_discount_kind = DiscountKind::Amount;
    expected.bill_discount_amount = 200;
    // Both JSON forms below give this step just a kind and a percent, so the amount of 0 comes
    // from the reader's default, even in the positional array of two.
    expected.extra_discounts = {DiscountStep{DiscountKind::Percent, 500, 0}};
    // Field order is product, unit, quantity, rate, discount kind, discount percent, discount
    // amount. The positional line below uses the same order, while the object form leaves out the
    // percent of 0.
    expected.items = {PurchaseItemInput{1, 2, 1500, 4, DiscountKind::Amount, 0, 6}};
    // The bill discount kind is written here as an object with one null member, {"amount": null},
    // and must read the same as the plain text "amount" in the positional form.
    const json object = {{"supplier_id", 7},
                         {"doc_date", "2026-05-10"},
                         {"supplier_invoice_no", "SB-1"},
                         {"price_tier", "retail"},  // a sale's key, ignored
                         {"paid_amount", 500},
                         {"bill_discount_kind", {{"amount", nullptr}}},
                         {"bill_discount_amount", 200},
                         {"extra_discounts", json::array({{{"kind", "percent"}, {"percent", 500}}})},
                         {"items", json::array({{{"product_id", 1},
                                                 {"unit_id", 2},
                                                 {"quantity", 1500},
                                                 {"rate", 4},
                                                 {"discount_kind", "amount"},
                                                 {"discount_amount", 6}}})}};
    // Twelve positions must be present, so fields that the object form leaves out are held open by
    // null or 0. Dropping one would shift every later value into the wrong field.
    const json positional = json::array({7, nullptr, "2026-05-10", "SB-1", nullptr, 500, nullptr, "amount", 0, 200,
                                         json::array({json::array({"percent", 500})}),
                                         json::array({json::array({1, 2, 1500, 4, "amount", 0, 6})})});
    // In a range-for these braces make an initializer list of two json values, not one JSON array,
    // so the body runs once per form.
    for (const json& value : {object, positional}) {
        auto got = parse_purchase_input(value);
        // The streamed std::get<1> is evaluated only when the assertion fails. On success the
        // variant holds index 0 and that call would throw.
        ASSERT_EQ(got.index(), 0U) << std::get<1>(got);
        EXPECT_EQ(std::get<0>(got), expected);
    }
    // A null supplier, or none, is a purchase without supplier; absent fields take their defaults.
    for (const json& value : {json::object({{"supplier_id", nullptr}, {"doc_date", "d"}, {"items", json::array()}}),
                              json::array({nullptr, nullptr, "d", nullptr, nullptr, 0, nullptr, "percent", 0, 0,
                                           json::array(), json::array()})}) {
        auto got = parse_purchase_input(value);
        ASSERT_EQ(got.index(), 0U) << std::get<1>(got);
        // Everything but the date stays at the struct's own defaults, so the reader's defaults and
        // the struct's must agree: percent as the kind, zero amounts and empty lists.
        PurchaseInput bare;
        bare.doc_date = "d";
        EXPECT_EQ(std::get<0>(got), bare);
    }
}

// The trade network posts an invoice with a PurchaseInput it builds itself, on a transaction of
// its own: validation and creation need neither a command nor JSON.
TEST(PurchaseInputInCode, CreatesOnTheCallersTransactionAndLeavesNothingWhenRolledBack) {
    Books b;
    const std::int64_t p = new_product(b, "Hinge", {{"tax_rate_id", tax_rate_id(b, 1800)}});
    const std::int64_t supplier = new_supplier(b, "Wholesaler");
    PurchaseInput input;
    input.supplier_id = supplier;
    input.doc_date = "2026-05-10";
    input.supplier_invoice_no = "WH-1";
    input.notes = "Trade invoice from Wholesaler";
    // Quantity is in thousandths, money in paise and tax in hundredths of a percent: 3000 is 3
    // units at ₹100.00, giving 30000, and 18% GST adds 5400, which makes the total of 35400
    // checked below.
    input.items = {PurchaseItemInput{p, base_unit(b), 3000, 10000, DiscountKind::Percent, 0, 0}};
    ASSERT_TRUE(services::purchases::validate_purchase_input(input).ok());
    // Taken after the product and supplier are saved, so the later comparison covers the purchase
    // alone.
    const Trail before = trail(b);

    auto r = b.db->write([&](database::Tx& tx) -> Status {
        auto saved = services::purchases::create_purchase(tx, input, false, {});
        // EXPECT with an if, because the bare return inside ASSERT cannot leave a lambda that
        // returns a Status.
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().display());
        if (saved.ok()) {
            EXPECT_EQ(saved.value().header.voucher_no, std::optional<std::string>("PUR/26-27/0001"));
            EXPECT_EQ(saved.value().header.total, 35400);
            EXPECT_EQ(saved.value().items.size(), 1U);
        }
        // Creation has succeeded by now; returning an error is what makes write roll back the
        // bill, its number and its stock movement together.
        return AppError::message("the caller changed its mind");
    });
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(trail(b), before);
    EXPECT_EQ(stock_of(b, p).quantity, 0);

    // The date check meets the trade network too, before anything is locked.
    input.doc_date = "10-05-2026";
    // Validation takes just the input and no transaction, so a caller can refuse a bad date before
    // opening one.
    const Status refused = services::purchases::validate_purchase_input(input);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "Enter a real date (YYYY-MM-DD) from the year 2000 on");
}

// Books with one product, plus helpers that go through the commands, so a test states just the
// date and the fields that matter to it.
struct Listed {
    Books b;
    std::int64_t piece = 0, p = 0;
    Listed() {
        piece = base_unit(b);
        p = new_product(b, "Hinge");
    }
    // Saves a voucher of one line, one piece at 100, and returns its id. Keys in extra are
    // assigned over the basic input, so they can replace a field as well as add one; a reply
    // without an id gives 0.
    std::int64_t add(const char* command, const std::string& date, json extra = json::object()) {
        json input = bill(json::array({line(p, piece, 1000, 100)}), date);
        for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
        return b.ok(command, {{"input", input}}).value("id", std::int64_t{0});
    }
    // Keeps the order of the reply, so comparing the result checks sorting as well as matching. A
    // null search means no filter.
    std::vector<std::int64_t> ids(const char* command, json search) {
        std::vector<std::int64_t> out;
        for (const auto& row : b.ok(command, {{"search", search}})) out.push_back(row["id"].get<std::int64_t>());
        return out;
    }
};

TEST(PurchaseLists, SearchNumberSupplierAndBillNumberNewestFirst) {
    Listed s;
    const std::int64_t puri = new_supplier(s.b, "Puri Hardware");
    const std::int64_t rao = new_supplier(s.b, "Rao & Sons");
    const std::int64_t a = s.add("purchases_create", "2026-05-12", {{"supplier_id", rao}, {"supplier_invoice_no", "R 5"}});
    const std::int64_t b = s.add("purchases_create", "2026-05-10", {{"supplier_id", puri}});
    const std::int64_t c = s.add("purchases_create", "2026-05-12");
    const std::int64_t note = s.add("purchase_returns_create", "2026-05-13", {{"supplier_id", puri}});
    // The bill c has no supplier, so "pur" reaches it through its PUR/ number, while "puri"
    // reaches b alone through the supplier's name. No text here holds an underscore, so "_"
    // matching all three shows it stands for any character.
    const struct {
        const char* what;
        json search;
        std::vector<std::int64_t> bills;
    } cases[] = {
        {"no search: later date first, then the later entry", nullptr, {c, a, b}},
        {"empty search matches all", "", {c, a, b}},
        {"lower case finds PUR and Puri", "pur", {c, a, b}},
        {"supplier name", "puri", {b}},
        {"supplier bill number", "R 5", {a}},
        {"a leading space is kept", " 5", {a}},
        {"underscore is a wildcard", "_", {c, a, b}},
        {"no match", "zzz", {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(s.ids("purchases_list", t.search), t.bills);
    }
    EXPECT_EQ(s.ids("purchase_returns_list", nullptr), std::vector<std::int64_t>{note});
    // Return notes are numbered PRET/, and the slash keeps the search from matching the supplier
    // Puri, so nothing is found.
    EXPECT_EQ(s.ids("purchase_returns_list", "PUR/"), std::vector<std::int64_t>{});
    // A cancelled bill stays listed; a deleted one goes, its notes still naming it.
    s.b.ok("purchases_cancel", {{"id", c}});
    EXPECT_EQ(s.ids("purchases_list", nullptr), (std::vector<std::int64_t>{c, a, b}));
    s.b.ok("purchases_delete", {{"id", c}});
    EXPECT_EQ(s.ids("purchases_list", nullptr), (std::vector<std::int64_t>{a, b}));
    // A deleted bill reads as null, just like an id that was never used, rather than as an error.
    EXPECT_EQ(s.b.ok("purchases_get", {{"id", c}}), nullptr);
    EXPECT_EQ(s.b.ok("purchases_get", {{"id", 999}}), nullptr);
    const json header = s.b.ok("purchases_list", {{"search", "puri"}})[0];
    // Pins the number of keys in a list row, so adding or dropping a header field fails here until
    // the count is changed.
    EXPECT_EQ(test_support::keys_of(header).size(), 31U);
    EXPECT_EQ(header["supplier_name"], "Puri Hardware");
}

TEST(PurchaseLists, ANoteKeepsItsBillsNumberAfterTheBillGoes) {
    Listed s;
    const std::int64_t bill_id = s.add("purchases_create", "2026-05-10");
    const std::int64_t note = s.add("purchase_returns_create", "2026-05-11", {{"original_id", bill_id}});
    // The note has to be cancelled first, because a bill with a live return against it refuses to
    // be deleted.
    s.b.ok("purchases_cancel", {{"id", note}});
    s.b.ok("purchases_delete", {{"id", bill_id}});
    const json got = s.b.ok("purchase_returns_list")[0];
    EXPECT_EQ(got["id"], note);
    EXPECT_EQ(got["original_voucher_no"], "PUR/26-27/0001");
    EXPECT_EQ(got["original_doc_date"], "2026-05-10");
}

// The list is written while its rows are stepped; it must be the very text the records give, on
// texts with escapes, Unicode and broken bytes, absent values and stored discount steps.
TEST(PurchaseLists, WrittenAsSteppedIsTheRecordsText) {
    Listed s;
    const std::int64_t puri = new_supplier(s.b, "Puri Hardware");
    const std::int64_t a = s.add("purchases_create", "2026-05-12", {{"supplier_id", puri}, {"supplier_invoice_no", "R 5"}});
    const std::int64_t b = s.add("purchases_create", "2026-05-10");
    s.add("purchase_returns_create", "2026-05-13", {{"supplier_id", puri}, {"original_id", a}});
    s.b.exec("UPDATE suppliers SET name = 'पुरी \"Hardware\"' || char(10) WHERE id = " + std::to_string(puri));
    // The cast puts the byte FF, which is never valid in UTF-8, into a text column. The last check
    // expects it to come out as the replacement character U+FFFD.
    s.b.exec("UPDATE purchases SET notes = CAST(X'6C6F6E6520FF2062797465' AS TEXT), cancel_reason = 'tab' || char(9), "
             "bill_discount_extra = '[{\"kind\":\"percent\",\"percent\":1000,\"amount\":0}]' WHERE id = " +
             std::to_string(a));
    s.b.exec("UPDATE purchases SET notes = '₹ 1,00,000 — \xF0\x9F\x94\xA8', bill_discount_extra = 'not a list' "
             "WHERE id = " + std::to_string(b));
    // The "zzz" search covers an empty list, and the return note covers a row that names its
    // original bill.
    const struct {
        std::string_view doc_type;
        std::optional<std::string> search;
    } cases[] = {{services::purchases::kPurchaseDocType, std::nullopt},
                 {services::purchases::kPurchaseDocType, "R 5"},
                 {services::purchases::kPurchaseDocType, "zzz"},
                 {services::purchases::kPurchaseReturnDocType, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc_type) + " " + c.search.value_or("(all)"));
        const auto records = s.b.db->read(
            [&](database::Conn& conn) { return services::purchases::list_purchases(conn, c.doc_type, c.search); });
        const auto text = s.b.db->read(
            [&](database::Conn& conn) { return services::purchases::list_purchases_text(conn, c.doc_type, c.search); });
        ASSERT_TRUE(records.ok() && text.ok());
        // Compared as text and not as parsed JSON, so key order, spacing and escaping must match
        // too. For the bill whose stored discounts are not a list, both paths must fall back
        // alike.
        EXPECT_EQ(text.value(), services::purchases::list_json_text(records.value()));
    }
    const json listed = s.b.ok("purchases_list");
    EXPECT_EQ(listed[0]["id"], a);
    EXPECT_EQ(listed[0]["bill_discount_steps"].size(), 1u);
    EXPECT_EQ(listed[0]["notes"], "lone \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace ferovanta::purchases_test
