// The client of Ferovanta Cloud, the maker's online backup service. It moves finished encrypted
// backup files (never a passphrase) to the service and back:
//
//   auto done = cloud::upload_backup(data_dir, "backup-1700000000000.enc", bytes);  // ticket, PUT, completion
//   auto items = cloud::list_backups(data_dir);
//   auto file = cloud::download_backup(data_dir, items->at(0).id);  // checked by length, then digest
//
// API requests are JSON POSTs to {maker}/api/backup{path} carrying the installation's credentials;
// the file itself goes straight to storage through the presigned PUT and GET the API hands out.
// Every failure is a Message meant for the user; nothing is logged, retried or kept on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/format.hpp"
#include "error.hpp"
#include "net/http.hpp"

namespace ferovanta::cloud {

inline constexpr std::string_view kAppVersion = "0.9.0";
// An API reply longer than this is not one the client reads (it counts as empty).
inline constexpr std::size_t kMaxApiReply = std::size_t{16} << 20;

// One backup held by the service, as it reports it; written back with these nine keys in order.
struct CloudBackup {
    std::string id;
    std::string file_name;
    std::uint64_t size_bytes = 0;
    std::string sha256;
    std::string machine_id;
    std::optional<std::string> app_version;
    std::string status;
    std::string created_at;
    std::optional<std::string> completed_at;

    nlohmann::ordered_json to_json() const;
    bool operator==(const CloudBackup&) const = default;
};

// A storage request prepared and signed by the service.
struct PresignedRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order the service sent them
};

struct UploadTicket {
    std::string backup_id;
    PresignedRequest upload;
};

struct DownloadTicket {
    std::string url;
    CloudBackup backup;
};

// The record readers: the record, or the reader's description of why the value is not one
// ("missing field `status`", "invalid value: integer `-1`, expected u64").
std::variant<CloudBackup, std::string> read_cloud_backup(const nlohmann::ordered_json& value);
std::variant<UploadTicket, std::string> read_upload_ticket(const nlohmann::ordered_json& value);
std::variant<DownloadTicket, std::string> read_download_ticket(const nlohmann::ordered_json& value);
std::variant<std::vector<CloudBackup>, std::string> read_listing(const nlohmann::ordered_json& value);

// The process's shared clients: API requests 20 s in all, storage transfers 900 s in all.
net::Client& api_client();
net::Client& storage_client();

// 64 lower-case hexadecimal digits.
std::string sha256_hex(const void* data, std::size_t size);
inline std::string sha256_hex(const backup::Bytes& bytes) { return sha256_hex(bytes.data(), bytes.size()); }

// One API request: the caller's fields (an object; anything else adds nothing) with the
// credentials, written with sorted keys. The reply's JSON value for a 2xx status (null when the
// body is empty, not JSON or could not be read whole), else the service's refusal.
Result<nlohmann::ordered_json> post(const std::filesystem::path& data_dir, std::string_view path,
                                    const nlohmann::ordered_json& fields);

// Files one encrypted backup with the service; the record it completed.
Result<CloudBackup> upload_backup(const std::filesystem::path& data_dir, const std::string& file_name,
                                  const backup::Bytes& bytes);
// The same for a backup file, read from disk piece by piece as it is sent (any size, little memory).
Result<CloudBackup> upload_backup_file(const std::filesystem::path& data_dir, const std::string& file_name,
                                       const std::filesystem::path& file);
// The installation's backups in the service's order.
Result<std::vector<CloudBackup>> list_backups(const std::filesystem::path& data_dir);
// The stored file, still encrypted, once its length and then its digest match the service's record.
Result<backup::Bytes> download_backup(const std::filesystem::path& data_dir, const std::string& backup_id);
// The same written piece by piece into `out` as it arrives. Whatever `out` received is of no use
// unless this answers ok (the length and the digest are known only at the end): give it a
// temporary file, and drop that on failure.
Status download_backup_into(const std::filesystem::path& data_dir, const std::string& backup_id,
                            const util::ByteSink& out);

// The message of a storage refusal of the upload, from its status and reply body.
std::string upload_refusal(int status, std::string_view body);

}  // namespace ferovanta::cloud
