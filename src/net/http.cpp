/*
 * Carries out HTTP exchanges over libcurl, following redirects itself instead of leaving them to
 * the library. Client::perform checks the headers once, then loops once per hop: it checks the
 * address, works out the time left, borrows an easy handle, runs it and either returns or moves on
 * to the redirect target. During a hop the C callbacks fill a Transfer on perform's stack, and its
 * fields then decide between Failure and Response. Threads share the client's options, idle
 * handles and libcurl share behind mutexes, while one process-wide flag stops the transfers of
 * every client.
 */
#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <cctype>
#include <mutex>
#include <new>

#include "util/text.hpp"

namespace ferovanta::net {

namespace detail {
void global_setup();  // origin.cpp
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
constexpr std::size_t kIdleHandles = 4;

// Shared by all clients. It guards no other data, so relaxed loads and stores are enough.
std::atomic<bool> g_abort{false};
// A lock-based atomic could deadlock if the signal arrived while the interrupted thread held that
// lock.
static_assert(std::atomic<bool>::is_always_lock_free, "abort_transfers runs in signal handlers");

std::mutex g_ca_mutex;
std::optional<std::string> g_ca_file;

// Returns a copy, so the mutex is not held while a transfer is being set up.
std::optional<std::string> ca_file() {
    std::lock_guard lock(g_ca_mutex);
    return g_ca_file;
}

// Strips CR and LF from the end too, because libcurl hands over each header line with its line
// end; the blank line that closes a head therefore trims to empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Scheme, host and port of an address, as libcurl reads it; none when it does not parse.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

// Parses with libcurl's own URL parser, so the check and the transfer read an address alike. All
// three parts must be present for a result.
std::optional<Origin> origin_of(std::string_view url) {
    CURLU* u = curl_url();
    if (u == nullptr) return std::nullopt;
    std::optional<Origin> out;
    // libcurl needs a NUL-terminated string, which a string_view does not promise.
    const std::string text(url);
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            out = Origin{scheme, host, port};
        }
        // Reached on partial success as well: parts not fetched are still null, which curl_free
        // accepts. Origin already holds copies.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

// What one transfer (one hop) collects through libcurl's callbacks.
struct Transfer {
    std::size_t cap = 0;
    std::string body;
    // Set: the body goes there instead (after the final reply's head only).
    const std::function<bool(const char*, std::size_t)>* sink = nullptr;
    // Counted apart from body.size(), since bytes given to the sink count towards the cap but are
    // not in body.
    std::size_t received = 0;
    // The streamed request body, and how much of it has been sent.
    const Request::Stream* upload = nullptr;
    std::uint64_t sent = 0;
    bool over_cap = false;
    int status = 0;
    bool head_done = false;
    std::vector<Header> headers;
    std::chrono::milliseconds read{0};
    // Starts when the hop is set up, so connecting and waiting for the reply head count as idle
    // time as well.
    Clock::time_point last_activity = Clock::now();
    curl_off_t seen_down = 0;
    curl_off_t seen_up = 0;
    bool idle = false;
};

// Called by libcurl once per header line. Anything but n as the result would end the transfer with
// an error.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new reply head (after a 1xx): forget the previous one.
        t.headers.clear();
        // Until the final head is complete, an error has to count as a send failure, so a new
        // status line takes back what an earlier head set.
        t.head_done = false;
        t.status = 0;
        // For "HTTP/1.1 404 Not Found" the first space is at index 8 and the digits after it build
        // 4, 40, 404. A line without a space leaves the status at 0.
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            int code = 0;
            for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + (line[i] - '0');
            t.status = code;
        }
    } else if (trim(line).empty()) {
        // The blank line after "100 Continue" does not count: with status 100 the flag stays
        // false, and the real head is still awaited.
        if (t.status >= 200) t.head_done = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        // A body of known length is received into one buffer: growing it piece by piece would
        // copy a large download several times over and touch twice its size in fresh pages.
        if (t.status >= 200 && util::iequals(t.headers.back().name, "Content-Length")) {
            const std::string& v = t.headers.back().value;
            std::size_t length = 0;
            // Nineteen digits at most reach 9999999999999999999, which still fits an unsigned
            // 64-bit integer, so the sum below cannot wrap there.
            bool digits = !v.empty() && v.size() <= 19;
            for (char c : v) {
                if (c < '0' || c > '9') digits = false;
                else length = length * 10 + static_cast<std::size_t>(c - '0');
            }
            // Only address space until the bytes arrive; without it the body grows as before.
            if (digits && length <= t.cap && t.sink == nullptr) {
                try {
                    t.body.reserve(length);
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A body of exactly cap bytes passes. The piece that would cross the limit is dropped whole:
    // with a cap of 1000 and 900 received, a piece of 200 stops the transfer and body keeps 900
    // bytes.
    if (t.received + n > t.cap) {
        t.over_cap = true;
        return 0;  // anything but n ends the transfer with a write error
    }
    t.received += n;
    // A redirect's or a refusal's body is small and read as text; only a success streams.
    if (t.sink != nullptr && t.status >= 200 && t.status <= 299) {
        return (*t.sink)(data, n) ? n : 0;
    }
    t.body.append(data, n);
    return n;
}

// Supplies the streamed request body. The size was announced to libcurl beforehand, so at most the
// bytes still owed are requested, and a reader that ends early or claims more than the room aborts
// the transfer.
std::size_t on_send(char* into, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::uint64_t left = t.upload->size - t.sent;
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
    // Everything announced has been sent; zero tells libcurl that the body ends here.
    if (room == 0) return 0;
    const std::optional<std::size_t> n = t.upload->read(into, room);
    if (!n || *n == 0 || *n > room) return CURL_READFUNC_ABORT;
    t.sent += *n;
    return *n;
}

// libcurl calls this about once a second even when nothing moves, which makes it the place to
// notice an abort or a stall. A nonzero result makes curl_easy_perform return an error.
int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    if (g_abort.load(std::memory_order_relaxed)) return 1;
    if (t.read.count() > 0) {
        const auto now = Clock::now();
        // Movement in either direction restarts the wait. With read at 30 s and the last change
        // seen at 10 s, the first call later than 40 s ends the transfer.
        if (dlnow != t.seen_down || ulnow != t.seen_up) {
            t.seen_down = dlnow;
            t.seen_up = ulnow;
            t.last_activity = now;
        } else if (now - t.last_activity > t.read) {
            t.idle = true;
            return 1;
        }
    }
    return 0;
}

// Other 3xx codes, such as 304, are returned to the caller as ordinary replies.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (util::iequals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

bool valid_header(const Header& header) {
    if (header.name.empty()) return false;
    for (const char c : header.name) {
        const auto u = static_cast<unsigned char>(c);
        // isalnum follows the locale and may accept bytes from 0x80 up; the second test keeps
        // names to ASCII.
        if (std::isalnum(u) != 0 && u < 0x80) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    // The explicit length of 3 keeps the NUL in the search set; a plain literal would end before
    // it. An empty value passes.
    return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

Failure not_configured() { return {FailureKind::Send, std::string(kNotConfigured)}; }

std::optional<std::string> refused_address(std::string_view url) {
    const auto origin = origin_of(url);
    if (!origin) return "not an address";
    if (origin->scheme == "https") return std::nullopt;
    if (origin->scheme == "http") {
        if (origin->host == "127.0.0.1" && test_origin()) return std::nullopt;
        return "plain http is refused";
    }
    return "the scheme " + origin->scheme + " is refused";
}

void abort_transfers() { g_abort.store(true, std::memory_order_relaxed); }
bool transfers_aborted() { return g_abort.load(std::memory_order_relaxed); }

namespace testing {
void set_ca_file(std::optional<std::string> path) {
    std::lock_guard lock(g_ca_mutex);
    g_ca_file = std::move(path);
}
void resume_transfers() { g_abort.store(false, std::memory_order_relaxed); }
}  // namespace testing

struct Client::Impl {
    // Guards options and idle. It is not held during a transfer, so several threads can perform at
    // once, each with its own handle.
    mutable std::mutex mutex;
    ClientOptions options;
    std::vector<CURL*> idle;
    // Name look-ups and TLS sessions are shared between the client's handles; each handle keeps
    // its own connections (libcurl's shared connection cache is not safe across threads).
    CURLSH* share = nullptr;
    // One mutex per kind of shared data, picked by libcurl's own index, so work on name look-ups
    // does not block work on TLS sessions.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
    }

    CURL* take() {
        {
            std::lock_guard lock_guard(mutex);
            if (!idle.empty()) {
                // Takes the handle returned last, whose kept connection is the likeliest to be
                // still open.
                CURL* h = idle.back();
                idle.pop_back();
                return h;
            }
        }
        // May be null, which perform reports as a send failure.
        return curl_easy_init();
    }

    // The reset also makes the handle drop its pointers to the caller's Transfer, header list and
    // body, which do not outlive the hop.
    void give_back(CURL* h) {
        // Reset keeps the handle's live connections, which is the point of keeping it.
        curl_easy_reset(h);
        std::lock_guard lock_guard(mutex);
        // Limits only what is kept, not what runs: if six transfers end together, four handles
        // stay and two are closed with their connections.
        if (idle.size() < kIdleHandles) {
            idle.push_back(h);
            return;
        }
        curl_easy_cleanup(h);
    }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
    // libcurl's global state has to be ready before the share is created.
    detail::global_setup();
    impl_->options = options;
    impl_->share = curl_share_init();
    // Without a share the client still works; each handle then uses its own name and session
    // caches.
    if (impl_->share != nullptr) {
        curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
        curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
        // libcurl keeps this raw pointer for the lock callbacks, so Impl must stay at one address
        // for as long as the share exists.
        curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
        curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

// Handles go first, because libcurl refuses to clean up a share that a handle still uses. No
// perform may be running: a borrowed handle is not in the idle list.
Client::~Client() {
    for (CURL* h : impl_->idle) curl_easy_cleanup(h);
    if (impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

ClientOptions Client::options() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options;
}

void Client::set_options(ClientOptions options) {
    std::lock_guard lock(impl_->mutex);
    impl_->options = options;
}

Outcome Client::perform(const Request& request) {
    // A snapshot for the whole exchange; a later set_options affects only later calls.
    const ClientOptions options = this->options();
    const auto start = Clock::now();
    std::string url = request.url;
    std::vector<Header> headers = request.headers;
    if (!std::all_of(headers.begin(), headers.end(), valid_header))
        return Failure{FailureKind::Send, describe(FailureKind::Send, url)};
    const auto first_origin = origin_of(url);

    for (int hop = 0;; ++hop) {
        const FailureKind refusal = hop == 0 ? FailureKind::Send : FailureKind::Redirect;
        if (refused_address(url)) return Failure{refusal, describe(refusal, url)};
        if (g_abort.load(std::memory_order_relaxed)) return Failure{FailureKind::Send, describe(FailureKind::Send, url)};

        // The total covers all hops: with 12 s allowed and 5 s spent, the next hop gets 7000 ms.
        // Running out must return here, because libcurl reads a time-out of 0 as no limit.
        long remaining_ms = 0;
        if (options.total.count() > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            remaining_ms = static_cast<long>((options.total - spent).count());
            if (remaining_ms <= 0) return Failure{FailureKind::Send, describe(FailureKind::Send, url)};
        }

        CURL* h = impl_->take();
        if (h == nullptr) return Failure{FailureKind::Send, describe(FailureKind::Send, url)};

        Transfer t;
        t.cap = request.max_body;
        t.read = options.read;
        if (request.body_sink) t.sink = &request.body_sink;
        // A stream without a read function is ignored and the plain body is sent. GET and DELETE
        // ignore both.
        const bool streamed = request.body_stream.has_value() && request.body_stream->read &&
                              (request.method == Method::Post || request.method == Method::Put);
        if (streamed) t.upload = &*request.body_stream;

        curl_slist* list = nullptr;
        for (const auto& header : headers) {
            const std::string line = header.name + ": " + header.value;
            // libcurl copies the line into the list, so the temporary may go.
            list = curl_slist_append(list, line.c_str());
        }
        // No "Expect: 100-continue" pause before a body.
        list = curl_slist_append(list, "Expect:");
        // Nor the form type libcurl gives a body of its own accord: a body is sent with the type
        // its caller names, or with none.
        if (std::none_of(headers.begin(), headers.end(), [](const Header& hd) { return util::iequals(hd.name, "Content-Type"); }))
            list = curl_slist_append(list, "Content-Type:");

        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects stay off in libcurl so that each target passes the address and Authorization
        // checks below.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for time-outs, which would be unsafe with several
        // threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (auto ca = ca_file()) curl_easy_setopt(h, CURLOPT_CAINFO, ca->c_str());
        if (impl_->share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
        // An empty string switches proxies off even when the environment names one.
        if (const auto o = origin_of(url); o && o->host == "127.0.0.1") curl_easy_setopt(h, CURLOPT_PROXY, "");
        if (options.connect.count() > 0)
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect.count()));
        if (remaining_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remaining_ms);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
        switch (request.method) {
            case Method::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
            case Method::Post:
                curl_easy_setopt(h, CURLOPT_POST, 1L);
                if (streamed) {
                    // With no POSTFIELDS set, libcurl fetches the body through this callback.
                    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_send);
                    curl_easy_setopt(h, CURLOPT_READDATA, &t);
                    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.upload->size));
                } else {
                    // libcurl keeps the pointer and does not copy; request outlives the call. The
                    // size set next lets the body contain NUL bytes.
                    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
                    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                }
                break;
            case Method::Delete: curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
            case Method::Put:
                // Replaces only the verb; the options below still make libcurl send a body the way
                // it does for POST.
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
                if (streamed) {
                    // A POST whose body is read as it goes, under the PUT verb: the same framing
                    // (a stated length, no chunks) as a body given whole.
                    curl_easy_setopt(h, CURLOPT_POST, 1L);
                    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_send);
                    curl_easy_setopt(h, CURLOPT_READDATA, &t);
                    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.upload->size));
                } else {
                    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
                    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                }
                break;
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        // libcurl calls the progress function only with this set to 0; without it, neither aborts
        // nor the read time-out would work.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

        const CURLcode rc = curl_easy_perform(h);
        std::optional<std::string> location;
        if (rc == CURLE_OK && request.method == Method::Get && is_redirect(t.status)) {
            char* next = nullptr;
            // libcurl resolves a relative Location against the current address. The text belongs
            // to the handle, so it is copied before the handle is given back. A redirect status
            // without a Location leaves this empty and is returned as the reply.
            if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) location = next;
        }
        impl_->give_back(h);
        // Freed only after the reset, since the handle refers to the list until then.
        curl_slist_free_all(list);

        if (rc != CURLE_OK) {
            // A reply counts only once its final head is in and any streamed upload was sent in
            // full. Later errors, such as a cut body or the cap, return a Response marked
            // incomplete instead.
            if (g_abort.load(std::memory_order_relaxed) || !t.head_done || (t.upload && t.sent < t.upload->size))
                return Failure{FailureKind::Send, describe(FailureKind::Send, url)};
            return Response{t.status, std::move(t.headers), std::move(t.body), false, t.over_cap, url};
        }
        if (!location) return Response{t.status, std::move(t.headers), std::move(t.body), true, false, url};

        // Hop 0 is the first request, so hop 9 may still redirect (10 > 10 is false) and hop 10
        // may not: ten redirects, eleven requests. The failure names the target, not the address
        // that sent it.
        if (hop + 1 > kMaxRedirects || refused_address(*location))
            return Failure{FailureKind::Redirect, describe(FailureKind::Redirect, *location)};
        // Compared with the first origin, not the previous hop's. Once erased from this local list
        // the header stays gone, even if a later redirect leads back; other headers are kept.
        if (origin_of(*location) != first_origin) {
            std::erase_if(headers, [](const Header& hd) { return util::iequals(hd.name, "Authorization"); });
        }
        url = std::move(*location);
    }
}

}  // namespace ferovanta::net
