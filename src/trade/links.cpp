// Finding an installation, asking it for a link and answering a link.
#include "trade/network.hpp"

#include "trade/store.hpp"
#include "util/text.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

Result<PartnerLookup> lookup(const RelayPost& relay, const std::filesystem::path& data_dir,
                             std::string_view computer_id) {
    FV_ASSIGN(const json reply, relay(data_dir, "/lookup", json{{"computer_id", util::trim_ws(computer_id)}}));
    return PartnerLookup{reply_text(reply, "org", ""), reply_text(reply, "name", ""),
                         reply_opt_text(reply, "link_status")};
}

Result<std::int64_t> request_link(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                                  std::string_view computer_id) {
    FV_ASSIGN(const PartnerLookup found, lookup(relay, data_dir, computer_id));
    // An empty organisation would be linked as a nameless partner that every other empty
    // answer then lands on.
    if (found.org.empty()) return AppError::message(std::string(kUnknownComputerId));
    FV_ASSIGN(const json reply, relay(data_dir, "/link", json{{"partner_org", found.org}}));
    return upsert_partner(db, found.org, found.name, reply_text(reply, "status", "pending"),
                          reply_text(reply, "id", ""), reply_true(reply, "we_supply"));
}

Status respond(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
               std::string_view remote_link_id, std::string_view action) {
    // An empty id would answer for every partner stored without one.
    if (remote_link_id.empty()) return AppError::message(std::string(kLinkWithoutId));
    FV_ASSIGN(const json reply,
              relay(data_dir, "/link/respond", json{{"link_id", remote_link_id}, {"action", action}}));
    return set_link_status(db, remote_link_id, reply_text(reply, "status", "pending"));
}

}  // namespace ferovanta::trade
