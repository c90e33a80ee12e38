#include "services/stock_rebuild.hpp"

#include "database/db.hpp"

namespace ferovanta::services::stock {

Result<std::int64_t> rebuild_all(database::Db& /*db*/) {
    // Costing in date order arrives with the stock ledger; until then a ledger has nothing whose
    // cost could differ, so nothing changes.
    return std::int64_t{0};
}

}  // namespace ferovanta::services::stock
