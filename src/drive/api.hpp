// The Google Drive v3 client: the app folder "Ferovanta", the backups listed in it, a backup
// uploaded into it (one multipart request) and a file downloaded by its id. Every call carries a
// fresh access token; every failure is a message for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "net/http.hpp"
#include "util/files.hpp"

namespace ferovanta::drive {

inline constexpr std::string_view kFolderName = "Ferovanta";
inline constexpr std::string_view kFolderMime = "application/vnd.google-apps.folder";
inline constexpr std::string_view kBoundary = "ferovanta_boundary_a1b2c3";
inline constexpr std::size_t kMaxJsonReply = std::size_t{16} << 20;
// The largest backup file there is (the largest image AES-GCM seals, and the file's 48 bytes of
// its own): a download goes to disk as it arrives, so only the format bounds it.
inline constexpr std::size_t kMaxDownload = (std::size_t{1} << 36) - 32 + 48;

// The shared Drive client: 10 s to connect, 60 s without progress either way, no total.
net::Client& http_client();
// "Google Drive error: {}" with the online layer's description.
AppError http_error(std::string_view description);

struct DriveFile {
    std::string id;
    std::string name;
    std::int64_t size = 0;
    std::string created;

    static DriveFile from_json(const nlohmann::ordered_json& resource);
    nlohmann::ordered_json to_json() const;
};

namespace api {

// The addresses, for the requests and their tests.
std::string folder_search_url();
std::string folder_create_url();
std::string list_url(std::string_view folder_id);
std::string upload_url();
std::string download_url(std::string_view file_id);
// The multipart body of an upload, byte for byte.
std::string multipart_body(std::string_view folder_id, std::string_view file_name,
                           std::span<const std::uint8_t> bytes);

Result<std::string> ensure_folder(const std::string& access_token);
Result<std::vector<DriveFile>> list_backups(const std::filesystem::path& data_dir);
Result<std::string> upload_backup(const std::filesystem::path& data_dir, const std::string& file_name,
                                  std::span<const std::uint8_t> bytes);
Result<std::string> download_file(const std::filesystem::path& data_dir, const std::string& file_id);
// The same two for a file on disk, moved piece by piece (any size, little memory). What `out`
// received is of no use unless the download answers ok: give it a temporary file.
Result<std::string> upload_backup_file(const std::filesystem::path& data_dir, const std::string& file_name,
                                       const std::filesystem::path& file);
Status download_file_into(const std::filesystem::path& data_dir, const std::string& file_id,
                          const util::ByteSink& out);

}  // namespace api

}  // namespace ferovanta::drive
