// Bringing the local partners and inbound documents up to date with the relay.
#include "trade/network.hpp"

#include "logging/log.hpp"
#include "trade/store.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

Result<SyncSummary> sync(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db) {
    SyncSummary summary;
    FV_ASSIGN(const json links, relay(data_dir, "/links", json::object()));
    // An element the tables cannot hold is passed over: the relay keeps listing it, and refusing
    // it would stop every later sync before the inbox.
    std::int64_t skipped_links = 0;
    for (const json& e : reply_items(links)) {
        const std::string org = reply_text(e, "partner_org", "");
        const std::string status = reply_text(e, "status", "pending");
        if (org.empty() || !is_link_status(status)) {
            ++skipped_links;
            continue;
        }
        FV_CHECK(upsert_partner(db, org, reply_text(e, "partner_name", ""), status, reply_text(e, "id", ""),
                                reply_true(e, "we_supply")));
        ++summary.partners;
    }
    if (skipped_links > 0) logging::warn("commands", "trade sync passed over {} link(s) it cannot store", skipped_links);

    FV_ASSIGN(const json inbox, relay(data_dir, "/inbox", json::object()));
    std::int64_t without_id = 0;
    std::int64_t unstorable = 0;
    for (const json& e : reply_items(inbox)) {
        InboxDocument doc{reply_text(e, "id", ""), reply_text(e, "link_id", ""), reply_text(e, "doc_type", "invoice"),
                          reply_opt_text(e, "remote_ref"), reply_text(e, "payload", "{}")};
        // Without its relay id a document could never be told from the next one without it, nor
        // acknowledged; without a link id it would join whichever partner has none.
        if (doc.id.empty()) {
            ++without_id;
            continue;
        }
        if (doc.link_id.empty() || !is_document_type(doc.doc_type)) {
            ++unstorable;
            continue;
        }
        FV_ASSIGN(const bool stored, store_inbound_document(db, doc));
        if (stored) ++summary.documents;
    }
    if (without_id > 0) logging::warn("commands", "trade sync passed over {} document(s) without an id", without_id);
    if (unstorable > 0) logging::warn("commands", "trade sync passed over {} document(s) it cannot store", unstorable);
    return summary;
}

}  // namespace ferovanta::trade
