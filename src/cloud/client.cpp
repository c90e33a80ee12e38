/*
 * Uploads, lists and downloads backups through an online backup service, which hands out links so
 * that the file bytes travel directly between this program and storage. Every service call goes
 * through post, which adds the credentials and turns a refusal into an error; the JSON it returns
 * passes through readers that give either a filled record or the reason it did not fit. An upload
 * must run in order: ticket, PUT to storage, then the completion call that returns the finished
 * record. A download asks for a ticket, streams the file to the caller's sink while hashing it,
 * and accepts it only if size and digest match the ticket. Two shared HTTP clients keep the short
 * limit of service calls apart from the long one of file transfers.
 */
#include "cloud/client.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "account/credentials.hpp"
#include "net/json_text.hpp"
#include "net/origin.hpp"
#include "services/masters/json_fields.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace ferovanta::cloud {

using json = nlohmann::ordered_json;
namespace fields = services::masters::json_fields;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnreachable = "Cannot reach Ferovanta Cloud: ";
constexpr std::string_view kRefused = "Ferovanta Cloud refused that request";
constexpr std::string_view kUnexpected = "Unexpected reply from the backup service: ";
constexpr std::string_view kUploadUnfinished = "The backup upload did not finish: ";
constexpr std::string_view kDownloadUnsent = "Cannot download the backup: ";
constexpr std::string_view kDownloadUnfinished = "The download did not finish: ";
constexpr std::string_view kDamaged =
    "The downloaded backup is incomplete or damaged. Try again, or choose another backup.";
// Both hints start with a space because upload_refusal appends them directly after a full stop.
constexpr std::string_view kLinkHint = " The upload link expired or was refused. Try again.";
constexpr std::string_view kClockHint = " This computer's clock is wrong — correct it and try again.";

AppError message(std::string_view prefix, std::string_view detail) {
    return AppError::message(std::string(prefix) + std::string(detail));
}

bool is_success(int status) { return status >= 200 && status <= 299; }

using Why = std::optional<std::string>;

// The convention of these readers: an empty result means success, a text says why the value did
// not fit. Here `out` is left untouched on failure.
Why read_text(const json& v, std::string& out) {
    if (!v.is_string()) return fields::invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
}

// A JSON null is a valid answer and clears `out`; any other value that is not a string is an
// error. The text is read into a local first, so a failure leaves the old value of `out` in place.
Why read_opt_text(const json& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (auto e = read_text(v, text)) return e;
    out = std::move(text);
    return std::nullopt;
}

// The order of the two tests matters, since the JSON library counts unsigned numbers as integers
// too. 7 passes the first test, -5 fails it and is reported with its value as an integer out of
// range, and 1.5 or "7" falls through to the type error.
Why read_u64(const json& v, std::uint64_t& out) {
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return std::nullopt;
    }
    if (v.is_number_integer()) return "invalid value: integer `" + v.dump() + "`, expected u64";
    return fields::invalid_type(v, "u64");
}

// Shared by the completion reply, the download ticket and each element of the listing, so a field
// added to this table is read in all three places.
Why read_backup_into(const json& v, CloudBackup& out) {
    static const fields::Slot<CloudBackup> slots[] = {
        {"id", [](const json& x, CloudBackup& r) { return read_text(x, r.id); }, true},
        {"file_name", [](const json& x, CloudBackup& r) { return read_text(x, r.file_name); }, true},
        {"size_bytes", [](const json& x, CloudBackup& r) { return read_u64(x, r.size_bytes); }, true},
        {"sha256", [](const json& x, CloudBackup& r) { return read_text(x, r.sha256); }, true},
        {"machine_id", [](const json& x, CloudBackup& r) { return read_text(x, r.machine_id); }, true},
        {"app_version", [](const json& x, CloudBackup& r) { return read_opt_text(x, r.app_version); }, false},
        {"status", [](const json& x, CloudBackup& r) { return read_text(x, r.status); }, true},
        {"created_at", [](const json& x, CloudBackup& r) { return read_text(x, r.created_at); }, true},
        {"completed_at", [](const json& x, CloudBackup& r) { return read_opt_text(x, r.completed_at); }, false},
    };
    return fields::read_record(v, "CloudBackup", slots, std::size(slots), out);
}

