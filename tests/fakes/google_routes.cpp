// Google as the sign-in and Drive backups meet it:
//   GET  /o/oauth2/v2/auth       the consent page: answers 302 to redirect_uri with a code and the
//                                 state, or as state "google.auth" says: "deny" (error, no code),
//                                 "other_state", "no_state", "code_twice", "silent" (200, no redirect)
//   POST /token                   authorization_code (client id and secret, one-use code, PKCE S256
//                                 verifier, redirect_uri) and refresh_token grants; state
//                                 "google.token": "no_refresh" leaves the refresh token out,
//                                 "refuse_refresh" refuses every refresh grant
//   GET  /drive/v3/files          folder search (q by mimeType and name) and listing (q "'ID' in parents")
//   POST /drive/v3/files          folder creation
//   POST /upload/drive/v3/files   multipart upload (uploadType=multipart), the body parsed strictly
//   GET  /drive/v3/files/ID       download with alt=media
// Every Drive request needs "Authorization: Bearer" with an access token the token endpoint gave.
// Control: POST /_fake/google/refresh_token → {"refresh_token"} (a grant as if signed in);
//          GET  /_fake/google/state → {"folders": [{id, name}], "files": [{id, name, parents, size}]}.
// Its state goes with the fake's reset.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "fake_server.hpp"

namespace ferovanta::fakes {

using json = nlohmann::ordered_json;

namespace {

// The sign-in page and the token endpoint both check the client id; the secret is checked by the
// token endpoint alone.
constexpr const char* kClientId = "ferovanta-test-client";
constexpr const char* kClientSecret = "ferovanta-test-secret";
constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

// Encodes to base64 with the URL alphabet and no padding. For a 32-byte digest the buffer is 4 *
// 11 + 1 = 45 bytes: 44 characters and the terminating NUL that EVP_EncodeBlock writes. Dropping
// the single "=" leaves 43 characters.
std::string base64url(const unsigned char* bytes, std::size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(len));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// Computes the PKCE S256 challenge of a verifier, to be compared with the challenge kept when the
// code was issued.
std::string s256(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr);
    return base64url(digest, len);
}

// Appends 16 hex digits to the prefix; the buffer's 17th byte is for the NUL. The generator is
// shared by all request threads, hence its own mutex. That mutex may be taken while Google::m is
// held, as issue_access() does, and nothing else is locked under it.
std::string random_text(const char* prefix) {
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex m;
    std::lock_guard lock(m);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return std::string(prefix) + buf;
}

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Wraps the message in the nested error object used for Drive failures, with the HTTP status
// repeated as "code". The token endpoint uses a flat "error" and "error_description" instead.
void drive_error(httplib::Response& res, int status, const std::string& message) {
    send_json(res, status, json{{"error", {{"code", status}, {"message", message}}}});
}

// Serves for folders and files alike. A folder has an empty parent and a null content; a file
// always has content, which the listing dereferences without a test. The content is shared and
// const, so a download can go on reading it without the lock, even after a reset.
struct DriveItem {
    std::string id;
    std::string name;
    std::string parent;
    std::shared_ptr<const std::string> content;
    std::string created;
};

// Everything the sign-in and Drive handlers share, guarded by m. The mutex is not recursive:
// reset() takes it, while next_created() and issue_access() expect the caller to hold it already.
struct Google {
    std::mutex m;
    // What a sign-in fixed for its code; the token request must present a matching verifier and
    // the same redirect address.
    struct Grant {
        std::string challenge;
        std::string redirect_uri;
    };
    std::map<std::string, Grant> codes;
    std::set<std::string> refresh_tokens;
    std::set<std::string> access_tokens;
    std::vector<DriveItem> folders;
    std::vector<DriveItem> files;
    int seq = 0;

