// The reports' hand-worked book, shared by the report tests and the export files.
//
// One hand-worked month of a registered shop in Maharashtra (state 27), made through the
// commands, and every report's figures worked out by hand from the vouchers below.
//
//   02 May  INV/0001  Asha Traders (27, registered)   1 Hammer @ 1,000.00      CGST 90 + SGST 90   1,180.00
//   03 May  INV/0002  Bharat Hardware (24, registered) 2 Hammer @ 1,000.00     IGST 360            2,360.00
//   04 May  INV/0003  Chetan (29, unregistered)        2 Hammer @ 50,000.00    IGST 18,000        1,18,000.00
//   05 May  INV/0004  Chetan                           1 Hammer @ 84,746.00    IGST 15,254.28     1,00,000.00
//                                                      (1,00,000.28 rounded off by -0.28)
//   07 May  INV/0006  Asha Traders, cancelled          1 Hammer @ 1,000.00
//   08 May  EXP/0001  expense to Landlord              1,000.00 + tax 180.00
//   09 May  INV/0005  walk-in                          1 Hammer @ 1,000.00 (18 %) + 1 Seed packet @ 500.00 (0 %)
//                                                      CGST 90 + SGST 90                   1,680.00, paid in full
//   10 May  RCP/0001  Asha Traders pays 1,180.00: settled to exactly 0
//   12 May  RCP/0002  Dev pays 500.00 with nothing billed: an advance
//   20 May  CRN/0001  Chetan returns 1 Hammer of INV/0003 @ 50,000.00   IGST 9,000           59,000.00
//   05 Jun  INV/0007  Bharat Hardware, after the period 1 Hammer @ 1,000.00                   1,180.00
//   09 May  PUR/0001  Western Tools (GSTIN)            10 Nail box @ 200.00    CGST 180 + SGST 180  2,360.00
//   11 May  PUR/0002  Naresh (no GSTIN, unregistered)   5 Nail box @ 200.00    no GST               1,000.00
//   15 May  PRET/0001 Western Tools, against PUR/0001    2 Nail box @ 200.00    CGST 36 + SGST 36      472.00
//
// Hammers cost 300.00 each (100 in opening stock), seed packets 10.00 (10 in stock); the nail
// boxes bought are never sold, so nothing bought changes what the sales cost.
#pragma once

#include "reports/support.hpp"

namespace ferovanta::reports_test {

inline const json kMay = {{"from", "2026-05-01"}, {"to", "2026-05-31"}};

struct HandWorkedBook : ::testing::Test {
    Books b;
    std::int64_t hammer = 0, seeds = 0, washer = 0;
    std::int64_t asha = 0, bharat = 0, chetan = 0, dev = 0;
    std::vector<std::string> inv;  // invoice numbers in the order above, [0] = INV/0001
    std::int64_t nails = 0, western = 0, naresh = 0;
    std::string credit_note, expense, receipt_asha, receipt_dev;
    std::vector<std::string> bills;  // PUR/0001, PUR/0002, PRET/0001

    void SetUp() override {
        b.ok("company_update", {{"input",
                                 {{"name", "Ferovanta Hardware"},
                                  {"gstin", "27AAPFU0939F1ZV"},
                                  {"gst_registration", "regular"}}}});
        const std::int64_t piece = base_unit(b);
        hammer = new_product(b, "Hammer",
                             {{"tax_rate_id", tax_rate_id(b, 1800)}, {"opening_stock", 100000},
                              {"opening_stock_rate", 30000}});
        seeds = new_product(b, "Seed packet",
                            {{"tax_rate_id", tax_rate_id(b, 0)}, {"opening_stock", 10000}, {"opening_stock_rate", 1000},
                             {"reorder_level", 20000}});
        washer = new_product(b, "Washer", {{"reorder_level", 5000}});  // no stock at all
        asha = new_customer(b, "Asha Traders", {{"gstin", "27AAACG1234K1ZT"}});
        bharat = new_customer(b, "Bharat Hardware", {{"gstin", "24AAACR5055K1ZD"}});
        chetan = new_customer(b, "Chetan", {{"state_code", "29"}, {"gst_registration", "unregistered"}});
        dev = new_customer(b, "Dev");

        auto hammers = [&](std::int64_t qty, std::int64_t rate) { return json::array({line(hammer, piece, qty, rate)}); };
        inv.push_back(number_of(sell(b, "2026-05-02", hammers(1000, 100000), asha)));
        inv.push_back(number_of(sell(b, "2026-05-03", hammers(2000, 100000), bharat)));
        const json big = sell(b, "2026-05-04", hammers(2000, 5000000), chetan);
        inv.push_back(number_of(big));
        const json at_limit = sell(b, "2026-05-05", hammers(1000, 8474600), chetan);
        EXPECT_EQ(at_limit["total"], 10000000);
        inv.push_back(number_of(at_limit));
        const json counter = sell(b, "2026-05-09",
                                  json::array({line(hammer, piece, 1000, 100000), line(seeds, piece, 1000, 50000)}));
        inv.push_back(number_of(counter));
        const json cancelled = sell(b, "2026-05-07", hammers(1000, 100000), asha);
        b.ok("sales_cancel", {{"id", id_of(cancelled)}, {"reason", "typed twice"}});
        inv.push_back(number_of(cancelled));
        inv.push_back(number_of(sell(b, "2026-06-05", hammers(1000, 100000), bharat)));
        credit_note = number_of(
            sell(b, "2026-05-20", hammers(1000, 5000000), chetan, {{"original_id", id_of(big)}}));
        expense = spend(b, 100000, 18000, "2026-05-08", "Landlord").value("voucher_no", std::string());
        receipt_asha = receive(b, asha, 118000, "2026-05-10").value("voucher_no", std::string());
        receipt_dev = receive(b, dev, 50000, "2026-05-12").value("voucher_no", std::string());

        nails = new_product(b, "Nail box", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        western = b.ok("suppliers_create", {{"input", {{"name", "Western Tools"}, {"gstin", "27AAACW4321K1ZB"}}}})
                      .value("id", std::int64_t{0});
        naresh = b.ok("suppliers_create",
                      {{"input", {{"name", "Naresh"}, {"state_code", "27"}, {"gst_registration", "unregistered"}}}})
                     .value("id", std::int64_t{0});
        auto boxes = [&](std::int64_t qty, std::int64_t rate) { return json::array({line(nails, piece, qty, rate)}); };
        const json bill = b.ok("purchases_create", {{"input",
                                                     {{"supplier_id", western},
                                                      {"doc_date", "2026-05-09"},
                                                      {"supplier_invoice_no", "WT-77"},
                                                      {"items", boxes(10000, 20000)}}}});
        bills.push_back(bill.value("voucher_no", std::string()));
        bills.push_back(b.ok("purchases_create", {{"input",
                                                   {{"supplier_id", naresh},
                                                    {"doc_date", "2026-05-11"},
                                                    {"items", boxes(5000, 20000)}}}})
                            .value("voucher_no", std::string()));
        bills.push_back(b.ok("purchase_returns_create", {{"input",
                                                          {{"supplier_id", western},
                                                           {"original_id", id_of(bill)},
                                                           {"doc_date", "2026-05-15"},
                                                           {"items", boxes(2000, 20000)}}}})
                            .value("voucher_no", std::string()));
    }
};

}  // namespace ferovanta::reports_test