// Keeps the pairs in the order of the JSON object. A single value that is not a string fails the
// whole map, and `out` may then hold the pairs read before it.
Why read_headers(const json& v, std::vector<std::pair<std::string, std::string>>& out) {
    if (!v.is_object()) return fields::invalid_type(v, "a map");
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::string value;
        if (auto e = read_text(it.value(), value)) return e;
        out.emplace_back(it.key(), std::move(value));
    }
    return std::nullopt;
}

Why read_presigned(const json& v, PresignedRequest& out) {
    static const fields::Slot<PresignedRequest> slots[] = {
        {"url", [](const json& x, PresignedRequest& r) { return read_text(x, r.url); }, true},
        {"headers", [](const json& x, PresignedRequest& r) { return read_headers(x, r.headers); }, false},
    };
    return fields::read_record(v, "PresignedRequest", slots, 1, out);
}

// Joins a reader's verdict and its record into the one variant the public readers return. When
// there is a reason the record is dropped, so a half-filled one never reaches a caller.
template <class Record>
std::variant<Record, std::string> finish(Why why, Record record) {
    if (why) return std::move(*why);
    return record;
}

std::string storage_status(int status) { return net::status_text(status); }

}  // namespace

// Absent optional texts are written as null rather than left out, so the object has the same keys
// for every backup. read_opt_text turns such a null back into an absent value.
json CloudBackup::to_json() const {
    json out = json::object();
    out["id"] = id;
    out["file_name"] = file_name;
    out["size_bytes"] = size_bytes;
    out["sha256"] = sha256;
    out["machine_id"] = machine_id;
    out["app_version"] = app_version ? json(*app_version) : json(nullptr);
    out["status"] = status;
    out["created_at"] = created_at;
    out["completed_at"] = completed_at ? json(*completed_at) : json(nullptr);
    return out;
}

std::variant<CloudBackup, std::string> read_cloud_backup(const json& value) {
    CloudBackup b;
    Why why = read_backup_into(value, b);
    return finish(std::move(why), std::move(b));
}

std::variant<UploadTicket, std::string> read_upload_ticket(const json& value) {
    static const fields::Slot<UploadTicket> slots[] = {
        {"backup_id", [](const json& x, UploadTicket& r) { return read_text(x, r.backup_id); }, true},
        {"upload", [](const json& x, UploadTicket& r) { return read_presigned(x, r.upload); }, true},
    };
    UploadTicket t;
    Why why = fields::read_record(value, "UploadTicket", slots, std::size(slots), t);
    return finish(std::move(why), std::move(t));
}

std::variant<DownloadTicket, std::string> read_download_ticket(const json& value) {
    static const fields::Slot<DownloadTicket> slots[] = {
        {"url", [](const json& x, DownloadTicket& r) { return read_text(x, r.url); }, true},
        {"backup", [](const json& x, DownloadTicket& r) { return read_backup_into(x, r.backup); }, true},
    };
    DownloadTicket t;
    Why why = fields::read_record(value, "DownloadTicket", slots, std::size(slots), t);
    return finish(std::move(why), std::move(t));
}

// The local struct exists so that the outer object can go through the same record reader as the
// other replies. One malformed element rejects the whole list; a partial list is not returned.
std::variant<std::vector<CloudBackup>, std::string> read_listing(const json& value) {
    struct Listing {
        std::vector<CloudBackup> items;
    };
    static const fields::Slot<Listing> slots[] = {
        {"items",
         [](const json& x, Listing& r) -> Why {
             if (!x.is_array()) return fields::invalid_type(x, "a sequence");
             r.items.clear();
             r.items.reserve(x.size());
             for (const auto& element : x) {
                 CloudBackup b;
                 if (auto e = read_backup_into(element, b)) return e;
                 r.items.push_back(std::move(b));
             }
             return std::nullopt;
         },
         true},
    };
    Listing l;
    if (auto why = fields::read_record(value, "Listing", slots, std::size(slots), l)) return std::move(*why);
    return std::move(l.items);
}