    void reset() {
        std::lock_guard lock(m);
        codes.clear();
        refresh_tokens.clear();
        access_tokens.clear();
        folders.clear();
        files.clear();
        seq = 0;
    }
    std::string next_created() {
        // Distinct, increasing RFC 3339 times, so "createdTime desc" has one order.
        ++seq;
        char buf[40];
        // Each field has a fixed width, so comparing the strings compares the times. For example,
        // seq 3661 gives 01:01:01.
        std::snprintf(buf, sizeof buf, "2026-01-01T%02d:%02d:%02d.000Z", (seq / 3600) % 24, (seq / 60) % 60, seq % 60);
        return buf;
    }
    // The token stays valid until reset(); the expires_in sent with it is only announced, never
    // enforced here.
    std::string issue_access() {
        std::string t = random_text("ya29.fake-");
        access_tokens.insert(t);
        return t;
    }
};

// On false the 401 is already written, so the caller just returns. The lock is released on return,
// which lets the handler that follows take it again.
bool authorised(Google& g, const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    std::lock_guard lock(g.m);
    // The scheme must be written exactly "Bearer " with one space; the 7 characters are cut off
    // and the rest is looked up whole.
    if (auth.rfind("Bearer ", 0) == 0 && g.access_tokens.count(auth.substr(7)) > 0) return true;
    drive_error(res, 401, "Request had invalid authentication credentials.");
    return false;
}

// Returns the text between the first open and the next close after it, or an empty string if
// either is missing.
std::string between(const std::string& s, const std::string& open, const std::string& close) {
    const auto a = s.find(open);
    if (a == std::string::npos) return {};
    const auto b = s.find(close, a + open.size());
    if (b == std::string::npos) return {};
    return s.substr(a + open.size(), b - a - open.size());
}

void authorize(Google& g, FakeServer& fake, const httplib::Request& req, httplib::Response& res) {
    const std::string redirect_uri = req.get_param_value("redirect_uri");
    // Checked before any "google.auth" mode, so a malformed request gets the 400 whatever mode is
    // set. The challenge must have 43 characters, the length of an unpadded base64url SHA-256
    // digest.
    const bool valid = req.get_param_value("client_id") == kClientId && req.get_param_value("response_type") == "code" &&
                       req.get_param_value("code_challenge_method") == "S256" &&
                       req.get_param_value("code_challenge").size() == 43 &&
                       req.get_param_value("scope") == "https://www.googleapis.com/auth/drive.file" &&
                       redirect_uri.rfind("http://127.0.0.1:", 0) == 0 && req.has_param("state");
    if (!valid) {
        res.status = 400;
        res.set_content("<html><body>Error 400: invalid_request</body></html>", "text/html");
        return;
    }
    // Modes live in the fake's state, not in Google, so one set before the first sign-in is not
    // lost when Google is first emptied. An unset or unknown mode takes the normal path.
    const std::string mode = fake.state("google.auth").value_or("");
    if (mode == "silent") {
        res.set_content("<html><body>Choose an account</body></html>", "text/html");
        return;
    }
    // The parameter arrives decoded and has to be encoded again; otherwise a "&" or "=" inside it
    // would break up the redirect's query.
    const std::string state = httplib::detail::encode_query_param(req.get_param_value("state"));
    if (mode == "deny") {
        res.set_redirect(redirect_uri + "?error=access_denied&state=" + state);
        return;
    }
    std::string code = random_text("4/fake-code-");
    {
        std::lock_guard lock(g.m);
        // The code is recorded in the modes with a wrong or missing state too. It would be
        // accepted by the token endpoint, so only the client's own check of the state can stop
        // such a sign-in.
        g.codes[code] = {req.get_param_value("code_challenge"), redirect_uri};
    }
    std::string query;
    // In "code_twice" the unknown code "stale" comes first and the real one second. A client that
    // takes the first gets "invalid_grant" from the token endpoint.
    if (mode == "other_state") query = "state=forged&code=" + code;
    else if (mode == "no_state") query = "code=" + code;
    else if (mode == "code_twice") query = "code=stale&state=" + state + "&code=" + code;
    else query = "state=" + state + "&code=" + code;
    res.set_redirect(redirect_uri + "?" + query + "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file");
}

// Handles both grants. The form and client checks come first and need no lock; the grant itself is
// looked up and used up under g.m, so two requests cannot redeem the same code.
void token(Google& g, FakeServer& fake, const httplib::Request& req, httplib::Response& res) {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    auto field = [&](const char* name) {
        // A missing field reads as an empty string and so fails the comparisons below like a wrong
        // value would.
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    auto refuse = [&](const char* error, const char* description) {
        send_json(res, 400, json{{"error", error}, {"error_description", description}});
    };
    // The comparison is exact: a Content-Type with a charset parameter added is refused.
    if (req.get_header_value("Content-Type") != "application/x-www-form-urlencoded") return refuse("invalid_request", "form body expected");
    if (field("client_id") != kClientId || field("client_secret") != kClientSecret)
        return refuse("invalid_client", "The OAuth client was not found.");
    // Read before g.m is taken, because fake.state() locks the fake's own mutex; this way the two
    // locks are not held together.
    const std::string mode = fake.state("google.token").value_or("");
    std::lock_guard lock(g.m);
    if (field("grant_type") == "authorization_code") {
        auto it = g.codes.find(field("code"));
        if (it == g.codes.end()) return refuse("invalid_grant", "Malformed auth code.");
        // Copied because the erase below invalidates the iterator. The erase comes before the
        // verifier and redirect checks, so a failed attempt uses the code up as well, and a retry
        // with the right verifier gets "Malformed auth code."
        const Google::Grant grant = it->second;
        g.codes.erase(it);  // a code serves once
        if (s256(field("code_verifier")) != grant.challenge) return refuse("invalid_grant", "Invalid code verifier.");
        if (field("redirect_uri") != grant.redirect_uri) return refuse("redirect_uri_mismatch", "Bad Request");
        json out = {{"access_token", g.issue_access()}, {"expires_in", 3599}};
        // With "no_refresh" the exchange still succeeds, but the client is left with an access
        // token only.
        if (mode != "no_refresh") {
            std::string refresh = random_text("1//fake-refresh-") + random_text("-");
            g.refresh_tokens.insert(refresh);
            out["refresh_token"] = refresh;
        }
        out["scope"] = "https://www.googleapis.com/auth/drive.file";
        out["token_type"] = "Bearer";
        return send_json(res, 200, out);
    }
    if (field("grant_type") == "refresh_token") {
        // The refresh token is looked up but not removed, so it can be used repeatedly. The reply
        // carries no new one; the client has to keep the one it has.
        if (mode == "refuse_refresh" || g.refresh_tokens.count(field("refresh_token")) == 0)
            return refuse("invalid_grant", "Token has been expired or revoked.");
        return send_json(res, 200, json{{"access_token", g.issue_access()}, {"expires_in", 3599},
                                        {"scope", "https://www.googleapis.com/auth/drive.file"}, {"token_type", "Bearer"}});
    }
    refuse("unsupported_grant_type", "Invalid grant_type");
}

// Understands just two forms of q, a folder search by name and a listing of one parent, and
// answers 400 to anything else. Both return a "files" array, which is empty when nothing matches.
void files_get(Google& g, const httplib::Request& req, httplib::Response& res) {
    const std::string q = req.get_param_value("q");
    const std::string folder_prefix = std::string("mimeType='") + kFolderMime + "' and name='";
    std::lock_guard lock(g.m);
    json files = json::array();
    if (q.rfind(folder_prefix, 0) == 0) {
        // Folders may share a name, since creation does not check for duplicates; the search then
        // returns them all in creation order.
        const std::string name = between(q, "name='", "' and trashed=false");
        for (const auto& f : g.folders)
            if (f.name == name) files.push_back({{"id", f.id}, {"name", f.name}});
        return send_json(res, 200, json{{"files", files}});
    }
    const std::string suffix = "' in parents and trashed=false";
    // The size test asks for the opening quote and at least one character of an ID, and keeps the
    // subtraction after it from wrapping.
    if (q.size() > suffix.size() + 1 && q.front() == '\'' && q.compare(q.size() - suffix.size(), suffix.size(), suffix) == 0) {
        // Drops the opening quote and the suffix. For 'folder-ab' the query has 40 characters and
        // the suffix 30, leaving 40 - 30 - 1 = 9 for the ID.
        const std::string parent = q.substr(1, q.size() - suffix.size() - 1);
        std::vector<const DriveItem*> in;
        for (const auto& f : g.files)
            if (f.parent == parent) in.push_back(&f);
        // Newest first. The request's own ordering parameter is not read.
        std::stable_sort(in.begin(), in.end(), [](const DriveItem* a, const DriveItem* b) { return a->created > b->created; });
        // The size is sent as a decimal string here, while the control endpoint below reports it
        // as a number.
        for (const auto* f : in)
            files.push_back({{"id", f->id}, {"name", f->name}, {"size", std::to_string(f->content->size())},
                             {"createdTime", f->created}});
        return send_json(res, 200, json{{"files", files}});
    }
    drive_error(res, 400, "Invalid Value");
}

void folder_create(Google& g, const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    // The order of tests matters: value() throws on anything but an object, and indexing a const
    // object by a key it lacks is not allowed, so contains("name") comes before body["name"].
    if (body.is_discarded() || !body.is_object() || body.value("mimeType", "") != kFolderMime || !body.contains("name") ||
        !body["name"].is_string())
        return drive_error(res, 400, "Invalid folder metadata");
    std::lock_guard lock(g.m);
    // The time is taken from the same counter as the files' times, so g.m must already be held.
    DriveItem folder{"folder-" + random_text(""), body["name"].get<std::string>(), "", nullptr, g.next_created()};
    g.folders.push_back(folder);
    send_json(res, 200, json{{"kind", "drive#file"}, {"id", folder.id}, {"name", folder.name}, {"mimeType", kFolderMime}});
}

// Parses the body by building the exact bytes expected around its two parts. Header names, their
// order, the charset and the line ends must all match, which makes a small deviation in the
// client's encoder show up as a 400. The lock is taken only once parsing is done, so a large
// upload does not block other requests while it is copied.
void upload(Google& g, const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("uploadType") != "multipart") return drive_error(res, 400, "Unsupported upload type");
    const std::string type = req.get_header_value("Content-Type");
    const std::string type_prefix = "multipart/related; boundary=";
    if (type.rfind(type_prefix, 0) != 0) return drive_error(res, 400, "Multipart body expected");
    // Everything after "boundary=" is used as it stands; a quoted boundary would be searched for
    // with its quotes.
    const std::string b = type.substr(type_prefix.size());
    const std::string& body = req.body;
    const std::string first = "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    const std::string middle = "\r\n--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string last = "\r\n--" + b + "--\r\n";
    // The size test comes first so that body.size() - last.size() cannot wrap in the comparison of
    // the ending.
    if (body.size() < first.size() + middle.size() + last.size() || body.compare(0, first.size(), first) != 0 ||
        body.compare(body.size() - last.size(), last.size(), last) != 0)
        return drive_error(res, 400, "Malformed multipart body");
    // The first match after the opening ends the metadata. The same bytes occurring later belong
    // to the file's content and are kept.
    const auto mid = body.find(middle, first.size());
    if (mid == std::string::npos) return drive_error(res, 400, "Malformed multipart body");
    const json meta = json::parse(body.substr(first.size(), mid - first.size()), nullptr, false);
    // Exactly one parent is accepted, which is why DriveItem holds a single parent and index 0 is
    // enough below.
    if (meta.is_discarded() || !meta.is_object() || !meta.contains("name") || !meta["name"].is_string() ||
        !meta.contains("parents") || !meta["parents"].is_array() || meta["parents"].size() != 1 ||
        !meta["parents"][0].is_string())
        return drive_error(res, 400, "Invalid file metadata");
    const std::size_t start = mid + middle.size();
    // Takes what lies between the second part's headers and the closing boundary. If start is 200,
    // the closing 10 bytes and the body 1210, the content is 1210 - 10 - 200 = 1000 bytes.
    auto content = std::make_shared<const std::string>(body, start, body.size() - last.size() - start);
    std::lock_guard lock(g.m);
    const std::string parent = meta["parents"][0].get<std::string>();
    // The parent must be a folder created since the last reset; with no folders at all none_of is
    // true and the answer is 404.
    if (std::none_of(g.folders.begin(), g.folders.end(), [&](const DriveItem& f) { return f.id == parent; }))
        return drive_error(res, 404, "File not found: " + parent + ".");
    DriveItem file{"file-" + random_text(""), meta["name"].get<std::string>(), parent, std::move(content), g.next_created()};
    g.files.push_back(file);
    send_json(res, 200, json{{"kind", "drive#file"}, {"id", file.id}, {"name", file.name}, {"mimeType", "application/octet-stream"}});
}

void download(Google& g, const httplib::Request& req, httplib::Response& res) {
    // The prefix route matches only paths with something after the last slash, so the ID is not
    // empty.
    const std::string id = req.path.substr(std::string("/drive/v3/files/").size());
    if (req.get_param_value("alt") != "media") return drive_error(res, 400, "alt=media expected");
    // Holding a reference to the content lets the lock go before the transfer begins; the lambda
    // below keeps it alive until the last byte is sent.
    std::shared_ptr<const std::string> content;
    {
        std::lock_guard lock(g.m);
        for (const auto& f : g.files)
            if (f.id == id) content = f.content;
    }
    if (!content) return drive_error(res, 404, "File not found: " + id + ".");
    res.status = 200;
    res.set_content_provider(content->size(), "application/octet-stream",
                             [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Sends at most 1 MiB (1048576 bytes) per call. The library calls
                                 // again with a higher offset until the announced size is reached,
                                 // so 2.5 MiB takes three calls.
                                 return sink.write(content->data() + offset, std::min<std::size_t>(length, 1 << 20));
                             });
}

}  // namespace

