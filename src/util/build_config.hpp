// Build-time configuration: the maker's service address and the Google OAuth client. Shipped
// empty; a build sets them with -DFEROVANTA_GOOGLE_CLIENT_ID=… and so on.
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

namespace ferovanta::build {

inline constexpr std::string_view kGoogleClientId = FEROVANTA_GOOGLE_CLIENT_ID;
inline constexpr std::string_view kGoogleClientSecret = FEROVANTA_GOOGLE_CLIENT_SECRET;
inline constexpr std::string_view kServiceBase = FEROVANTA_SERVICE_BASE;

}  // namespace ferovanta::build
