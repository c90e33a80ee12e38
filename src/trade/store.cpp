/*
 * Holds the SQL for partners and their exchanged documents. Reads join a shared column list to a
 * filter and hand each row to the record's from_row, so the lists and single lookups agree on
 * columns. Writes each run in one transaction and lean on the unique org_id and remote_id to
 * settle repeats: a known partner is refreshed, while a known document is left as it stands.
 * Removed rows are marked by deleted_at, which the shared queries filter out.
 */
#include "trade/store.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "database/uuid.hpp"
#include "util/time.hpp"

namespace ferovanta::trade {

namespace {

// The comparison yields 1 or 0, so descending order puts the active partners first.
const std::string kPartnerList = std::string(kPartnerColumns) +
                                 " WHERE deleted_at IS NULL ORDER BY status = 'active' DESC, name";
const std::string kPartnerById = std::string(kPartnerColumns) + " WHERE id = ?1 AND deleted_at IS NULL";
// The joined tables make the d. prefix needed. Only the document's own deleted_at is tested, so
// documents of a deleted partner are still listed.
const std::string kDocumentList = std::string(kDocumentColumns) +
                                  " WHERE d.direction = ?1 AND d.deleted_at IS NULL"
                                  " ORDER BY d.status = 'pending' DESC, d.created_at DESC LIMIT " +
                                  std::to_string(kDocumentListLimit);
const std::string kDocumentById = std::string(kDocumentColumns) + " WHERE d.id = ?1 AND d.deleted_at IS NULL";

}  // namespace

bool is_link_status(std::string_view s) { return s == "pending" || s == "active" || s == "blocked"; }

bool is_document_type(std::string_view t) { return t == "requirement" || t == "order" || t == "invoice"; }

Result<std::vector<TradePartner>> list_partners(database::Db& db) {
    return db.read([](database::Conn& c) {
        return c.query_all(kPartnerList, {}, [](const database::Row& r) { return TradePartner::from_row(r); });
    });
}

Result<std::vector<PartnerDocument>> list_documents(database::Db& db, std::string_view direction) {
    return db.read([&](database::Conn& c) {
        return c.query_all(kDocumentList, {direction},
                           [](const database::Row& r) { return PartnerDocument::from_row(r); });
    });
}

// Takes a connection instead of the database so that a caller can run it inside its own read, as
// send_requirement does.
Result<std::optional<TradePartner>> partner_by_id(database::Conn& conn, std::int64_t id) {
    return conn.query_optional(kPartnerById, {id}, [](const database::Row& r) { return TradePartner::from_row(r); });
}

Result<std::optional<PartnerDocument>> load_document(database::Db& db, std::int64_t id) {
    return db.read([&](database::Conn& c) {
        return c.query_optional(kDocumentById, {id}, [](const database::Row& r) { return PartnerDocument::from_row(r); });
    });
}

// The new uuid, direction and created_at count only when a row is inserted; on a known org_id just
// the name, status, link id and updated_at change.
Result<std::int64_t> upsert_partner(database::Db& db, std::string_view org_id, std::string_view name,
                                    std::string_view status, std::string_view remote_link_id, bool we_supply) {
    const char* direction = we_supply ? "customer" : "supplier";
    const std::int64_t now = unix_now_millis();
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    return db.write([&](database::Tx& tx) -> Result<std::int64_t> {
        // One statement decides insert or update under the lock, so two calls for one
        // organisation never make two rows; the direction is the first call's for good.
        FV_CHECK(tx.execute(
            "INSERT INTO trade_partners (uuid, org_id, name, direction, status, remote_link_id, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) "
            "ON CONFLICT(org_id) DO UPDATE SET name = excluded.name, status = excluded.status, "
            "remote_link_id = excluded.remote_link_id, updated_at = excluded.updated_at",
            {uuid, org_id, name, direction, status, remote_link_id, now}));
        // Read back by org_id because the statement above may have updated an old row instead of
        // inserting one; inside the same transaction no other write can come between.
        return tx.query_value<std::int64_t>("SELECT id FROM trade_partners WHERE org_id = ?1", {org_id});
    });
}

// An empty optional stores NULL and so clears the link. An id that matches no row changes nothing
// and still answers success.
Status link_supplier(database::Db& db, std::int64_t partner_id, std::optional<std::int64_t> supplier_id) {
    const std::int64_t now = unix_now_millis();
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("UPDATE trade_partners SET supplier_id = ?2, updated_at = ?3 WHERE id = ?1",
                            {partner_id, supplier_id, now}));
        return {};
    });
}

Status set_link_status(database::Db& db, std::string_view remote_link_id, std::string_view status) {
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("UPDATE trade_partners SET status = ?2, updated_at = ?3 WHERE remote_link_id = ?1",
                            {remote_link_id, status, unix_now_millis()}));
        return {};
    });
}

std::string inbound_document_date(std::string_view payload) {
    // The last argument turns parse exceptions off: broken JSON gives a discarded value, which is
    // not an object and so falls to the default date. {"date":"2024-05-01"} gives 2024-05-01,
    // while a numeric date gives 1970-01-01.
    const auto parsed = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (parsed.is_object()) {
        auto it = parsed.find("date");
        if (it != parsed.end() && it->is_string()) return it->get<std::string>();
    }
    return "1970-01-01";
}

Result<bool> store_inbound_document(database::Db& db, const InboxDocument& doc) {
    // The date and uuid are made before the transaction opens, which keeps the parsing out of the
    // locked part.
    const std::string date = inbound_document_date(doc.payload);
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    return db.write([&](database::Tx& tx) -> Result<bool> {
        FV_ASSIGN(const auto partner, tx.query_optional_value<std::int64_t>(
                                          "SELECT id FROM trade_partners WHERE remote_link_id = ?1 LIMIT 1",
                                          {doc.link_id}));
        // The document row needs a partner id, so one with an unknown link is left unstored and
        // reported as false, not as an error.
        if (!partner) return false;
        FV_ASSIGN(const std::int64_t inserted,
                  tx.execute("INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, remote_ref, "
                             "doc_date, payload_json, status, remote_id, created_at, updated_at) "
                             "VALUES (?1, ?2, 'inbound', ?3, ?4, ?5, ?6, 'pending', ?7, ?8, ?8) "
                             "ON CONFLICT(remote_id) DO NOTHING",
                             {uuid, *partner, doc.doc_type, doc.remote_ref, date, doc.payload, doc.id,
                              unix_now_millis()}));
        // A document whose remote_id is already stored inserts 0 rows and gives false, so fetching
        // it twice neither duplicates it nor resets its status to pending.
        return inserted > 0;
    });
}

}  // namespace ferovanta::trade
