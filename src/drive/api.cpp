/*
 * Stores backups in a Google Drive folder over the v3 HTTP API: it finds or creates the folder,
 * lists it, and uploads and downloads files. The operations that take a data directory first get
 * an access token from oauth, and listing and uploading then look up the folder id. Requests
 * answered with JSON go through json_reply(), which turns transport failures, refused statuses and
 * unreadable bodies into errors. Uploads from memory and from disk share one streaming routine,
 * while a download passes its body piece by piece to the caller's sink. One HTTP client serves
 * them all.
 */
#include "drive/api.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "drive/oauth.hpp"
#include "net/json_text.hpp"
#include "net/origin.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace ferovanta::drive {

namespace fs = std::filesystem;
using net::string_member;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kFilesPath = "/drive/v3/files";
// Already carries a query string, so it goes to drive_url() directly; with_query() would add a
// second '?'.
constexpr std::string_view kUploadPath = "/upload/drive/v3/files?uploadType=multipart";

std::string drive_url(std::string_view path) {
    // Google's hosts are constants of the build, so there is always an address.
    return net::url_for(net::Service::GoogleDrive, path).value_or(std::string());
}

// The path must not contain a '?' yet. The first pair is joined with '?' and the later ones with
// '&', giving for example "?q=...&fields=...&spaces=...". Names and values are both encoded,
// because the q expressions contain quotes, spaces and '='.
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
    // The size is tested here as well because the reply may belong to a download, whose request
    // sets kMaxDownload and not the limit that json_reply() sets. A body that is cut short, too
    // big or not of the expected shape just leaves the message at the status.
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
    // Replaces whatever limit the caller's request had.
    request.max_body = kMaxJsonReply;
    const net::Outcome out = http_client().perform(request);
    if (const auto* failed = std::get_if<net::Failure>(&out)) return http_error(failed->description);
    const net::Response& reply = std::get<net::Response>(out);
    // The status is judged before the body, so a refused request is reported by its HTTP status
    // even when its body is incomplete or is not JSON.
    if (auto error = refused(reply)) return std::move(*error);
    if (!reply.body_complete) return http_error(net::kDecodeBody);
    auto read = net::read_json_text(reply.body);
    auto* doc = std::get_if<net::JsonDocument>(&read);
    if (doc == nullptr) return http_error(net::kDecodeBody);
    // The value can be any JSON type, not only an object; callers that look up members with find()
    // check is_object() first.
    return std::move(doc->value);
}

// Drive's decimal text: an optional sign and digits only, within 64 bits; anything else is 0.
std::int64_t size_of(const json& resource) {
    const auto text = string_member(resource, "size");
    if (!text || text->empty()) return 0;
    // "1048576" passes and becomes 1048576, while "12.5" gives 0 because of the dot. Signs in odd
    // places pass this filter and are left to the parser, whose failure also gives 0.
    if (text->find_first_not_of("+-0123456789") != std::string::npos) return 0;
    return util::parse_decimal_i64(*text).value_or(0);
}

}  // namespace

// The client is built on the first call and shared from then on; the language makes that first
// construction happen once even if several threads arrive together.
net::Client& http_client() {
    // No total: a large upload may take as long as it keeps moving.
    static net::Client client({.connect = std::chrono::seconds(10), .read = std::chrono::seconds(60)});
    return client;
}

AppError http_error(std::string_view description) {
    return AppError::message("Google Drive error: " + std::string(description));
}

// Missing members become empty text or 0, so one incomplete entry does not fail a whole listing.
// The id can therefore be empty.
DriveFile DriveFile::from_json(const json& resource) {
    DriveFile f;
    f.id = string_member(resource, "id").value_or("");
    f.name = string_member(resource, "name").value_or("");
    f.size = size_of(resource);
    f.created = string_member(resource, "createdTime").value_or("");
    return f;
}

// Not the inverse of from_json(): the date is written as "created" but read from "createdTime",
// and the size is written as a number but read from text.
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
    // Drive's search also matches items in the trash, so without trashed=false a deleted folder
    // could be picked as the place for backups.
    const std::string q = "mimeType='" + std::string(kFolderMime) + "' and name='" + std::string(kFolderName) +
                          "' and trashed=false";
    return with_query(kFilesPath, {{"q", q}, {"fields", "files(id,name)"}, {"spaces", "drive"}});
}

std::string folder_create_url() { return drive_url(kFilesPath); }

