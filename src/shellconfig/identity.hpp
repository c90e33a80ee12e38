// Who the application is. The identifier names the data folder: changing it moves all stored
// data to a new, empty folder, so it never changes between releases.
#pragma once

#include <string_view>

namespace ferovanta::shellconfig {

inline constexpr std::string_view kProductName = "Ferovanta";
inline constexpr std::string_view kVersion = "0.9.0";
inline constexpr std::string_view kIdentifier = "in.ferovanta.desktop";
inline constexpr std::string_view kVendor = "Ferovanta Software";
inline constexpr std::string_view kDescription = "Offline-first Linux desktop ERP";

}  // namespace ferovanta::shellconfig
