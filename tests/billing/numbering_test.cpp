/*
 * Tests how voucher numbers such as INV/26-27/0001 are made. A date and a start month give a
 * financial year, and document type and year together pick a row in document_sequences that holds
 * the next number and its layout. The number is taken inside the caller's write transaction, so it
 * is kept or given back together with the voucher. The label tests need no database; the others
 * run on a freshly migrated one.
 */
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "services/dates.hpp"
#include "services/numbering.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using namespace ferovanta;
using services::numbering::financial_year_label;
using services::numbering::next_number;

TEST(NumberingLabel, FinancialYearOfADate) {
    // A month before the start month belongs to the year that began the calendar year before: with
    // start 4, 2026-03-31 gives 2025-26 and 2026-04-01 gives 2026-27. The second part is the
    // following year's last two digits, so 2099 is followed by 00. In the lenient cases each part
    // falls back separately: "2026" keeps its year but gets month 1, which lies before April,
    // hence 2025-26.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"2026-04-01", 4, "2026-27"},  {"2026-03-31", 4, "2025-26"},  {"2099-06-15", 4, "2099-00"},
        {"2026-01-01", 1, "2026-27"},  {"2026-12-31", 1, "2026-27"},  {"2026-06-30", 7, "2025-26"},
        {"2026-07-01", 7, "2026-27"},  {"2027-09-30", 10, "2026-27"}, {"2026-12-31", 12, "2026-27"},
        {"2026-11-30", 12, "2025-26"}, {"2000-01-15", 4, "1999-00"},  {"2009-04-01", 4, "2009-10"},
        // Text that does not read as a date: year 2000, month 1.
        {"garbage", 4, "1999-00"},     {"", 4, "1999-00"},            {"31-12-2025", 4, "1999-00"},
        {"2026", 4, "2025-26"},        {"+026-05-01", 4, "26-27"},    {"2026-+5-01", 4, "2026-27"},
    };
    for (const auto& [date, start, label] : cases)
        EXPECT_EQ(financial_year_label(date, start), label) << date << " start " << start;
}

// Types without a code of their own share DOC. The lookup is case-sensitive, so "Sale" lands there
// too.
TEST(NumberingLabel, DocumentCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"sale", "INV"},       {"sale_return", "CRN"}, {"purchase", "PUR"}, {"purchase_return", "PRET"},
        {"payment_in", "RCP"}, {"payment_out", "PAY"}, {"expense", "EXP"},  {"journal", "DOC"},
        {"Sale", "DOC"},       {"", "DOC"},
    };
    for (const auto& [type, code] : cases) EXPECT_EQ(services::numbering::document_code(type), code) << type;
}

// Gives each test its own database file with the migrations applied, so sequences begin empty and
// counts from one test cannot reach another.
class NumberingNext : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = database::Db::open(dir_.db_path());
        // A failed ASSERT leaves SetUp at once, before value() is called on a result that holds an
        // error.
        ASSERT_TRUE(opened.ok()) << opened.error().debug();
        db_ = opened.value();
        auto migrated = database::run_migrations(*db_);
        ASSERT_TRUE(migrated.ok()) << migrated.error().debug();
    }

    // One committed voucher's number.
    std::string number(const std::string& doc_type, const std::string& date, int start_month = 4) {
        // Each call is a write transaction of its own, so a number it returns is committed before
        // the next call starts. On failure the test is marked failed and an empty string comes
        // back.
        auto got = db_->write([&](database::Tx& tx) { return next_number(tx, doc_type, date, start_month); });
        EXPECT_TRUE(got.ok()) << got.error().debug();
        return got.ok() ? got.value() : std::string();
    }

    // There is one row per document type and financial year, so this count shows whether a call
    // opened a sequence or left one behind.
    std::int64_t sequence_rows() {
        return db_->read([](database::Conn& c) {
                      return c.query_value<std::int64_t>("SELECT COUNT(*) FROM document_sequences");
                  })
            .value();
    }

    // Members are destroyed in reverse order, so db_ lets go of the database before dir_ is
    // destroyed. Keep this order.
    test_support::TempDir dir_;
    std::shared_ptr<database::Db> db_;
};

