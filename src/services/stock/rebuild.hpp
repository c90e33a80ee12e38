// Re-costing every product's stock ledger in date order and bringing the per-product cache back
// in line with it: the about page's repair action, and the one-time re-cost owed by books from
// before costing kinds existed (schema versions 1 to 4).
#pragma once

#include <cstdint>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::services::stock {

// Locks `db` and runs its own write transaction over every product that has a movement or a cache
// row (deleted, inactive and services alike). Gives the number of products whose cached quantity
// or average cost the re-cost changed; any failure rolls the whole rebuild back.
Result<std::int64_t> rebuild_all(database::Db& db);

}  // namespace ferovanta::services::stock
