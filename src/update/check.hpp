// The update check behind `update_status`: answer from the stored manifest while the last
// successful fetch is less than a day old, else fetch it from the update host and store it.
//
//   update::UpdateStatus s = update::check_status(db, /*force=*/false);   // never fails
//
// A stored check time later than now counts as stale: a clock that once ran ahead must not stop
// the check until it catches up; the next successful fetch writes the true time over it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "net/http.hpp"
#include "update/mod.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::update {

inline constexpr std::int64_t kFreshForSeconds = 86'400;
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
inline constexpr std::string_view kManifestPath = "/api/latest";

// MANIFEST_URL: the update host's base followed by "/api/latest"; none in a build without an
// update host (and without a test origin).
std::optional<std::string> manifest_url();

// The update check's own client: 8 s for the whole exchange, 4 s to connect. libcurl cannot fail
// to make it, so there is no fallback client with default settings.
net::Client& http_client();

// One GET of the manifest: the manifest, or the error text the reply carries.
std::variant<Manifest, std::string> fetch_manifest();

UpdateStatus check_status(database::Db& db, bool force);
// The same with the clock given (whole Unix seconds), for tests.
UpdateStatus check_status(database::Db& db, bool force, const std::function<std::int64_t()>& now_secs);

}  // namespace ferovanta::update
