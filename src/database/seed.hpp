// The default data a new database starts with: units, GST rates, heads of expense, a placeholder
// company profile and a few settings, inserted once and marked by the setting `seeded`.
#pragma once

#include <cstdint>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::database::seed {

// Locks `db` and seeds it unless the marker says it was seeded before. Safe to run again when the
// marker is gone: a row whose name (or, for a GST rate, whose rate) is there already is skipped,
// so a lost marker never makes start-up fail on the unique names.
Status run(Db& db);

// The steps, each on the open transaction with the one timestamp of the seed.
Status insert_units(Tx& tx, std::int64_t now);
Status insert_tax_rates(Tx& tx, std::int64_t now);
Status insert_expense_categories(Tx& tx, std::int64_t now);
Status insert_company_profile(Tx& tx, std::int64_t now);
Status insert_settings(Tx& tx, std::int64_t now);

}  // namespace ferovanta::database::seed
