#include "services/stock/rebuild.hpp"

#include <vector>

#include "database/db.hpp"
#include "services/stock/posting.hpp"

namespace ferovanta::services::stock {

Result<std::int64_t> rebuild_all(database::Db& db) {
    return db.write([](database::Tx& tx) -> Result<std::int64_t> {
        // All ids first: the re-costs below write the cache this query reads.
        FV_ASSIGN(const std::vector<std::int64_t> products,
                  tx.query_all("SELECT DISTINCT product_id FROM stock_movements UNION SELECT product_id FROM "
                               "product_stock",
                               {}, [](const database::Row& r) { return r.get<std::int64_t>(0); }));
        std::int64_t changed = 0;
        for (const std::int64_t product : products) {
            FV_ASSIGN(const Holding cached, read_stock_cache(tx, product));
            // Rewrites the cache row (with the current time) even when nothing changed.
            FV_ASSIGN(const Holding rebuilt, recost_product(tx, product));
            if (rebuilt != cached) ++changed;
        }
        return changed;
    });
}

}  // namespace ferovanta::services::stock
