/*
 * Enters purchase bills and checks the figures, rows and side effects they leave: tax split,
 * rounding, stock cost, payments, duplicate numbers and discounts. Most tests build a `Boxed`
 * shop, take its `two_boxes` input, change one or two keys and send it to `purchases_create`. The
 * saved voucher is compared with sums worked by hand, and the stock and payment rows are read
 * separately because the answer does not contain them. Quantities are in thousandths, money in
 * paise and percentages in hundredths of a percent. Expected voucher numbers depend on how many
 * vouchers the same book has already issued.
 */
#include <gtest/gtest.h>

#include <string>

#include "purchases/support.hpp"
#include "util/text.hpp"

namespace ferovanta::purchases_test {
namespace {

// A hardware shop in Maharashtra: cement kept in pieces and bought by the box of 12, ten pieces
// in stock at ₹50.00 since 1 April.
struct Boxed {
    Books b;
    std::int64_t piece = 0, box = 0, cement = 0;

    // The shop's state and registration are both set here because both affect a bill: the state
    // decides between CGST with SGST and IGST, and the registration decides whether GST becomes
    // part of the stock's cost.
    explicit Boxed(const char* shop_registration = "regular") {
        b.exec(fmt::format("UPDATE company_profile SET state_code = '27', gst_registration = '{}' WHERE id = 1",
                           shop_registration));
        piece = base_unit(b);
        box = unit_named(b, "Box");
        // A factor of 12000 means twelve pieces to a box. The opening stock is counted in pieces,
        // so it is worth 10 × 5000 = 50000.
        cement = new_product(b, "Cement", {{"tax_rate_id", tax_rate_id(b, 1800)}, {"secondary_unit_id", box},
                                           {"conversion_factor", 12000}, {"opening_stock", 10000},
                                           {"opening_stock_rate", 5000}});
    }
    // Two boxes at ₹720.00 less 10 %.
    json two_boxes(std::int64_t supplier) {
        // Two boxes at 72000 make 144000, and 10 % off leaves 129600. At 18 % the GST is 23328, so
        // the line comes to 152928 and the bill rounds to 152900. Many expected figures below rest
        // on these.
        json l = line(cement, box, 2000, 72000);
        l["discount_percent"] = 1000;
        json input = bill(json::array({l}));
        input["supplier_id"] = supplier;
        return input;
    }
};

// The same bill is entered three times, with only the shop's registration or the supplier's state
// changed. The total stays 152900 throughout; what moves is the kind of GST and the cost at which
// the goods enter stock.
TEST(PurchaseCreate, TheBillOfTwoBoxesStoresTheFiguresWorkedByHand) {
    const struct {
        const char* what;
        const char* shop;
        const char* supplier_state;
        std::int64_t cgst, sgst, igst, movement_rate;
        Stock stock;
    } cases[] = {
        {"regular shop, supplier in its state", "regular", "27", 11664, 11664, 0, 5400, {34000, 5282, 179588}},
        {"regular shop, supplier in another state", "regular", "29", 0, 0, 23328, 5400, {34000, 5282, 179588}},
        // A composition shop cannot claim the GST it pays, so the GST is part of the stock's cost.
        {"composition shop", "composition", "27", 11664, 11664, 0, 6372, {34000, 5968, 202912}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boxed s(c.shop);
        const std::int64_t supplier = new_supplier(s.b, "Shah Traders", {{"state_code", c.supplier_state}});
        const json saved = s.b.ok("purchases_create", {{"input", s.two_boxes(supplier)}});
        EXPECT_EQ(saved["voucher_no"], "PUR/26-27/0001");
        // The subtotal is what remains after the line discount: 144000 − 14400 = 129600.
        EXPECT_EQ(saved["subtotal"], 129600);
        EXPECT_EQ(saved["discount_amount"], 14400);
        EXPECT_EQ(saved["cgst_amount"], c.cgst);
        EXPECT_EQ(saved["sgst_amount"], c.sgst);
        EXPECT_EQ(saved["igst_amount"], c.igst);
        EXPECT_EQ(saved["total"], 152900);
        // 152928 is rounded down to whole rupees. The 28 paise appear only in the voucher's
        // round-off, so the line total further down keeps them.
        EXPECT_EQ(saved["round_off"], -28);
        EXPECT_EQ(saved["is_interstate"], c.igst != 0);
        const json& item = saved["items"][0];
        EXPECT_EQ(item["quantity"], 2000);
        // The line keeps the two boxes as typed, while stock is counted in pieces: 2 × 12 = 24, or
        // 24000 in thousandths.
        EXPECT_EQ(item["base_quantity"], 24000);
        EXPECT_EQ(item["unit_symbol"], "Box");
        EXPECT_EQ(item["tax_rate"], 1800);
        EXPECT_EQ(item["line_total"], 152928);
        const std::int64_t item_id = item["id"].get<std::int64_t>();
        // The movement carries a rate per piece, not per box: 129600 / 24 = 5400. For the
        // composition shop the GST is included, so it is 152928 / 24 = 6372. The rounding of the
        // bill total plays no part in either.
        EXPECT_EQ(s.b.count(fmt::format("SELECT rate FROM stock_movements WHERE movement_type = 'purchase' AND "
                                        "costing = 'fixed' AND quantity_in = 24000 AND reference_item_id = {}",
                                        item_id)),
                  c.movement_rate);
        // For the regular shop, 50000 + 129600 = 179600 over 34 pieces gives 5282 after rounding.
        // The value is the quantity times that rounded average, 34 × 5282 = 179588, so 12 paise
        // drop out. For the composition shop, 202928 gives 5968 and 202912 in the same way.
        EXPECT_EQ(stock_of(s.b, s.cement), c.stock);
    }
}

// GST depends on the supplier's registration, but `is_interstate` follows the state alone. The
// unregistered supplier from state 29 is therefore interstate with no IGST, so the flag must not
// be derived from the tax amounts. A bill without a supplier is taxed as one from the shop's own
// state.
TEST(PurchaseCreate, OnlyARegularSupplierOrNoneChargesGst) {
    const struct {
        const char* what;
        const char* registration;  // nullptr: no supplier at all
        const char* state;
        std::int64_t tax_rate, cgst, igst;
        bool interstate;
    } cases[] = {
        {"regular", "regular", "29", 1800, 0, 23328, true},
        {"composition", "composition", "27", 0, 0, 0, false},
        {"unregistered in another state", "unregistered", "29", 0, 0, 0, true},
        {"no supplier", nullptr, nullptr, 1800, 11664, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boxed s;
        // The 0 only fills the place of a supplier: each case below either overwrites the key or
        // removes it.
        json input = s.two_boxes(0);
        if (c.registration) {
            input["supplier_id"] =
                new_supplier(s.b, "Mehta", {{"gst_registration", c.registration}, {"state_code", c.state}});
        } else {
            input.erase("supplier_id");
        }
        const json saved = s.b.ok("purchases_create", {{"input", input}});
        EXPECT_EQ(saved["items"][0]["tax_rate"], c.tax_rate);
        EXPECT_EQ(saved["cgst_amount"], c.cgst);
        EXPECT_EQ(saved["igst_amount"], c.igst);
        EXPECT_EQ(saved["is_interstate"], c.interstate);
    }
}

TEST(PurchaseCreate, AnswersEveryKeyInOrderAndKeepsTextsAsGiven) {
    Boxed s;
    const std::int64_t supplier = new_supplier(s.b, "Shah Traders");
    json input = s.two_boxes(supplier);
    input["supplier_invoice_no"] = " SB-101 ";
    input["notes"] = "first";
    input["payment_mode"] = "Cheque";  // kept as given on the voucher, paid as cash
    input["price_tier"] = "wholesale";  // a sale's key: ignored
    const json saved = s.b.ok("purchases_create", {{"input", input}});
    // The keys are compared as an ordered list, so adding, renaming or moving one in the answer
    // fails here even if each value is right.
    EXPECT_EQ(test_support::keys_of(saved),
              (std::vector<std::string>{
                  "id", "uuid", "doc_type", "supplier_id", "supplier_name", "voucher_no", "supplier_invoice_no",
                  "doc_date", "is_interstate", "subtotal", "discount_amount", "bill_discount_kind",
                  "bill_discount_percent", "bill_discount_amount", "bill_discount_steps", "cgst_amount",
                  "sgst_amount", "igst_amount", "round_off", "total", "paid_amount", "payment_mode", "status",
                  "cancel_reason", "revised_from_id", "original_purchase_id", "original_voucher_no",
                  "original_doc_date", "notes", "created_at", "updated_at", "items"}));
    EXPECT_EQ(test_support::keys_of(saved["items"][0]),
              (std::vector<std::string>{"id", "purchase_id", "product_id", "product_name", "unit_id", "unit_symbol",
                                        "quantity", "base_quantity", "rate", "discount_kind", "discount_percent",
                                        "discount_amount", "bill_discount_amount", "taxable_value", "tax_rate",
                                        "cgst_amount", "sgst_amount", "igst_amount", "line_total"}));
    EXPECT_EQ(saved["doc_type"], "purchase");
    EXPECT_EQ(saved["supplier_name"], "Shah Traders");
    // The number is stored with its outer spaces. They are ignored only when bill numbers are
    // compared, as the duplicate test further down shows.
    EXPECT_EQ(saved["supplier_invoice_no"], " SB-101 ");
    EXPECT_EQ(saved["payment_mode"], "Cheque");
    EXPECT_EQ(saved["paid_amount"], 0);
    EXPECT_EQ(saved["status"], "confirmed");
    // Thirty-six characters is the usual text form of a UUID, hyphens included.
    EXPECT_EQ(saved["uuid"].get<std::string>().size(), 36U);
    EXPECT_EQ(saved["created_at"], saved["updated_at"]);
    EXPECT_EQ(saved["items"][0]["product_name"], "Cement");
    // An absent paid amount is nothing paid, not the total: no payment is made.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(outstanding(s.b, supplier), 152900);
    // A bill's original_id is stored as given, checked by nothing, and the voucher stays a bill.
    json other = s.two_boxes(supplier);
    // This second bill has the same supplier and the same lines. It is accepted because
    // `two_boxes` sends no supplier bill number, and nothing else about a bill is checked for
    // duplicates.
    other["original_id"] = saved["id"];
    const json second = s.b.ok("purchases_create", {{"input", other}});
    EXPECT_EQ(second["doc_type"], "purchase");
    EXPECT_EQ(second["original_purchase_id"], saved["id"]);
    EXPECT_EQ(second["original_voucher_no"], "PUR/26-27/0001");
}

// The sale of 10 April is first costed from the opening stock alone, at 5000. A bill dated before
// it changes what the stock had cost by then, so the cost stored on the sale line has to be worked
// out again.
TEST(PurchaseCreate, ABackDatedBillRecostsTheSaleAfterIt) {
    Books b;
    const std::int64_t piece = base_unit(b);
    const std::int64_t p = new_product(b, "Hinge", {{"opening_stock", 10000}, {"opening_stock_rate", 5000}});
    json sale = sales_test::sale(json::array({line(p, piece, 4000, 9000)}), "2026-04-10");
    const json sold = b.ok("sales_create", {{"input", sale}});
    EXPECT_EQ(sold["items"][0]["cost_price"], 5000);
    b.ok("purchases_create", {{"input", bill(json::array({line(p, piece, 10000, 7000)}), "2026-04-05")}});
    // By 5 April there are ten pieces worth 50000 and ten worth 70000, so the average is 120000 /
    // 20 = 6000. The book has a single sale line, so the bare query reads that line's cost.
    EXPECT_EQ(b.count("SELECT cost_price FROM sale_items"), 6000);
    // Four of the twenty pieces were sold on the 10th, leaving 16 × 6000 = 96000.
    EXPECT_EQ(stock_of(b, p), (Stock{16000, 6000, 96000}));
}

TEST(PurchaseCreate, LinesThatMoveNoStockAreStoredWithoutAMovement) {
    Boxed s;
    const std::int64_t service = new_product(s.b, "Fitting charge", {{"is_service", true}});
    // A box holds 0.0005 of a piece here, so one thousandth of a box truncates to nothing.
    const std::int64_t dust = new_product(s.b, "Dust", {{"secondary_unit_id", s.box}, {"conversion_factor", 500}});
    // Counted after the products exist, so anything their creation adds to the movements is not
    // blamed on the bill.
    const std::int64_t before = s.b.count("SELECT COUNT(*) FROM stock_movements");
    const json saved = s.b.ok(
        "purchases_create", {{"input", bill(json::array({line(service, s.piece, 1000, 50000), line(dust, s.box, 1, 100)}))}});
    EXPECT_EQ(saved["items"].size(), 2U);
    // 1 × 500 / 1000 is half a thousandth, cut to 0. The line is still billed, but there is no
    // quantity to move.
    EXPECT_EQ(saved["items"][1]["base_quantity"], 0);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM stock_movements"), before);
}

// Only a live bill from the same supplier holds its number. Cancelling or deleting the bill frees
// the number, a debit note never takes it, and a blank number is no number, so it can be repeated.
TEST(PurchaseCreate, TheSameSupplierBillIsRefusedWhileALiveBillHoldsIt) {
    const struct {
        const char* what;
        const char* first_number;
        const char* second_number;
        bool other_supplier, cancel_first, delete_first, first_is_note;
        bool refused;
    } cases[] = {
        {"same number", "SB-7", "SB-7", false, false, false, false, true},
        {"other case and spaces", "SB-7", "  sb-7 ", false, false, false, false, true},
        {"another supplier", "SB-7", "SB-7", true, false, false, false, false},
        {"first cancelled", "SB-7", "SB-7", false, true, false, false, false},
        {"first deleted", "SB-7", "SB-7", false, false, true, false, false},
        {"first entered as a debit note", "SB-7", "SB-7", false, false, false, true, false},
        {"blank number", "  ", "  ", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh book, so the first bill is PUR/26-27/0001 each time and the
        // refusal can name it literally.
        Boxed s;
        const std::int64_t supplier = new_supplier(s.b, "Shah");
        const std::int64_t other = new_supplier(s.b, "Rao");
        json first = s.two_boxes(supplier);
        first["supplier_invoice_no"] = c.first_number;
        const std::int64_t id =
            s.b.ok(c.first_is_note ? "purchase_returns_create" : "purchases_create", {{"input", first}})
                .value("id", std::int64_t{0});
        if (c.cancel_first) s.b.ok("purchases_cancel", {{"id", id}});
        if (c.delete_first) s.b.ok("purchases_delete", {{"id", id}});
        json second = s.two_boxes(c.other_supplier ? other : supplier);
        second["supplier_invoice_no"] = c.second_number;
        if (c.refused) {
            // The refusal shows the number as typed the second time, without its outer spaces: "
            // sb-7 " is reported as sb-7, not as the SB-7 first entered.
            EXPECT_EQ(s.b.refusal("purchases_create", {{"input", second}}),
                      fmt::format("Bill {} from this supplier is already entered as PUR/26-27/0001",
                                  util::trim_ws(c.second_number)));
        } else {
            s.b.ok("purchases_create", {{"input", second}});
        }
    }
}

// All four bills are for one supplier in one book, so both the payment numbers and the balance run
// on from case to case. A `credit` mode or none at all is recorded as cash, since a payment needs
// some way in which the money was handed over.
TEST(PurchaseCreate, PaidBillsRaiseNumberedPaymentsAllocatedToThem) {
    Boxed s;
    const std::int64_t supplier = new_supplier(s.b, "Shah", {{"opening_balance", 10000}});
    const struct {
        const char* mode;  // nullptr: none sent
        std::int64_t paid;
        const char* stored_mode;
        const char* number;
    } cases[] = {
        {"upi", 52900, "upi", "PAY/26-27/0001"},
        {nullptr, 100, "cash", "PAY/26-27/0002"},
        {"credit", 152900, "cash", "PAY/26-27/0003"},
        {"bank", 0, nullptr, nullptr},
    };
    // The balance starts at the supplier's opening 10000. After the first bill it is 10000 +
    // 152900 − 52900 = 110000, and after the second 262800. The third is paid in full and adds
    // nothing.
    std::int64_t owed = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paid);
        json input = s.two_boxes(supplier);
        if (c.mode) input["payment_mode"] = c.mode;
        input["paid_amount"] = c.paid;
        const json saved = s.b.ok("purchases_create", {{"input", input}});
        EXPECT_EQ(saved["paid_amount"], c.paid);
        owed += 152900 - c.paid;
        EXPECT_EQ(outstanding(s.b, supplier), owed);
        const std::string id = std::to_string(saved["id"].get<std::int64_t>());
        // With nothing paid there is no payment to allocate, whatever mode was sent.
        if (!c.number) {
            EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payment_allocations WHERE document_id = " + id), 0);
            continue;
        }
        // The join finds a row only if the payment and its allocation both exist and both carry
        // the full paid amount. The count of 1 also rules out a second allocation to the same
        // bill.
        EXPECT_EQ(s.b.count(fmt::format("SELECT COUNT(*) FROM payments p JOIN payment_allocations a ON "
                                        "a.payment_id = p.id WHERE a.document_table = 'purchases' AND "
                                        "a.document_id = {} AND a.amount = {} AND p.amount = {} AND p.direction = "
                                        "'out' AND p.supplier_id = {} AND p.mode = '{}' AND p.voucher_no = '{}' AND "
                                        "p.doc_date = '2026-05-10' AND p.customer_id IS NULL",
                                        id, c.paid, c.paid, supplier, c.stored_mode, c.number)),
                  1);
    }
    // Without a supplier the money stays on the voucher: nobody is paid.
    json cash = s.two_boxes(supplier);
    cash.erase("supplier_id");
    cash["paid_amount"] = 152900;
    // The three payments made above are still in the book, so the check is that this number does
    // not grow, not that it is zero.
    const std::int64_t payments = s.b.count("SELECT COUNT(*) FROM payments");
    EXPECT_EQ(s.b.ok("purchases_create", {{"input", cash}})["paid_amount"], 152900);
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM payments"), payments);
}

// The limit is the rounded total of 152900. One paisa more is refused, even though the unrounded
// 152928 would have covered it.
TEST(PurchaseCreate, ARefusalAfterNumberingLeavesNoRowAndNoGap) {
    Boxed s;
    const std::int64_t supplier = new_supplier(s.b, "Shah");
    const Trail before = trail(s.b);
    json input = s.two_boxes(supplier);
    input["paid_amount"] = 152901;
    EXPECT_EQ(s.b.refusal("purchases_create", {{"input", input}}), "Paid amount can't be more than the bill total");
    EXPECT_EQ(trail(s.b), before);
    input["paid_amount"] = 152900;
    // The refused attempt must give its number back. If it had used it up, this bill would be 0002
    // and the series would have a gap.
    EXPECT_EQ(s.b.ok("purchases_create", {{"input", input}})["voucher_no"], "PUR/26-27/0001");
}

// A single discount is fully described by the voucher's own kind, percent and amount, so the list
// of steps stays empty and the extra column is NULL. The steps are stored once a second discount
// follows the first.
TEST(PurchaseCreate, BillDiscountStepsAreKeptOnlyWhenThereAreSeveral) {
    Boxed s;
    json one = s.two_boxes(0);
    one.erase("supplier_id");
    one["bill_discount_kind"] = "amount";
    one["bill_discount_amount"] = 600;
    one["bill_discount_percent"] = 700;  // not its kind's figure: dropped
    const json single = s.b.ok("purchases_create", {{"input", one}});
    EXPECT_EQ(single["bill_discount_steps"], json::array());
    EXPECT_EQ(single["bill_discount_kind"], "amount");
    EXPECT_EQ(single["bill_discount_percent"], 0);
    EXPECT_EQ(single["bill_discount_amount"], 600);
    // Runs while the book holds only the first bill, so the count of 1 refers to that bill.
    EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM purchases WHERE bill_discount_extra IS NULL"), 1);

    json two = one;
    // `two` still carries the amount of 600 copied from `one`. Under the percent kind that figure
    // is dropped, which is why the first step comes back with an amount of 0. The extra step's 300
    // percent figure is dropped for the same reason.
    two["bill_discount_kind"] = "percent";
    two["bill_discount_percent"] = 1000;
    two["extra_discounts"] = json::array({{{"kind", "amount"}, {"percent", 300}, {"amount", 2000}}});
    const json chained = s.b.ok("purchases_create", {{"input", two}});
    EXPECT_EQ(chained["bill_discount_steps"],
              json::parse(R"([{"kind":"percent","percent":1000,"amount":0},{"kind":"amount","percent":0,"amount":2000}])"));
    // 10 % of 1296.00 and then ₹20.00 of what is left.
    EXPECT_EQ(chained["bill_discount_amount"], 12960 + 2000);
}

// Totals go to the nearest rupee, with exactly half going up: 1049 becomes 1000 with a round-off
// of −49, and 1050 becomes 1100 with +50. The one piece on the bill carries no GST, so its rate is
// also the amount to be rounded.
TEST(PurchaseCreate, ATotalEndingIn49PaiseRoundsDownAnd50Up) {
    Books b;
    const std::int64_t p = new_product(b, "Screw");
    const struct {
        std::int64_t rate, round_off, total;
    } cases[] = {{1049, -49, 1000}, {1050, 50, 1100}};
    for (const auto& c : cases) {
        const json saved = b.ok("purchases_create", {{"input", bill(json::array({line(p, base_unit(b), 1000, c.rate)}))}});
        EXPECT_EQ(saved["round_off"], c.round_off);
        EXPECT_EQ(saved["total"], c.total);
    }
}

}  // namespace
}  // namespace ferovanta::purchases_test
