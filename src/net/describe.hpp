// The online layer's one-line descriptions of a failure, which the callers' own error texts embed
// after their prefix ("Could not reach the update server: {}"), and the status phrases.
//
//   net::describe(net::FailureKind::Send, url)   "error sending request for url (https://h/p)"
//   net::kDecodeBody                             "error decoding response body"
//   net::status_text(404)                        "404 Not Found"
#pragma once

#include <string>
#include <string_view>

namespace ferovanta::net {

enum class FailureKind {
    // Nothing was sent, or no reply head arrived: no address configured, an address the layer
    // refuses, connection, name resolution, TLS, a time-out before the head, exit under way.
    Send,
    // A redirect the layer would not follow: too many, or to an address it refuses.
    Redirect,
};

inline constexpr std::string_view kDecodeBody = "error decoding response body";
inline constexpr std::string_view kNotConfigured = "no address is configured for this service in this build";

// "error sending request for url ({})" / "error following redirect for url ({})", the address
// without its query string (presigned links carry their signature there).
std::string describe(FailureKind kind, std::string_view url);
// The address up to its query string or fragment.
std::string without_query(std::string_view url);
// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view status_phrase(int code);
// "404 Not Found", "599 <unknown status code>".
std::string status_text(int code);

}  // namespace ferovanta::net
