/*
 * Resolves a service to a base address and joins paths to it, with one process-wide test origin
 * taking precedence over the built-in bases. The lookups go through test_origin(), which copies
 * the value out under the mutex, so setting or clearing it takes effect on the next call.
 * init_process runs the shared set-up, then passes the environment variable through the same
 * validation that in-process tests use.
 */
#include "net/origin.hpp"

#include <curl/curl.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

#include "util/build_config.hpp"

namespace ferovanta::net {

namespace {

std::mutex g_origin_mutex;
std::optional<std::string> g_test_origin;

constexpr std::string_view kGoogleAuthHost = "https://accounts.google.com";
constexpr std::string_view kGoogleTokenHost = "https://oauth2.googleapis.com";
constexpr std::string_view kGoogleDriveHost = "https://www.googleapis.com";
constexpr std::string_view kTestClientId = "ferovanta-test-client";
constexpr std::string_view kTestClientSecret = "ferovanta-test-secret";

}  // namespace

namespace detail {
// Every client runs this first, so in-process tests that never call init_process get it too.
void global_setup() {
    // Later callers wait here until the first has finished, so none goes on with libcurl half set
    // up.
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}
}  // namespace detail

bool is_valid_test_origin(std::string_view origin) {
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!origin.starts_with(prefix)) return false;
    const std::string_view port = origin.substr(prefix.size());
    // Refusing a leading zero also rules out port 0, and the five-digit limit keeps the sum below
    // at 99999 or less, so it cannot overflow.
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    unsigned value = 0;
    for (char c : port) {
        // A trailing slash or path ends up in `port` and fails here: "8080/" is refused at the
        // '/'.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Five digits can still be too many: "65535" passes, "65536" does not.
    return value <= 65535;
}

std::optional<std::string> test_origin() {
    std::lock_guard lock(g_origin_mutex);
    return g_test_origin;
}

std::optional<std::string> base(Service service) {
    // Checked before the switch, so under a test origin even a service with an empty built-in base
    // has an address.
    if (auto origin = test_origin()) return origin;
    std::string_view b;
    switch (service) {
        case Service::Maker: b = build::kServiceBase; break;
        case Service::Update: b = build::kUpdateBase; break;
        case Service::GoogleAuth: b = kGoogleAuthHost; break;
        case Service::GoogleToken: b = kGoogleTokenHost; break;
        case Service::GoogleDrive: b = kGoogleDriveHost; break;
    }
    if (b.empty()) return std::nullopt;
    return std::string(b);
}

std::optional<std::string> url_for(Service service, std::string_view path) {
    auto b = base(service);
    if (!b) return std::nullopt;
    return *b + std::string(path);
}

std::optional<GoogleClient> google_client() {
    if (test_origin()) return GoogleClient{std::string(kTestClientId), std::string(kTestClientSecret)};
    if (build::kGoogleClientId.empty()) return std::nullopt;
    return GoogleClient{std::string(build::kGoogleClientId), std::string(build::kGoogleClientSecret)};
}

bool init_process() {
    detail::global_setup();
    const char* value = std::getenv(std::string(kTestOriginVariable).c_str());
    // Unset is fine, but set to an empty text is not: that lacks the prefix and gives false.
    if (value == nullptr) return true;
    return testing::set_test_origin(std::string_view(value));
}

namespace testing {

bool set_test_origin(std::optional<std::string_view> origin) {
    // Validated before anything is stored, so a refused origin leaves the earlier one in force.
    if (origin && !is_valid_test_origin(*origin)) return false;
    std::lock_guard lock(g_origin_mutex);
    g_test_origin = origin ? std::optional<std::string>(std::string(*origin)) : std::nullopt;
    return true;
}

}  // namespace testing

}  // namespace ferovanta::net
