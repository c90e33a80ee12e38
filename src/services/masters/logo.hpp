// The shop's logo: one image file in the "branding" folder of the data folder, named
// logo.{png,jpg,gif,webp} after the kind its own first bytes show, and recorded by file name in
// the company profile's `logo_path`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}

namespace ferovanta::services::masters {

inline constexpr std::size_t kMaxLogoBytes = 2'097'152;

struct ImageKind {
    std::string_view extension;  // "png", "jpg", "gif" or "webp"
    std::string_view mime;       // "image/png", …
};

// The image kind told by the first bytes, or none.
std::optional<ImageKind> sniff_image(std::span<const std::uint8_t> bytes);

// The "branding" folder of a data folder.
std::filesystem::path logo_folder(const std::filesystem::path& data_dir);

// Deletes logo.png, logo.jpg, logo.gif and logo.webp in `folder`, in that order, except the one
// with the extension `keep`; every failure (a missing file included) is ignored.
void remove_logo_files(const std::filesystem::path& folder, std::optional<std::string_view> keep = std::nullopt);

// Sets `logo_path` (NULL for none) and `updated_at` of row 1 in one write transaction.
Status set_logo_path(database::Db& db, const std::optional<std::string>& name);

// Validates the image, writes it into `folder` through a temporary file that is synced and then
// renamed over logo.{kind}, records it with set_logo_path, and only then removes the logos of the
// other kinds, so a failure at any step leaves the previous logo in place. Gives the file name.
Result<std::string> store_logo(database::Db& db, const std::filesystem::path& folder,
                               std::span<const std::uint8_t> bytes);

// The logo as a data URL, or none when there is no readable image. `logo_path` is a file name in
// `folder`; an older value that is an absolute path of its own is still honoured. Only a regular
// file of at most kMaxLogoBytes that sniffs as an image is answered.
std::optional<std::string> logo_data_url(const std::filesystem::path& folder, const std::string& logo_path);

// Standard Base64 (RFC 4648) with "=" padding and no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace ferovanta::services::masters
