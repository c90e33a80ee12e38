// The trade commands that reach the relay: links, the sync, requirements, and the answers to an
// inbound invoice. Each takes the relay as a parameter (relay_post in the program) and never holds
// `Db` while a request is in flight: it locks only for its own database steps, before or after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "trade/payload.hpp"
#include "trade/records.hpp"
#include "trade/relay.hpp"

namespace ferovanta::trade {

inline constexpr std::string_view kUnknownComputerId = "No installation with that Computer ID is on the trade network.";
inline constexpr std::string_view kLinkWithoutId =
    "This link has no id on the trade network yet. Press Check for updates and try again.";

// Which organisation owns a Computer ID (trimmed of white space first).
Result<PartnerLookup> lookup(const RelayPost& relay, const std::filesystem::path& data_dir, std::string_view computer_id);

// Looks the Computer ID up, asks for a link to its organisation and records the partner; answers
// its local id.
Result<std::int64_t> request_link(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                                  std::string_view computer_id);

// Passes the user's answer to a link on and stores the status the relay gives back.
Status respond(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
               std::string_view remote_link_id, std::string_view action);

// Records every link the relay lists, then stores every new document of the inbox.
Result<SyncSummary> sync(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db);

// Sends a requirement to an active partner and, once the relay took it, keeps an outbound copy.
Status send_requirement(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                        std::int64_t partner_id, const std::vector<RequirementLine>& lines,
                        const std::optional<std::string>& note);

}  // namespace ferovanta::trade
