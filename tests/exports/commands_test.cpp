// The export commands' answers and what they leave on disk: refusals in the order they are met,
// the payment-history file, the folder and the faults of writing a file.
#include <cerrno>
#include <fmt/format.h>

#include "exports/support.hpp"
#include "platform/opener.hpp"
#include "services/exports/exports.hpp"
#include "test_support/recording_opener.hpp"
#include "util/time.hpp"

namespace ferovanta::exports_test {
namespace {

using reports_test::base_unit;
using reports_test::id_of;
using reports_test::line;
using reports_test::new_customer;
using reports_test::new_product;
using reports_test::sell;

// The reply of a call that must fail, as {code, message}.
std::pair<std::string, std::string> failure(Books& b, const std::string& name, json args) {
    // An argument error comes back as a bare string and gets the made-up code ARGS, while other
    // failures come back as an object holding code and message. A missing field reads as an empty
    // string, so a reply of the wrong shape shows up as a mismatch in the caller's comparison and
    // does not throw here.
    const commands::Reply r = b.call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << ": " << r.value.dump();
    if (r.value.is_string()) return {"ARGS", r.value.get<std::string>()};
    return {r.value.value("code", std::string()), r.value.value("message", std::string())};
}

// The rows follow the order of the checks: arguments that are missing or of the wrong type, then
// unknown report names, then a query that fails. Report names are matched exactly, so a stray
// space, a capital or a hyphen makes an unknown report, and the message quotes the name as it was
// sent.
TEST(ExportRefusals, EachIsMetBeforeAnythingIsMadeOnDisk) {
    struct Case {
        const char* what;
        const char* command;
        json args;
        const char* setup_sql;
        std::string code, message;
    };
    const Case cases[] = {
        {"no kind", "export_report", json::object(), "", "ARGS",
         "invalid args `kind` for command `export_report`: command export_report missing required key kind"},
        {"kind not text", "export_report", {{"kind", 7}}, "", "ARGS",
         "invalid args `kind` for command `export_report`: invalid type: integer `7`, expected a string"},
        // The kind is read before the period, so a bad period after an unknown kind is the argument error.
        {"from not text", "export_report", {{"kind", "nothing"}, {"from", 20260501}}, "", "ARGS",
         "invalid args `from` for command `export_report`: invalid type: integer `20260501`, expected a string"},
        {"no filter", "export_payment_history", json::object(), "", "ARGS",
         "invalid args `filter` for command `export_payment_history`: command export_payment_history missing "
         "required key filter"},
        {"leading space", "export_report", {{"kind", " sales_register"}}, "", "MESSAGE",
         "Unknown report ' sales_register'"},
        {"capitals", "export_report", {{"kind", "Sales_Register"}}, "", "MESSAGE", "Unknown report 'Sales_Register'"},
        {"trailing space", "export_report", {{"kind", "gstr3b "}}, "", "MESSAGE", "Unknown report 'gstr3b '"},
        {"hyphenated prefix", "export_report", {{"kind", "sales-register"}}, "", "MESSAGE",
         "Unknown report 'sales-register'"},
        {"failing query", "export_report", {{"kind", "daybook"}}, "ALTER TABLE expenses RENAME TO expenses_gone;",
         "DATABASE", "Database error: no such table: expenses"},
        {"failing history", "export_payment_history", {{"filter", json::object()}},
         "ALTER TABLE payments RENAME TO payments_gone;", "DATABASE", "Database error: no such table: payments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh book for each case: a table renamed by one case would break the next, and a
        // folder made by one would spoil the check that none exists.
        Books b;
        if (*c.setup_sql) b.exec(c.setup_sql);
        const auto [code, message] = failure(b, c.command, c.args);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
        // The figures are gathered before the folder is made, so even a query that fails halfway
        // leaves no empty exports folder behind.
        EXPECT_FALSE(fs::exists(exports_of(b)));
    }
}

TEST(ExportRefusals, AFileWhereTheFolderShouldBe) {
    Books b;
    // The stream is a temporary, so it is closed and its text is on disk before the first command
    // runs.
    std::ofstream(exports_of(b)) << "not a folder";
    for (const char* command : {"export_report", "export_open_folder"}) {
        SCOPED_TRACE(command);
        test_support::RecordingOpener opener;
        const auto [code, message] =
            failure(b, command, std::string(command) == "export_report" ? json{{"kind", "profit"}} : json::object());
        EXPECT_EQ(code, "IO");
        // Only the prefix and the presence of an OS error number are checked, so the test does not
        // depend on which error the system picks for a file standing in a folder's place.
        EXPECT_EQ(message.rfind("Filesystem error: ", 0), 0U) << message;
        EXPECT_NE(message.find(" (os error "), std::string::npos) << message;
        // For export_open_folder this shows that the folder is made first and that a failure there
        // ends the command before any program is started.
        EXPECT_EQ(opener.lines(), "");
    }
    // The file in the way must survive both commands; making room by deleting or overwriting it
    // would lose something the user put there.
    EXPECT_EQ(read_bytes(exports_of(b)), "not a folder");
}

// Lets the first `allowed` bytes through, then fails as a full disk does.
struct FailingWrite {
    explicit FailingWrite(std::size_t allowed) {
        // The hook takes the place of the write call and counts down one budget across all calls
        // while the object lives. With 10 allowed and 50 bytes offered, the first call writes 10
        // and returns that short count, and the next returns -1 with ENOSPC. The writer must
        // therefore carry on after a short write to meet the error at all.
        services::exports::set_write_fn_for_tests([left = allowed](int fd, const char* data, std::size_t size) mutable {
            if (left == 0) {
                errno = ENOSPC;
                return -1L;
            }
            const std::size_t n = std::min(left, size);
            left -= n;
            return static_cast<long>(::write(fd, data, n));
        });
    }
    // The hook outlives this object unless it is taken out, and its spent budget would then fail
    // every later export in the process. An empty function puts ordinary writing back.
    ~FailingWrite() { services::exports::set_write_fn_for_tests({}); }
};

TEST(ExportFaults, AFailedWriteLeavesNoFileUnderAnExportName) {
    Books b;
    // Quantities are in thousandths and money in hundredths, so this is one hammer at 1000.00. It
    // gives the payment history a counter sale to write.
    const json walk_in = sell(b, "2026-05-09", json::array({line(new_product(b, "Hammer"), base_unit(b), 1000, 100000)}));
    ASSERT_GT(id_of(walk_in), 0);
    // An export begins with a three-byte mark, so these budgets fail before the first byte, inside
    // the mark, and seven bytes past it.
    for (std::size_t allowed : {0, 2, 10}) {
        SCOPED_TRACE(allowed);
        // One budget serves both commands below: the first uses it up and the second fails on its
        // first write. The object dies at the end of each round, which is why the export after the
        // loop can succeed.
        FailingWrite fault(allowed);
        for (const auto& [command, args] :
             {std::pair<const char*, json>{"export_report", {{"kind", "daybook"}}},
              std::pair<const char*, json>{"export_payment_history", {{"filter", json::object()}}}}) {
            const auto [code, message] = failure(b, command, args);
            EXPECT_EQ(code, "IO");
            EXPECT_EQ(message, "Filesystem error: No space left on device (os error 28)");
        }
        // The folder stays, empty: no part-written file under any name.
        EXPECT_TRUE(fs::is_directory(exports_of(b)));
        // The list must be wholly empty, so a temporary file left behind by the failed write would
        // be caught as well as one under its final name.
        EXPECT_EQ(files_in(exports_of(b)), std::vector<std::string>{});
    }
    // Writing works again once the disk does.
    const json path = b.ok("export_report", {{"kind", "profit"}});
    EXPECT_EQ(files_in(exports_of(b)), std::vector<std::string>{fs::path(path.get<std::string>()).filename().string()});
}

TEST(ExportFaults, AFileOfTheSameNameIsReplacedWhole) {
    Books b;
    // Longer files already stand under every name the next five seconds could give. Making them
    // can itself take longer than that on a loaded machine, so the write must land on one of their
    // names to count; the folder is laid again from the new time until it does.
    for (int attempt = 0;; ++attempt) {
        // Five rounds bound the loop, so a machine that is too slow fails with a clear message and
        // does not run for ever.
        ASSERT_LT(attempt, 5) << "the export never landed on a name made before it";
        // Files from an earlier round must go, or the count of 5000 at the end would include names
        // made for an older time.
        fs::remove_all(exports_of(b));
        fs::create_directories(exports_of(b));
        const std::int64_t now = unix_now_millis();
        for (std::int64_t ms = now; ms < now + 5000; ++ms)
            std::ofstream(exports_of(b) / fmt::format("same-{}.csv", ms)) << "an older, much longer file";
        const auto written = services::exports::write_export_file(*b.db, "same", "x\r\n");
        ASSERT_TRUE(written.ok()) << written.error().display();
        const std::string name = fs::path(written.value()).filename().string();
        // Comparing the names as text works because the millisecond counts have the same number of
        // digits. A later name means that nothing was replaced, so the round proves nothing and is
        // run again.
        if (name > fmt::format("same-{}.csv", now + 4999)) continue;  // written past the names made
        // The old text is 26 bytes and the new file 6: the three-byte mark, the x and the line
        // end. Writing over the old file without cutting it short would leave 20 stale bytes at
        // the end.
        EXPECT_EQ(read_bytes(written.value()), "\xEF\xBB\xBFx\r\n");
        EXPECT_EQ(files_in(exports_of(b)).size(), 5000U);  // replaced, nothing beside it
        break;
    }
}

// Stored rows no command can make (the input caps keep vouchers far below these figures): sale lines
// and purchase headers with the tax heads given, all dated 2026-05-10.
struct Heads {
    const char* doc_type;
    std::int64_t taxable, rate, cgst, sgst, igst;
};

// Rows go straight into the tables, past the checks the commands make. A type starting with
// "purchase", returns included, becomes a purchase header with taxable as its subtotal and its
// rate unused. Other types become a sale whose figures stand on its single line, the header's own
// totals being 0. The supplier has a GSTIN because the summary's input row covers registered
// purchases.
void write_rows(Books& b, const std::vector<Heads>& lines) {
    const std::int64_t product = new_product(b, "Anvil");
    const std::int64_t unit = base_unit(b);
    const std::int64_t supplier =
        b.ok("suppliers_create", {{"input", {{"name", "Western Tools"}, {"gstin", "27AAACW4321K1ZB"}}}})
            .value("id", std::int64_t{0});
    int n = 0;
    for (const auto& l : lines) {
        ++n;
        if (std::string_view(l.doc_type).rfind("purchase", 0) == 0) {
            b.exec(fmt::format("INSERT INTO purchases (uuid, doc_type, supplier_id, doc_date, subtotal, cgst_amount, "
                               "sgst_amount, igst_amount, created_at, updated_at) VALUES ('p-{}', '{}', {}, "
                               "'2026-05-10', {}, {}, {}, {}, 1, 1);",
                               n, l.doc_type, supplier, l.taxable, l.cgst, l.sgst, l.igst));
            continue;
        }
        // The line finds its sale through the highest id, which is right only because the header
        // was inserted just before it in the same batch. The running number keeps uuids and
        // invoice numbers distinct.
        b.exec(fmt::format("INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, subtotal, total, created_at, "
                           "updated_at) VALUES ('s-{0}', '{1}', 'X/{0}', '2026-05-10', 0, 0, 1, 1);"
                           "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                           "taxable_value, tax_rate, cgst_amount, sgst_amount, igst_amount, created_at) VALUES "
                           "('i-{0}', (SELECT MAX(id) FROM sales), {2}, {3}, 1000, 1000, 0, {4}, {5}, {6}, {7}, {8}, 1);",
                           n, l.doc_type, product, unit, l.taxable, l.rate, l.cgst, l.sgst, l.igst));
    }
}

constexpr std::int64_t kMax = INT64_MAX;
// This is 2^62, so two of them make 2^63, exactly one more than a signed 64-bit integer can hold.
constexpr std::int64_t kHalf = INT64_MAX / 2 + 1;  // two of them pass the limit

TEST(ExportFaults, SumsAndDifferencesOfTheFileThatLeaveSixtyFourBitsAreRefused) {
    struct Case {
        const char* kind;
        const char* what;
        std::vector<Heads> rows;
    };
    // Most cases miss the range by exactly one. Credit notes count against output and debit notes
    // against input: a sale_return of kMax less a purchase of 2 gives -2^63 - 1, and a sale of
    // kMax less a purchase_return of 1 gives kMax + 1. In the 3.1(a) case the taxable sum runs -5,
    // kMax - 5, kMax - 4, and taking away the nil-rated -5 then gives kMax + 1.
    const Case cases[] = {
        {"gst_summary", "output total tax", {{"sale", 0, 1800, kHalf, kHalf, 0}}},
        {"gst_summary", "output total tax below", {{"sale_return", 0, 1800, kHalf, kHalf, 1}}},
        {"gst_summary", "input total tax", {{"purchase", 0, 0, kHalf, 0, kHalf}}},
        {"gst_summary", "net CGST", {{"sale_return", 0, 1800, kMax, 0, 0}, {"purchase", 0, 0, 2, 0, 0}}},
        {"gst_summary", "net total", {{"sale", 0, 1800, kMax, 0, 0}, {"purchase_return", 0, 0, 1, 0, 0}}},
        // The nil-rated credit note is summed first, so the column sums fit while taxable less
        // nil-rated does not.
        {"gstr3b", "3.1(a)",
         {{"sale_return", 5, 0, 0, 0, 0}, {"sale", kMax, 1800, 0, 0, 0}, {"sale", 1, 1800, 0, 0, 0}}},
        {"gstr3b", "net IGST", {{"sale", 0, 1800, 0, 0, kMax}, {"purchase_return", 0, 0, 0, 0, 1}}},
        {"gstr3b", "net SGST", {{"sale_return", 0, 1800, 0, kMax, 0}, {"purchase", 0, 0, 0, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        write_rows(b, c.rows);
        const auto [code, message] = failure(b, "export_report", {{"kind", c.kind}});
        EXPECT_EQ(code, "MESSAGE");
        EXPECT_EQ(message, "The figures of this period are too large to add up.");
        // The sums are checked before anything is written, so an overflow leaves neither a wrapped
        // figure in a file nor a folder.
        EXPECT_FALSE(fs::exists(exports_of(b)));
    }
}

// The counterpart of the refusals, right at both limits. Output CGST and SGST add up to exactly
// kMax, and the credit note's IGST of -kMax brings the output total to 0. Net IGST is -kMax less
// the purchase's 1, the lowest 64-bit value, which must still print with its sign and two
// decimals. The net total is 0 less 0.01.
TEST(ExportFaults, TheLargestFiguresThatFitAreWritten) {
    Books b;
    write_rows(b, {{"sale", 0, 1800, kMax / 2, kMax / 2 + 1, 0}, {"purchase", 0, 0, 0, 0, 1},
                   {"sale_return", 0, 1800, 0, 0, kMax}});
    const json summary = b.ok("export_report", {{"kind", "gst_summary"}});
    EXPECT_EQ(read_bytes(summary.get<std::string>()),
              csv_file("Direction,Taxable,CGST,SGST,IGST,Total tax\n"
                       "Output (sales less credit notes),0.00,46116860184273879.03,46116860184273879.04,"
                       "-92233720368547758.07,0.00\n"
                       "Input (registered purchases less debit notes),0.00,0.00,0.00,0.01,0.01\n"
                       "Net payable,,46116860184273879.03,46116860184273879.04,-92233720368547758.08,-0.01\n"));
}

TEST(ExportFolder, OpenFolderMakesTheFolderAndHandsItToTheOpener) {
    Books b;
    test_support::RecordingOpener opener;
    EXPECT_EQ(b.ok("export_open_folder"), json(nullptr));
    EXPECT_TRUE(fs::is_directory(exports_of(b)));
    // The opener's record is waited for, since the command may answer before the started program
    // has written its line.
    EXPECT_EQ(opener.wait_for_lines("1|" + exports_of(b).string() + "\n"), "1|" + exports_of(b).string() + "\n");
    // Removed by the user, made again by the next export.
    fs::remove_all(exports_of(b));
    const json path = b.ok("export_report", {{"kind", "payables"}});
    EXPECT_EQ(fs::path(path.get<std::string>()).parent_path(), exports_of(b));
}

TEST(ExportFolder, AnOpenerThatCannotStart) {
    Books b;
    // The program is set for the whole process, so it is put back right after the call, before the
    // checks and before another test could inherit a path that does not exist.
    platform::set_opener_program("/nonexistent/opener");
    const auto [code, message] = failure(b, "export_open_folder", json::object());
    platform::set_opener_program("xdg-open");
    EXPECT_EQ(code, "MESSAGE");
    EXPECT_EQ(message, "Could not open the folder: No such file or directory");
    EXPECT_TRUE(fs::is_directory(exports_of(b)));  // made before the opener was tried
}

TEST(ExportFolder, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
    test_support::TempDir dir;
    // FF can never occur in UTF-8, and C3 opens a two-byte character that the bracket cannot
    // complete. Each of the two becomes one replacement character, while the bracket itself is
    // kept.
    const fs::path data = dir.path() / "shop\xFF\xC3(";
    fs::create_directories(data);
    // The exports folder lies beside the database file, so opening the book inside the oddly named
    // folder puts those bytes into the path of the export.
    auto opened = database::Db::open(data / "ferovanta.db");
    ASSERT_TRUE(opened.ok());
    const auto written = services::exports::write_export_file(*opened.value(), "profit", "x\r\n");
    ASSERT_TRUE(written.ok()) << written.error().display();
    const std::string expected_folder = dir.path().string() + "/shop\xEF\xBF\xBD\xEF\xBF\xBD(/exports/";
    // Only the beginning is compared, as the file name ends in the time of writing.
    EXPECT_EQ(written.value().rfind(expected_folder, 0), 0U) << written.value();
    // The file itself is under the real bytes.
    EXPECT_EQ(files_in(data / "exports").size(), 1U);
}

// The vouchers are made in a fixed order because the tests spell out their numbers: the first
// receipt is RCP 0001, the payment taken with Asha's invoice is 0002 and the July receipt 0003.
// Adding or moving a voucher here shifts the numbers expected below.
struct PaymentHistoryExport : ::testing::Test {
    Books b;
    void SetUp() override {
        const std::int64_t piece = base_unit(b);
        const std::int64_t hammer =
            new_product(b, "Hammer", {{"opening_stock", 100000}, {"opening_stock_rate", 30000}});
        // The comma and the quotation marks in the name force the cell to be quoted and its inner
        // quotes doubled.
        const std::int64_t asha = new_customer(b, "Asha, \"AT\" Traders");
        const std::int64_t western =
            b.ok("suppliers_create", {{"input", {{"name", "Western Tools"}}}}).value("id", std::int64_t{0});
        // The party argument is the name of the key that carries the id, customer_id or
        // supplier_id. Keys in extra are laid over the common ones and would replace any of the
        // same name.
        auto pay = [&](const char* direction, const char* party, std::int64_t id, const char* date, std::int64_t amount,
                       const char* mode, json extra) {
            json input = {{"direction", direction}, {party, id}, {"doc_date", date}, {"amount", amount}, {"mode", mode}};
            for (auto it = extra.begin(); it != extra.end(); ++it) input[it.key()] = it.value();
            b.ok("payments_record", {{"input", input}});
        };
        // The reference starts with an equals sign, so it must come out with an apostrophe in
        // front. The note holds a comma, quotes and a line break in one cell.
        pay("in", "customer_id", asha, "2026-06-01", 100000, "cash",
            {{"reference_no", "=cmd|' /C calc'!A0"}, {"notes", "Paid, \"in full\"\nthanks"}});
        pay("out", "supplier_id", western, "2026-06-02", 50000, "upi", {{"reference_no", "UPI-77"}});
        // Only 400.00 of the 1000.00 is paid, by card. The history shows that part as a receipt
        // against the invoice, not the invoice's own total.
        const json invoice =
            sell(b, "2026-06-03", json::array({line(hammer, piece, 1000, 100000)}), asha,
                 {{"paid_amount", 40000}, {"payment_mode", "card"}});
        ASSERT_GT(id_of(invoice), 0);
        const json counter = sell(b, "2026-06-04", json::array({line(hammer, piece, 2000, 100000)}));
        // Naming the original sale makes this a credit note for one of the two hammers. With no
        // customer on it, the history shows 1000.00 going out as a counter refund.
        sell(b, "2026-06-05", json::array({line(hammer, piece, 1000, 100000)}), std::nullopt,
             {{"original_id", id_of(counter)}});
        pay("in", "customer_id", asha, "2026-07-01", 1000, "bank", json::object());  // after the filter's period
    }
    // The checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a function
    // that returns a value. The bytes come back as they are, with the leading mark and line ends.
    std::string exported(json filter) {
        const json path = b.ok("export_payment_history", {{"filter", std::move(filter)}});
        const fs::path p = path.get<std::string>();
        EXPECT_EQ(p.parent_path(), exports_of(b));
        EXPECT_EQ(p.filename().string().rfind("payment-history-", 0), 0U) << p;
        return read_bytes(p);
    }
};

TEST_F(PaymentHistoryExport, TheFilteredHistoryInTenColumns) {
    // Written out with its CR LF: the note's own line break stays inside its quoted cell.
    EXPECT_EQ(exported({{"from", "2026-06-01"}, {"to", "2026-06-30"}}),
              "\xEF\xBB\xBF"
              "Date,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes\r\n"
              "2026-06-01,RCP/26-27/0001,Receipt,\"Asha, \"\"AT\"\" Traders\",CASH,'=cmd|' /C calc'!A0,,1000.00,,"
              "\"Paid, \"\"in full\"\"\nthanks\"\r\n"
              "2026-06-02,PAY/26-27/0001,Payment,Western Tools,UPI,UPI-77,,,500.00,\r\n"
              "2026-06-03,RCP/26-27/0002,Receipt,\"Asha, \"\"AT\"\" Traders\",CARD,,INV/26-27/0001,400.00,,\r\n"
              "2026-06-04,INV/26-27/0002,Counter sale,Walk-in customer,CASH,,,2000.00,,\r\n"
              "2026-06-05,CRN/26-27/0001,Counter refund,Walk-in customer,CASH,,,,1000.00,\r\n");
}

// A filter narrows the rows but never the header. The mode is given in small letters and written
// in capitals, and the search matches voucher numbers, so CRN leaves out the counter sale that
// walk_in alone would let through. A period with nothing in it still gives a file, and an empty
// filter brings back the July receipt.
TEST_F(PaymentHistoryExport, TheFiltersOfThePageAreHonoured) {
    EXPECT_EQ(exported({{"from", "2026-06-01"}, {"to", "2026-06-30"}, {"mode", "upi"}}),
              csv_file("Date,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes\n"
                       "2026-06-02,PAY/26-27/0001,Payment,Western Tools,UPI,UPI-77,,,500.00,\n"));
    EXPECT_EQ(exported({{"walk_in", true}, {"search", "CRN"}}),
              csv_file("Date,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes\n"
                       "2026-06-05,CRN/26-27/0001,Counter refund,Walk-in customer,CASH,,,,1000.00,\n"));
    EXPECT_EQ(exported({{"from", "2026-08-01"}}),
              csv_file("Date,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes\n"));
    const std::string all = exported(json::object());
    EXPECT_NE(all.find("2026-07-01,RCP/26-27/0003,Receipt,\"Asha, \"\"AT\"\" Traders\",BANK,,,10.00,,\r\n"),
              std::string::npos)
        << all;
}

}  // namespace
}  // namespace ferovanta::exports_test
