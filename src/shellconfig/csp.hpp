// The content security policy of the pages, and how the shell extends it for one served document.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferovanta::shellconfig {

// The pages need nothing from outside the application: every read and write goes through the
// native commands. Inline styles stay allowed because the pages' scripts create them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; script-src 'self'";

// Where a document asks for a fresh nonce: each occurrence of the placeholder (as the value of a
// nonce attribute) is replaced by its own random nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__FEROVANTA_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__FEROVANTA_STYLE_NONCE__";

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
    bool operator==(const CspDirective&) const = default;
};

std::vector<CspDirective> parse_policy(std::string_view policy);
std::string serialize_policy(const std::vector<CspDirective>& directives);

// What the shell adds to the policy of one document. Hashes and nonces are full sources:
// "'sha256-…'" and "'nonce-…'".
struct CspAdditions {
    std::vector<std::string> script_sources;
    std::vector<std::string> style_sources;
};

// The header value for a document: each addition goes to its own directive (created with 'self'
// when the policy lacks it, 'self' added when missing); a directive that gets nothing keeps its
// sources unchanged.
std::string policy_for_document(std::string_view base_policy, const CspAdditions& additions);

// A fresh nonce: 16 bytes from the system's secure random source, Base64; none when that source
// fails.
std::optional<std::string> random_nonce();
using NonceSource = std::function<std::optional<std::string>()>;

struct PreparedDocument {
    std::string body;
    std::string csp;  // the Content-Security-Policy header value
};

// Fills the document's nonce placeholders with fresh nonces from `make_nonce` and builds its policy
// from `base_policy`, the nonces and the script hashes that apply to it. A placeholder that gets no
// nonce is emptied and admits nothing.
PreparedDocument prepare_document(std::string body, std::string_view base_policy,
                                  const std::vector<std::string>& script_hashes,
                                  const NonceSource& make_nonce = random_nonce);

}  // namespace ferovanta::shellconfig
