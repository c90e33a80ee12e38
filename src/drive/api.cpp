#include "drive/api.hpp"

#include "drive/oauth.hpp"
#include "net/json_text.hpp"
#include "net/origin.hpp"
#include "util/text.hpp"

namespace ferovanta::drive {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kFilesPath = "/drive/v3/files";
constexpr std::string_view kUploadPath = "/upload/drive/v3/files?uploadType=multipart";

std::string drive_url(std::string_view path) {
    // Google's hosts are constants of the build, so there is always an address.
    return net::url_for(net::Service::GoogleDrive, path).value_or(std::string());
}

std::string with_query(std::string_view path, std::initializer_list<std::pair<std::string_view, std::string_view>> params) {
    std::string out = drive_url(path);
    char sep = '?';
    for (const auto& [name, value] : params) {
        out += sep;
        out += oauth::form_encode(name);
        out += '=';
        out += oauth::form_encode(value);
        sep = '&';
    }
    return out;
}

std::vector<net::Header> bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// A reply outside 200–299 is a failure whatever its body holds; Drive's own words follow when
// its error object carries them.
std::optional<AppError> refused(const net::Response& reply) {
    if (reply.status >= 200 && reply.status <= 299) return std::nullopt;
    std::string text = "Google Drive error: HTTP " + net::status_text(reply.status);
    if (reply.body_complete && reply.body.size() <= kMaxJsonReply) {
        auto read = net::read_json_text(reply.body);
        if (const auto* doc = std::get_if<net::JsonDocument>(&read); doc && doc->value.is_object()) {
            const auto error = doc->value.find("error");
            if (error != doc->value.end() && error->is_object()) {
                const auto message = error->find("message");
                if (message != error->end() && message->is_string()) text += ": " + message->get<std::string>();
            }
        }
    }
    return AppError::message(std::move(text));
}

// The JSON reply of a request that answers one, or the failure.
Result<json> json_reply(net::Request request) {
    request.max_body = kMaxJsonReply;
    const net::Outcome out = http_client().perform(request);
    if (const auto* failed = std::get_if<net::Failure>(&out)) return http_error(failed->description);
    const net::Response& reply = std::get<net::Response>(out);
    if (auto error = refused(reply)) return std::move(*error);
    if (!reply.body_complete) return http_error(net::kDecodeBody);
    auto read = net::read_json_text(reply.body);
    auto* doc = std::get_if<net::JsonDocument>(&read);
    if (doc == nullptr) return http_error(net::kDecodeBody);
    return std::move(doc->value);
}

std::optional<std::string> string_member(const json& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Drive's decimal text: an optional sign and digits only, within 64 bits; anything else is 0.
std::int64_t size_of(const json& resource) {
    const auto text = string_member(resource, "size");
    if (!text || text->empty()) return 0;
    if (text->find_first_not_of("+-0123456789") != std::string::npos) return 0;
    return util::parse_decimal_i64(*text).value_or(0);
}

}  // namespace

net::Client& http_client() {
    // No total: a large upload may take as long as it keeps moving.
    static net::Client client({.connect = std::chrono::seconds(10), .read = std::chrono::seconds(60)});
    return client;
}

AppError http_error(std::string_view description) {
    return AppError::message("Google Drive error: " + std::string(description));
}

DriveFile DriveFile::from_json(const json& resource) {
    DriveFile f;
    f.id = string_member(resource, "id").value_or("");
    f.name = string_member(resource, "name").value_or("");
    f.size = size_of(resource);
    f.created = string_member(resource, "createdTime").value_or("");
    return f;
}

json DriveFile::to_json() const {
    json out = json::object();
    out["id"] = id;
    out["name"] = name;
    out["size"] = size;
    out["created"] = created;
    return out;
}

namespace api {

std::string folder_search_url() {
    const std::string q = "mimeType='" + std::string(kFolderMime) + "' and name='" + std::string(kFolderName) +
                          "' and trashed=false";
    return with_query(kFilesPath, {{"q", q}, {"fields", "files(id,name)"}, {"spaces", "drive"}});
}

std::string folder_create_url() { return drive_url(kFilesPath); }

std::string list_url(std::string_view folder_id) {
    std::string q = "'";
    q.append(folder_id);
    q.append("' in parents and trashed=false");
    return with_query(kFilesPath,
                      {{"q", q}, {"fields", "files(id,name,size,createdTime)"}, {"orderBy", "createdTime desc"}});
}

std::string upload_url() { return drive_url(kUploadPath); }

std::string download_url(std::string_view file_id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // An id from the page must not be able to move the bearer token to another path.
    std::string escaped;
    for (const char ch : file_id) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return drive_url(std::string(kFilesPath) + "/" + escaped + "?alt=media");
}

std::string multipart_body(std::string_view folder_id, std::string_view file_name, std::span<const std::uint8_t> bytes) {
    json meta = json::object();
    meta["name"] = std::string(file_name);
    meta["parents"] = json::array({std::string(folder_id)});
    const std::string metadata = meta.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string b(kBoundary);
    const std::string head = "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n--" +
                             b + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string tail = "\r\n--" + b + "--\r\n";
    std::string body;
    body.reserve(head.size() + bytes.size() + tail.size());
    body += head;
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    body += tail;
    return body;
}

Result<std::string> ensure_folder(const std::string& access_token) {
    FV_ASSIGN(json found, json_reply({.method = net::Method::Get, .url = folder_search_url(), .headers = bearer(access_token)}));
    if (found.is_object()) {
        const auto files = found.find("files");
        if (files != found.end() && files->is_array() && !files->empty()) {
            if (auto id = string_member(files->front(), "id")) return std::move(*id);
        }
    }
    json create = json::object();
    create["mimeType"] = std::string(kFolderMime);
    create["name"] = std::string(kFolderName);
    auto headers = bearer(access_token);
    headers.push_back({"Content-Type", "application/json"});
    FV_ASSIGN(json made, json_reply({.method = net::Method::Post, .url = folder_create_url(), .headers = headers,
                                     .body = create.dump()}));
    auto id = string_member(made, "id");
    if (!id) return AppError::message("Failed to create Drive folder");
    return std::move(*id);
}

Result<std::vector<DriveFile>> list_backups(const fs::path& data_dir) {
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    FV_ASSIGN(std::string folder, ensure_folder(token));
    FV_ASSIGN(json listed, json_reply({.method = net::Method::Get, .url = list_url(folder), .headers = bearer(token)}));
    std::vector<DriveFile> out;
    if (!listed.is_object()) return out;
    const auto files = listed.find("files");
    if (files == listed.end() || !files->is_array()) return out;
    out.reserve(files->size());
    for (const auto& f : *files) out.push_back(DriveFile::from_json(f));
    return out;
}

Result<std::string> upload_backup(const fs::path& data_dir, const std::string& file_name,
                                  std::span<const std::uint8_t> bytes) {
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    FV_ASSIGN(std::string folder, ensure_folder(token));
    net::Request request{.method = net::Method::Post, .url = upload_url(), .headers = bearer(token)};
    request.headers.push_back({"Content-Type", "multipart/related; boundary=" + std::string(kBoundary)});
    request.body = multipart_body(folder, file_name, bytes);
    FV_ASSIGN(json reply, json_reply(std::move(request)));
    auto id = string_member(reply, "id");
    if (!id) return AppError::message("Upload failed: " + reply.dump(-1, ' ', false, json::error_handler_t::replace));
    return std::move(*id);
}

Result<std::string> download_file(const fs::path& data_dir, const std::string& file_id) {
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    net::Outcome out = http_client().perform(
        {.method = net::Method::Get, .url = download_url(file_id), .headers = bearer(token), .max_body = kMaxDownload});
    if (const auto* failed = std::get_if<net::Failure>(&out)) return http_error(failed->description);
    net::Response& reply = std::get<net::Response>(out);
    if (auto error = refused(reply)) return std::move(*error);
    if (!reply.body_complete) return http_error(net::kDecodeBody);
    return std::move(reply.body);
}

}  // namespace api

}  // namespace ferovanta::drive
