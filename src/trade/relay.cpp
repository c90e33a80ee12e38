#include "trade/relay.hpp"

#include <chrono>

#include "account/credentials.hpp"
#include "net/http.hpp"
#include "net/json_text.hpp"
#include "util/text.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

namespace {

// A relay reply larger than this is not a reply this program can use.
constexpr std::size_t kMaxReply = std::size_t{64} << 20;

Result<json> unreachable(std::string_view why) { return AppError::message(std::string(kUnreachablePrefix) + std::string(why)); }

}  // namespace

net::Client& relay_client() {
    // Shared, so connections to the relay are reused; the time covers connecting and the reply.
    static net::Client client({.total = std::chrono::seconds(12)});
    return client;
}

Result<json> relay_post(const std::filesystem::path& data_dir, std::string_view path, const json& fields) {
    FV_ASSIGN(const account::Credentials credentials, account::credentials(data_dir));
    const auto url = net::url_for(net::Service::Maker, "/api/trade" + std::string(path));
    if (!url) return unreachable(net::not_configured().description);
    net::Request request{.method = net::Method::Post,
                         .url = *url,
                         .headers = {{"Content-Type", "application/json"}},
                         .body = account::request_body(credentials, fields).dump(),
                         .max_body = kMaxReply};
    net::Outcome outcome = relay_client().perform(request);
    if (const auto* failed = std::get_if<net::Failure>(&outcome)) return unreachable(failed->description);
    const net::Response& reply = std::get<net::Response>(outcome);
    const bool success = reply.status >= 200 && reply.status <= 299;
    // A reply cut off part-way would read as "nothing waiting"; where the caller reads the reply,
    // that is a failure to reach the relay, not an empty answer.
    if (!reply.body_complete && success && reply_is_read(path)) return unreachable(net::kDecodeBody);
    const std::string text = reply.body_complete ? util::utf8_lossy(reply.body) : std::string();
    json value = net::lenient_json(text);
    if (success) return value;
    if (value.is_object()) {
        auto it = value.find("error");
        if (it != value.end() && it->is_string()) return AppError::message(it->get<std::string>());
    }
    return AppError::message(std::string(kRefused));
}

}  // namespace ferovanta::trade
