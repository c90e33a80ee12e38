// Every export file of the reports' hand-worked book, compared byte for byte with the file worked
// out by hand. The book gains, for the GST returns' sake (all May 2026 unless noted):
//
//   20 Apr  INV/0008  Dev, 5 Seed packets @ 500.00 (0 %), before the period          2,500.00
//   13 May  INV/0009  Bharat, 1 Hammer @ 1,000.00 (18 %, IGST 180) + 2 Seed packets     2,180.00
//   14 May  INV/0010  Chetan, 1 Hammer @ 84,746.61, IGST 15,254.39                 1,00,001.00
//   16 May  INV/0011  Asha, 1 Hammer, deleted
//   17 May  INV/0012  walk-in, 1.5 kg Wire @ 100.00 (12 %, HSN 7217)                 168.00
//   18 May  CRN/0002  walk-in returns 0.25 kg Wire of INV/0012                          28.00
//   19 May  CRN/0003  Bharat returns 1 Seed packet of INV/0009                          500.00
//   21 May  CRN/0004  Chetan returns INV/0004 whole (exactly one lakh)             1,00,000.00
//   22 May  CRN/0005  Dev returns 3 Seed packets of INV/0008                           1,500.00
//
// Then, as stored rows: Hammer gets HSN 8205, the kilogram's symbol becomes "KG ", Bharat loses his
// state code (his place of supply comes from the GSTIN), Dev is renamed -Sharma, "Best" Traders
// and Chetan's phone is +91 98100 12345. Wire costs 50.00 a kg (10 kg in stock).
#include <fmt/format.h>

#include "exports/support.hpp"
#include "services/exports/exports.hpp"
#include "reports/hand_book.hpp"

namespace ferovanta::exports_test {
namespace {

using reports_test::HandWorkedBook;
using reports_test::id_of;
using reports_test::kMay;
using reports_test::line;
using reports_test::new_product;
using reports_test::number_of;
using reports_test::sell;
using reports_test::tax_rate_id;

// The hand-worked book with further May entries on top. Each test gets a freshly built one, and
// the expected files depend on the exact order in which SetUp records its entries.
struct ExportHandWorkedBook : HandWorkedBook {
    std::int64_t wire = 0;

