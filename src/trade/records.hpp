// The trade network's local records: partners (organisations linked on the relay) and the
// documents exchanged with them, as read from their rows and written as JSON; and the two small
// replies of the link look-up and the sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "database/statement.hpp"

namespace ferovanta::trade {

struct TradePartner {
    std::int64_t id = 0;
    std::string org_id;
    std::string name;
    std::string status;     // "pending", "active" or "blocked"
    std::string direction;  // "supplier" or "customer"
    std::string remote_link_id;  // "" when the relay gave none
    std::optional<std::int64_t> supplier_id;
    std::string inbound_policy;

    // From a row of kPartnerColumns, by position.
    static TradePartner from_row(const database::Row& row);
    nlohmann::ordered_json to_json() const;
};

struct PartnerDocument {
    std::int64_t id = 0;
    std::int64_t partner_id = 0;
    std::string partner_name;
    std::string remote_id;  // "" when none
    std::string direction;  // "inbound" or "outbound"
    std::string doc_type;   // "requirement", "order" or "invoice"
    std::optional<std::string> remote_ref;
    std::string doc_date;
    std::string payload_json;
    std::string status;
    std::optional<std::int64_t> purchase_id;
    std::int64_t created_at = 0;

    // From a row of kDocumentColumns, by position.
    static PartnerDocument from_row(const database::Row& row);
    nlohmann::ordered_json to_json() const;
};

// The relay's answer about one Computer ID.
struct PartnerLookup {
    std::string org;
    std::string name;
    std::optional<std::string> link_status;
    nlohmann::ordered_json to_json() const;
};

struct SyncSummary {
    std::int64_t partners = 0;
    std::int64_t documents = 0;
    nlohmann::ordered_json to_json() const;
};

// The columns of a partner and of a document, in their records' member order; the statements
// that read them continue with FROM … WHERE … .
inline constexpr const char* kPartnerColumns =
    "SELECT id, org_id, name, status, direction, COALESCE(remote_link_id, ''), supplier_id, inbound_policy "
    "FROM trade_partners";
inline constexpr const char* kDocumentColumns =
    "SELECT d.id, d.partner_id, p.name, COALESCE(d.remote_id, ''), d.direction, d.doc_type, d.remote_ref, "
    "d.doc_date, d.payload_json, d.status, d.purchase_id, d.created_at "
    "FROM partner_documents d JOIN trade_partners p ON p.id = d.partner_id";

}  // namespace ferovanta::trade