void add_google_routes(FakeServer& fake) {
    // Each route's lambda holds a share of this object, so it lives as long as the routes do. The
    // fake is captured by reference, which holds because the fake owns those routes.
    auto google = std::make_shared<Google>();
    // After a reset of the fake (which clears every state value) Google starts empty as well.
    auto current = [google, &fake]() -> Google& {
        // The marker "google.live" vanishes with the fake's reset, and the next Google request
        // notices and empties this object too. Handlers must call current() before they lock g.m,
        // since reset() takes the same mutex.
        if (!fake.state("google.live")) {
            google->reset();
            fake.set_state("google.live", "1");
        }
        return *google;
    };
    fake.route("GET", "/o/oauth2/v2/auth", [current, &fake](const httplib::Request& req, httplib::Response& res) {
        authorize(current(), fake, req, res);
    });
    fake.route("POST", "/token", [current, &fake](const httplib::Request& req, httplib::Response& res) {
        token(current(), fake, req, res);
    });
    fake.route("GET", "/drive/v3/files", [current](const httplib::Request& req, httplib::Response& res) {
        // The 401 is decided before the request is looked at, so a bad token hides any other error
        // in it.
        if (authorised(current(), req, res)) files_get(current(), req, res);
    });
    fake.route("POST", "/drive/v3/files", [current](const httplib::Request& req, httplib::Response& res) {
        if (authorised(current(), req, res)) folder_create(current(), req, res);
    });
    fake.route("POST", "/upload/drive/v3/files", [current](const httplib::Request& req, httplib::Response& res) {
        if (authorised(current(), req, res)) upload(current(), req, res);
    });
    // Catches paths below /drive/v3/files/ only; the listing without a trailing slash has its own
    // exact route above.
    fake.route("GET", "/drive/v3/files/*", [current](const httplib::Request& req, httplib::Response& res) {
        if (authorised(current(), req, res)) download(current(), req, res);
    });
    fake.route("POST", "/_fake/google/refresh_token", [current](const httplib::Request&, httplib::Response& res) {
        // Fetched first so that the emptying after a reset happens before the token is added. The
        // marker is then set, and the token survives into the following requests.
        Google& g = current();
        std::lock_guard lock(g.m);
        // Made the same way as in a real code exchange and put in the same set, so the refresh
        // grant accepts it without any sign-in.
        std::string refresh = random_text("1//fake-refresh-") + random_text("-");
        g.refresh_tokens.insert(refresh);
        send_json(res, 200, json{{"refresh_token", refresh}});
    });
    // Reports the stored items without an access token and in the order they were created, unlike
    // the Drive listing, which sorts newest first.
    fake.route("GET", "/_fake/google/state", [current](const httplib::Request&, httplib::Response& res) {
        Google& g = current();
        std::lock_guard lock(g.m);
        json folders = json::array();
        for (const auto& f : g.folders) folders.push_back({{"id", f.id}, {"name", f.name}});
        json files = json::array();
        for (const auto& f : g.files)
            files.push_back({{"id", f.id}, {"name", f.name}, {"parents", {f.parent}}, {"size", f.content->size()}});
        send_json(res, 200, json{{"folders", folders}, {"files", files}});
    });
}

}  // namespace ferovanta::fakes
