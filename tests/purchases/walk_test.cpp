// A supplier's bill through its whole life, only through the commands the pages call: recorded
// paid, partly returned with a refund, corrected, cancelled and deleted. After each step the
// stock, the supplier's balance, the payments and the numbering are what the books must show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "purchases/support.hpp"

namespace ferovanta::purchases_test {
namespace {

std::vector<std::string> live_payments(Books& b) {
    std::vector<std::string> out;
    for (const auto& p : b.ok("payments_list")) {
        out.push_back(fmt::format("{} {} {} {}", p["voucher_no"].get<std::string>(), p["direction"].get<std::string>(),
                                  p["amount"].get<std::int64_t>(), p["settles"].get<std::string>()));
    }
    return out;
}

TEST(PurchaseWalk, BillNoteCorrectionCancellationAndDeletion) {
    Books b;
    b.exec("UPDATE company_profile SET state_code = '27' WHERE id = 1");
    const std::int64_t piece = base_unit(b);
    const std::int64_t p = new_product(b, "Pipe", {{"tax_rate_id", tax_rate_id(b, 1800)}, {"opening_stock", 10000},
                                                   {"opening_stock_rate", 5000}});
    const std::int64_t shah = new_supplier(b, "Shah", {{"state_code", "27"}, {"opening_balance", 50000}});

    // A bill of 10 at ₹60.00 + 18 % (₹708.00), ₹300.00 paid by UPI.
    json input = bill(json::array({line(p, piece, 10000, 6000)}));
    input["supplier_id"] = shah;
    input["supplier_invoice_no"] = "SH-11";
    input["paid_amount"] = 30000;
    input["payment_mode"] = "upi";
    const json first = b.ok("purchases_create", {{"input", input}});
    EXPECT_EQ(first["voucher_no"], "PUR/26-27/0001");
    EXPECT_EQ(first["total"], 70800);
    EXPECT_EQ(stock_of(b, p), (Stock{20000, 5500, 110000}));
    EXPECT_EQ(outstanding(b, shah), 50000 + 70800 - 30000);
    EXPECT_EQ(live_payments(b), std::vector<std::string>{"PAY/26-27/0001 out 30000 PUR/26-27/0001"});
    EXPECT_EQ(b.refusal("purchases_create", {{"input", input}}),
              "Bill SH-11 from this supplier is already entered as PUR/26-27/0001");

    // A debit note of 4 against it, ₹100.00 refunded in cash.
    json note = bill(json::array({line(p, piece, 4000, 6000)}), "2026-05-12");
    note["supplier_id"] = shah;
    note["original_id"] = first["id"];
    note["paid_amount"] = 10000;
    const json returned = b.ok("purchase_returns_create", {{"input", note}});
    EXPECT_EQ(returned["voucher_no"], "PRET/26-27/0001");
    EXPECT_EQ(returned["total"], 28300);  // ₹240.00 + ₹43.20, rounded
    EXPECT_EQ(stock_of(b, p), (Stock{16000, 5375, 86000}));
    EXPECT_EQ(outstanding(b, shah), 50000 + 70800 - 30000 - 28300 + 10000);
    EXPECT_EQ(live_payments(b), (std::vector<std::string>{"RCP/26-27/0001 in 10000 PRET/26-27/0001",
                                                          "PAY/26-27/0001 out 30000 PUR/26-27/0001"}));
    note["items"][0]["quantity"] = 6001;
    EXPECT_EQ(b.refusal("purchase_returns_create", {{"input", note}}),
              "Only 6 of Pipe can go back against PUR/26-27/0001: 10 bought, 4 already returned");
    EXPECT_EQ(b.refusal("purchases_cancel", {{"id", first["id"]}}),
              "This bill has returns against it. Cancel or delete those first.");

    // The bill corrected to 8 at ₹60.00, unpaid: the note moves onto the correction.
    json fixed = bill(json::array({line(p, piece, 8000, 6000)}), "2026-05-10");
    fixed["supplier_id"] = shah;
    fixed["supplier_invoice_no"] = "SH-11";
    fixed["items"][0]["quantity"] = 3000;
    EXPECT_EQ(b.refusal("purchases_revise", {{"id", first["id"]}, {"input", fixed}}),
              "The corrected bill no longer covers the returns made against it (PRET/26-27/0001). Cancel those "
              "returns first, or keep their supplier and items on the bill.");
    fixed["items"][0]["quantity"] = 8000;
    const json second = b.ok("purchases_revise", {{"id", first["id"]}, {"input", fixed}});
    EXPECT_EQ(second["voucher_no"], "PUR/26-27/0002");
    EXPECT_EQ(second["revised_from_id"], first["id"]);
    EXPECT_EQ(second["total"], 56600);  // ₹480.00 + ₹86.40, rounded
    EXPECT_EQ(b.ok("purchases_get", {{"id", returned["id"]}})["original_voucher_no"], "PUR/26-27/0002");
    EXPECT_EQ(stock_of(b, p).quantity, 14000);
    EXPECT_EQ(outstanding(b, shah), 50000 + 56600 - 28300 + 10000);
    EXPECT_EQ(live_payments(b), std::vector<std::string>{"RCP/26-27/0001 in 10000 PRET/26-27/0001"});

    // The note cancelled, then the correction: stock and balance are back where they began.
    const json cancelled_note = b.ok("purchases_cancel", {{"id", returned["id"]}, {"reason", "sent back by mistake"}});
    EXPECT_EQ(cancelled_note["status"], "cancelled");
    EXPECT_EQ(stock_of(b, p).quantity, 18000);
    b.ok("purchases_cancel", {{"id", second["id"]}});
    EXPECT_EQ(stock_of(b, p).quantity, 10000);
    EXPECT_EQ(outstanding(b, shah), 50000);
    EXPECT_EQ(live_payments(b), std::vector<std::string>{});
    EXPECT_EQ(b.refusal("purchases_cancel", {{"id", second["id"]}}), "This voucher is already cancelled");

    // Deleting hides the vouchers; their numbers are never issued again.
    for (const json* v : {&returned, &second, &first}) EXPECT_EQ(b.ok("purchases_delete", {{"id", (*v)["id"]}}), nullptr);
    EXPECT_EQ(b.refusal("purchases_delete", {{"id", first["id"]}}), "Purchase not found");
    EXPECT_EQ(b.ok("purchases_list"), json::array());
    EXPECT_EQ(b.ok("purchase_returns_list"), json::array());
    EXPECT_EQ(stock_of(b, p).quantity, 10000);
    input["paid_amount"] = 0;
    EXPECT_EQ(b.ok("purchases_create", {{"input", input}})["voucher_no"], "PUR/26-27/0003");
}

}  // namespace
}  // namespace ferovanta::purchases_test