// The fields parameter has to name every member that DriveFile::from_json() reads, since Drive
// leaves out the others and they would silently turn into empty text or 0. The newest file comes
// first, an order that list_backups() keeps.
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
        // The unsigned type matters for bytes of 0x80 and above: as a negative char, c >> 4 would
        // index before the start of kHex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            escaped += ch;
        } else {
            // A slash is 0x2F, so its halves 2 and 15 give "%2F", and "a/b" becomes "a%2Fb", still
            // a single path segment. Dots, '?' and '%' are escaped in the same way.
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return drive_url(std::string(kFilesPath) + "/" + escaped + "?alt=media");
}

namespace {

// The parts around the file in an upload's multipart body.
std::pair<std::string, std::string> multipart_frame(std::string_view folder_id, std::string_view file_name) {
    json meta = json::object();
    meta["name"] = std::string(file_name);
    meta["parents"] = json::array({std::string(folder_id)});
    // The replace handler puts a substitute character where the file name holds invalid UTF-8; the
    // default handler would throw.
    const std::string metadata = meta.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string b(kBoundary);
    // The first string ends with the blank line that closes the file part's headers, so the file's
    // bytes must follow at once. The line break that opens the second string belongs to the
    // boundary and not to the file, and the two dashes after the boundary end the whole body.
    return {"--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n--" + b +
                "\r\nContent-Type: application/octet-stream\r\n\r\n",
            "\r\n--" + b + "--\r\n"};
}

}  // namespace

// Puts the whole body in memory, using the same frame that upload_stream() sends in pieces.
std::string multipart_body(std::string_view folder_id, std::string_view file_name, std::span<const std::uint8_t> bytes) {
    const auto [head, tail] = multipart_frame(folder_id, file_name);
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
        // If several folders match, the first one listed is used. An empty result, or a first
        // entry without an id, leads to creating a new folder below.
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
    // A success status alone is not enough: without an id there is no folder to list or to upload
    // into.
    if (!id) return AppError::message("Failed to create Drive folder");
    return std::move(*id);
}

Result<std::vector<DriveFile>> list_backups(const fs::path& data_dir) {
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    // Even a plain listing can create the folder when it does not exist yet.
    FV_ASSIGN(std::string folder, ensure_folder(token));
    FV_ASSIGN(json listed, json_reply({.method = net::Method::Get, .url = list_url(folder), .headers = bearer(token)}));
    std::vector<DriveFile> out;
    if (!listed.is_object()) return out;
    const auto files = listed.find("files");
    // A reply without a files array counts as an empty folder. Refused or unreadable replies have
    // already ended as errors in json_reply().
    if (files == listed.end() || !files->is_array()) return out;
    out.reserve(files->size());
    for (const auto& f : *files) out.push_back(DriveFile::from_json(f));
    return out;
}

namespace {

// The multipart request around a file of `size` bytes that `read` gives, sent piece by piece.
Result<std::string> upload_stream(const fs::path& data_dir, const std::string& file_name, std::uint64_t size,
                                  const util::ByteSource& read) {
    // Token and folder are settled before the body is described, because the folder id is part of
    // the metadata in the frame.
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    FV_ASSIGN(std::string folder, ensure_folder(token));
    net::Request request{.method = net::Method::Post, .url = upload_url(), .headers = bearer(token)};
    request.headers.push_back({"Content-Type", "multipart/related; boundary=" + std::string(kBoundary)});
    const auto [head, tail] = multipart_frame(folder, file_name);
    // The frame from memory, the file from its source: one body, in order.
    request.body_stream = net::Request::Stream{
        .size = head.size() + size + tail.size(),
        .read = [&, at = std::uint64_t{0}](char* into, std::size_t room) mutable -> std::optional<std::size_t> {
            std::size_t n = 0;
            // The position "at" runs over the whole body. With a head of 300 bytes, a file of 1000
            // and a tail of 50, positions 0 to 299 come from the head, 300 to 1299 from the file
            // and 1300 to 1349 from the tail. A call serves one part only, so with room for 512
            // the first call returns 300.
            if (at < head.size()) {
                n = std::min<std::size_t>(room, head.size() - at);
                std::copy_n(head.data() + at, n, into);
            } else if (at < head.size() + size) {
                // Never asks for more than the stated size, so a file that grows during the upload
                // cannot push extra bytes into the tail's place.
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(room, head.size() + size - at));
                auto got = read({reinterpret_cast<std::uint8_t*>(into), want});
                // The total size was announced up front. If the source fails or ends early, that
                // size can no longer be met, so the read reports failure instead of moving on to
                // the tail.
                if (!got.ok() || got.value() == 0) return std::nullopt;
                n = got.value();
            } else {
                // Once the whole body has been given, from equals tail.size() and the call returns
                // 0.
                const auto from = static_cast<std::size_t>(at - head.size() - size);
                n = std::min<std::size_t>(room, tail.size() - from);
                std::copy_n(tail.data() + from, n, into);
            }
            at += n;
            return n;
        }};
    // The reader refers to locals of this function (head, tail, size and the source), so the
    // request has to finish before they go; json_reply() performs it within this call.
    FV_ASSIGN(json reply, json_reply(std::move(request)));
    auto id = string_member(reply, "id");
    if (!id) return AppError::message("Upload failed: " + reply.dump(-1, ' ', false, json::error_handler_t::replace));
    return std::move(*id);
}

}  // namespace

