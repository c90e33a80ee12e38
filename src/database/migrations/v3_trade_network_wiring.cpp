#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 3: the relay's identifiers. Nullable columns added in place, so an existing database
// upgrades without a rebuild.
const std::string_view kTradeNetworkWiring = R"sql(
ALTER TABLE trade_partners ADD COLUMN remote_link_id TEXT;
ALTER TABLE partner_documents ADD COLUMN remote_id TEXT;

CREATE INDEX IF NOT EXISTS idx_trade_partners_remote ON trade_partners(remote_link_id);
-- Not partial: rows whose remote_id is NULL never collide with each other anyway.
CREATE UNIQUE INDEX IF NOT EXISTS idx_partner_docs_remote ON partner_documents(remote_id);
)sql";

}  // namespace ferovanta::database::migrations::scripts