    void SetUp() override {
        // Must run first: the products, the customers and the vouchers numbered before INV/0008
        // come from it.
        HandWorkedBook::SetUp();
        const std::int64_t piece = reports_test::base_unit(b);
        // count returns the single number a query yields, so it serves here to fetch an id.
        const std::int64_t kg = b.count("SELECT id FROM units WHERE name = 'Kilogram'");
        // Quantities are in thousandths, money in hundredths and tax rates in hundredths of a
        // percent: 1200 is 12 %, 10000 is 10 kg and 5000 is 50.00 a kg. The 1.25 kg sold net
        // therefore add 62.50 to the cost of goods sold.
        wire = new_product(b, "Wire",
                           {{"base_unit_id", kg}, {"hsn_code", "7217"}, {"tax_rate_id", tax_rate_id(b, 1200)},
                            {"opening_stock", 10000}, {"opening_stock_rate", 5000}});
        // A voucher with a single line, in the same scaled numbers: 5000 and 50000 mean 5 pieces
        // at 500.00 each.
        auto one = [&](std::int64_t product, std::int64_t unit, std::int64_t qty, std::int64_t rate) {
            return json::array({line(product, unit, qty, rate)});
        };
        // Numbers follow the order of entry, not the date: this April sale gets 0008 although the
        // book already holds INV/0007 of June. Outside May, it is missing from the May register
        // but still counts in Dev's balance: 2,500.00 less a receipt of 500.00 and the return of
        // 1,500.00 leaves 500.00.
        const json dev_april = sell(b, "2026-04-20", one(seeds, piece, 5000, 50000), dev);
        EXPECT_EQ(number_of(dev_april), "INV/26-27/0008");
        // One invoice with two tax rates: 1,000.00 at 18 % and 1,000.00 at 0 %. It takes one row
        // in the sales register but two in gstr1_b2b, one per rate, both carrying the full invoice
        // value of 2,180.00.
        const json two_rates = sell(
            b, "2026-05-13", json::array({line(hammer, piece, 1000, 100000), line(seeds, piece, 2000, 50000)}), bharat);
        // 84,746.61 at 18 % is 15,254.3898, rounded to 15,254.39, which makes 1,00,001.00. One
        // rupee over the lakh puts it in gstr1_b2cl, while INV/0004 at exactly one lakh stays out
        // and is summed in gstr1_b2cs.
        const json above = sell(b, "2026-05-14", one(hammer, piece, 1000, 8474661), chetan);
        EXPECT_EQ(above["total"], 10000100);
        // Recorded and then deleted, so that it uses up number 0011. The next sale must get 0012,
        // and none of the expected files mentions the deleted one.
        const json gone = sell(b, "2026-05-16", one(hammer, piece, 1000, 100000), asha);
        b.ok("sales_delete", {{"id", id_of(gone)}});
        // No customer is given, so the sale is to a walk-in and counts as paid on the spot: 1.5 kg
        // at 100.00 is 150.00 plus 18.00 tax, and the daybook shows 168.00 as money in.
        const json wire_sale = sell(b, "2026-05-17", one(wire, kg, 1500, 10000));
        EXPECT_EQ(number_of(wire_sale), "INV/26-27/0012");
        // An original_id turns the entry into a credit note with its own number series. 0.25 kg is
        // 25.00 plus 3.00 tax; taken from the sale above it leaves 1.25 kg, 125.00 taxable and
        // 7.50 each of CGST and SGST in the HSN summary.
        sell(b, "2026-05-18", one(wire, kg, 250, 10000), std::nullopt, {{"original_id", id_of(wire_sale)}});
        // Only the untaxed line of the two-rate invoice is returned. Bharat has a GSTIN, so the
        // note is listed singly in gstr1_cdnr, at rate 0.
        sell(b, "2026-05-19", one(seeds, piece, 1000, 50000), bharat, {{"original_id", id_of(two_rates)}});
        // INV/0004 belongs to the underlying book, so its id is looked up by number. The return
        // cancels its 84,746.00 in full, yet gstr1_b2cs keeps the Karnataka row at 18 % with 0.00
        // instead of dropping it.
        sell(b, "2026-05-21", one(hammer, piece, 1000, 8474600), chetan, {{"original_id", b.count("SELECT id FROM sales WHERE invoice_no = 'INV/26-27/0004'")}});
        // The note falls in May although its invoice does not, so it counts in full against May:
        // the walk-in's 500.00 of untaxed goods less 1,500.00 gives the -1000.00 in gstr1_b2cs,
        // and one packet less three gives the quantity -2.
        const json dev_note = sell(b, "2026-05-22", one(seeds, piece, 3000, 50000), dev, {{"original_id", id_of(dev_april)}});
        // Checking the last number also proves that the three notes before it were numbered
        // without a gap.
        EXPECT_EQ(number_of(dev_note), "CRN/26-27/0005");

        // The vouchers are recorded before these changes, so the files must show the rows as they
        // stand at the time of export: the new HSN on hammers already sold, the new name in the
        // daybook. "KG " must still be reported as KGS-KILOGRAMS despite its capitals and trailing
        // space. A text starting with a minus or plus gets an apostrophe in front, which keeps a
        // spreadsheet from reading it as a formula; the name also needs quotes, its own being
        // doubled.
        b.exec(fmt::format("UPDATE products SET hsn_code = '8205' WHERE id = {};"
                           "UPDATE units SET symbol = 'KG ' WHERE id = {};"
                           "UPDATE customers SET state_code = NULL WHERE id = {};"
                           "UPDATE customers SET name = '-Sharma, \"Best\" Traders' WHERE id = {};"
                           "UPDATE customers SET phone = '+91 98100 12345' WHERE id = {};",
                           hammer, kg, bharat, dev, chetan));
    }

