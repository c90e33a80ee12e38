/*
 * Runs the seed against real database files and checks what it writes, when it stays quiet and how
 * it recovers. The tests start from a migrated file, since the seed inserts into tables that the
 * migrations create. Three of them flatten the seeded tables into a list of strings, so that one
 * comparison covers ids, names and values together. The settings row 'seeded' is the marker that a
 * finished seed leaves behind, and the tests keep it, delete it, change it or make the seed fail
 * before it can last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "support.hpp"

namespace ferovanta::database {
namespace {

using testing::count;
using testing::count_of;
using testing::exec;
using testing::LogCapture;
using testing::open_db;
using testing::schema_objects;
using testing::TempDir;

// Returns the first column of each row as text. A failed query is recorded as a test failure and
// gives an empty list, so the caller carries on. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
std::vector<std::string> strings(Db& db, const std::string& sql) {
    auto rows = db.read([&](Conn& c) { return c.query_all(sql, {}, [](const Row& r) { return r.get<std::string>(0); }); });
    EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().display());
    return rows.ok() ? rows.value() : std::vector<std::string>{};
}

// Gives back null when the file cannot be opened, so callers need to check the pointer before
// using it. A failed migration is only recorded, and the database is still returned.
std::shared_ptr<Db> migrated(const TempDir& dir) {
    auto db = open_db(dir.db_path());
    if (db) {
        EXPECT_TRUE(run_migrations(*db).ok());
    }
    return db;
}

// Everything the seed writes, with ids, in a fixed order (uuids and times left out).
std::vector<std::string> seeded_rows(Db& db) {
    std::vector<std::string> out;
    // In SQL, joining text with NULL gives NULL, so nullable columns go through IFNULL and show as
    // '-'. The word in front keeps rows of different tables apart in the joined list.
    for (const char* sql : {
             "SELECT 'unit ' || id || ' ' || name || ' ' || symbol || ' ' || IFNULL(deleted_at, '-') FROM units "
             "ORDER BY id",
             "SELECT 'rate ' || id || ' ' || name || ' ' || rate || ' ' || cess_rate || ' ' || is_active || ' ' || "
             "IFNULL(deleted_at, '-') FROM tax_rates ORDER BY id",
             "SELECT 'head ' || id || ' ' || name || ' ' || IFNULL(description, '-') FROM expense_categories ORDER BY id",
             "SELECT 'company ' || id || ' ' || name || ' ' || financial_year_start_month || ' ' || gst_registration "
             "FROM company_profile",
             "SELECT 'setting ' || key || '=' || value FROM settings ORDER BY key",
         }) {
        auto rows = strings(db, sql);
        // The list keeps the order of the queries: units, rates, heads, company, settings. An
        // expected list has to follow it.
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

// The timestamp check expects "1 65": 15 units, 5 rates, 9 heads and 1 company row give two times
// each, which is 60, and the 5 settings give one each. Adding a default row changes that number as
// well as the list.
TEST(SeedRun, NewDatabaseGetsTheDefaultData) {
    TempDir dir;
    auto db = migrated(dir);
    ASSERT_TRUE(db);
    LogCapture log;
    ASSERT_TRUE(seed::run(*db).ok());
    EXPECT_NE(log.text().find("seeding default data"), std::string::npos);
    EXPECT_NE(log.text().find("seeding complete"), std::string::npos);

    // Rates are stored in hundredths of a percent. "rate 6 GST 18% 1800 0 1 -" reads as id 6, name
    // "GST 18%", rate 1800, cess 0, active, not deleted.
    const std::vector<std::string> expected{
        "unit 1 Pieces Pcs -", "unit 2 Numbers Nos -", "unit 3 Box Box -", "unit 4 Kilogram Kg -",
        "unit 5 Gram g -", "unit 6 Litre L -", "unit 7 Meter m -", "unit 8 Feet ft -", "unit 9 Dozen Dzn -",
        "unit 10 Pair Pair -", "unit 11 Set Set -", "unit 12 Bag Bag -", "unit 13 Bundle Bdl -",
        "unit 14 Roll Roll -", "unit 15 Packet Pkt -",
        // Migration 5 put 3 % and 40 % in first.
        "rate 1 GST 3% 300 0 1 -", "rate 2 GST 40% 4000 0 1 -", "rate 3 GST 0% 0 0 1 -", "rate 4 GST 5% 500 0 1 -",
        "rate 5 GST 12% 1200 0 1 -", "rate 6 GST 18% 1800 0 1 -", "rate 7 GST 28% 2800 0 1 -",
        "head 1 Rent -", "head 2 Electricity -", "head 3 Salary & Wages -", "head 4 Transport & Freight -",
        "head 5 Telephone & Internet -", "head 6 Office Supplies -", "head 7 Repairs & Maintenance -",
        "head 8 Bank Charges -", "head 9 Miscellaneous -",
        "company 1 My Hardware Store 4 regular",
        "setting app_version=0.9.0", "setting currency=INR", "setting financial_year_start_month=4",
        "setting seeded=1", "setting valuation_method=weighted_average"};
    EXPECT_EQ(seeded_rows(*db), expected);

    // The company's other columns keep their defaults.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM company_profile WHERE legal_name IS NULL AND gstin IS NULL AND "
                         "state_code IS NULL AND logo_path IS NULL AND invoice_terms IS NULL AND "
                         "books_locked_until IS NULL"),
              1);
    // One timestamp for every seeded row, as created_at and updated_at alike.
    EXPECT_EQ(strings(*db, "SELECT COUNT(DISTINCT t) || ' ' || COUNT(*) FROM ("
                           "SELECT created_at AS t FROM units UNION ALL SELECT updated_at FROM units "
                           "UNION ALL SELECT created_at FROM tax_rates WHERE id > 2 UNION ALL SELECT updated_at FROM "
                           "tax_rates WHERE id > 2 UNION ALL SELECT created_at FROM expense_categories "
                           "UNION ALL SELECT updated_at FROM expense_categories UNION ALL SELECT created_at FROM "
                           "company_profile UNION ALL SELECT updated_at FROM company_profile "
                           "UNION ALL SELECT updated_at FROM settings)"),
              std::vector<std::string>{"1 65"});
    // Version-4 UUIDs, all different.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    // Rates 1 and 2 come from a migration, so id > 2 keeps to the seed's own. UNION ALL matters
    // here: a plain UNION would drop duplicates and hide a repeated uuid from the set check below.
    const auto uuids = strings(*db, "SELECT uuid FROM units UNION ALL SELECT uuid FROM tax_rates WHERE id > 2 "
                                    "UNION ALL SELECT uuid FROM expense_categories UNION ALL SELECT uuid FROM "
                                    "company_profile");
    // 15 units, 5 rates, 9 heads and 1 company row.
    ASSERT_EQ(uuids.size(), 30u);
    for (const auto& u : uuids) EXPECT_TRUE(std::regex_match(u, form)) << u;
    EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), 30u);
}

TEST(SeedRun, SecondStartChangesNothingAndLogsNothing) {
    // Declared outside the inner block, so the same file can be opened a second time after the
    // first handle is gone.
    TempDir dir;
    {
        auto db = migrated(dir);
        ASSERT_TRUE(seed::run(*db).ok());
        // 42 stands out from a real time, so a second seed that restored or touched this row would
        // show up in the comparison.
        exec(*db, "UPDATE units SET deleted_at = 42, updated_at = 42 WHERE name = 'Box'");
    }
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    // Adds the uuids and times that seeded_rows leaves out, so a row rewritten with the same name
    // and values is still noticed.
    const auto full = [&] {
        auto rows = seeded_rows(*db);
        auto more = strings(*db, "SELECT uuid || created_at || updated_at FROM units UNION ALL "
                                 "SELECT key || updated_at FROM settings");
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    const auto before = full();
    LogCapture log;
    // The file is already migrated, so the version reported back must be the latest one.
    auto from = run_migrations(*db);
    ASSERT_TRUE(from.ok());
    EXPECT_EQ(from.value(), migrations::kLatestVersion);
    ASSERT_TRUE(seed::run(*db).ok());
    EXPECT_EQ(full(), before);
    // The deleted unit stays deleted.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units WHERE name = 'Box' AND deleted_at IS NULL"), 0);
    EXPECT_EQ(count_of(log.text(), "seeding default data"), 0u);
    EXPECT_EQ(count_of(log.text(), "seeding complete"), 0u);
}

// Without its marker the seed runs again; it must neither fail on the unique names (which would
// stop every later start) nor add a second copy of anything.
TEST(SeedRun, LostOrChangedMarkerReseedsWithoutFailingOrAddingRows) {
    struct Case {
        const char* what;
        const char* change;
    };
    // The edited rows test how existing data is recognised. Unique names ignore neither case nor
    // renaming, so 'Pair' could be inserted beside 'PAIR', and 'GST 18%' beside 'IGST 18', if the
    // seed relied on the name index alone. The user's company name and currency must survive too.
    const Case cases[] = {
        {"marker deleted", "DELETE FROM settings WHERE key = 'seeded'"},
        {"marker changed", "UPDATE settings SET value = '0' WHERE key = 'seeded'"},
        {"marker deleted, rows edited by the user",
         "DELETE FROM settings WHERE key = 'seeded';"
         "UPDATE units SET deleted_at = 42 WHERE name = 'Dozen';"
         "UPDATE units SET name = 'PAIR' WHERE name = 'Pair';"
         "UPDATE expense_categories SET name = 'rent' WHERE name = 'Rent';"
         "UPDATE tax_rates SET name = 'IGST 18' WHERE rate = 1800;"
         "UPDATE company_profile SET name = 'Sharma Hardware';"
         "UPDATE settings SET value = 'USD' WHERE key = 'currency';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto db = migrated(dir);
        ASSERT_TRUE(db);
        ASSERT_TRUE(seed::run(*db).ok());
        exec(*db, c.change);
        std::vector<std::string> before = seeded_rows(*db);
        // The marker is taken out of both lists because it is meant to differ: the changed case
        // has seeded=0 before and seeded=1 after. rfind with position 0 tests for a prefix.
        before.erase(std::remove_if(before.begin(), before.end(),
                                    [](const std::string& s) { return s.rfind("setting seeded=", 0) == 0; }),
                     before.end());

        const Status again = seed::run(*db);
        ASSERT_TRUE(again.ok()) << again.error().display();
        auto after = seeded_rows(*db);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings WHERE key = 'seeded' AND value = '1'"), 1);
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [](const std::string& s) { return s.rfind("setting seeded=", 0) == 0; }),
                    after.end());
        EXPECT_EQ(after, before);
        // Soft-deleted rows are counted too, so the deleted 'Dozen' is still one of the 15.
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units"), 15);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM tax_rates"), 7);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM expense_categories"), 9);
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings"), 5);
    }
}

TEST(SeedRun, FailingInsertRollsTheWholeSeedBack) {
    TempDir dir;
    auto db = migrated(dir);
    ASSERT_TRUE(db);
    // Taken before the trigger exists, so that the last check can compare against the plain
    // schema.
    const auto schema = schema_objects(*db);
    // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open. The
    // empty tables checked below therefore depend on the seed rolling back its own work.
    exec(*db, "CREATE TRIGGER refuse_heads BEFORE INSERT ON expense_categories "
              "BEGIN SELECT RAISE(ABORT, 'heads of expense are refused'); END;");
    LogCapture log;
    const Status s = seed::run(*db);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), "Database error: heads of expense are refused");
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units"), 0);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM tax_rates"), 2);  // migration 5's own
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM settings"), 0);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM company_profile"), 0);
    EXPECT_EQ(count_of(log.text(), "seeding complete"), 0u);
    // Autocommit is off while a transaction is open, so this shows that the failed seed left none
    // behind on the connection.
    EXPECT_TRUE(db->lock()->is_autocommit());

    // The next start tries again from the start.
    exec(*db, "DROP TRIGGER refuse_heads");
    ASSERT_TRUE(seed::run(*db).ok());
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units"), 15);
    // Ids start at 1 again, so the failed attempt used up no numbers. Other rows may refer to
    // seeded units by id.
    EXPECT_EQ(strings(*db, "SELECT MIN(id) || '-' || MAX(id) FROM units"), std::vector<std::string>{"1-15"});
    EXPECT_EQ(schema_objects(*db), schema);
}

}  // namespace
}  // namespace ferovanta::database
