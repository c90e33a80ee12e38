// The one way to the trade relay: POST {base}/api/trade{path} with a compact JSON body of the
// endpoint's fields and the installation's credentials, answered by one JSON document. Replies are
// read leniently: a member that is missing or of another JSON type takes the caller's default.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "net/http.hpp"

namespace ferovanta::trade {

// Sends one request; answers the reply's JSON value (null when a complete reply is not JSON) for
// a 2xx status, else the relay's refusal as a message. Blocks for at most the client's time-out.
Result<nlohmann::ordered_json> relay_post(const std::filesystem::path& data_dir, std::string_view path,
                                          const nlohmann::ordered_json& fields);

// The one client of the relay for the whole process: 12 s for each whole exchange.
net::Client& relay_client();

// The shape of relay_post, so that the trade operations can be run against a stand-in.
using RelayPost = std::function<Result<nlohmann::ordered_json>(const std::filesystem::path& data_dir,
                                                               std::string_view path,
                                                               const nlohmann::ordered_json& fields)>;

// The paths whose reply the caller reads; for the others only the status counts.
bool reply_is_read(std::string_view path);

// The messages of the relay client.
inline constexpr std::string_view kUnreachablePrefix = "Cannot reach the trade network: ";
inline constexpr std::string_view kRefused = "The trade network refused that request";

// Lenient reads of a reply member.
std::string reply_text(const nlohmann::ordered_json& reply, std::string_view key, std::string_view fallback);
std::optional<std::string> reply_opt_text(const nlohmann::ordered_json& reply, std::string_view key);
// Only JSON true counts.
bool reply_true(const nlohmann::ordered_json& reply, std::string_view key);
// The "items" array, or an empty one.
const nlohmann::ordered_json& reply_items(const nlohmann::ordered_json& reply);

}  // namespace ferovanta::trade
