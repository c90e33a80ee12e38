// Ferovanta Cloud, the online backup service: POST /api/backup/{uploads, uploads/complete, list,
// download}, and the object storage its tickets point at, /storage/{object}?signature=… (PUT keeps
// the bytes, GET gives them back). Installations are known by their credentials: the first request
// of an installation binds its key, later ones must carry the same. Each installation sees only its
// own backups. Control: GET /_fake/cloud/state → {"installations": {id: [backup records]},
// "objects": {name: size}}. Its state goes with the fake's reset.
#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "fake_server.hpp"

namespace ferovanta::fakes {

using json = nlohmann::ordered_json;

namespace {

// The bytes are shared and constant, so a download can go on reading them after the map entry has
// been replaced or cleared.
struct Object {
    std::shared_ptr<const std::string> bytes;
};

// One backup id, such as cb-1, is the key in backups, signatures and objects, and also stands in
// the list of the installation that owns it. An id without an entry in objects has a ticket but no
// uploaded bytes yet.
struct CloudState {
    struct Installation {
        std::string key;
        std::vector<std::string> backups;  // ids, oldest first
    };
    // The helpers that look up an installation or build a link do not lock it themselves; their
    // callers already hold it. It is not recursive, so locking it again in a helper would hang or
    // worse.
    std::mutex mutex;
    std::map<std::string, Installation> installations;
    std::map<std::string, json> backups;             // id → record
    // Made once with the ticket, then used for both the upload link and every download link of
    // that object.
    std::map<std::string, std::string> signatures;   // object → the signature its links carry
    std::map<std::string, Object> objects;
    int next = 1;

