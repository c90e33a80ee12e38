#include "database/seed.hpp"

#include <string_view>

#include "database/uuid.hpp"
#include "logging/log.hpp"
#include "util/time.hpp"

namespace ferovanta::database::seed {

namespace {

struct UnitRow {
    std::string_view name;
    std::string_view symbol;
};

constexpr UnitRow kUnits[] = {
    {"Pieces", "Pcs"}, {"Numbers", "Nos"}, {"Box", "Box"},   {"Kilogram", "Kg"}, {"Gram", "g"},
    {"Litre", "L"},    {"Meter", "m"},     {"Feet", "ft"},   {"Dozen", "Dzn"},   {"Pair", "Pair"},
    {"Set", "Set"},    {"Bag", "Bag"},     {"Bundle", "Bdl"}, {"Roll", "Roll"},  {"Packet", "Pkt"},
};

struct RateRow {
    std::string_view name;
    std::int64_t rate;  // hundredths of a percent
};

constexpr RateRow kTaxRates[] = {
    {"GST 0%", 0}, {"GST 5%", 500}, {"GST 12%", 1200}, {"GST 18%", 1800}, {"GST 28%", 2800},
};

constexpr std::string_view kExpenseCategories[] = {
    "Rent",           "Electricity",     "Salary & Wages",        "Transport & Freight", "Telephone & Internet",
    "Office Supplies", "Repairs & Maintenance", "Bank Charges", "Miscellaneous",
};

struct SettingRow {
    std::string_view key;
    std::string_view value;
};

constexpr SettingRow kSettings[] = {
    {"currency", "INR"},
    {"valuation_method", "weighted_average"},
    {"financial_year_start_month", "4"},
    {"app_version", "0.9.0"},
};

// Each insert is skipped when a row of the same name is there already, live or deleted, in any
// letter case: on a new database every row goes in, in list order, so the ids are those of a
// plain insert; on a database that lost its marker nothing is added twice and no unique index
// refuses the seed, and a seeded row the user deleted is not brought back.
constexpr std::string_view kInsertUnit =
    "INSERT INTO units (uuid, name, symbol, created_at, updated_at) "
    "SELECT ?1, ?2, ?3, ?4, ?4 "
    "WHERE NOT EXISTS (SELECT 1 FROM units WHERE name = ?2 COLLATE NOCASE)";

// Rates have no unique name; the commands keep one rate per value, so the value decides.
constexpr std::string_view kInsertTaxRate =
    "INSERT INTO tax_rates (uuid, name, rate, created_at, updated_at) "
    "SELECT ?1, ?2, ?3, ?4, ?4 "
    "WHERE NOT EXISTS (SELECT 1 FROM tax_rates WHERE rate = ?3)";

constexpr std::string_view kInsertExpenseCategory =
    "INSERT INTO expense_categories (uuid, name, created_at, updated_at) "
    "SELECT ?1, ?2, ?3, ?3 "
    "WHERE NOT EXISTS (SELECT 1 FROM expense_categories WHERE name = ?2 COLLATE NOCASE)";

}  // namespace

Status insert_units(Tx& tx, std::int64_t now) {
    for (const auto& u : kUnits) {
        FV_ASSIGN(const std::string uuid, new_uuid_v4());
        FV_CHECK(tx.execute(kInsertUnit, {uuid, u.name, u.symbol, now}));
    }
    return {};
}

Status insert_tax_rates(Tx& tx, std::int64_t now) {
    for (const auto& r : kTaxRates) {
        FV_ASSIGN(const std::string uuid, new_uuid_v4());
        FV_CHECK(tx.execute(kInsertTaxRate, {uuid, r.name, r.rate, now}));
    }
    return {};
}

Status insert_expense_categories(Tx& tx, std::int64_t now) {
    for (const auto name : kExpenseCategories) {
        FV_ASSIGN(const std::string uuid, new_uuid_v4());
        FV_CHECK(tx.execute(kInsertExpenseCategory, {uuid, name, now}));
    }
    return {};
}

Status insert_company_profile(Tx& tx, std::int64_t now) {
    FV_ASSIGN(const std::string uuid, new_uuid_v4());
    // An existing row 1 is left as the user made it.
    FV_CHECK(tx.execute("INSERT OR IGNORE INTO company_profile "
                        "(id, uuid, name, financial_year_start_month, created_at, updated_at) "
                        "VALUES (1, ?1, ?2, 4, ?3, ?3)",
                        {uuid, "My Hardware Store", now}));
    return {};
}

Status insert_settings(Tx& tx, std::int64_t now) {
    for (const auto& s : kSettings) {
        FV_CHECK(tx.execute("INSERT OR IGNORE INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)",
                            {s.key, s.value, now}));
    }
    // The marker is the seed's only statement that overwrites a row.
    FV_CHECK(tx.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES ('seeded', '1', ?1)", {now}));
    return {};
}

Status run(Db& db) {
    Guard locked = db.lock();
    FV_ASSIGN(const std::int64_t seeded,
              locked->query_value<std::int64_t>("SELECT COUNT(*) FROM settings WHERE key = 'seeded' AND value = '1'"));
    if (seeded >= 1) return {};

    logging::info("database", "seeding default data");
    const std::int64_t now = unix_now_millis();
    FV_ASSIGN(Transaction transaction, locked.begin());
    Tx& tx = transaction.tx();
    FV_CHECK(insert_units(tx, now));
    FV_CHECK(insert_tax_rates(tx, now));
    FV_CHECK(insert_expense_categories(tx, now));
    FV_CHECK(insert_company_profile(tx, now));
    FV_CHECK(insert_settings(tx, now));
    FV_CHECK(transaction.commit());
    logging::info("database", "seeding complete");
    return {};
}

}  // namespace ferovanta::database::seed
