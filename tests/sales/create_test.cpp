/*
 * Issues invoices through the create command and checks the answer against the rows, stock
 * movements, payments and numbers it stores. The worked cases come from a shared json fixture; the
 * other tests build their bill in place with `sale` and `line` and change single fields. Tests of
 * a refusal take a `trail` first and compare it afterwards, and some then issue a good invoice to
 * see that no number was used up. A loop opens new Books per case where counts or invoice numbers
 * must start afresh. Quantities are thousandths, money is paise and tax rates are hundredths of a
 * percent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

// Reads the fixture from the source tree, whose path is fixed at build time. A file that can't be
// opened records a failure and then makes the parse throw, so the test does not go on with empty
// cases.
json load_cases() {
    std::ifstream in(std::string(FEROVANTA_SOURCE_DIR) + "/tests/fixtures/bill_cases.json");
    EXPECT_TRUE(in.good());
    return json::parse(in);
}

// The worked bill examples, issued as real invoices: the figures stored on the voucher and its
// lines are the bill computation's.
TEST(SalesCreateWorked, SharedBillCasesGiveTheStoredFigures) {
    const json file = load_cases();
    // Counts the cases that got through the name filter; without the check at the end, a fixture
    // with renamed cases would pass with nothing tested.
    int issued = 0;
    for (const auto& c : file["cases"]) {
        const std::string name = c["name"].get<std::string>();
        if (name.rfind("worked:", 0) != 0) continue;
        if (name.find("takes only the") != std::string::npos) continue;  // refused below, by validation
        SCOPED_TRACE(name);
        // A new set of books per case, because each invoice is expected to take the first number,
        // INV/26-27/0001.
        Books b;
        b.exec("UPDATE company_profile SET state_code = '27' WHERE id = 1");
        // A composition dealer charges no GST on his bills, so this registration stands for the
        // cases where `charges_gst` is false.
        if (!c["charges_gst"].get<bool>()) b.exec("UPDATE company_profile SET gst_registration = 'composition'");
        // The shop is in state 27, so a customer in 29 makes the bill inter-state with IGST, and
        // one in 27 keeps it at CGST and SGST.
        const std::int64_t customer =
            new_customer(b, "Asha", {{"state_code", c["inter_state"].get<bool>() ? "29" : "27"}});
        json items = json::array();
        int n = 0;
        for (const auto& l : c["lines"]) {
            json extra = json::object();
            if (!l["tax_rate"].is_null()) extra["tax_rate_id"] = tax_rate_id(b, l["tax_rate"].get<std::int64_t>());
            // One product per line, as the rate sits on the product and the lines of a case may
            // differ in it. A null rate leaves the product without a `tax_rate_id`.
            const std::int64_t p = new_product(b, "Item " + std::to_string(++n), extra);
            json item = line(p, base_unit(b), l["quantity"], l["rate"]);
            item["discount_kind"] = l["discount_kind"];
            item["discount_percent"] = l["discount_percent"];
            item["discount_amount"] = l["discount_amount"];
            items.push_back(item);
        }
        json input = sale(items);
        input["customer_id"] = customer;
        const json& steps = c["steps"];
        // The first step travels in the bill's own discount fields and the rest go as
        // `extra_discounts`: with three steps that list holds two. A case without steps sends
        // neither.
        if (!steps.empty()) {
            input["bill_discount_kind"] = steps[0]["kind"];
            input["bill_discount_percent"] = steps[0]["percent"];
            input["bill_discount_amount"] = steps[0]["amount"];
            json extra = json::array();
            for (std::size_t i = 1; i < steps.size(); ++i) extra.push_back(steps[i]);
            input["extra_discounts"] = extra;
        }
        const json saved = b.ok("sales_create", {{"input", input}});
        const json& t = c["expect"]["totals"];
        EXPECT_EQ(saved["subtotal"], t["taxable"]);
        EXPECT_EQ(saved["discount_amount"], t["discount_total"]);
        EXPECT_EQ(saved["bill_discount_amount"], t["bill_discount"]);
        EXPECT_EQ(saved["cgst_amount"], t["cgst"]);
        EXPECT_EQ(saved["sgst_amount"], t["sgst"]);
        EXPECT_EQ(saved["igst_amount"], t["igst"]);
        EXPECT_EQ(saved["round_off"], t["round_off"]);
        EXPECT_EQ(saved["total"], t["total"]);
        EXPECT_EQ(saved["is_interstate"], c["inter_state"]);
        EXPECT_EQ(saved["invoice_no"], "INV/26-27/0001");
        // The list of steps is filled from two steps on, and then counts the first one too: three
        // steps give 3, a single one gives 0.
        EXPECT_EQ(saved["bill_discount_steps"].size(), steps.size() >= 2 ? steps.size() : 0U);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(saved["items"].size(), c["expect"]["lines"].size());
        for (std::size_t i = 0; i < saved["items"].size(); ++i) {
            const json& got = saved["items"][i];
            const json& want = c["expect"]["lines"][i];
            EXPECT_EQ(got["discount_amount"], want["discount"]) << i;
            EXPECT_EQ(got["bill_discount_amount"], want["bill_discount"]) << i;
            EXPECT_EQ(got["taxable_value"], want["taxable_value"]) << i;
            EXPECT_EQ(got["cgst_amount"], want["cgst"]) << i;
            EXPECT_EQ(got["sgst_amount"], want["sgst"]) << i;
            EXPECT_EQ(got["igst_amount"], want["igst"]) << i;
            EXPECT_EQ(got["line_total"], want["line_total"]) << i;
        }
        ++issued;
    }
    EXPECT_GE(issued, 5);
}

// Three nuts at 1.00 leave 3.00 to discount, and the amount asked for is 10.00.
TEST(SalesCreateWorked, AnAmountBeyondTheBillIsRefusedBeforeAnythingIsWritten) {
    Books b;
    const std::int64_t p = new_product(b, "Nut");
    const Trail before = trail(b);
    json input = sale(json::array({line(p, base_unit(b), 1000, 100), line(p, base_unit(b), 1000, 100),
                                   line(p, base_unit(b), 1000, 100)}));
    input["bill_discount_kind"] = "amount";
    input["bill_discount_amount"] = 1000;
    EXPECT_EQ(b.refusal("sales_create", {{"input", input}}),
              "Discount on total can't be more than what is left of the bill before GST (₹3.00)");
    EXPECT_EQ(trail(b), before);
}

// Each step keeps only the field its kind uses, the extras as the discount on total; what the
// other field carried is dropped before the voucher is stored.
TEST(SalesCreate, StepsAreStoredByTheirKindOnly) {
    // `sent` is the step as the input carries it and `stored` is what the voucher must answer. The
    // field of the other kind comes back as 0, whether it was sent or not. In the array form the
    // places are kind, percent and amount, so ["amount", 900, 50] keeps the 50 and loses the 900.
    struct Case {
        const char* what;
        json sent;
        json stored;
    };
    const Case cases[] = {
        {"amount step with a percent", {{"kind", "amount"}, {"percent", 500}, {"amount", 2000}},
         {{"kind", "amount"}, {"percent", 0}, {"amount", 2000}}},
        {"percent step with an amount", {{"kind", "percent"}, {"percent", 1000}, {"amount", 300}},
         {{"kind", "percent"}, {"percent", 1000}, {"amount", 0}}},
        {"percent step with a negative amount", {{"kind", "percent"}, {"percent", 250}, {"amount", -7}},
         {{"kind", "percent"}, {"percent", 250}, {"amount", 0}}},
        {"amount step without percent", {{"kind", "amount"}, {"amount", 100}},
         {{"kind", "amount"}, {"percent", 0}, {"amount", 100}}},
        {"step as an array", json::array({"amount", 900, 50}),
         {{"kind", "amount"}, {"percent", 0}, {"amount", 50}}},
    };
    Books b;
    const std::int64_t p = new_product(b, "Bolt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One bolt at 1,000.00 leaves room for the amount steps, the largest being 20.00 sent
        // twice.
        json input = sale(json::array({line(p, base_unit(b), 1000, 100000)}));
        // The discount on total carries both fields as well: its amount of 4000 has to come back
        // as 0.
        input["bill_discount_kind"] = "percent";
        input["bill_discount_percent"] = 100;
        input["bill_discount_amount"] = 4000;
        // Sent twice, so the rule is tested beyond the first extra step, and two equal steps must
        // both be kept.
        input["extra_discounts"] = json::array({c.sent, c.sent});
        const json saved = b.ok("sales_create", {{"input", input}});
        const json want = json::array({{{"kind", "percent"}, {"percent", 100}, {"amount", 0}}, c.stored, c.stored});
        EXPECT_EQ(saved["bill_discount_steps"], want);
        // Read again by id, so that the check covers the stored voucher and not just the answer to
        // the create.
        EXPECT_EQ(b.ok("sales_get", {{"id", saved["id"]}})["bill_discount_steps"], want);
    }
}

// Two hammers at 500.00 make 1,000.00 taxable; CGST and SGST at 9 % add 90.00 each, for a total of
// 1,180.00. The customer pays 300.00 by UPI, which must show up both as a payment and as an
// allocation to this sale.
TEST(SalesCreate, WritesHeaderLinesStockAndNumber) {
    Books b;
    const std::int64_t gst18 = tax_rate_id(b, 1800);
    const std::int64_t p = new_product(
        b, "Hammer", {{"tax_rate_id", gst18}, {"mrp", 60000}, {"opening_stock", 10000}, {"opening_stock_rate", 30000},
                      {"hsn_code", "8205"}});
    const std::int64_t c = new_customer(b, "Ravi");
    json input = sale(json::array({line(p, base_unit(b), 2000, 50000)}));
    input["customer_id"] = c;
    input["notes"] = "first";
    input["paid_amount"] = 30000;
    input["payment_mode"] = "upi";
    const json saved = b.ok("sales_create", {{"input", input}});

    // The list is compared in order, so adding, dropping or moving a field of the full voucher
    // fails here.
    EXPECT_EQ(test_support::keys_of(saved),
              (std::vector<std::string>{"id", "uuid", "doc_type", "customer_id", "customer_name", "invoice_no",
                                        "doc_date", "is_interstate", "price_tier", "subtotal", "discount_amount",
                                        "bill_discount_kind", "bill_discount_percent", "bill_discount_amount",
                                        "bill_discount_steps", "cgst_amount", "sgst_amount", "igst_amount",
                                        "round_off", "total", "paid_amount", "payment_mode", "status",
                                        "cancel_reason", "revised_from_id", "original_sale_id",
                                        "original_invoice_no", "original_doc_date", "notes", "created_at",
                                        "updated_at", "place_of_supply_state", "buyer_gstin", "items"}));
    EXPECT_EQ(saved["doc_type"], "sale");
    EXPECT_EQ(saved["customer_name"], "Ravi");
    EXPECT_EQ(saved["invoice_no"], "INV/26-27/0001");
    EXPECT_EQ(saved["price_tier"], "retail");
    EXPECT_EQ(saved["status"], "confirmed");
    EXPECT_EQ(saved["subtotal"], 100000);
    EXPECT_EQ(saved["cgst_amount"], 9000);
    EXPECT_EQ(saved["sgst_amount"], 9000);
    EXPECT_EQ(saved["total"], 118000);
    EXPECT_EQ(saved["paid_amount"], 30000);
    // No discount was sent: the kind falls back to "percent" and the list of steps stays empty.
    EXPECT_EQ(saved["bill_discount_kind"], "percent");
    EXPECT_EQ(saved["bill_discount_steps"], json::array());
    EXPECT_EQ(saved["created_at"], saved["updated_at"]);
    ASSERT_EQ(saved["items"].size(), 1U);
    const json& item = saved["items"][0];
    EXPECT_EQ(item["product_name"], "Hammer");
    EXPECT_EQ(item["hsn_code"], "8205");
    EXPECT_EQ(item["base_quantity"], 2000);
    EXPECT_EQ(item["mrp"], 60000);
    // The line's cost is the opening stock rate of 300.00, not the 500.00 it sells at.
    EXPECT_EQ(item["cost_price"], 30000);
    EXPECT_EQ(item["tax_rate"], 1800);

    EXPECT_EQ(on_hand(b, p), 8000);
    // `dump` writes the id as a bare number, ready to go into the SQL.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'sale' AND reference_table = "
                      "'sales' AND quantity_out = 2000 AND doc_date = '2026-05-10' AND reference_id = " +
                      saved["id"].dump()),
              1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments WHERE direction = 'in' AND amount = 30000 AND mode = 'upi' "
                      "AND customer_id = " +
                      std::to_string(c)),
              1);
    EXPECT_EQ(b.count("SELECT amount FROM payment_allocations WHERE document_table = 'sales' AND document_id = " +
                      saved["id"].dump()),
              30000);
    // The header and its line share one time stamp.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sale_items WHERE created_at = " + saved["created_at"].dump()), 1);

    const json second = b.ok("sales_create", {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}))}});
    EXPECT_EQ(second["invoice_no"], "INV/26-27/0002");
}

// One saw at 100.00 with 18 % is 118.00 in each case. A walk-in counts as paid in full with no
// payment row, a sale on credit ignores the 500.00 sent, and 999.99 is cut down to the total. A
// customer who pays nothing stores 0 and gets no payment row either.
TEST(SalesCreate, PaidAmountRules) {
    const struct {
        const char* what;
        bool customer;
        std::int64_t paid;
        const char* mode;
        std::int64_t stored;
        std::int64_t payments;
    } cases[] = {
        {"walk-in settles in full", false, 0, "cash", 11800, 0},
        {"customer on credit", true, 50000, "credit", 0, 0},
        {"customer pays more than the total", true, 99999, "cash", 11800, 1},
        {"customer pays part", true, 800, "cash", 800, 1},
        {"customer pays nothing", true, 0, "cash", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        const std::int64_t p = new_product(b, "Saw", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        json input = sale(json::array({line(p, base_unit(b), 1000, 10000)}));
        if (c.customer) input["customer_id"] = new_customer(b, "Meena");
        input["paid_amount"] = c.paid;
        input["payment_mode"] = c.mode;
        const json saved = b.ok("sales_create", {{"input", input}});
        EXPECT_EQ(saved["total"], 11800);
        EXPECT_EQ(saved["paid_amount"], c.stored);
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments"), c.payments);
        // With no payment row there is no amount to read, so the query is left to the cases that
        // have one.
        if (c.payments) {
            EXPECT_EQ(b.count("SELECT amount FROM payments"), c.stored);
        }
    }
}

TEST(SalesCreate, BaseQuantitiesServicesAndCosting) {
    Books b;
    const std::int64_t piece = base_unit(b), box = other_unit(b);
    // With one and the same unit the conversions below would test nothing.
    ASSERT_NE(piece, box);
    // The factor is in thousandths of a base unit: 12000 is 12 pieces to a box, and the 500
    // further down is half a piece.
    const std::int64_t boxed = new_product(b, "Screws", {{"secondary_unit_id", box}, {"conversion_factor", 12000},
                                                         {"opening_stock", 100000}, {"opening_stock_rate", 200}});
    const std::int64_t halves = new_product(b, "Washer", {{"secondary_unit_id", box}, {"conversion_factor", 500}});
    const std::int64_t service = new_product(b, "Fitting", {{"is_service", true}});
    const json saved = b.ok("sales_create", {{"input", sale(json::array({line(boxed, box, 1500, 24000),
                                                                        line(halves, box, 1, 100),
                                                                        line(service, piece, 1000, 5000),
                                                                        line(boxed, piece, 2000, 2000)}))}});
    const json& items = saved["items"];
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[0]["base_quantity"], 18000);  // 1.5 boxes of 12
    EXPECT_EQ(items[0]["cost_price"], 200);
    EXPECT_EQ(items[1]["base_quantity"], 0);  // truncated: nothing posted
    EXPECT_EQ(items[1]["cost_price"], 0);
    EXPECT_EQ(items[2]["cost_price"], 0);
    EXPECT_EQ(items[3]["base_quantity"], 2000);
    // Both Screws lines draw on the same stock, 18 pieces by the box and 2 loose, leaving 80 of
    // 100.
    EXPECT_EQ(on_hand(b, boxed), 100000 - 18000 - 2000);
    // Four lines give two movements: the washer's zero quantity and the service post none.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements WHERE reference_table = 'sales'"), 2);
}

// A line in a unit its product is not sold in would post the wrong quantity out of stock.
TEST(SalesCreate, RefusesAUnitTheProductDoesNotUse) {
    Books b;
    const std::int64_t units = b.count("SELECT COUNT(*) FROM units");
    // There has to be a third unit besides piece and box, or the query below finds no stranger.
    ASSERT_GE(units, 3);
    const std::int64_t piece = base_unit(b), box = other_unit(b);
    const std::int64_t stranger = b.count("SELECT MIN(id) FROM units WHERE id NOT IN (" + std::to_string(piece) +
                                          "," + std::to_string(box) + ")");
    const std::int64_t p = new_product(b, "Bolt", {{"secondary_unit_id", box}, {"conversion_factor", 10000}});
    const Trail before = trail(b);
    // The first line is good and the second is not: the whole bill is refused, and the message
    // counts lines from 1.
    EXPECT_EQ(b.refusal("sales_create",
                        {{"input", sale(json::array({line(p, piece, 1000, 10), line(p, stranger, 1000, 10)}))}}),
              "Line 2: choose one of the product's units");
    EXPECT_EQ(trail(b), before);
    b.ok("sales_create", {{"input", sale(json::array({line(p, piece, 1000, 10), line(p, box, 1000, 10)}))}});
    // One piece and one box of 10 go out of an empty stock, which ends at minus 11: selling more
    // than is on hand is not refused.
    EXPECT_EQ(on_hand(b, p), -11000);
}

// A line reads its product as the product reader finds it: a product taken off sale is still
// billed at its own GST rate and MRP, a deleted one is not found.
TEST(SalesCreate, AnInactiveProductSellsAndADeletedOneIsNotFound) {
    Books b;
    const std::int64_t kept = new_product(b, "Hinge", {{"opening_stock", 5000}, {"opening_stock_rate", 100}});
    const std::int64_t gone = new_product(b, "Latch", {{"opening_stock", 5000}, {"opening_stock_rate", 100}});
    // Changed in the table after the product was made, so the line has to pick up the new values,
    // 5 % and 250.00.
    b.exec("UPDATE products SET is_active = 0, mrp = 25000, tax_rate_id = (SELECT id FROM tax_rates WHERE rate = 500) "
           "WHERE id = " + std::to_string(kept));
    b.exec("UPDATE products SET deleted_at = 5 WHERE id = " + std::to_string(gone));
    const Trail before = trail(b);
    EXPECT_EQ(b.refusal("sales_create", {{"input", sale(json::array({line(gone, base_unit(b), 1000, 100)}))}}),
              "Product not found");
    EXPECT_EQ(trail(b), before);
    const json saved = b.ok("sales_create", {{"input", sale(json::array({line(kept, base_unit(b), 2000, 10000)}))}});
    ASSERT_EQ(saved["items"].size(), 1U);
    EXPECT_EQ(saved["items"][0]["product_name"], "Hinge");
    EXPECT_EQ(saved["items"][0]["tax_rate"], 500);
    EXPECT_EQ(saved["items"][0]["mrp"], 25000);
    EXPECT_EQ(on_hand(b, kept), 3000);
}

TEST(SalesCreate, RefusalsHalfWayLeaveNothingBehind) {
    Books b;
    const std::int64_t p = new_product(b, "Drill", {{"opening_stock", 5000}, {"opening_stock_rate", 100}});
    const std::int64_t c = new_customer(b, "Kiran");
    // Takes number 0001, so that the last check can tell a reused 0002 from a skipped one.
    b.ok("sales_create", {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}))}});
    const Trail before = trail(b);

    // Each figure fits in a signed 64-bit integer, whose limit is about 9.22e18, but their product
    // does not. It stands on the second line, behind one that is fine.
    json big = sale(json::array({line(p, base_unit(b), 1000, 100), line(p, base_unit(b), 9'000'000'000'000'000'000,
                                                                         9'000'000'000'000'000'000)}));
    big["customer_id"] = c;
    big["paid_amount"] = 100;
    // This bill and the one with the bad price tier are stopped by constraints of the database
    // itself, whose text comes back in the answer.
    json missing_customer = sale(json::array({line(p, base_unit(b), 1000, 100)}));
    missing_customer["customer_id"] = 9999;
    json bad_tier = sale(json::array({line(p, base_unit(b), 1000, 100)}));
    bad_tier["price_tier"] = "special";
    const struct {
        const char* what;
        json input;
        std::string answer;
    } cases[] = {
        {"unknown product", sale(json::array({line(p, base_unit(b), 1000, 100), line(424242, 1, 1000, 1)})),
         "Product not found"},
        {"too large to record", big, "The bill is too large to record"},
        {"customer with no row", missing_customer, "Database error: FOREIGN KEY constraint failed"},
        {"price tier outside the list", bad_tier,
         "Database error: CHECK constraint failed: price_tier IN ('retail','wholesale')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(b.refusal("sales_create", {{"input", c.input}}), c.answer);
        EXPECT_EQ(trail(b), before);
    }
    // The number the refused vouchers reserved is given to the next one.
    EXPECT_EQ(b.ok("sales_create", {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}))}})["invoice_no"],
              "INV/26-27/0002");
}

// The GST returns size an invoice by the invoice it names, so only a credit note may name one. The
// refusal comes before the transaction: ahead of the books lock and of any row or number.
TEST(SalesCreate, AnInvoiceThatNamesAnOriginalIsRefusedBeforeAnythingIsWritten) {
    Books b;
    const std::int64_t p = new_product(b, "Drill", {{"opening_stock", 5000}, {"opening_stock_rate", 100}});
    const std::int64_t c = new_customer(b, "Kiran");
    json first = sale(json::array({line(p, base_unit(b), 1000, 100)}));
    first["customer_id"] = c;
    const std::int64_t invoice = b.ok("sales_create", {{"input", first}}).value("id", std::int64_t{0});
    ASSERT_GT(invoice, 0);
    const Trail before = trail(b);
    // Takes the original as json, so that the same bill can name a live invoice, an id with no
    // sale, or null. It sends a payment along too, which a refusal must not leave behind.
    const auto naming = [&](json original, const std::string& date) {
        json input = sale(json::array({line(p, base_unit(b), 1000, 100)}), date);
        input["customer_id"] = c;
        input["paid_amount"] = 118;
        input["payment_mode"] = "upi";
        input["original_id"] = std::move(original);
        return input;
    };
    const struct {
        const char* what;
        json input;
    } cases[] = {
        {"a live invoice", naming(invoice, "2026-05-10")},
        {"an id with no sale", naming(424242, "2026-05-10")},
        {"dated inside the books lock", naming(invoice, "2026-05-01")},
    };
    // The third case is dated 1 May, inside this lock, and still gets the answer about original_id
    // rather than the one about the lock.
    lock_books_until(b, "2026-05-05");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(b.refusal("sales_create", {{"input", k.input}}),
                  "Only a credit note can name an original invoice; send this invoice without original_id");
        EXPECT_EQ(trail(b), before);
    }
    // The number the refused invoices would have taken goes to the next one.
    const json next = b.ok("sales_create", {{"input", naming(nullptr, "2026-05-10")}});
    // A null original counts as none, so this bill goes through.
    EXPECT_EQ(next["invoice_no"], "INV/26-27/0002");
    EXPECT_EQ(next["original_sale_id"], nullptr);
    // A credit note still names its invoice.
    EXPECT_EQ(b.ok("sale_returns_create", {{"input", naming(invoice, "2026-05-10")}})["original_sale_id"], invoice);
}

TEST(SalesCreate, BooksLockRefusesTheDate) {
    Books b;
    const std::int64_t p = new_product(b, "Pliers");
    // `sale` without a date gives 10 May, the last locked day, which is refused; 11 May is the
    // first day that passes.
    lock_books_until(b, "2026-05-10");
    const Trail before = trail(b);
    EXPECT_EQ(b.refusal("sales_create", {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}))}}),
              "The books are locked up to 10 May 2026. Change the lock in Settings to add or change anything dated on "
              "or before it.");
    EXPECT_EQ(trail(b), before);
    EXPECT_TRUE(b.ok("sales_create",
                     {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}), "2026-05-11")}})
                    .is_object());
}

// The shop is unregistered, so an 18 % product is billed at 0 and the total stays 100.00. The
// voucher is still marked inter-state, as that follows the states, 27 and 29.
TEST(SalesCreate, TaxFollowsRegistrationAndStates) {
    Books b;
    b.exec("UPDATE company_profile SET state_code = '27', gst_registration = 'unregistered' WHERE id = 1");
    const std::int64_t p = new_product(b, "Spanner", {{"tax_rate_id", tax_rate_id(b, 1800)}});
    const std::int64_t away = new_customer(b, "Out of state", {{"state_code", "29"}});
    json input = sale(json::array({line(p, base_unit(b), 1000, 10000)}));
    input["customer_id"] = away;
    input["payment_mode"] = "credit";
    const json saved = b.ok("sales_create", {{"input", input}});
    EXPECT_EQ(saved["is_interstate"], true);
    EXPECT_EQ(saved["items"][0]["tax_rate"], 0);
    EXPECT_EQ(saved["total"], 10000);
    EXPECT_EQ(saved["paid_amount"], 0);
}

// The place is the customer's state, else the shop's, else null. Inter-state needs both states
// known and different: a shop with no state selling to 29 keeps the place 29 but is not
// inter-state.
TEST(SalesCreate, KeepsTheStateTheVoucherWasBilledFor) {
    const struct {
        const char* shop;  // the shop's state code, or "" for none
        const char* customer;  // "walk-in", "" for a customer of no state, else the customer's state code
        json place;
        bool interstate;
    } cases[] = {
        {"27", "walk-in", "27", false}, {"27", "", "27", false}, {"27", "29", "29", true},
        {"27", "27", "27", false},      {"", "walk-in", nullptr, false}, {"", "29", "29", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shop) + " / " + c.customer);
        Books b;
        if (*c.shop) b.exec(fmt::format("UPDATE company_profile SET state_code = '{}' WHERE id = 1", c.shop));
        const std::int64_t p = new_product(b, "Spanner", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        json input = sale(json::array({line(p, base_unit(b), 1000, 10000)}));
        // Wrapped in a string so that the text is compared and not the pointer.
        if (std::string(c.customer) != "walk-in") {
            json party = json::object();
            if (*c.customer) party["state_code"] = c.customer;
            input["customer_id"] = new_customer(b, "Ravi", party);
        }
        const json invoice = b.ok("sales_create", {{"input", input}});
        EXPECT_EQ(invoice["place_of_supply_state"], c.place);
        EXPECT_EQ(invoice["is_interstate"], c.interstate);
        // A credit note keeps its own billed state, and the whole voucher answers it again.
        input["original_id"] = invoice["id"];
        // The same input, now naming the invoice, so the credit note is billed between the same
        // two states.
        const json note = b.ok("sale_returns_create", {{"input", input}});
        EXPECT_EQ(note["place_of_supply_state"], c.place);
        EXPECT_EQ(b.ok("sales_get", {{"id", note["id"]}})["place_of_supply_state"], c.place);
        // List rows leave it out.
        EXPECT_FALSE(b.ok("sales_list")[0].contains("place_of_supply_state"));
    }
}

}  // namespace
}  // namespace ferovanta::sales_test
