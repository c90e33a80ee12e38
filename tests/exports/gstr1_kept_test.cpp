// A voucher keeps what it was made for: customers who move, register or change their GSTIN after
// billing move no filed row of the GSTR-1 files, and the notes and corrections made afterwards
// follow the invoice they mend.
#include <fmt/format.h>

#include "database/migrations.hpp"
#include "exports/support.hpp"

namespace ferovanta::exports_test {
namespace {

using reports_test::id_of;
using reports_test::sell;

// The order matters: every_file returns its texts in this order, and a test below picks the B2CL
// file out as index 1.
const char* const kKinds[] = {"gstr1_b2b",  "gstr1_b2cl",    "gstr1_b2cs",   "gstr1_cdnr",
                              "gstr1_cdnur", "gstr1_hsn_b2b", "gstr1_hsn_b2c"};

std::string exported(Books& b, const char* kind) {
    const json path = b.ok("export_report", {{"kind", kind}, {"from", "2026-05-01"}, {"to", "2026-05-31"}});
    // An answer that is not a path is returned as its JSON text, so it shows in the failed
    // comparison.
    return path.is_string() ? read_bytes(path.get<std::string>()) : path.dump();
}

std::vector<std::string> every_file(Books& b) {
    std::vector<std::string> out;
    for (const char* kind : kKinds) out.push_back(exported(b, kind));
    return out;
}

struct Shop {
    Books b;
    std::int64_t piece = 0, hammer = 0;
    std::int64_t kaveri = 0, tumkur = 0, latecomer = 0;