// Built at the first call and shared by all later ones. The 20 seconds suit small JSON exchanges;
// file transfers use storage_client, whose limit is 900 seconds.
net::Client& api_client() {
    static net::Client client({.total = std::chrono::seconds(20)});
    return client;
}

net::Client& storage_client() {
    // The whole file in one request: the limit is for the transfer as a whole.
    static net::Client client({.total = std::chrono::seconds(900)});
    return client;
}

// Gives 64 lower-case digits, two for each of the 32 digest bytes, high half first: the byte 0xAF
// becomes "af". A failure of the digest itself gives an empty string, which no successful call can
// return.
std::string sha256_hex(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

// Sends the caller's fields together with the account credentials and returns the parsed reply.
// Missing credentials end the call before anything is sent. A service that has no configured
// address and one that does not answer are both reported as unreachable, with their own details.
Result<json> post(const fs::path& data_dir, std::string_view path, const json& caller_fields) {
    FV_ASSIGN(const account::Credentials credentials, account::credentials(data_dir));
    const auto url = net::url_for(net::Service::Maker, "/api/backup" + std::string(path));
    if (!url) return message(kUnreachable, net::not_configured().description);
    const net::Request request{.method = net::Method::Post,
                               .url = *url,
                               .headers = {{"Content-Type", "application/json"}},
                               .body = account::request_body(credentials, caller_fields).dump(),
                               .max_body = kMaxApiReply};
    const net::Outcome outcome = api_client().perform(request);
    if (const auto* failed = std::get_if<net::Failure>(&outcome)) return message(kUnreachable, failed->description);
    const net::Response& reply = std::get<net::Response>(outcome);
    // A body that could not be read whole counts as no body at all.
    const json value = reply.body_complete ? net::lenient_json(util::utf8_lossy(reply.body)) : json(nullptr);
    // A success whose body was cut short returns null here, not an error, so callers must pass the
    // value through a reader before they use it.
    if (is_success(reply.status)) return value;
    // The service's own "error" text is shown as it stands when it is a string; a reply of another
    // shape gets the general refusal.
    if (value.is_object()) {
        if (auto it = value.find("error"); it != value.end() && it->is_string())
            return AppError::message(it->get<std::string>());
    }
    return AppError::message(std::string(kRefused));
}

// Takes the code from storage's XML error by plain text search. With `<Code>AccessDenied</Code>`
// the code is "AccessDenied" and the link hint is added; when either tag is missing the code stays
// "unknown" and no hint follows.
std::string upload_refusal(int status, std::string_view body) {
    std::string code = "unknown";
    if (const auto open = body.find("<Code>"); open != std::string_view::npos) {
        const auto start = open + std::string_view("<Code>").size();
        if (const auto close = body.find("</Code>", start); close != std::string_view::npos)
            code = std::string(body.substr(start, close - start));
    }
    std::string_view hint;
    if (code == "AccessDenied" || code == "SignatureDoesNotMatch") hint = kLinkHint;
    if (code == "RequestTimeTooSkewed") hint = kClockHint;
    return "Cloud storage refused the backup (" + storage_status(status) + ", " + code + ")." + std::string(hint);
}

namespace {

struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// SHA-256 over bytes given piece by piece.
class Digest {
public:
    // `ok_` turns false at the first failing step and stays false, so callers may add pieces
    // without checking and learn of a failure from hex().
    Digest() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1; }
    void add(const void* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
    // 64 lower-case hexadecimal digits, or empty when the digest failed.
    std::string hex() {
        // Finalising ends the context, so hex() is to be called once, after the last add().
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) return std::string();
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        out.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            out.push_back(kHex[digest[i] >> 4]);
            out.push_back(kHex[digest[i] & 0x0f]);
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx_;
    bool ok_ = false;
};

// The ticket, the PUT of `size` bytes read from `body`, and the completion.
Result<CloudBackup> upload_body(const fs::path& data_dir, const std::string& file_name, std::uint64_t size,
                                const std::string& digest, net::Request::Stream body) {
    // The size and digest are declared before any byte is sent, so they must describe exactly what
    // `body` will deliver.
    json request_fields = json::object();
    request_fields["file_name"] = file_name;
    request_fields["size_bytes"] = size;
    request_fields["sha256"] = digest;
    request_fields["app_version"] = kAppVersion;
    FV_ASSIGN(const json issued, post(data_dir, "/uploads", request_fields));
    auto read = read_upload_ticket(issued);
    if (auto* why = std::get_if<std::string>(&read)) return message(kUnexpected, *why);
    const UploadTicket ticket = std::move(std::get<UploadTicket>(read));

    net::Request put{.method = net::Method::Put, .url = ticket.upload.url, .body_stream = std::move(body)};
    for (const auto& [name, value] : ticket.upload.headers) {
        // The client states the body's length itself; a second one would contradict it.
        if (util::iequals(name, "content-length")) continue;
        put.headers.push_back({name, value});
    }
    net::Outcome outcome = storage_client().perform(put);
    // Returning here or at the refusal below skips the completion call, so the service is never
    // told that an upload finished when storage did not accept it.
    if (const auto* failed = std::get_if<net::Failure>(&outcome)) return message(kUploadUnfinished, failed->description);
    const net::Response& stored = std::get<net::Response>(outcome);
    if (!is_success(stored.status))
        return AppError::message(upload_refusal(stored.status, stored.body_complete ? stored.body : std::string()));

    // The storage reply carries no backup record; it comes from this second service call, which
    // names the upload by the ticket's id.
    json completion = json::object();
    completion["backup_id"] = ticket.backup_id;
    FV_ASSIGN(const json completed, post(data_dir, "/uploads/complete", completion));
    auto record = read_cloud_backup(completed);
    if (auto* why = std::get_if<std::string>(&record)) return message(kUnexpected, *why);
    return std::move(std::get<CloudBackup>(record));
}

}  // namespace

Result<CloudBackup> upload_backup(const fs::path& data_dir, const std::string& file_name, const backup::Bytes& bytes) {
    // The closure keeps its own position, so it serves one pass only. With 10 bytes and room for 4
    // it gives 4, 4, 2 and then 0. It refers to `bytes` without copying them, which holds because
    // upload_body finishes before this function returns.
    net::Request::Stream body{.size = bytes.size(),
                              .read = [&bytes, at = std::size_t{0}](char* into, std::size_t room) mutable {
                                  const std::size_t n = std::min(room, bytes.size() - at);
                                  std::copy_n(bytes.data() + at, n, into);
                                  at += n;
                                  return std::optional<std::size_t>(n);
                              }};
    return upload_body(data_dir, file_name, bytes.size(), sha256_hex(bytes), std::move(body));
}

// Reads the file twice through one open handle and never holds it whole in memory. The content
// must stay the same between the passes, because the size and digest come from the first and the
// bytes sent from the second.
Result<CloudBackup> upload_backup_file(const fs::path& data_dir, const std::string& file_name, const fs::path& file) {
    FV_ASSIGN(const util::FileHandle in, util::open_for_reading(file));
    // One pass for the length and the digest the ticket asks for, then the file again as it is sent.
    Digest digest;
    std::uint64_t size = 0;
    {
        // The inner scope releases the buffer before the upload starts.
        std::vector<std::uint8_t> buffer(util::kStreamChunk);
        const util::ByteSource read = in.source();
        for (;;) {
            FV_ASSIGN(const std::size_t n, read(buffer));
            if (n == 0) break;
            digest.add(buffer.data(), n);
            size += n;
        }
    }
    // The first pass left the handle at the end of the file; without this the second pass would
    // find nothing to send.
    FV_CHECK(in.rewind());
    // A read error is passed on as no value, which keeps it distinct from 0, the count given at
    // the end of the file.
    net::Request::Stream body{.size = size,
                              .read = [read = in.source()](char* into, std::size_t room) -> std::optional<std::size_t> {
                                  auto n = read({reinterpret_cast<std::uint8_t*>(into), room});
                                  if (!n.ok()) return std::nullopt;
                                  return n.value();
                              }};
    return upload_body(data_dir, file_name, size, digest.hex(), std::move(body));
}

Result<std::vector<CloudBackup>> list_backups(const fs::path& data_dir) {
    FV_ASSIGN(const json listed, post(data_dir, "/list", json::object()));
    auto read = read_listing(listed);
    if (auto* why = std::get_if<std::string>(&read)) return message(kUnexpected, *why);
    return std::move(std::get<std::vector<CloudBackup>>(read));
}

// Pieces go to `out` as they arrive, before size and digest can be checked. On any error the
// caller must discard what `out` has received; only a success means that the bytes match the
// ticket.
Status download_backup_into(const fs::path& data_dir, const std::string& backup_id, const util::ByteSink& out) {
    json request_fields = json::object();
    request_fields["backup_id"] = backup_id;
    FV_ASSIGN(const json issued, post(data_dir, "/download", request_fields));
    auto read = read_download_ticket(issued);
    if (auto* why = std::get_if<std::string>(&read)) return message(kUnexpected, *why);
    const DownloadTicket ticket = std::move(std::get<DownloadTicket>(read));

    // One byte past the recorded size is enough to know the file is not the one recorded.
    const std::uint64_t expected = ticket.backup.size_bytes;
    // The recorded size is lowered to one below the largest size_t before 1 is added, so the sum
    // cannot wrap to 0. A recorded size of 1000 gives a cap of 1001.
    const std::size_t cap =
        static_cast<std::size_t>(std::min<std::uint64_t>(expected, std::numeric_limits<std::size_t>::max() - 1)) + 1;
    Digest digest;
    std::uint64_t received = 0;
    Status written;
    net::Request get{.method = net::Method::Get, .url = ticket.url, .max_body = cap};
    // Only pieces that `out` accepted are hashed and counted. Returning false after a failed write
    // asks the client to stop the transfer.
    get.body_sink = [&](const char* data, std::size_t size) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        written = out({bytes, size});
        if (!written.ok()) return false;
        digest.add(bytes, size);
        received += size;
        return true;
    };
    net::Outcome outcome = storage_client().perform(get);
    // Tested before the outcome, because a failed write also disturbs the transfer; the caller
    // should see the local cause, such as a full disk, and not a network message.
    if (!written.ok()) return written;
    if (const auto* failed = std::get_if<net::Failure>(&outcome)) return message(kDownloadUnsent, failed->description);
    const net::Response& fetched = std::get<net::Response>(outcome);
    if (!is_success(fetched.status))
        return AppError::message("Cloud storage refused the download (" + storage_status(fetched.status) + ").");
    if (fetched.over_max) return AppError::message(std::string(kDamaged));
    if (!fetched.body_complete) return message(kDownloadUnfinished, net::kDecodeBody);
    // Catches a file shorter than recorded even though its transfer ended normally.
    if (received != expected) return AppError::message(std::string(kDamaged));
    // Compared as written: a digest in capitals is not the digest of these bytes.
    if (digest.hex() != ticket.backup.sha256) return AppError::message(std::string(kDamaged));
    return {};
}

// Collects the pieces in memory. The buffer is local and returned only after every check has
// passed, so a damaged download never reaches the caller.
Result<backup::Bytes> download_backup(const fs::path& data_dir, const std::string& backup_id) {
    backup::Bytes bytes;
    FV_CHECK(download_backup_into(data_dir, backup_id, [&bytes](std::span<const std::uint8_t> piece) -> Status {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    }));
    return bytes;
}

}  // namespace ferovanta::cloud
