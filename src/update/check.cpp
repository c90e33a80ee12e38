/*
 * Answers an update query from the settings table or from the network. check_status first weighs
 * the stored check time; when that is stale or missing, or the caller forces it, fetch_manifest
 * makes one request and the result is stored with its time. A failed fetch leaves both settings
 * alone, so the reply pairs the old manifest and old time with the new error text.
 */
#include "update/check.hpp"

#include <chrono>

#include "database/db.hpp"
#include "database/settings.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::update {

namespace {

constexpr std::string_view kUnreachable = "Could not reach the update server: ";
constexpr std::string_view kUnreadable = "Could not read the update information: ";

// A failed read and a missing setting both come out as none, which check_status takes as a reason
// to fetch.
std::optional<std::int64_t> stored_check_time(database::Db& db) {
    auto stored = db.read([](database::Conn& conn) { return database::get_setting(conn, kCheckedAtKey); });
    if (!stored.ok() || !stored.value()) return std::nullopt;
    return util::parse_decimal_i64(*stored.value());
}

// The limit itself is stale: a check stored at 1,000,000 is fresh up to 1,086,399 and no longer at
// 1,086,400.
bool fresh(std::int64_t stored, std::int64_t now) {
    if (stored > now) return false;
    // Both are 64-bit; their difference need not be.
    return static_cast<__int128>(now) - stored < kFreshForSeconds;
}

}  // namespace

std::optional<std::string> manifest_url() { return net::url_for(net::Service::Update, kManifestPath); }

// Made on the first call and shared by the whole process; the language makes that first call
// thread-safe.
net::Client& http_client() {
    static net::Client client({.total = std::chrono::seconds(8), .connect = std::chrono::seconds(4)});
    return client;
}

std::variant<Manifest, std::string> fetch_manifest() {
    const auto url = manifest_url();
    if (!url) return std::string(kUnreachable) + net::not_configured().description;
    const net::Outcome out = http_client().perform({.method = net::Method::Get, .url = *url, .max_body = kMaxManifestBytes});
    if (const auto* failed = std::get_if<net::Failure>(&out)) return std::string(kUnreachable) + failed->description;
    const net::Response& reply = std::get<net::Response>(out);
    if (reply.status < 200 || reply.status > 299) return "Update server returned " + net::status_text(reply.status);
    const std::string unreadable = std::string(kUnreadable) + std::string(net::kDecodeBody);
    // An incomplete body is refused before parsing. It gets the same text as a body that is no
    // manifest, and the reader's own reason is dropped.
    if (!reply.body_complete) return unreadable;
    auto read = read_manifest(reply.body);
    if (auto* m = std::get_if<Manifest>(&read)) return std::move(*m);
    return unreadable;
}

UpdateStatus check_status(database::Db& db, bool force) {
    return check_status(db, force, [] { return unix_now_millis() / 1000; });
}

UpdateStatus check_status(database::Db& db, bool force, const std::function<std::int64_t()>& now_secs) {
    const auto stored = stored_check_time(db);
    if (!force && stored && fresh(*stored, now_secs())) return build_status(cached_manifest(db), stored, std::nullopt);

    auto fetched = fetch_manifest();
    if (auto* error = std::get_if<std::string>(&fetched)) return build_status(cached_manifest(db), stored, *error);

    Manifest manifest = std::move(std::get<Manifest>(fetched));
    // Read again after the exchange, so the stored time is that of the answer and not of the call.
    const std::int64_t now = now_secs();
    // The text must be made before the manifest is moved into the status below.
    const std::string text = write_manifest(manifest);
    // A failed store changes nothing the user needs to know: the answer is still true, and the
    // next call simply fetches again.
    (void)db.write([&](database::Tx& tx) -> Status {
        // The manifest goes first: if it cannot be stored, the time is not written either, and the
        // old copy does not pass for a new one.
        if (auto st = database::put_setting(tx, kManifestKey, text); !st.ok()) return st;
        return database::put_setting(tx, kCheckedAtKey, std::to_string(now));
    });
    return build_status(std::move(manifest), now, std::nullopt);
}

}  // namespace ferovanta::update