TEST_F(NumberingNext, FirstInvoiceOfTheYearOpensItsSequence) {
    EXPECT_EQ(number("sale", "2026-04-01"), "INV/26-27/0001");
    auto row = db_->read([](database::Conn& c) {
        return c.query_row("SELECT doc_type, fin_year, prefix, suffix, padding, next_number, updated_at "
                           "FROM document_sequences",
                           {}, [](const database::Row& r) {
                               return std::make_tuple(r.get<std::string>(0), r.get<std::string>(1),
                                                      r.get<std::string>(2), r.get<std::string>(3),
                                                      r.get<std::int64_t>(4), r.get<std::int64_t>(5),
                                                      r.get<std::int64_t>(6));
                           });
    });
    ASSERT_TRUE(row.ok()) << row.error().debug();
    const auto& [type, year, prefix, suffix, padding, next, updated] = row.value();
    EXPECT_EQ(type, "sale");
    EXPECT_EQ(year, "2026-27");
    EXPECT_EQ(prefix, "INV/26-27/");
    EXPECT_EQ(suffix, "");
    EXPECT_EQ(padding, 4);
    // The row stores the number to hand out next, not the last one used: after 0001 it holds 2.
    EXPECT_EQ(next, 2);
    EXPECT_GT(updated, 0);
    // December falls in the same April-to-March year, so it continues the row opened in April.
    EXPECT_EQ(number("sale", "2026-12-31"), "INV/26-27/0002");
}

// The voucher's date picks the sequence, not the order in which vouchers are entered, so two years
// can be counted side by side.
TEST_F(NumberingNext, YearBoundaryOpensANewSequence) {
    EXPECT_EQ(number("sale", "2026-03-30"), "INV/25-26/0001");
    EXPECT_EQ(number("sale", "2026-03-31"), "INV/25-26/0002");
    EXPECT_EQ(number("sale", "2026-04-01"), "INV/26-27/0001");
    // A back-dated voucher continues its own year's count.
    EXPECT_EQ(number("sale", "2026-03-31"), "INV/25-26/0003");
    EXPECT_EQ(number("sale", "2027-03-31"), "INV/26-27/0002");
    EXPECT_EQ(number("sale", "2027-04-01"), "INV/27-28/0001");
    // The six vouchers fall in 25-26, 26-27 and 27-28, which makes three rows.
    EXPECT_EQ(sequence_rows(), 3);
}

TEST_F(NumberingNext, OtherStartMonths) {
    // A calendar-year shop: 1 January starts the year.
    EXPECT_EQ(number("sale", "2026-12-31", 1), "INV/26-27/0001");
    EXPECT_EQ(number("sale", "2027-01-01", 1), "INV/27-28/0001");
    // With start month 1, March and December 2026 share a year, so this is number 2. With April as
    // the start it would have belonged to 25-26.
    EXPECT_EQ(number("sale", "2026-03-31", 1), "INV/26-27/0002");
    // A year that starts in October.
    EXPECT_EQ(number("purchase", "2026-09-30", 10), "PUR/25-26/0001");
    // One day across the October start moves from 25-26 to 26-27, and the new sequence starts
    // again at 1.
    EXPECT_EQ(number("purchase", "2026-10-01", 10), "PUR/26-27/0001");
}

TEST_F(NumberingNext, EachDocumentTypeCountsOnItsOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {"sale", "INV/26-27/0001"},        {"sale_return", "CRN/26-27/0001"}, {"purchase", "PUR/26-27/0001"},
        {"purchase_return", "PRET/26-27/0001"}, {"payment_in", "RCP/26-27/0001"},
        {"payment_out", "PAY/26-27/0001"}, {"expense", "EXP/26-27/0001"},    {"journal", "DOC/26-27/0001"},
    };
    for (const auto& [type, first] : cases) EXPECT_EQ(number(type, "2026-05-05"), first) << type;
    // Seven other types have taken numbers since the first sale, yet the sale count moves just
    // from 1 to 2.
    EXPECT_EQ(number("sale", "2026-05-05"), "INV/26-27/0002");
    EXPECT_EQ(number("expense", "2026-05-05"), "EXP/26-27/0002");
}

