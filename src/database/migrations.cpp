#include "database/migrations.hpp"

#include <string>

#include <fmt/format.h>

#include "database/migrations/scripts.hpp"
#include "logging/log.hpp"
#include "util/time.hpp"

namespace ferovanta::database::migrations {

namespace {

// The script, its row and the version move together: a database is always at the version
// whose scripts have all been applied.
Status apply(Guard& locked, const Migration& m, const FaultHook& fault) {
    FV_ASSIGN(Transaction transaction, locked.begin());
    Tx& tx = transaction.tx();
    FV_CHECK(tx.execute_batch(m.sql));
    FV_CHECK(tx.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)",
                        {m.version, m.name, unix_now_millis()}));
    FV_CHECK(tx.execute_batch(fmt::format("PRAGMA user_version={}", m.version)));
    if (fault) FV_CHECK(fault(tx, m));
    return transaction.commit();
}

}  // namespace

const std::array<Migration, kLatestVersion>& all() {
    static const std::array<Migration, kLatestVersion> list{{
        {"initial_schema", scripts::kInitialSchema, 1},
        {"vouchers_and_sync_seams", scripts::kVouchersAndSyncSeams, 2},
        {"trade_network_wiring", scripts::kTradeNetworkWiring, 3},
        {"flat_and_bill_discounts", scripts::kFlatAndBillDiscounts, 4},
        {"refunds_costing_and_gst_registration", scripts::kRefundsCostingAndGstRegistration, 5},
        {"supplier_registration_and_extra_discounts", scripts::kSupplierRegistrationAndExtraDiscounts, 6},
        {"supplier_bill_key", scripts::kSupplierBillKey, 7},
        {"balance_indexes", scripts::kBalanceIndexes, 8},
        {"sale_buyer_and_bill_key", scripts::kSaleBuyerAndBillKey, 9},
        {"bill_key_controls_and_marks", scripts::kBillKeyControlsAndMarks, 10},
    }};
    return list;
}

Result<std::int64_t> schema_version(Conn& conn) { return conn.query_value<std::int64_t>("PRAGMA user_version"); }

Result<std::int64_t> run(Guard& locked, const FaultHook& fault) {
    FV_ASSIGN(const std::int64_t current, schema_version(locked.conn()));
    logging::info("database", "current schema version: {}", current);
    // Versions only: the runner never inspects tables. A newer release's database (above the
    // newest version here) is opened as it is, since migrations only ever add.
    for (const Migration& m : all()) {
        if (m.version <= current || m.version > kLatestVersion) continue;
        logging::info("database", "applying migration {} ({})", m.version, m.name);
        FV_CHECK(apply(locked, m, fault));
        logging::info("database", "migration {} applied", m.version);
    }
    return current;
}

}  // namespace ferovanta::database::migrations

namespace ferovanta::database {

Result<std::int64_t> run_migrations(Db& db, const migrations::FaultHook& fault) {
    Guard locked = db.lock();
    return migrations::run(locked, fault);
}

}  // namespace ferovanta::database
