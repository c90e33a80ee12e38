/*
 * Turns calls into trade operations and their results into JSON. Listing, supplier linking and
 * invoice preview need just the database. The commands that reach the relay first resolve the data
 * folder, so a failure there ends the command before any trade work starts. An error from a step
 * is returned unchanged, and a success with nothing to report answers JSON null.
 */
#include "commands/trade.hpp"

#include <any>

#include "database/db.hpp"
#include "trade/invoice.hpp"
#include "trade/network.hpp"
#include "trade/posting.hpp"
#include "trade/store.hpp"

namespace ferovanta::commands {

using json = nlohmann::ordered_json;

namespace {

// Copies each element out as a `T`. The cast needs the exact type stored in the `std::any`;
// another type throws `std::bad_any_cast` instead of giving an error Result.
template <class T>
std::vector<T> list_of(const Call& call, std::string_view key) {
    std::vector<T> out;
    for (const std::any& a : call.args.record<std::vector<std::any>>(key)) out.push_back(std::any_cast<const T&>(a));
    return out;
}

// Starting from `json::array()` makes an empty list answer `[]`; a default-constructed value would
// be null.
template <class T>
json array_of(const std::vector<T>& rows) {
    json out = json::array();
    for (const T& r : rows) out.push_back(r.to_json());
    return out;
}

// Initialized once, on the first call, even when threads race for it; the reference stays valid
// between commands.
const trade::RelayPost& relay() {
    static const trade::RelayPost post = trade::relay_post;
    return post;
}

}  // namespace

Result<json> trade_partners(const Call& call) {
    FV_ASSIGN(const auto rows, trade::list_partners(call.args.db()));
    return array_of(rows);
}

Result<json> trade_documents(const Call& call) {
    FV_ASSIGN(const auto rows, trade::list_documents(call.args.db(), call.args.text("direction")));
    return array_of(rows);
}

Result<json> trade_link_supplier(const Call& call) {
    // A missing `supplierId` is passed on as an empty optional, not as 0.
    FV_CHECK(trade::link_supplier(call.args.db(), call.args.integer("partnerId"), call.args.opt_integer("supplierId")));
    return json(nullptr);
}

Result<json> trade_preview_invoice(const Call& call) {
    FV_ASSIGN(const trade::InvoicePreview preview, trade::invoice_preview(call.args.db(), call.args.integer("documentId")));
    return preview.to_json();
}

Result<json> trade_sync(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_ASSIGN(const trade::SyncSummary summary, trade::sync(relay(), dir, call.args.db()));
    return summary.to_json();
}

Result<json> trade_lookup(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_ASSIGN(const trade::PartnerLookup found, trade::lookup(relay(), dir, call.args.text("computerId")));
    return found.to_json();
}

Result<json> trade_request_link(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_ASSIGN(const std::int64_t id, trade::request_link(relay(), dir, call.args.db(), call.args.text("computerId")));
    // The answer is the bare number, not an object around it.
    return json(id);
}

Result<json> trade_respond(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_CHECK(trade::respond(relay(), dir, call.args.db(), call.args.text("remoteLinkId"), call.args.text("action")));
    return json(nullptr);
}

Result<json> trade_send_requirement(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_CHECK(trade::send_requirement(relay(), dir, call.args.db(), call.args.integer("partnerId"),
                                     list_of<trade::RequirementLine>(call, "items"), call.args.opt_text("note")));
    return json(nullptr);
}

Result<json> trade_post_invoice(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    // The date comes from the caller's `today`; no clock is read here.
    FV_ASSIGN(const std::int64_t purchase_id,
              trade::post_invoice(relay(), dir, call.args.db(), call.args.integer("documentId"),
                                  list_of<trade::CodeMapping>(call, "mappings"), call.args.text("today")));
    return json(purchase_id);
}

Result<json> trade_decline(const Call& call) {
    FV_ASSIGN(const auto dir, data_folder(call));
    FV_CHECK(trade::decline(relay(), dir, call.args.db(), call.args.integer("documentId"), call.args.opt_text("note")));
    return json(nullptr);
}

}  // namespace ferovanta::commands
