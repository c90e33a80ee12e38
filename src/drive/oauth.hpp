// Signing in to Google for Drive: OAuth 2.0 for installed applications with a PKCE challenge
// (S256) and a redirect to a one-shot listener on 127.0.0.1, and the token endpoint that turns
// the stored refresh token into a fresh access token for each Drive operation.
//
//   drive::oauth::sign_in(data_dir)        // drive_connect: browser, redirect, code exchange, sealed token
//   drive::oauth::access_token(data_dir)   // a new access token, never kept
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error.hpp"
#include "net/http.hpp"

namespace ferovanta::drive::oauth {

inline constexpr std::string_view kAuthPath = "/o/oauth2/v2/auth";
inline constexpr std::string_view kTokenPath = "/token";
inline constexpr std::string_view kScope = "https://www.googleapis.com/auth/drive.file";

inline constexpr std::string_view kCancelled = "Authorization was cancelled or denied";
inline constexpr std::string_view kStateMismatch = "OAuth state mismatch — please retry";
inline constexpr std::string_view kTimedOut = "Google sign-in timed out — please retry";
inline constexpr std::string_view kClosing = "Google sign-in was stopped because Ferovanta is closing";
inline constexpr std::string_view kNoRefreshToken =
    "No refresh token returned. Revoke app access in your Google account and try again.";
inline constexpr std::string_view kRefreshFailed = "Could not refresh Google access token";

// How long the browser has to come back before the listener is closed.
inline constexpr std::chrono::seconds kSignInWait{300};
// The most bytes read of the browser's request.
inline constexpr std::size_t kRedirectReadBytes = 4096;

// 32 bytes of the secure random source in URL-safe Base64 without padding: 43 characters.
Result<std::string> random_token();
// The SHA-256 of the verifier's characters, encoded like a random token.
std::string code_challenge(std::string_view verifier);
// application/x-www-form-urlencoded: letters, digits and "*-._" kept, a space as "+", every
// other byte as "%XX" with upper-case digits.
std::string form_encode(std::string_view text);

struct AuthRequest {
    std::string auth_base;  // the authorisation endpoint's address
    std::string client_id;
    std::string redirect_uri;
    std::string challenge;
    std::string state;
};
// The authorisation endpoint's address with its nine parameters in their order.
std::string authorization_url(const AuthRequest& request);

// The two pages the listener answers with, each a whole HTTP response.
std::string connected_response();
std::string not_connected_response();

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
public:
    static Result<Listener> open();
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();
    int port() const { return port_; }
    int fd() const { return fd_; }
    void close();

private:
    Listener(int fd, int port) : fd_(fd), port_(port) {}
    int fd_ = -1;
    int port_ = 0;
};

struct Redirect {
    std::string code;
    std::string state;
};

// Takes one connection on `listener` and reads once at most 4096 bytes of it; answers the success
// page only when the request carries a code and `expected_state`, else the not-connected page;
// then closes the connection and the listener. Waits at most the sign-in wait in all (the
// time-out message), and ends at once when the program exits (net::abort_transfers).
Result<Redirect> wait_for_redirect(Listener listener, std::string_view expected_state);

// The shared client of the token endpoint: 30 s in all, 10 s to connect.
net::Client& http_client();

// The whole sign-in of drive_connect once the data folder is known; null when the account is
// linked and its refresh token sealed.
Status sign_in(const std::filesystem::path& data_dir);

// A fresh access token from the stored refresh token.
Result<std::string> access_token(const std::filesystem::path& data_dir);

namespace testing {
// Shortens (or with none restores) the sign-in wait.
void set_sign_in_wait(std::optional<std::chrono::milliseconds> wait);
}  // namespace testing

}  // namespace ferovanta::drive::oauth
