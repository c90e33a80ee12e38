/*
 * Builds a small JSON health report from the schema version and the row counts of three master
 * tables, all read under one lock.
 */
#include "database/db.hpp"

#include <cstdint>

#include "database/migrations.hpp"

namespace ferovanta::database {

Result<nlohmann::ordered_json> db_health(Db& db) {
    // Held until return, so no other user of this lock can write between the counts.
    Guard locked = db.lock();
    Conn& conn = locked.conn();
    FV_ASSIGN(const std::int64_t version, migrations::schema_version(conn));
    // Soft-deleted rows keep their place in the table, so each count filters on deleted_at.
    FV_ASSIGN(const std::int64_t units,
              conn.query_value<std::int64_t>("SELECT COUNT(*) FROM units WHERE deleted_at IS NULL"));
    FV_ASSIGN(const std::int64_t tax_rates,
              conn.query_value<std::int64_t>("SELECT COUNT(*) FROM tax_rates WHERE deleted_at IS NULL"));
    FV_ASSIGN(const std::int64_t products,
              conn.query_value<std::int64_t>("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL"));

    nlohmann::ordered_json out;
    // Reached only once every query above has succeeded; a failed one returns its error instead of
    // a report.
    out["connected"] = true;
    out["schema_version"] = version;
    out["db_path"] = db.path().string();
    out["units"] = units;
    out["tax_rates"] = tax_rates;
    out["products"] = products;
    return out;
}

}  // namespace ferovanta::database
