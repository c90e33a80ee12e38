// Re-costing every product's stock from its movements, in date order.
#pragma once

#include <cstdint>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::services::stock {

// Locks `db` and runs its own transaction; gives the number of products whose figures changed.
Result<std::int64_t> rebuild_all(database::Db& db);

}  // namespace ferovanta::services::stock