TEST_F(NumberingNext, FailedVoucherLeavesNoGap) {
    EXPECT_EQ(number("sale", "2026-04-01"), "INV/26-27/0001");
    // A voucher that takes a number, then fails later in its transaction (a stock or payment
    // error): the reservation goes with the rollback.
    std::string taken;
    // An error returned from the callback makes write() roll the transaction back, including the
    // increase that next_number has already made.
    auto failed = db_->write([&](database::Tx& tx) -> Status {
        auto n = next_number(tx, "sale", "2026-04-02", 4);
        if (!n.ok()) return n.take_error();
        taken = n.value();
        return AppError::message("Not enough stock");
    });
    ASSERT_FALSE(failed.ok());
    // The number really was handed out inside the transaction, so the next check proves that it
    // was given back and not that it was never taken.
    EXPECT_EQ(taken, "INV/26-27/0002");
    EXPECT_EQ(number("sale", "2026-04-03"), "INV/26-27/0002");

    // The first voucher of a new year that fails leaves no sequence row behind.
    auto failed_new_year = db_->write([&](database::Tx& tx) -> Status {
        auto n = next_number(tx, "sale_return", "2027-04-01", 4);
        if (!n.ok()) return n.take_error();
        return AppError::message("Product not found");
    });
    ASSERT_FALSE(failed_new_year.ok());
    // What remains is the sale row from the start of the test; the row opened for sale_return went
    // with the rollback.
    EXPECT_EQ(sequence_rows(), 1);
    EXPECT_EQ(number("sale_return", "2027-04-01"), "CRN/27-28/0001");
}

TEST_F(NumberingNext, TenThousandthNumberIsWrittenInFull) {
    // The whole run shares one transaction, so each call has to see the increase made by the call
    // before it, although nothing is committed yet.
    auto numbers = db_->write([&](database::Tx& tx) -> Result<std::vector<std::string>> {
        std::vector<std::string> out;
        for (int i = 0; i < 10'000; ++i) {
            FV_ASSIGN(std::string n, next_number(tx, "sale", "2026-08-15", 4));
            out.push_back(std::move(n));
        }
        return out;
    });
    ASSERT_TRUE(numbers.ok()) << numbers.error().debug();
    EXPECT_EQ(numbers->at(0), "INV/26-27/0001");
    // Index i holds number i + 1, so index 9,998 is the last number that fits four digits. Padding
    // is a minimum width: the next number grows to five digits and is neither cut nor wrapped.
    EXPECT_EQ(numbers->at(9'998), "INV/26-27/9999");
    EXPECT_EQ(numbers->at(9'999), "INV/26-27/10000");
    EXPECT_EQ(number("sale", "2026-08-16"), "INV/26-27/10001");
}

TEST_F(NumberingNext, UsesWhateverTheSequenceRowHolds) {
    // The row is in place before the first voucher, so next_number must take the layout from it
    // and not apply its defaults. Padding 6 turns 42 into 000042, between prefix "A-" and suffix
    // "/X".
    ASSERT_TRUE(db_->write([](database::Tx& tx) -> Status {
                       auto r = tx.execute("INSERT INTO document_sequences "
                                           "(doc_type, fin_year, prefix, suffix, padding, next_number, updated_at) "
                                           "VALUES ('sale', '2026-27', 'A-', '/X', 6, 42, 0)");
                       if (!r.ok()) return r.take_error();
                       return {};
                   })
                    .ok());
    EXPECT_EQ(number("sale", "2026-04-01"), "A-000042/X");
    EXPECT_EQ(number("sale", "2026-04-01"), "A-000043/X");
}

TEST_F(NumberingNext, RefusesDatesThatAreNotBusinessDates) {
    // Such text would otherwise read as year 2000, month 1, and open a series like INV/99-00/.
    const char* bad[] = {"", "garbage", "31-12-2025", "2026-02-30", "1999-12-31", "2026-4-1", "2026-04-01T10:00",
                         " 2026-04-01"};
    // The refusals cover wrong shape, surrounding text, a day that does not exist (30 February)
    // and a real day before 2000. The label function alone would accept such text, so the check
    // has to come before it.
    for (const char* date : bad) {
        auto got = db_->write([&](database::Tx& tx) { return next_number(tx, "sale", date, 4); });
        ASSERT_FALSE(got.ok()) << date;
        EXPECT_EQ(got.error(), AppError::message(std::string(services::validation::kInvalidDateMessage))) << date;
    }
    // The date is valid here, so the start month alone causes the refusal.
    for (int month : {0, 13, -4}) {
        auto got = db_->write([&](database::Tx& tx) { return next_number(tx, "sale", "2026-04-01", month); });
        ASSERT_FALSE(got.ok()) << month;
        EXPECT_EQ(got.error(), AppError::message("Financial year start must be a month from 1 to 12"));
    }
    // No refused call may leave a sequence row behind.
    EXPECT_EQ(sequence_rows(), 0);
}

}  // namespace