Result<std::string> upload_backup(const fs::path& data_dir, const std::string& file_name,
                                  std::span<const std::uint8_t> bytes) {
    util::ByteSource read = [bytes, at = std::size_t{0}](std::span<std::uint8_t> into) mutable -> Result<std::size_t> {
        // The position never passes the end, so the subtraction cannot wrap; at the end it gives
        // 0. The bytes are viewed and not copied, so the caller's buffer must last until the
        // upload returns.
        const std::size_t n = std::min(into.size(), bytes.size() - at);
        std::copy_n(bytes.data() + at, n, into.data());
        at += n;
        return n;
    };
    return upload_stream(data_dir, file_name, bytes.size(), read);
}

Result<std::string> upload_backup_file(const fs::path& data_dir, const std::string& file_name, const fs::path& file) {
    FV_ASSIGN(const util::FileHandle in, util::open_for_reading(file));
    struct stat st {};
    // The size comes from the open descriptor and not from the path, so it describes the very file
    // being read even if the path is replaced meanwhile.
    if (::fstat(in.fd(), &st) != 0) return AppError::io(errno);
    return upload_stream(data_dir, file_name, static_cast<std::uint64_t>(st.st_size), in.source());
}

// Pieces reach the sink before the transfer is known to be good, so after a failure the caller
// must discard whatever the sink has received.
Status download_file_into(const fs::path& data_dir, const std::string& file_id, const util::ByteSink& out) {
    FV_ASSIGN(std::string token, oauth::access_token(data_dir));
    net::Request request{
        .method = net::Method::Get, .url = download_url(file_id), .headers = bearer(token), .max_body = kMaxDownload};
    Status written;
    std::uint64_t received = 0;
    request.body_sink = [&](const char* data, std::size_t size) {
        // The sink's status is kept outside the callback because the callback can only answer
        // whether to go on.
        written = out({reinterpret_cast<const std::uint8_t*>(data), size});
        received += size;
        return written.ok();
    };
    net::Outcome result = http_client().perform(request);
    // Looked at before the transfer's outcome: when the sink fails, a broken-off transfer is only
    // the consequence, and the sink's own error tells the cause.
    if (!written.ok()) return written;
    if (const auto* failed = std::get_if<net::Failure>(&result)) return http_error(failed->description);
    const net::Response& reply = std::get<net::Response>(result);
    if (auto error = refused(reply)) return std::move(*error);
    if (!reply.body_complete) return http_error(net::kDecodeBody);
    // Drive states the length it sends; a body that does not match it is not the file.
    if (const auto length = reply.header("Content-Length")) {
        // A stated length of 1000 with 998 bytes received fails. A length that does not parse
        // becomes -1, which no byte count equals, so it fails too. Without the header, only
        // body_complete vouches for the body.
        if (util::parse_decimal_i64(*length).value_or(-1) != static_cast<std::int64_t>(received))
            return http_error(net::kDecodeBody);
    }
    return {};
}

// Holds the whole file in memory, with the string serving as a plain byte container that may
// include zero bytes. This sink reports success for each piece, so errors come from the token or
// the transfer.
Result<std::string> download_file(const fs::path& data_dir, const std::string& file_id) {
    std::string content;
    FV_CHECK(download_file_into(data_dir, file_id, [&content](std::span<const std::uint8_t> piece) -> Status {
        content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    }));
    return content;
}

}  // namespace api

}  // namespace ferovanta::drive