    // Numbering starts again too, so the first backup after a reset is cb-1 once more.
    void reset() {
        installations.clear();
        backups.clear();
        signatures.clear();
        objects.clear();
        next = 1;
    }
};

void send(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& error) { send(res, status, json{{"error", error}}); }

// Object storage answers errors in XML in the manner of S3, unlike the JSON of the backup API, so
// a client has to read both forms.
void storage_refusal(httplib::Response& res, int status, const std::string& code) {
    res.status = status;
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + code +
                        "</Message></Error>",
                    "application/xml");
}

// The result is 64 lowercase hex digits, high half of each byte first: 0x4f becomes "4f". It is
// compared as text with the digest the client sent, so an uppercase digest would not match.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A key that is absent, null or not a string gives "". So does a body that failed to parse, since
// find on a value that is not an object returns end(); the handlers can therefore refuse bad JSON
// through their ordinary field checks.
std::string text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The handlers share one CloudState through a shared_ptr, which keeps it alive after this function
// returns. The fake is held by reference and must outlive the handlers that use it.
void add_cloud_routes(FakeServer& fake) {
    auto cloud = std::make_shared<CloudState>();
    // After a reset of the fake (which clears every state value) the service starts empty too.
    auto live = [cloud, &fake]() {
        // The mark lives in the fake's own state, so its absence shows that a reset has happened,
        // or that this is the first request. It is set again at once, so later requests keep what
        // was stored.
        if (!fake.state("cloud.live")) {
            cloud->reset();
            fake.set_state("cloud.live", "1");
        }
    };
    // The installation a request comes from, or the refusal already written.
    auto installation = [cloud](const json& body, httplib::Response& res) -> CloudState::Installation* {
        // Call with the mutex held. The pointer returned leads into a std::map, so adding other
        // installations does not move it; only a reset ends its life.
        const std::string id = text(body, "installation_id");
        const std::string key = text(body, "installation_key");
        if (id.empty() || key.size() != 64) {
            refuse(res, 401, "This installation is not known to Ferovanta Cloud");
            return nullptr;
        }
        // try_emplace inserts only when the id is new. The first key sent is bound that way, and a
        // later request with another key finds the old entry and is refused.
        auto [it, added] = cloud->installations.try_emplace(id, CloudState::Installation{key, {}});
        if (!added && it->second.key != key) {
            refuse(res, 401, "This installation is not known to Ferovanta Cloud");
            return nullptr;
        }
        return &it->second;
    };
    auto link = [cloud, &fake](const std::string& object) {
        // at() throws for an object without a signature, so the signature has to be stored before
        // a link is asked for.
        return fake.origin() + "/storage/" + object + "?signature=" + cloud->signatures.at(object);
    };
    // Each ticket gets its own pair of routes, with the object's name captured by value because
    // the handlers run long after this call.
    auto add_storage = [cloud, &fake](const std::string& object) {
        const std::string path = "/storage/" + object;
        fake.route("PUT", path, [cloud, object](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(cloud->mutex);
            auto sig = cloud->signatures.find(object);
            if (sig == cloud->signatures.end() || req.get_param_value("signature") != sig->second)
                return storage_refusal(res, 403, "SignatureDoesNotMatch");
            // A second PUT replaces the whole object. Size and digest are not compared here but
            // when the upload is completed.
            cloud->objects[object] = Object{std::make_shared<const std::string>(req.body)};
            res.status = 200;
        });
        fake.route("GET", path, [cloud, object](const httplib::Request& req, httplib::Response& res) {
            // Only the pointer is copied under the lock. The lock ends with the inner block, so a
            // long download does not hold up other requests.
            std::shared_ptr<const std::string> bytes;
            {
                std::lock_guard lock(cloud->mutex);
                auto sig = cloud->signatures.find(object);
                if (sig == cloud->signatures.end() || req.get_param_value("signature") != sig->second)
                    return storage_refusal(res, 403, "AccessDenied");
                auto it = cloud->objects.find(object);
                // A valid link whose file was never uploaded gets 404, while a wrong signature was
                // already answered with 403.
                if (it == cloud->objects.end()) return storage_refusal(res, 404, "NoSuchKey");
                bytes = it->second.bytes;
            }
            res.status = 200;
            // Served from the kept bytes, without a copy per download.
            res.set_content_provider(bytes->size(), "application/octet-stream",
                                     [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // The lambda holds its own reference to the bytes until
                                         // the response is done. The length is cut to what remains
                                         // after the offset: with 10 bytes, offset 8 and length 4,
                                         // it writes 2.
                                         return sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
                                     });
        });
    };

    fake.route("POST", "/api/backup/uploads",
               [cloud, live, installation, link, add_storage](const httplib::Request& req, httplib::Response& res) {
                   live();
                   // With exceptions turned off, a malformed body becomes a discarded value. It
                   // has no installation id, so the request ends with 401.
                   const json body = json::parse(req.body, nullptr, false);
                   std::lock_guard lock(cloud->mutex);
                   CloudState::Installation* me = installation(body, res);
                   if (me == nullptr) return;
                   const auto size = body.find("size_bytes");
                   // The JSON parser marks whole numbers from 0 up as unsigned, so -5, 1.5 and
                   // "12" are all refused while 0 is accepted. The digest is checked for length
                   // only.
                   if (text(body, "file_name").empty() || size == body.end() || !size->is_number_unsigned() ||
                       text(body, "sha256").size() != 64)
                       return refuse(res, 400, "file_name, size_bytes and sha256 are required");
                   const std::string id = "cb-" + std::to_string(cloud->next++);
                   json record = json::object();
                   record["id"] = id;
                   record["file_name"] = text(body, "file_name");
                   record["size_bytes"] = *size;
                   record["sha256"] = text(body, "sha256");
                   record["machine_id"] = text(body, "installation_id");
                   record["app_version"] = body.contains("app_version") ? body["app_version"] : json(nullptr);
                   // A pending backup appears in neither the list nor the downloads until its
                   // upload has been completed.
                   record["status"] = "pending";
                   record["created_at"] = timestamp();
                   record["completed_at"] = nullptr;
                   cloud->backups[id] = record;
                   me->backups.push_back(id);
                   // The first 32 hex digits of the digest over id and creation time, joined by
                   // "|". It must be stored before link(id) is called for the reply.
                   cloud->signatures[id] = sha256_hex(id + "|" + record["created_at"].get<std::string>()).substr(0, 32);
                   add_storage(id);
                   send(res, 200,
                        json{{"backup_id", id},
                             {"upload",
                              {{"url", link(id)},
                               {"headers",
                                {{"Content-Type", "application/octet-stream"},
                                 {"Content-Length", std::to_string(size->get<std::uint64_t>())},
                                 {"x-amz-meta-sha256", record["sha256"]}}}}}});
               });
    fake.route("POST", "/api/backup/uploads/complete",
               [cloud, live, installation](const httplib::Request& req, httplib::Response& res) {
                   live();
                   const json body = json::parse(req.body, nullptr, false);
                   std::lock_guard lock(cloud->mutex);
                   CloudState::Installation* me = installation(body, res);
                   if (me == nullptr) return;
                   const std::string id = text(body, "backup_id");
                   // The id is looked up in the caller's own list, so another installation's
                   // backup gets the same answer as one that does not exist.
                   if (std::find(me->backups.begin(), me->backups.end(), id) == me->backups.end())
                       return refuse(res, 404, "No such backup");
                   json& record = cloud->backups[id];
                   auto object = cloud->objects.find(id);
                   if (object == cloud->objects.end()) return refuse(res, 409, "The backup file has not arrived");
                   const std::string& bytes = *object->second.bytes;
                   // The size is compared first, so the digest is worked out only for a file of
                   // the right length. On a mismatch the record stays pending, and the client may
                   // upload again and repeat this call.
                   if (bytes.size() != record["size_bytes"].get<std::uint64_t>() ||
                       sha256_hex(bytes) != record["sha256"].get<std::string>())
                       return refuse(res, 409, "The stored file does not match its size and digest");
                   record["status"] = "completed";
                   record["completed_at"] = timestamp();
                   send(res, 200, record);
               });
    fake.route("POST", "/api/backup/list", [cloud, live, installation](const httplib::Request& req, httplib::Response& res) {
        live();
        const json body = json::parse(req.body, nullptr, false);
        std::lock_guard lock(cloud->mutex);
        CloudState::Installation* me = installation(body, res);
        if (me == nullptr) return;
        json items = json::array();
        // Newest first, completed ones only.
        for (auto it = me->backups.rbegin(); it != me->backups.rend(); ++it) {
            // Every id in an installation's list was stored with its record, so the brackets find
            // an entry here and do not create one.
            const json& record = cloud->backups[*it];
            if (record["status"] == "completed") items.push_back(record);
        }
        send(res, 200, json{{"items", items}});
    });
    fake.route("POST", "/api/backup/download",
               [cloud, live, installation, link](const httplib::Request& req, httplib::Response& res) {
                   live();
                   const json body = json::parse(req.body, nullptr, false);
                   std::lock_guard lock(cloud->mutex);
                   CloudState::Installation* me = installation(body, res);
                   if (me == nullptr) return;
                   const std::string id = text(body, "backup_id");
                   // The order matters: the ownership test runs first, so backups[id] is not
                   // reached for an unknown id, where the brackets would add an empty record. A
                   // backup still pending is also answered with 404.
                   if (std::find(me->backups.begin(), me->backups.end(), id) == me->backups.end() ||
                       cloud->backups[id]["status"] != "completed")
                       return refuse(res, 404, "No such backup");
                   send(res, 200, json{{"url", link(id)}, {"backup", cloud->backups[id]}});
               });
    // Pending backups are included here, unlike in the list route, so a test can see an upload
    // that was started but not finished.
    fake.route("GET", "/_fake/cloud/state", [cloud, live](const httplib::Request&, httplib::Response& res) {
        live();
        std::lock_guard lock(cloud->mutex);
        json installations = json::object();
        for (const auto& [id, inst] : cloud->installations) {
            json list = json::array();
            for (const auto& b : inst.backups) list.push_back(cloud->backups[b]);
            installations[id] = list;
        }
        json objects = json::object();
        // Only sizes are given, so a test can check what arrived without fetching the contents.
        for (const auto& [name, object] : cloud->objects) objects[name] = object.bytes->size();
        send(res, 200, json{{"installations", installations}, {"objects", objects}});
    });
}

}  // namespace ferovanta::fakes
