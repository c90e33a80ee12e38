/*
 * Links a Google account through the browser and later trades the stored refresh token for access
 * tokens. sign_in opens the listener first, because its port is part of the redirect address, then
 * sends the browser off with a hashed verifier and a random state and waits for one request to
 * come back. The code from that request and the plain verifier go to the token endpoint, and the
 * refresh token in the reply is kept through save_token. access_token needs that stored token and
 * posts to the same endpoint. Both waits for the browser share one deadline and stop early when
 * the program exits.
 */
#include "drive/oauth.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "drive/token.hpp"
#include "net/json_text.hpp"
#include "net/origin.hpp"
#include "platform/opener.hpp"
#include "util/text.hpp"

namespace ferovanta::drive::oauth {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// How often a wait looks at the exit flag.
constexpr std::chrono::milliseconds kPollSlice{50};

// Atomic so that set_sign_in_wait can change it while another thread signs in; wait_for_redirect
// reads it once, when its wait starts.
std::atomic<std::int64_t> g_wait_ms{std::chrono::milliseconds(kSignInWait).count()};

// Takes the payload, not display(), which would put "Filesystem error: " in front of text that the
// callers wrap in a Message.
std::string system_text(int err) { return AppError::io(err).payload(); }

std::string base64url(const unsigned char* bytes, std::size_t n) {
    // EVP_EncodeBlock writes a NUL after its output, hence the extra byte. For 32 bytes the buffer
    // is 4 * 11 + 1 = 45, the call returns 44, and dropping one "=" leaves 43 characters.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(len));
    while (!out.empty() && out.back() == '=') out.pop_back();
    // These are the two places where the URL-safe alphabet differs from the standard one that
    // OpenSSL writes.
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

// The page the browser shows, as a whole response.
std::string page_response(std::string_view heading, std::string_view line) {
    const std::string page =
        "<!doctype html><html><body style='font-family:system-ui;text-align:center;padding-top:60px'><h2>" +
        std::string(heading) + "</h2><p>" + std::string(line) + "</p></body></html>";
    // Content-Length counts bytes, as size() does, so a character that takes several bytes in
    // UTF-8, such as the check mark, is counted in full.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: close\r\n\r\n" + page;
}

// One UTF-8 code point at `i` of valid UTF-8 text; `i` moves past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The first byte gives the length and its own low bits, each later byte adds six. For C3 A9, n
    // is 2, the first byte gives 3, and (3 << 6) | 0x29 is 233, the letter U+00E9. The caller must
    // keep `i` below the size.
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

// The request target of the first line: its second piece between Unicode white space.
std::string request_target(std::string_view received) {
    // This conversion has to come first: next_code_point takes lengths from lead bytes and relies
    // on well-formed text.
    const std::string text = util::utf8_lossy(received);
    std::string_view line = text;
    if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
        line = line.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t start = 0;
    bool in_piece = false;
    // Two pieces are enough: "GET /?code=a HTTP/1.1" gives "GET" and "/?code=a", and the rest is
    // not scanned.
    while (i < line.size() && pieces.size() < 2) {
        const std::size_t at = i;
        const bool space = util::is_white_space(next_code_point(line, i));
        if (space && in_piece) {
            pieces.push_back(line.substr(start, at - start));
            in_piece = false;
        } else if (!space && !in_piece) {
            start = at;
            in_piece = true;
        }
    }
    // A piece that runs to the end of the line has no white space after it to close it, so it is
    // added here.
    if (in_piece && pieces.size() < 2) pieces.push_back(line.substr(start));
    return pieces.size() >= 2 ? std::string(pieces[1]) : std::string();
}

// The -1 for anything but a hex digit is what lets form_decode leave a stray "%" as it is.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A plus sign as a space, "%XX" as its byte (a "%" without two hex digits stays), then lossy UTF-8.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            // "%2F" becomes 2 * 16 + 15 = 47, a slash. The two digits are skipped here and the
            // loop steps over the last one.
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return util::utf8_lossy(out);
}

// The query of "http://localhost" + target as the URL parser reads it, or the parser's words.
std::variant<std::string, std::string> query_of(const std::string& target) {
    CURLU* u = curl_url();
    if (u == nullptr) return std::variant<std::string, std::string>(std::in_place_index<1>, "out of memory");
    const std::string url = "http://localhost" + target;
    // Both alternatives are strings, so only the index tells them apart: 0 is a query, 1 an error
    // text. An address without a query stays at index 0 with an empty string, which later reads as
    // a missing code.
    std::variant<std::string, std::string> out(std::in_place_index<0>, std::string());
    const CURLUcode set = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    if (set != CURLUE_OK) {
        out.emplace<1>(curl_url_strerror(set));
    } else {
        char* query = nullptr;
        if (curl_url_get(u, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query != nullptr) out.emplace<0>(query);
        curl_free(query);
    }
    curl_url_cleanup(u);
    return out;
}

// Splits at "&" and "=" before decoding, so an encoded "%26" inside a value does not end it. A
// name given twice keeps its last value, a name without "=" gets an empty one, and other names are
// ignored.
Redirect read_pairs(std::string_view query) {
    Redirect r;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string_view::npos) amp = query.size();
        const std::string_view piece = query.substr(start, amp - start);
        // After the last piece this is one past the size, which ends the loop; an empty query
        // therefore makes one pass and yields nothing.
        start = amp + 1;
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        const std::string name = form_decode(piece.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
        if (name == "code") r.code = value;
        else if (name == "state") r.state = value;
    }
    return r;
}

// Closes its descriptor on every way out of a scope. Code that hands the descriptor on or closes
// it itself must set `fd` back to -1, or it would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

enum class Wait { Ready, TimedOut, Closing };

// Waits until `fd` is readable, the deadline passes or the program exits.
Wait wait_readable(int fd, Clock::time_point deadline) {
    for (;;) {
        if (net::transfers_aborted()) return Wait::Closing;
        const auto now = Clock::now();
        if (now >= deadline) return Wait::TimedOut;
        // The cast cuts off fractions of a millisecond. Without the added one, 0.4 ms left would
        // become a poll of 0 ms, and the loop would spin until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        pollfd p{fd, POLLIN, 0};
        // Sleeping at most one slice bounds how late an exit is noticed: about 50 ms, even with
        // minutes left.
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kPollSlice).count()));
        // The flag is looked at again because the exit may have begun during the poll; closing
        // wins over a readable socket.
        if (n > 0) return net::transfers_aborted() ? Wait::Closing : Wait::Ready;
        if (n < 0 && errno != EINTR) return Wait::Ready;  // the accept or receive reports it
    }
}

