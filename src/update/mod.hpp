// The release manifest, version order and the update status reply. Pure apart from
// cached_manifest, which reads the stored copy.
//
// On Linux the platform build is the manifest's `linux` entry (a Windows installer is of no use
// here): it is read from the key `linux`, written back under it, and a `windows` entry is skipped
// like any other unknown key. Only the object form of the records is read; an array of values in
// field order is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ferovanta::database {
class Db;
}

namespace ferovanta::update {

// The program's own version, as the application identity carries it.
std::string_view current_version();

struct LinuxBuild {
    std::optional<std::string> url = std::nullopt;
    bool operator==(const LinuxBuild&) const = default;
};

struct Manifest {
    std::string version = {};  // exactly as published
    std::optional<std::string> released = std::nullopt;
    std::optional<std::string> summary = std::nullopt;
    std::optional<std::string> download_page_url = std::nullopt;  // "downloadPageUrl"
    std::optional<LinuxBuild> linux_build = std::nullopt;         // "linux"
    bool operator==(const Manifest&) const = default;
};

// The manifest in a JSON text, or the reader's reason it is not one.
std::variant<Manifest, std::string> read_manifest(std::string_view text);
// Compact, the five keys always present in their order, null for each absent value.
std::string write_manifest(const Manifest& manifest);

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

// "v1.2.3-beta" -> (1, 2, 3); none for a text that is not a version.
std::optional<Version> parse_version(std::string_view text);

struct UpdateStatus {
    std::string current;
    std::optional<std::string> latest;
    bool update_available = false;
    std::optional<std::string> released;
    std::optional<std::string> summary;
    std::optional<std::string> url;
    std::optional<std::int64_t> checked_at;
    std::optional<std::string> error;

    // All eight keys in this order, null for each absent value.
    nlohmann::ordered_json to_json() const;
};

UpdateStatus build_status(std::optional<Manifest> manifest, std::optional<std::int64_t> checked_at,
                          std::optional<std::string> error);

// The stored copy, or none when it is missing or unreadable (which is left in place).
std::optional<Manifest> cached_manifest(database::Db& db);

// Settings keys of the update check.
inline constexpr std::string_view kManifestKey = "update_manifest";
inline constexpr std::string_view kCheckedAtKey = "update_checked_at";

}  // namespace ferovanta::update
