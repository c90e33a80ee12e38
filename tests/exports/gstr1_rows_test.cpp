// The size and place tests of the GSTR-1 sections on stored rows, where a total can be one paisa
// above one lakh rupees (vouchers made through the commands round to whole rupees).
#include <fmt/format.h>

#include "exports/support.hpp"

namespace ferovanta::exports_test {
namespace {

using reports_test::base_unit;
using reports_test::new_customer;
using reports_test::new_product;

struct Voucher {
    const char* no;
    const char* doc_type;
    const char* customer;  // "chetan" or "" for walk-in
    int interstate;
    std::int64_t total, taxable;
    const char* original;  // invoice number returned, or ""
    const char* date;
    bool deleted;
};

std::string exported(Books& b, const char* kind) {
    const json path = b.ok("export_report", {{"kind", kind}, {"from", "2026-05-01"}, {"to", "2026-05-31"}});
    return path.is_string() ? read_bytes(path.get<std::string>()) : path.dump();
}

TEST(Gstr1Rows, OneLakhIsTheLineAndAMissingPlaceSortsFirst) {
    Books b;  // no shop state: a walk-in voucher has no place of supply
    const std::int64_t chetan = new_customer(b, "Chetan", {{"state_code", "29"}});
    const std::int64_t product = new_product(b, "Anvil");
    const Voucher vouchers[] = {
        {"A", "sale", "chetan", 1, 10000000, 100, "", "2026-05-02", false},
        {"B", "sale", "chetan", 1, 10000001, 200, "", "2026-05-03", false},
        {"C", "sale", "", 0, 10000001, 300, "", "2026-05-04", false},  // a walk-in is never inter-state
        {"E", "sale", "chetan", 1, 20000000, 999, "", "2026-04-30", true},
        {"D", "sale_return", "chetan", 1, 50, 50, "E", "2026-05-05", false},
        {"F", "sale_return", "chetan", 1, 10000001, 70, "", "2026-05-06", false},
        {"G", "sale_return", "chetan", 1, 40, 40, "A", "2026-05-07", false},
        {"H", "sale_return", "chetan", 1, 10000000, 80, "", "2026-05-08", false},
    };
    for (const auto& v : vouchers) {
        b.exec(fmt::format(
            "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, customer_id, is_interstate, original_sale_id, "
            "subtotal, total, deleted_at, created_at, updated_at) VALUES ('s-{0}', '{1}', '{0}', '{2}', {3}, {4}, "
            "(SELECT id FROM sales WHERE invoice_no = '{5}'), {6}, {7}, {8}, 1, 1);"
            "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, taxable_value, "
            "tax_rate, igst_amount, line_total, created_at) VALUES ('i-{0}', (SELECT MAX(id) FROM sales), {9}, {10}, "
            "1000, 1000, 0, {6}, 1800, 0, {6}, 1);",
            v.no, v.doc_type, v.date, *v.customer ? std::to_string(chetan) : "NULL", v.interstate, v.original,
            v.taxable, v.total, v.deleted ? "2" : "NULL", product, base_unit(b)));
    }
    EXPECT_EQ(exported(b, "gstr1_b2cl"),
              csv_file("Invoice Number,Invoice date,Invoice Value,Place Of Supply,Applicable % of Tax Rate,Rate,"
                       "Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "B,03-May-2026,100000.01,29-Karnataka,,18,2.00,0.00,\n"));
    // D is sized by its deleted invoice E, F by its own total; H is exactly one lakh.
    EXPECT_EQ(exported(b, "gstr1_cdnur"),
              csv_file("UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,"
                       "Rate,Taxable Value,Cess Amount\n"
                       "B2CL,D,05-May-2026,C,29-Karnataka,0.50,,18,0.50,0.00\n"
                       "B2CL,F,06-May-2026,C,29-Karnataka,100000.01,,18,0.70,0.00\n"));
    EXPECT_EQ(exported(b, "gstr1_b2cs"),
              csv_file("Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "OE,,,18,3.00,0.00,\n"
                       "OE,29-Karnataka,,18,-0.20,0.00,\n"));
}

// A voucher's place of supply is the state it was billed for: customers who move afterwards leave
// last month's rows where they were, while a voucher saved before that state was kept follows its
// customer as it always did.
TEST(Gstr1Rows, APlaceOfSupplyStaysWhereTheVoucherWasBilled) {
    Books b;
    b.ok("company_update", {{"input",
                             {{"name", "Ferovanta Hardware"},
                              {"gstin", "27AAPFU0939F1ZV"},
                              {"gst_registration", "regular"}}}});
    const std::int64_t piece = base_unit(b);
    const std::int64_t hammer = new_product(b, "Hammer",
                                            {{"tax_rate_id", reports_test::tax_rate_id(b, 1800)},
                                             {"opening_stock", 100000}, {"opening_stock_rate", 30000}});
    const std::int64_t kaveri =
        new_customer(b, "Kaveri", {{"state_code", "29"}, {"gst_registration", "unregistered"}});
    const std::int64_t tumkur = new_customer(b, "Tumkur Traders", {{"gstin", "29AAACK1234K1ZL"}});
    const auto hammers = [&](std::int64_t qty, std::int64_t rate) {
        return json::array({reports_test::line(hammer, piece, qty, rate)});
    };
    using reports_test::id_of;
    using reports_test::sell;

    const json large = sell(b, "2026-05-04", hammers(2000, 5000000), kaveri);
    const json registered = sell(b, "2026-05-05", hammers(1000, 100000), tumkur);
    EXPECT_EQ(registered["place_of_supply_state"], "29");
    EXPECT_EQ(registered["is_interstate"], true);
    const json before = sell(b, "2026-05-06", hammers(1000, 10000000), kaveri);
    // As a book written before the billed state was kept has it.
    b.exec(fmt::format("UPDATE sales SET place_of_supply_state = NULL WHERE id = {}", id_of(before)));
    const json note = sell(b, "2026-05-07", hammers(1000, 5000000), kaveri, {{"original_id", id_of(large)}});
    EXPECT_EQ(note["place_of_supply_state"], "29");
    sell(b, "2026-05-08", hammers(1000, 100000), kaveri);

    // Both move to the shop's own state; a registered customer moving gets that state's GSTIN.
    b.ok("customers_update",
         {{"id", kaveri}, {"input", {{"name", "Kaveri"}, {"state_code", "27"}, {"gst_registration", "unregistered"}}}});
    b.ok("customers_update", {{"id", tumkur}, {"input", {{"name", "Tumkur Traders"}, {"gstin", "27AAACK1234K1ZP"}}}});
    const json after = sell(b, "2026-05-20", hammers(1000, 100000), tumkur);
    EXPECT_EQ(after["place_of_supply_state"], "27");
    EXPECT_EQ(after["is_interstate"], false);
    sell(b, "2026-05-21", hammers(1000, 100000), kaveri);

    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(registered)}})["place_of_supply_state"], "29");
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(before)}})["place_of_supply_state"], nullptr);

    EXPECT_EQ(exported(b, "gstr1_b2b"),
              csv_file("GSTIN/UIN of Recipient,Receiver Name,Invoice Number,Invoice date,Invoice Value,Place Of Supply,"
                       "Reverse Charge,Applicable % of Tax Rate,Invoice Type,E-Commerce GSTIN,Rate,Taxable Value,"
                       "Cess Amount\n"
                       "29AAACK1234K1ZL,Tumkur Traders,INV/26-27/0002,05-May-2026,1180.00,29-Karnataka,N,,"
                       "Regular B2B,,18,1000.00,0.00\n"
                       "27AAACK1234K1ZP,Tumkur Traders,INV/26-27/0005,20-May-2026,1180.00,27-Maharashtra,N,,"
                       "Regular B2B,,18,1000.00,0.00\n"));
    EXPECT_EQ(exported(b, "gstr1_b2cl"),
              csv_file("Invoice Number,Invoice date,Invoice Value,Place Of Supply,Applicable % of Tax Rate,Rate,"
                       "Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "INV/26-27/0001,04-May-2026,118000.00,29-Karnataka,,18,100000.00,0.00,\n"
                       "INV/26-27/0003,06-May-2026,118000.00,27-Maharashtra,,18,100000.00,0.00,\n"));
    EXPECT_EQ(exported(b, "gstr1_cdnur"),
              csv_file("UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,"
                       "Rate,Taxable Value,Cess Amount\n"
                       "B2CL,CRN/26-27/0001,07-May-2026,C,29-Karnataka,59000.00,,18,50000.00,0.00\n"));
    EXPECT_EQ(exported(b, "gstr1_b2cs"),
              csv_file("Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "OE,27-Maharashtra,,18,1000.00,0.00,\n"
                       "OE,29-Karnataka,,18,1000.00,0.00,\n"));

    // A correction for the same customer mends the voucher that was made, for where it was billed.
    json input = sales_test::sale(hammers(1000, 100000), "2026-05-05");
    input["customer_id"] = tumkur;
    const json corrected = b.ok("sales_revise", {{"id", id_of(registered)}, {"input", input}});
    EXPECT_EQ(corrected["place_of_supply_state"], "29");
    EXPECT_EQ(corrected["is_interstate"], true);
    EXPECT_EQ(corrected["buyer_gstin"], "29AAACK1234K1ZL");
}

}  // namespace
}  // namespace ferovanta::exports_test
