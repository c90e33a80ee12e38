// Where each online service lives, and the test origin that stands in for all of them.
//
//   auto url = net::url_for(net::Service::Update, "/api/latest");
//   if (!url) return net::not_configured();        // an empty base: nothing is sent
//   auto client = net::google_client();             // none in a build without one
//
// Bases are build-time values (util/build_config.hpp); Google's hosts are constants. With
// FEROVANTA_TEST_ORIGIN=http://127.0.0.1:PORT (read once by net::init_process at start-up) every
// base is that origin and the Google client is ferovanta-test-client / ferovanta-test-secret;
// in-process tests use net::testing::set_test_origin instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferovanta::net {

enum class Service {
    Maker,        // the maker's API: "/api/backup", "/api/trade"
    Update,       // the update host: "/api/latest"
    GoogleAuth,   // Google's sign-in page
    GoogleToken,  // Google's token endpoint
    GoogleDrive,  // Google Drive's API and upload hosts
};

inline constexpr std::string_view kTestOriginVariable = "FEROVANTA_TEST_ORIGIN";
// Start-up stops with this line and exit status kBadTestOriginExit when the variable is set to
// anything but a loopback origin: a test hook must never send the books anywhere else.
inline constexpr std::string_view kBadTestOrigin = "FEROVANTA_TEST_ORIGIN must be http://127.0.0.1:PORT";
inline constexpr int kBadTestOriginExit = 101;

// The service's base address (an origin without a trailing slash), or none when this build has
// no address for it.
std::optional<std::string> base(Service service);
// base + path, or none.
std::optional<std::string> url_for(Service service, std::string_view path);

struct GoogleClient {
    std::string id;
    std::string secret;
};
std::optional<GoogleClient> google_client();

// The test origin in force, if any.
std::optional<std::string> test_origin();
// Exactly "http://127.0.0.1:PORT" with PORT 1 to 65535 written without leading zeros.
bool is_valid_test_origin(std::string_view origin);

// Once per process, on the main thread before any other thread starts: libcurl's global set-up,
// SIGPIPE ignored (a peer that hangs up must not end the program), and FEROVANTA_TEST_ORIGIN
// read. False when that variable holds anything else than a valid test origin: the caller prints
// kBadTestOrigin and exits with kBadTestOriginExit.
bool init_process();

namespace testing {
// Sets (or with none clears) the test origin for in-process tests; false, and nothing changed,
// for an invalid origin.
bool set_test_origin(std::optional<std::string_view> origin);
}  // namespace testing

}  // namespace ferovanta::net
