/*
 * Turns rows of the partner and document queries into records, and records into JSON objects.
 * Reading goes by column position straight into the members in declaration order, so the column
 * lists, the indexes here and the struct members must change together. Keys are written in the
 * order they are assigned, and absent values are written as null.
 */
#include "trade/records.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

namespace {

json optional_json(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

// Most columns are text, so two swapped ones would still compile and run with wrong values. Column
// 5 can be read as a plain string because the query replaces NULL with ''; supplier_id at 6 has no
// such cover and is read as an optional.
TradePartner TradePartner::from_row(const database::Row& row) {
    return {row.get<std::int64_t>(0),
            row.get<std::string>(1),
            row.get<std::string>(2),
            row.get<std::string>(3),
            row.get<std::string>(4),
            row.get<std::string>(5),
            row.get<std::optional<std::int64_t>>(6),
            row.get<std::string>(7)};
}

json TradePartner::to_json() const {
    json j = json::object();
    j["id"] = id;
    j["org_id"] = org_id;
    j["name"] = name;
    j["status"] = status;
    j["direction"] = direction;
    j["remote_link_id"] = remote_link_id;
    j["supplier_id"] = optional_json(supplier_id);
    j["inbound_policy"] = inbound_policy;
    return j;
}

PartnerDocument PartnerDocument::from_row(const database::Row& row) {
    return {row.get<std::int64_t>(0),
            row.get<std::int64_t>(1),
            row.get<std::string>(2),
            row.get<std::string>(3),
            row.get<std::string>(4),
            row.get<std::string>(5),
            row.get<std::optional<std::string>>(6),
            row.get<std::string>(7),
            row.get<std::string>(8),
            row.get<std::string>(9),
            row.get<std::optional<std::int64_t>>(10),
            row.get<std::int64_t>(11)};
}

// The payload goes out as one JSON string, not as a nested object, so a reader has to parse it a
// second time.
json PartnerDocument::to_json() const {
    json j = json::object();
    j["id"] = id;
    j["partner_id"] = partner_id;
    j["partner_name"] = partner_name;
    j["remote_id"] = remote_id;
    j["direction"] = direction;
    j["doc_type"] = doc_type;
    j["remote_ref"] = optional_json(remote_ref);
    j["doc_date"] = doc_date;
    j["payload_json"] = payload_json;
    j["status"] = status;
    j["purchase_id"] = optional_json(purchase_id);
    j["created_at"] = created_at;
    return j;
}

json PartnerLookup::to_json() const {
    json j = json::object();
    j["org"] = org;
    j["name"] = name;
    j["link_status"] = optional_json(link_status);
    return j;
}

json SyncSummary::to_json() const {
    json j = json::object();
    j["partners"] = partners;
    j["documents"] = documents;
    return j;
}

}  // namespace ferovanta::trade