// Meant for the two outcomes other than Ready; whatever is not Closing gets the time-out text.
AppError wait_error(Wait w) {
    return AppError::message(std::string(w == Wait::Closing ? kClosing : kTimedOut));
}

// Sends in a loop because one send may take only part of the bytes. MSG_NOSIGNAL keeps a browser
// that has already hung up from killing the process with SIGPIPE, and a failure is dropped because
// the page does not decide the sign-in.
void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The fields are views, so their strings must live until the call returns. Order is kept, and
// names and values are both encoded.
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += form_encode(name);
        out += '=';
        out += form_encode(value);
    }
    return out;
}

// The token endpoint's reply as one JSON value, whatever its status.
Result<json> post_token_form(const std::string& body) {
    // The HTTP status is not examined: an error reply in JSON comes back as a value too, and the
    // callers recognise it by the missing token member.
    const auto url = net::url_for(net::Service::GoogleToken, kTokenPath);
    if (!url) return AppError::message("Network error: " + net::not_configured().description);
    const net::Outcome out = http_client().perform({.method = net::Method::Post,
                                                    .url = *url,
                                                    .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                                    .body = body});
    if (const auto* failed = std::get_if<net::Failure>(&out)) return AppError::message("Network error: " + failed->description);
    const net::Response& reply = std::get<net::Response>(out);
    const std::string unreadable = "Network error: " + std::string(net::kDecodeBody);
    // A body that was cut short is refused before parsing and gets the same message as one that is
    // not JSON.
    if (!reply.body_complete) return AppError::message(unreadable);
    auto read = net::read_json_text(reply.body);
    auto* doc = std::get_if<net::JsonDocument>(&read);
    if (doc == nullptr) return AppError::message(unreadable);
    return std::move(doc->value);
}

