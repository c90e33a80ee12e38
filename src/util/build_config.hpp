// Build-time configuration: the maker's service addresses and the Google OAuth client. Shipped
// empty; a build sets them with cmake -DFEROVANTA_SERVICE_BASE=https://… and so on (CMakeLists.txt
// refuses a base that is not an https origin without a trailing slash).
//
// Nothing outside src/net/ reads these directly: net::base() and net::google_client() answer the
// test origin in their place when FEROVANTA_TEST_ORIGIN is set.
#pragma once

#include <string_view>

#ifndef FEROVANTA_GOOGLE_CLIENT_ID
#define FEROVANTA_GOOGLE_CLIENT_ID ""
#endif
#ifndef FEROVANTA_GOOGLE_CLIENT_SECRET
#define FEROVANTA_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef FEROVANTA_SERVICE_BASE
#define FEROVANTA_SERVICE_BASE ""
#endif
#ifndef FEROVANTA_UPDATE_BASE
#define FEROVANTA_UPDATE_BASE ""
#endif

namespace ferovanta::build {

inline constexpr std::string_view kGoogleClientId = FEROVANTA_GOOGLE_CLIENT_ID;
inline constexpr std::string_view kGoogleClientSecret = FEROVANTA_GOOGLE_CLIENT_SECRET;
// The maker's API: online backups ("/api/backup") and the trade relay ("/api/trade").
inline constexpr std::string_view kServiceBase = FEROVANTA_SERVICE_BASE;
// The update host ("/api/latest").
inline constexpr std::string_view kUpdateBase = FEROVANTA_UPDATE_BASE;

}  // namespace ferovanta::build
