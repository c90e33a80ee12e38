#include <gtest/gtest.h>

#include <string>

#include "database/db.hpp"
#include "services/books_lock.hpp"
#include "services/dates.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using services::display_date;
using test_support::Books;

namespace {

Status check(Books& b, const std::string& date) {
    return b.db->write([&](database::Tx& tx) { return services::books_lock::ensure_open(tx, date); });
}

const std::string kLocked31Mar2025 =
    "The books are locked up to 31 Mar 2025. Change the lock in Settings to add or change anything dated on or "
    "before it.";

}  // namespace

TEST(BooksLock, DisplayDate) {
    const std::pair<const char*, const char*> cases[] = {
        {"2026-04-01", "01 Apr 2026"},
        {"2025-12-31", "31 Dec 2025"},
        {"2026-01-09", "09 Jan 2026"},
        {"2026-04-01T10:00", "01 Apr 2026"},  // anything after the tenth character is ignored
        {"2026-+4-05", "05 Apr 2026"},        // a leading "+" on the month is read
        {"2026/04/01", "01 Apr 2026"},        // the separators are not looked at
        {"abcd-02-xy", "xy Feb abcd"},        // nor the day and the year: copied as they stand
        {"2026-13-01", "2026-13-01"},
        {"2026-00-01", "2026-00-01"},
        {"2026-4a-01", "2026-4a-01"},
        {"2026--4-01", "2026--4-01"},
        {"2026-04", "2026-04"},
        {"", ""},
        {"2026-04-0\xC3\xA9", "0\xC3\xA9 Apr 2026"},  // ten characters, eleven bytes
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(display_date(in), out) << in;
}

TEST(BooksLock, RefusesDatesOnOrBeforeTheLock) {
    Books b;
    b.exec("UPDATE company_profile SET books_locked_until = '2025-03-31' WHERE id = 1");
    const std::pair<const char*, bool> cases[] = {
        {"2025-03-31", false}, {"2025-03-30", false}, {"2000-01-01", false},
        {"2025-04-01", true},  {"2026-01-01", true},
    };
    for (const auto& [date, passes] : cases) {
        const Status s = check(b, date);
        EXPECT_EQ(s.ok(), passes) << date;
        if (!s.ok()) {
            EXPECT_EQ(s.error().kind(), AppError::Kind::Message) << date;
            EXPECT_EQ(s.error().display(), kLocked31Mar2025) << date;
        }
    }
}

TEST(BooksLock, OpenWithoutALockOrWithoutAProfile) {
    Books b;
    for (const char* date : {"2000-01-01", "2025-03-31", "2099-12-31"}) EXPECT_TRUE(check(b, date).ok()) << date;
    b.exec("DELETE FROM company_profile");
    for (const char* date : {"2000-01-01", "2025-03-31"}) EXPECT_TRUE(check(b, date).ok()) << date;
}

TEST(BooksLock, RefusesTextThatIsNotARealDate) {
    Books b;
    b.exec("UPDATE company_profile SET books_locked_until = '2025-03-31' WHERE id = 1");
    // "2025-4-1" sorts after the lock as text although 1 April is after it only by luck; "2025-3-1"
    // sorts after it too, yet lies inside the locked period.
    for (const char* date : {"2025-3-1", "2025-4-1", "", "1999-12-31", "2025-02-29", "2025-04-01 "}) {
        const Status s = check(b, date);
        ASSERT_FALSE(s.ok()) << date;
        EXPECT_EQ(s.error().display(), services::validation::kInvalidDateMessage) << date;
    }
}

TEST(BooksLock, ReadsTheLockInsideTheCallersTransaction) {
    Books b;
    // A lock set earlier in the same transaction is already in force.
    const Status s = b.db->write([&](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("UPDATE company_profile SET books_locked_until = '2025-03-31' WHERE id = 1"));
        return services::books_lock::ensure_open(tx, "2025-01-15");
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), kLocked31Mar2025);
    // …and its refusal rolled the lock back with the rest of the work.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM company_profile WHERE books_locked_until IS NULL"), 1);
}