// Checks the types first because get would throw on a member that is not a string; a reply of
// another shape simply counts as lacking the member.
std::optional<std::string> string_member(const json& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// Used for both the verifier and the state, each from a call of its own. A failing source ends the
// sign-in rather than yielding a weaker value.
Result<std::string> random_token() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return AppError::message("No secure random source is available.");
    return base64url(bytes, sizeof bytes);
}

std::string code_challenge(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    // Set by EVP_Digest to 32 for SHA-256, so only that part of the larger buffer is encoded.
    unsigned int len = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr);
    return base64url(digest, len);
}

std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Works on the unsigned value because a byte above 127 may be negative as a char, and its
        // shift would then index outside kHex. A colon, 0x3A, gives "%3A".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// "offline" asks Google for a refresh token and "consent" for a new approval, so that an account
// linked before gets one again; sign_in fails without it.
std::string authorization_url(const AuthRequest& r) {
    return r.auth_base + "?" +
           form_body({{"client_id", r.client_id},
                      {"redirect_uri", r.redirect_uri},
                      {"response_type", "code"},
                      {"scope", kScope},
                      {"code_challenge", r.challenge},
                      {"code_challenge_method", "S256"},
                      {"state", r.state},
                      {"access_type", "offline"},
                      {"prompt", "consent"}});
}

std::string connected_response() {
    return page_response("Ferovanta connected \u2713", "You can close this tab and return to the app.");
}

std::string not_connected_response() {
    return page_response("Google Drive was not connected", "Close this tab and try again in Ferovanta.");
}

