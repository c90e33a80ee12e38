// The trade network's rows: the partner and document lists, one document by id, recording a
// partner from what the relay says, the supplier link, a link's answered status, and storing one
// inbound document. Each operation locks `Db` for its own statements only; none is called with the
// lock held, and none waits on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "trade/records.hpp"

namespace ferovanta::trade {

// Active partners first, then the rest, each group by name in byte order.
Result<std::vector<TradePartner>> list_partners(database::Db& db);
// Pending first, then newest first; at most 200. Any direction but the two stored gives none.
Result<std::vector<PartnerDocument>> list_documents(database::Db& db, std::string_view direction);
inline constexpr int kDocumentListLimit = 200;

// The live partner with that id, on an already locked connection.
Result<std::optional<TradePartner>> partner_by_id(database::Conn& conn, std::int64_t id);
// The live document with that id, with its partner's name.
Result<std::optional<PartnerDocument>> load_document(database::Db& db, std::int64_t id);

// Records or refreshes the partner of one relay organisation (one row per organisation) in one
// transaction; a new row gets the direction "customer" when `we_supply`, else "supplier". Answers
// the partner's id.
Result<std::int64_t> upsert_partner(database::Db& db, std::string_view org_id, std::string_view name,
                                    std::string_view status, std::string_view remote_link_id, bool we_supply);

// Sets or clears the supplier a partner's invoices post against; nothing else is tested.
Status link_supplier(database::Db& db, std::int64_t partner_id, std::optional<std::int64_t> supplier_id);

// Every partner carrying that link id takes the relay's answered status.
Status set_link_status(database::Db& db, std::string_view remote_link_id, std::string_view status);

// One element of the relay's inbox, as the sync read it.
struct InboxDocument {
    std::string id;
    std::string link_id;
    std::string doc_type;
    std::optional<std::string> remote_ref;
    std::string payload;
};

// Stores one inbound document as pending, in its own transaction. Answers false when no partner
// carries its link id, or when a document with its relay id is already stored.
Result<bool> store_inbound_document(database::Db& db, const InboxDocument& doc);

// The values the tables admit.
bool is_link_status(std::string_view status);
bool is_document_type(std::string_view doc_type);

// The date a stored inbound document carries: the payload's "date" when that is a JSON string,
// else "1970-01-01".
std::string inbound_document_date(std::string_view payload);

}  // namespace ferovanta::trade