    // The shop is registered in state 27. Kaveri is in 29 without a GSTIN, Tumkur has a GSTIN
    // beginning with 29, and the latecomer is in 27 without one. Between them their sales fill the
    // interstate, registered and local sections. The tax rate of 1800 is 18 per cent.
    Shop() {
        b.ok("company_update", {{"input",
                                 {{"name", "Ferovanta Hardware"},
                                  {"gstin", "27AAPFU0939F1ZV"},
                                  {"gst_registration", "regular"}}}});
        piece = reports_test::base_unit(b);
        hammer = reports_test::new_product(b, "Hammer",
                                           {{"hsn_code", "8205"},
                                            {"tax_rate_id", reports_test::tax_rate_id(b, 1800)},
                                            {"opening_stock", 100000},
                                            {"opening_stock_rate", 30000}});
        kaveri = reports_test::new_customer(b, "Kaveri", {{"state_code", "29"}, {"gst_registration", "unregistered"}});
        tumkur = reports_test::new_customer(b, "Tumkur Traders", {{"gstin", "29AAACK1234K1ZL"}});
        latecomer =
            reports_test::new_customer(b, "Latecomer", {{"state_code", "27"}, {"gst_registration", "unregistered"}});
    }
    json hammers(std::int64_t qty, std::int64_t rate) const {
        return json::array({reports_test::line(hammer, piece, qty, rate)});
    }
    // The moves after billing: Kaveri to the shop's own state, Tumkur to a Maharashtra GSTIN, and
    // the latecomer registers.
    void customers_change() {
        b.ok("customers_update", {{"id", kaveri},
                                  {"input", {{"name", "Kaveri"}, {"state_code", "27"}, {"gst_registration", "unregistered"}}}});
        b.ok("customers_update", {{"id", tumkur}, {"input", {{"name", "Tumkur Traders"}, {"gstin", "27AAACK1234K1ZP"}}}});
        b.ok("customers_update", {{"id", latecomer}, {"input", {{"name", "Latecomer"}, {"gstin", "27AAACL5678M1ZW"}}}});
        const json now = b.ok("customers_get", {{"id", kaveri}});
        // If the cards had not really changed, the comparisons that follow would pass without
        // proving anything. A failed ASSERT leaves only this function, so the calling test still
        // runs on.
        ASSERT_EQ(now["state_code"], "27");
        ASSERT_EQ(b.ok("customers_get", {{"id", tumkur}})["state_code"], "27");
    }
};

TEST(Gstr1Kept, CustomersChangedAfterBillingMoveNoFiledRowAndNotesFollowTheirInvoice) {
    Shop s;
    Books& b = s.b;
    // One hammer at 150000.00 bears 18 per cent IGST, 27000.00, for a total of 177000.00. The
    // sales below get invoice numbers 0001 to 0005 in this order, which fixes the numbers the
    // corrections take later.
    const json large = sell(b, "2026-05-05", s.hammers(1000, 15000000), s.kaveri);  // B2CL, IGST
    const json small = sell(b, "2026-05-06", s.hammers(1000, 100000), s.kaveri);    // B2CS 29
    const json registered = sell(b, "2026-05-07", s.hammers(1000, 100000), s.tumkur);  // B2B
    const json late = sell(b, "2026-05-08", s.hammers(1000, 50000), s.latecomer);     // B2CS 27
    const json other = sell(b, "2026-05-09", s.hammers(1000, 200000), s.kaveri);
    EXPECT_EQ(large["total"], 17700000);
    EXPECT_EQ(large["igst_amount"], 2700000);
    EXPECT_EQ(registered["buyer_gstin"], "29AAACK1234K1ZL");
    EXPECT_EQ(small["buyer_gstin"], nullptr);

    // The files are taken before the customers change and serve as the reference for the second
    // reading.
    const auto filed = every_file(b);
    s.customers_change();
    // What was filed stays as filed, every section.
    const auto again = every_file(b);
    for (std::size_t i = 0; i < std::size(kKinds); ++i) EXPECT_EQ(again[i], filed[i]) << kKinds[i];
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(registered)}})["buyer_gstin"], "29AAACK1234K1ZL");
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(registered)}})["place_of_supply_state"], "29");

    // Notes made after the moves reverse the tax their invoice charged, for the state it was
    // billed for and the GSTIN it was billed to.
    const struct {
        const char* what;
        json invoice;
        std::int64_t customer, quantity;
        bool interstate;
        const char* place;
        json gstin;
        std::int64_t igst, cgst;
    } notes[] = {
        {"half the large unregistered invoice", large, s.kaveri, 500, true, "29", nullptr, 1350000, 0},
        {"the registered invoice", registered, s.tumkur, 1000, true, "29", "29AAACK1234K1ZL", 18000, 0},
    };
    for (const auto& n : notes) {
        SCOPED_TRACE(n.what);
        const json rate = n.invoice["items"][0]["rate"];
        const json note = sell(b, "2026-05-20", s.hammers(n.quantity, rate.get<std::int64_t>()), n.customer,
                               {{"original_id", id_of(n.invoice)}});
        EXPECT_EQ(note["is_interstate"], n.interstate);
        EXPECT_EQ(note["place_of_supply_state"], n.place);
        EXPECT_EQ(note["buyer_gstin"], n.gstin);
        EXPECT_EQ(note["igst_amount"], n.igst);
        EXPECT_EQ(note["cgst_amount"], n.cgst);
        // Both halves of local tax are equal, so the one expected figure serves for SGST too.
        EXPECT_EQ(note["sgst_amount"], n.cgst);
    }

    // Corrections: for the same customer, of what the invoice was made for; for another
    // customer, for that customer as they stand.
    const struct {
        const char* what;
        json invoice;
        std::int64_t customer, rate;
        bool interstate;
        const char* place;
        json gstin;
    } corrections[] = {
        {"the small invoice, same customer", small, s.kaveri, 100000, true, "29", nullptr},
        {"another invoice, to another customer", other, s.tumkur, 200000, false, "27", "27AAACK1234K1ZP"},
        {"the registered invoice, same customer", registered, s.tumkur, 100000, true, "29", "29AAACK1234K1ZL"},
    };
    for (const auto& c : corrections) {
        SCOPED_TRACE(c.what);
        // The correction keeps the invoice's own date, so it stays in the May files.
        json input = sales_test::sale(s.hammers(1000, c.rate), c.invoice["doc_date"].get<std::string>());
        input["customer_id"] = c.customer;
        const json corrected = b.ok("sales_revise", {{"id", id_of(c.invoice)}, {"input", input}});
        EXPECT_EQ(corrected["is_interstate"], c.interstate);
        EXPECT_EQ(corrected["place_of_supply_state"], c.place);
        EXPECT_EQ(corrected["buyer_gstin"], c.gstin);
        // The sale is of one hammer, so the rate is also the taxable value: 100000 gives 18000 in
        // hundredths.
        EXPECT_EQ(corrected["igst_amount"], c.interstate ? c.rate * 18 / 100 : 0);
    }
    // The latecomer's invoice was made before they registered.
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(late)}})["buyer_gstin"], nullptr);

    // Corrected invoices take new numbers, 0006 to 0008 in the order they were made, but keep
    // their dates. That is why 0008 of 7 May stands before 0007 of 9 May.
    EXPECT_EQ(exported(b, "gstr1_b2b"),
              csv_file("GSTIN/UIN of Recipient,Receiver Name,Invoice Number,Invoice date,Invoice Value,Place Of Supply,"
                       "Reverse Charge,Applicable % of Tax Rate,Invoice Type,E-Commerce GSTIN,Rate,Taxable Value,"
                       "Cess Amount\n"
                       "29AAACK1234K1ZL,Tumkur Traders,INV/26-27/0008,07-May-2026,1180.00,29-Karnataka,N,,"
                       "Regular B2B,,18,1000.00,0.00\n"
                       "27AAACK1234K1ZP,Tumkur Traders,INV/26-27/0007,09-May-2026,2360.00,27-Maharashtra,N,,"
                       "Regular B2B,,18,2000.00,0.00\n"));
    EXPECT_EQ(exported(b, "gstr1_b2cl"), filed[1]);
    // State 29 falls from 3000.00 to 1000.00, because the 2000.00 invoice now belongs to a
    // registered buyer and has moved to the B2B file.
    EXPECT_EQ(exported(b, "gstr1_b2cs"),
              csv_file("Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "OE,27-Maharashtra,,18,500.00,0.00,\n"
                       "OE,29-Karnataka,,18,1000.00,0.00,\n"));
    EXPECT_EQ(exported(b, "gstr1_cdnr"),
              csv_file("GSTIN/UIN of Recipient,Receiver Name,Note Number,Note Date,Note Type,Place Of Supply,"
                       "Reverse Charge,Note Supply Type,Note Value,Applicable % of Tax Rate,Rate,Taxable Value,"
                       "Cess Amount\n"
                       "29AAACK1234K1ZL,Tumkur Traders,CRN/26-27/0002,20-May-2026,C,29-Karnataka,N,Regular B2B,"
                       "1180.00,,18,1000.00,0.00\n"));
    // The note follows its invoice into the large unregistered class although it was made after
    // Kaveri moved: 75000.00 and 13500.00 of tax make 88500.00.
    EXPECT_EQ(exported(b, "gstr1_cdnur"),
              csv_file("UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,"
                       "Rate,Taxable Value,Cess Amount\n"
                       "B2CL,CRN/26-27/0001,20-May-2026,C,29-Karnataka,88500.00,,18,75000.00,0.00\n"));
    const std::string hsn_header =
        "HSN,Description,UQC,Total Quantity,Total Value,Rate,Taxable Value,Integrated Tax Amount,Central Tax Amount,"
        "State/UT Tax Amount,Cess Amount\n";
    // Notes are taken off the quantities and values. Two invoices less Tumkur's returned hammer
    // leave 1 piece and 2000.00. The IGST of 180.00 is cancelled by the note, and the local sale's
    // 180.00 and 180.00 remain.
    EXPECT_EQ(exported(b, "gstr1_hsn_b2b"),
              csv_file(hsn_header + "8205,Hammer,PCS-PIECES,1,2360.00,18,2000.00,0.00,180.00,180.00,0.00\n"));
    // Three invoices less half a hammer give 2.5 pieces, and 150000.00 + 1000.00 + 500.00 -
    // 75000.00 gives 76500.00. IGST is 27000.00 + 180.00 - 13500.00 = 13680.00, and the
    // latecomer's sale brings 45.00 of each local tax.
    EXPECT_EQ(exported(b, "gstr1_hsn_b2c"),
              csv_file(hsn_header + "8205,Hammer,PCS-PIECES,2.5,90270.00,18,76500.00,13680.00,45.00,45.00,0.00\n"));
}