Result<Listener> Listener::open() {
    const std::string prefix = "Could not start loopback listener: ";
    Fd sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0) return AppError::message(prefix + system_text(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system pick a free one, which getsockname reads back below.
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(sock.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(sock.fd, 128) != 0)
        return AppError::message(prefix + system_text(errno));
    socklen_t len = sizeof addr;
    if (::getsockname(sock.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return AppError::message(system_text(errno));
    Listener l(sock.fd, ntohs(addr.sin_port));
    // The Listener owns the socket now; without this the guard would close it on return.
    sock.fd = -1;
    return l;
}

Listener::Listener(Listener&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }

// Closes its own socket before taking the other's. The self check matters, since close() would
// otherwise lose the very descriptor being assigned.
Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        port_ = other.port_;
        other.fd_ = -1;
    }
    return *this;
}

Listener::~Listener() { close(); }

// May be called repeatedly: wait_for_redirect closes early and the destructor calls it again,
// which then does nothing.
void Listener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<Redirect> wait_for_redirect(Listener listener, std::string_view expected_state) {
    // One deadline covers both the wait for a connection and the wait for its request, so the
    // second gets only what the first left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_wait_ms.load());
    Fd conn;
    for (;;) {
        if (const Wait w = wait_readable(listener.fd(), deadline); w != Wait::Ready) return wait_error(w);
        conn.fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (conn.fd >= 0) break;
        // With these three errors no connection was taken but the listener still works, so the
        // wait resumes under the same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return AppError::message(system_text(errno));
    }
    // The one connection it was opened for has come: no other is taken.
    listener.close();

    if (const Wait w = wait_readable(conn.fd, deadline); w != Wait::Ready) return wait_error(w);
    std::vector<char> buffer(kRedirectReadBytes, '\0');
    // A failed receive counts as an empty request: no target, no code, and so the not-connected
    // page and the cancelled message.
    ssize_t got = ::recv(conn.fd, buffer.data(), buffer.size(), 0);
    if (got < 0) got = 0;

    const std::string target = request_target(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    auto query = query_of(target);
    if (query.index() == 1) {
        send_all(conn.fd, not_connected_response());
        return AppError::message(std::get<1>(query));
    }
    const Redirect r = read_pairs(std::get<0>(query));
    // Only a redirect that can complete the link says so; a refusal or a forged one does not.
    const bool linkable = !r.code.empty() && r.state == expected_state;
    send_all(conn.fd, linkable ? connected_response() : not_connected_response());
    ::close(conn.fd);
    conn.fd = -1;
    // A missing code is reported before any state mismatch. A code with the wrong state is
    // returned as it is, and sign_in must compare the state before using it.
    if (r.code.empty()) return AppError::message(std::string(kCancelled));
    return r;
}

net::Client& http_client() {
    static net::Client client({.total = std::chrono::seconds(30), .connect = std::chrono::seconds(10)});
    return client;
}

Status sign_in(const fs::path& data_dir) {
    const auto client = net::google_client();
    const auto auth_base = net::url_for(net::Service::GoogleAuth, kAuthPath);
    if (!client || !auth_base) return not_available();
    // A token that could not be sealed afterwards would waste the whole sign-in.
    FV_CHECK(check_token_store(data_dir));

    FV_ASSIGN(Listener listener, Listener::open());
    // The exchange has to repeat this address exactly as the browser was given it, so both use
    // this one string.
    const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener.port());
    FV_ASSIGN(std::string verifier, random_token());
    // Only the hash travels through the browser. The verifier stays here until the exchange, where
    // it shows that both requests come from the same program.
    const std::string challenge = code_challenge(verifier);
    FV_ASSIGN(std::string state, random_token());

    const std::string address = authorization_url({*auth_base, client->id, redirect_uri, challenge, state});
    // The sign-in goes on waiting whether or not a browser could be started.
    (void)platform::open_with_desktop(address);

    FV_ASSIGN(Redirect redirect, wait_for_redirect(std::move(listener), state));
    // Must stand before the exchange, so that a code from a sign-in that was not started here is
    // never sent on.
    if (redirect.state != state) return AppError::message(std::string(kStateMismatch));

    FV_ASSIGN(json reply, post_token_form(form_body({{"client_id", client->id},
                                                     {"client_secret", client->secret},
                                                     {"code", redirect.code},
                                                     {"code_verifier", verifier},
                                                     {"grant_type", "authorization_code"},
                                                     {"redirect_uri", redirect_uri}})));
    // The reply goes into the message because it carries the endpoint's own error; the replace
    // handler keeps dump from throwing on invalid UTF-8.
    if (!string_member(reply, "access_token")) return AppError::message("Token exchange failed: " + reply.dump(-1, ' ', false, json::error_handler_t::replace));
    auto refresh = string_member(reply, "refresh_token");
    if (!refresh) return AppError::message(std::string(kNoRefreshToken));
    return save_token(data_dir, StoredToken{std::move(*refresh), std::nullopt});
}

Result<std::string> access_token(const fs::path& data_dir) {
    const auto client = net::google_client();
    if (!client) return not_available();
    // No file, one that does not open and one with unexpected content all end as not connected.
    const auto stored = load_token(data_dir);
    if (!stored) return AppError::message(std::string(kNotConnected));
    FV_ASSIGN(json reply, post_token_form(form_body({{"client_id", client->id},
                                                     {"client_secret", client->secret},
                                                     {"refresh_token", stored->refresh_token},
                                                     {"grant_type", "refresh_token"}})));
    auto token = string_member(reply, "access_token");
    if (!token) return AppError::message(std::string(kRefreshFailed));
    return std::move(*token);
}

namespace testing {
// Affects the next wait_for_redirect; a wait already running keeps its deadline.
void set_sign_in_wait(std::optional<std::chrono::milliseconds> wait) {
    g_wait_ms.store(wait ? wait->count() : std::chrono::milliseconds(kSignInWait).count());
}
}  // namespace testing

}  // namespace ferovanta::drive::oauth
