// The link to the shop's Google account: whether this build has a Google client at all, and the
// refresh token kept after a sign-in. The token is sealed with the protected store; no copy of it
// is ever written in clear.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ferovanta::drive {

inline constexpr std::string_view kNotAvailable =
    "Google Drive backup is not available in this build. Use local backups instead.";
inline constexpr std::string_view kNotConnected = "Google Drive is not connected";

// Whether this build has a Google OAuth client (a test origin brings the fakes' one). The one test
// behind drive_status and the diagnostics.
bool configured();
AppError not_available();

struct StoredToken {
    std::string refresh_token;
    std::optional<std::string> email;  // always written as null, never read
};

// Pretty JSON: one member a line, two spaces, "refresh_token" then "email", no final line break.
std::string write_stored_token(const StoredToken& token);
// None for anything but a JSON object with a string "refresh_token", an "email" that is a string
// or null or absent, neither given twice, and nothing after it but white space.
std::optional<StoredToken> read_stored_token(std::string_view text);

// "secrets/google_token.sealed" in the data folder.
std::filesystem::path token_file(const std::filesystem::path& data_dir);
// The clear file of earlier releases, deleted wherever the link is written or removed.
std::filesystem::path legacy_token_file(const std::filesystem::path& data_dir);

// Whether a token can be sealed here at all: the protected store's own error when it cannot.
Status check_token_store(const std::filesystem::path& data_dir);
// Seals the token and replaces the stored one whole (owner-only, temporary name then rename).
Status save_token(const std::filesystem::path& data_dir, const StoredToken& token);
// The stored token, or none when there is none or it does not open to a valid one.
std::optional<StoredToken> load_token(const std::filesystem::path& data_dir);
// Removes the link; a missing file is no error, nor is any other failure to delete.
void delete_token(const std::filesystem::path& data_dir);

}  // namespace ferovanta::drive