// A book of the release before: vouchers without the buyer's GSTIN and with no state kept. The
// upgrade keeps each as every GST file showed it that day, so the customers changed afterwards
// move nothing, and a note made then follows its invoice.
TEST(Gstr1Kept, AnOlderBookUpgradedKeepsWhatItsFilesShowed) {
    Shop s;
    Books& b = s.b;
    const json large = sell(b, "2026-05-05", s.hammers(1000, 15000000), s.kaveri);
    sell(b, "2026-05-06", s.hammers(1000, 100000), s.kaveri);
    const json registered = sell(b, "2026-05-07", s.hammers(2000, 100000), s.tumkur);
    const json late = sell(b, "2026-05-08", s.hammers(1000, 50000), s.latecomer);
    // With this sale and the two notes, the upgrade also has to settle vouchers without any
    // customer and vouchers that mend another.
    sell(b, "2026-05-09", s.hammers(1000, 20000), std::nullopt);  // walk-in
    sell(b, "2026-05-10", s.hammers(200, 15000000), s.kaveri, {{"original_id", id_of(large)}});
    sell(b, "2026-05-11", s.hammers(1000, 100000), s.tumkur, {{"original_id", id_of(registered)}});
    const auto filed = every_file(b);

    // This turns the book back to version 8. The column and the states go, and both records of the
    // version, the migrations table and user_version, are set back so that the later steps run
    // again.
    b.exec("ALTER TABLE sales DROP COLUMN buyer_gstin; UPDATE sales SET place_of_supply_state = NULL; "
           "DELETE FROM schema_migrations WHERE version > 8; PRAGMA user_version = 8;");
    auto from = database::run_migrations(*b.db);
    ASSERT_TRUE(from.ok()) << from.error().display();
    // The answer is the version the upgrade started from, which proves that it saw the older book
    // and did not find itself up to date.
    ASSERT_EQ(from.value(), 8);
    // Not even the walk-in sale may be left NULL. A buyer without a GSTIN is therefore stored as
    // some other value, though sales_get still answers null for it, as checked below.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sales WHERE buyer_gstin IS NULL OR place_of_supply_state IS NULL"), 0);
    EXPECT_EQ(every_file(b), filed);

    s.customers_change();
    const auto after = every_file(b);
    for (std::size_t i = 0; i < std::size(kKinds); ++i) EXPECT_EQ(after[i], filed[i]) << kKinds[i];
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(registered)}})["buyer_gstin"], "29AAACK1234K1ZL");
    EXPECT_EQ(b.ok("sales_get", {{"id", id_of(late)}})["buyer_gstin"], nullptr);

    // The first note took back 0.2 of the hammer, so 0.8 is all that is left to return. Its tax is
    // 18 per cent of 120000.00, 21600.00, and with the first note's 5400.00 it reverses the
    // invoice's 27000.00 in full.
    const json note = sell(b, "2026-05-20", s.hammers(800, 15000000), s.kaveri, {{"original_id", id_of(large)}});
    EXPECT_EQ(note["is_interstate"], true);
    EXPECT_EQ(note["place_of_supply_state"], "29");
    EXPECT_EQ(note["igst_amount"], 2160000);
}

}  // namespace
}  // namespace ferovanta::exports_test