    // Exports one kind for May and answers the file's bytes, checking the name it was given.
    std::string export_may(const std::string& kind) {
        // A copy of the period, so that adding the kind leaves the shared constant as it is.
        json args = kMay;
        args["kind"] = kind;
        const json path = b.ok("export_report", args);
        // Anything but a path comes back as text, so the caller's comparison fails and shows the
        // answer instead of throwing here.
        if (!path.is_string()) return "no path: " + path.dump();
        const fs::path p = path.get<std::string>();
        std::string prefix = kind;
        // File names use hyphens where kinds use underscores: "gstr1_b2b" must give a name
        // starting with "gstr1-b2b-".
        std::replace(prefix.begin(), prefix.end(), '_', '-');
        EXPECT_EQ(p.parent_path(), exports_of(b));
        const std::string name = p.filename().string();
        EXPECT_EQ(name.rfind(prefix + "-", 0), 0U) << name;
        // Prefix, hyphen, 13 characters and the extension: for "gstr1-b2b" that is 9 + 1 + 13 + 4
        // = 27. Only the length of the middle part is checked, because its text is not fixed.
        EXPECT_EQ(name.size(), prefix.size() + 1 + 13 + 4) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".csv");
        return read_bytes(p);
    }
};

// The files must also agree with one another. The May register adds up to 2,76,142.61 taxable and
// the five credit notes to 1,36,771.00, which leaves the 139371.61 of gst_summary and profit;
// gstr3b splits the same sum into 139871.61 taxed and -500.00 untaxed.
TEST_F(ExportHandWorkedBook, EveryKindWritesTheFileWorkedOutByHand) {
    // Lines are written with a plain line feed here; csv_file turns them into the bytes of a real
    // file. Receivables and payables are not cut to the period: Bharat's 5,220.00 is 2,360.00 +
    // 2,180.00 - 500.00 plus June's 1,180.00.
    const std::pair<const char*, std::string> files[] = {
        {"sales_register",
         "Date,Voucher No,Party,Taxable,Tax,Total\n"
         "2026-05-02,INV/26-27/0001,Asha Traders,1000.00,180.00,1180.00\n"
         "2026-05-03,INV/26-27/0002,Bharat Hardware,2000.00,360.00,2360.00\n"
         "2026-05-04,INV/26-27/0003,Chetan,100000.00,18000.00,118000.00\n"
         "2026-05-05,INV/26-27/0004,Chetan,84746.00,15254.28,100000.00\n"
         "2026-05-09,INV/26-27/0005,Walk-in,1500.00,180.00,1680.00\n"
         "2026-05-13,INV/26-27/0009,Bharat Hardware,2000.00,180.00,2180.00\n"
         "2026-05-14,INV/26-27/0010,Chetan,84746.61,15254.39,100001.00\n"
         "2026-05-17,INV/26-27/0012,Walk-in,150.00,18.00,168.00\n"},
        {"purchase_register",
         "Date,Voucher No,Party,Taxable,Tax,Total\n"
         "2026-05-09,PUR/26-27/0001,Western Tools,2000.00,360.00,2360.00\n"
         "2026-05-11,PUR/26-27/0002,Naresh,1000.00,0.00,1000.00\n"},
        {"gst_summary",
         "Direction,Taxable,CGST,SGST,IGST,Total tax\n"
         "Output (sales less credit notes),139371.61,187.50,187.50,24794.39,25169.39\n"
         "Input (registered purchases less debit notes),1600.00,144.00,144.00,0.00,288.00\n"
         "Net payable,,43.50,43.50,24794.39,24881.39\n"},
        {"receivables",
         "Name,Phone,Outstanding\n"
         "\"'-Sharma, \"\"Best\"\" Traders\",,500.00\n"
         "Bharat Hardware,,5220.00\n"
         "Chetan,'+91 98100 12345,159001.00\n"},
        {"payables",
         "Name,Phone,Outstanding\n"
         "Naresh,,1000.00\n"
         "Western Tools,,1888.00\n"},
        {"profit",
         "Revenue,Cost of goods sold,Gross profit\n"
         "139371.61,2152.50,137219.11\n"},
        {"daybook",
         "Date,Type,Reference,Party,Value,Money in,Money out\n"
         "2026-05-02,Sale,INV/26-27/0001,Asha Traders,1180.00,0.00,0.00\n"
         "2026-05-03,Sale,INV/26-27/0002,Bharat Hardware,2360.00,0.00,0.00\n"
         "2026-05-04,Sale,INV/26-27/0003,Chetan,118000.00,0.00,0.00\n"
         "2026-05-05,Sale,INV/26-27/0004,Chetan,100000.00,0.00,0.00\n"
         "2026-05-08,Expense,EXP/26-27/0001,Landlord,1180.00,0.00,1180.00\n"
         "2026-05-09,Purchase,PUR/26-27/0001,Western Tools,2360.00,0.00,0.00\n"
         "2026-05-09,Sale,INV/26-27/0005,Walk-in,1680.00,1680.00,0.00\n"
         "2026-05-10,Receipt,RCP/26-27/0001,Asha Traders,1180.00,1180.00,0.00\n"
         "2026-05-11,Purchase,PUR/26-27/0002,Naresh,1000.00,0.00,0.00\n"
         "2026-05-12,Receipt,RCP/26-27/0002,\"'-Sharma, \"\"Best\"\" Traders\",500.00,500.00,0.00\n"
         "2026-05-13,Sale,INV/26-27/0009,Bharat Hardware,2180.00,0.00,0.00\n"
         "2026-05-14,Sale,INV/26-27/0010,Chetan,100001.00,0.00,0.00\n"
         "2026-05-15,Purchase Return,PRET/26-27/0001,Western Tools,472.00,0.00,0.00\n"
         "2026-05-17,Sale,INV/26-27/0012,Walk-in,168.00,168.00,0.00\n"
         "2026-05-18,Sale Return,CRN/26-27/0002,Walk-in,28.00,0.00,28.00\n"
         "2026-05-19,Sale Return,CRN/26-27/0003,Bharat Hardware,500.00,0.00,0.00\n"
         "2026-05-20,Sale Return,CRN/26-27/0001,Chetan,59000.00,0.00,0.00\n"
         "2026-05-21,Sale Return,CRN/26-27/0004,Chetan,100000.00,0.00,0.00\n"
         "2026-05-22,Sale Return,CRN/26-27/0005,\"'-Sharma, \"\"Best\"\" Traders\",1500.00,0.00,0.00\n"},
        {"gstr1_b2b",
         "GSTIN/UIN of Recipient,Receiver Name,Invoice Number,Invoice date,Invoice Value,Place Of Supply,"
         "Reverse Charge,Applicable % of Tax Rate,Invoice Type,E-Commerce GSTIN,Rate,Taxable Value,Cess Amount\n"
         "27AAACG1234K1ZT,Asha Traders,INV/26-27/0001,02-May-2026,1180.00,27-Maharashtra,N,,Regular B2B,,18,"
         "1000.00,0.00\n"
         "24AAACR5055K1ZD,Bharat Hardware,INV/26-27/0002,03-May-2026,2360.00,24-Gujarat,N,,Regular B2B,,18,"
         "2000.00,0.00\n"
         "24AAACR5055K1ZD,Bharat Hardware,INV/26-27/0009,13-May-2026,2180.00,24-Gujarat,N,,Regular B2B,,0,"
         "1000.00,0.00\n"
         "24AAACR5055K1ZD,Bharat Hardware,INV/26-27/0009,13-May-2026,2180.00,24-Gujarat,N,,Regular B2B,,18,"
         "1000.00,0.00\n"},
        {"gstr1_b2cl",
         "Invoice Number,Invoice date,Invoice Value,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,"
         "Cess Amount,E-Commerce GSTIN\n"
         "INV/26-27/0003,04-May-2026,118000.00,29-Karnataka,,18,100000.00,0.00,\n"
         "INV/26-27/0010,14-May-2026,100001.00,29-Karnataka,,18,84746.61,0.00,\n"},
        {"gstr1_b2cs",
         "Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"
         "OE,27-Maharashtra,,0,-1000.00,0.00,\n"
         "OE,27-Maharashtra,,12,125.00,0.00,\n"
         "OE,27-Maharashtra,,18,1000.00,0.00,\n"
         "OE,29-Karnataka,,18,0.00,0.00,\n"},
        {"gstr1_cdnr",
         "GSTIN/UIN of Recipient,Receiver Name,Note Number,Note Date,Note Type,Place Of Supply,Reverse Charge,"
         "Note Supply Type,Note Value,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount\n"
         "24AAACR5055K1ZD,Bharat Hardware,CRN/26-27/0003,19-May-2026,C,24-Gujarat,N,Regular B2B,500.00,,0,500.00,"
         "0.00\n"},
        {"gstr1_cdnur",
         "UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,Rate,"
         "Taxable Value,Cess Amount\n"
         "B2CL,CRN/26-27/0001,20-May-2026,C,29-Karnataka,59000.00,,18,50000.00,0.00\n"},
        {"gstr1_hsn_b2b",
         "HSN,Description,UQC,Total Quantity,Total Value,Rate,Taxable Value,Integrated Tax Amount,"
         "Central Tax Amount,State/UT Tax Amount,Cess Amount\n"
         ",Seed packet,PCS-PIECES,1,500.00,0,500.00,0.00,0.00,0.00,0.00\n"
         "8205,Hammer,PCS-PIECES,4,4720.00,18,4000.00,540.00,90.00,90.00,0.00\n"},
        {"gstr1_hsn_b2c",
         "HSN,Description,UQC,Total Quantity,Total Value,Rate,Taxable Value,Integrated Tax Amount,"
         "Central Tax Amount,State/UT Tax Amount,Cess Amount\n"
         ",Seed packet,PCS-PIECES,-2,-1000.00,0,-1000.00,0.00,0.00,0.00,0.00\n"
         "7217,Wire,KGS-KILOGRAMS,1.25,140.00,12,125.00,0.00,7.50,7.50,0.00\n"
         "8205,Hammer,PCS-PIECES,3,160181.00,18,135746.61,24254.39,90.00,90.00,0.00\n"},
        {"gstr3b",
         "Table,Description,Taxable Value,IGST,CGST,SGST/UTGST,Cess\n"
         "3.1(a),\"Outward taxable supplies (other than zero rated, nil rated and exempted)\",139871.61,24794.39,"
         "187.50,187.50,0.00\n"
         "3.1(c),\"Other outward supplies (nil rated, exempted)\",-500.00,0.00,0.00,0.00,0.00\n"
         "4(A)(5),ITC available \xE2\x80\x94 all other ITC,1600.00,0.00,144.00,144.00,0.00\n"
         "Net,Tax payable after input credit,,24794.39,43.50,43.50,0.00\n"},
    };
    std::size_t kinds = 0;
    for (const auto& [kind, lines] : files) {
        SCOPED_TRACE(kind);
        // An EXPECT, so one wrong file does not hide the others; the trace above names the kind in
        // each failure.
        EXPECT_EQ(export_may(kind), csv_file(lines));
        ++kinds;
    }
    // Ties the table to the program's own list: a kind added there without a file worked out here
    // fails the test.
    EXPECT_EQ(kinds, services::exports::REPORT_KINDS.size());
}

TEST_F(ExportHandWorkedBook, TheFileIsTheMarkTheHeaderAndCrLfLinesAndNothingElse) {
    // Spelled out in bytes, without csv_file, so that a mistake shared by the helper and the
    // exporter would show. The escape \xBF ends only because N is not a hexadecimal digit; a
    // header starting with "Date" would need the literal split after the mark.
    EXPECT_EQ(export_may("payables"),
              "\xEF\xBB\xBFName,Phone,Outstanding\r\nNaresh,,1000.00\r\nWestern Tools,,1888.00\r\n");
}

TEST_F(ExportHandWorkedBook, BalancesIgnoreThePeriodAndRegistersKeepStoredDates) {
    // Receivables are as of now whatever the dates say.
    const json path = b.ok("export_report", {{"kind", "receivables"}, {"from", "2030-01-01"}, {"to", "2030-01-31"}});
    // The same balance as in the May export, even though the asked period lies years after the
    // last voucher.
    EXPECT_NE(read_bytes(path.get<std::string>()).find("Chetan,'+91 98100 12345,159001.00\r\n"), std::string::npos);
    // Open on both sides: April's invoice to Dev and June's to Bharat are in the register.
    const json all = b.ok("export_report", {{"kind", "sales_register"}});
    const std::string text = read_bytes(all.get<std::string>());
    // The search stops at the comma after the number, because Dev's changed name is written with
    // an apostrophe and quotes.
    EXPECT_NE(text.find("2026-04-20,INV/26-27/0008,"), std::string::npos);
    EXPECT_NE(text.find("2026-06-05,INV/26-27/0007,Bharat Hardware,1000.00,180.00,1180.00\r\n"), std::string::npos);
}

// Uses a new book without any vouchers in place of the fixture.
TEST(ExportEmptyPeriod, HeaderOnlyFilesAndTheFixedRowsAtZero) {
    Books b;
    // Two shapes of an empty report: lists shrink to their header, while gst_summary, profit and
    // gstr3b keep their fixed rows with 0.00. The taxable cell of the net rows stays blank, since
    // no such figure exists even in a full period.
    const std::pair<const char*, std::string> files[] = {
        {"sales_register", "Date,Voucher No,Party,Taxable,Tax,Total\n"},
        {"receivables", "Name,Phone,Outstanding\n"},
        {"daybook", "Date,Type,Reference,Party,Value,Money in,Money out\n"},
        {"gstr1_b2cs", "Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"},
        {"gstr1_cdnur",
         "UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,Rate,"
         "Taxable Value,Cess Amount\n"},
        {"gst_summary",
         "Direction,Taxable,CGST,SGST,IGST,Total tax\n"
         "Output (sales less credit notes),0.00,0.00,0.00,0.00,0.00\n"
         "Input (registered purchases less debit notes),0.00,0.00,0.00,0.00,0.00\n"
         "Net payable,,0.00,0.00,0.00,0.00\n"},
        {"profit", "Revenue,Cost of goods sold,Gross profit\n0.00,0.00,0.00\n"},
        {"gstr3b",
         "Table,Description,Taxable Value,IGST,CGST,SGST/UTGST,Cess\n"
         "3.1(a),\"Outward taxable supplies (other than zero rated, nil rated and exempted)\",0.00,0.00,0.00,0.00,"
         "0.00\n"
         "3.1(c),\"Other outward supplies (nil rated, exempted)\",0.00,0.00,0.00,0.00,0.00\n"
         "4(A)(5),ITC available \xE2\x80\x94 all other ITC,0.00,0.00,0.00,0.00,0.00\n"
         "Net,Tax payable after input credit,,0.00,0.00,0.00,0.00\n"},
    };
    for (const auto& [kind, lines] : files) {
        SCOPED_TRACE(kind);
        const json path = b.ok("export_report", {{"kind", kind}, {"from", "2026-05-01"}, {"to", "2026-05-31"}});
        // The whole file is compared, so a stray blank line or an extra row after the header would
        // fail as well.
        EXPECT_EQ(read_bytes(path.get<std::string>()), csv_file(lines));
    }
}

}  // namespace
}  // namespace ferovanta::exports_test
