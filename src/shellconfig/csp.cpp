/*
 * Prepares an HTML document and the content security policy that goes with it. Placeholders in the
 * body are replaced by nonces, and the same nonces, together with the script hashes, become extra
 * sources in the policy. The base policy is parsed into directives, extended and written back as
 * text. The body must be filled before the policy is built, since the filling produces the sources
 * the policy has to list.
 */
#include "shellconfig/csp.hpp"

#include <algorithm>
#include <array>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ferovanta::shellconfig {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_tokens(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

void add_sources(std::vector<CspDirective>& directives, std::string_view name,
                 const std::vector<std::string>& sources) {
    // With nothing to add, a missing directive stays missing, so the browser keeps falling back to
    // default-src for it.
    if (sources.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const CspDirective& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back({std::string(name), {}});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        it = std::prev(directives.end());
    }
    auto has = [&](std::string_view s) { return std::find(it->sources.begin(), it->sources.end(), s) != it->sources.end(); };
    // A newly created directive replaces the default-src fallback, so without 'self' the
    // application's own files would no longer be covered by it.
    if (!has("'self'")) it->sources.insert(it->sources.begin(), "'self'");
    for (const auto& s : sources) {
        if (!has(s)) it->sources.push_back(s);
    }
}

// Replaces every occurrence of `placeholder` with its own nonce; answers the sources added.
std::vector<std::string> fill_nonces(std::string& body, std::string_view placeholder,
                                     const NonceSource& make_nonce) {
    std::vector<std::string> sources;
    std::size_t pos = 0;
    while ((pos = body.find(placeholder, pos)) != std::string::npos) {
        std::optional<std::string> nonce = make_nonce();
        const std::string filled = nonce.value_or("");
        body.replace(pos, placeholder.size(), filled);
        // Continues after the inserted nonce, so the new text is not searched again. When no nonce
        // could be made, the placeholder becomes empty and no source is added.
        pos += filled.size();
        if (nonce && !nonce->empty()) sources.push_back("'nonce-" + *nonce + "'");
    }
    return sources;
}

}  // namespace

std::vector<CspDirective> parse_policy(std::string_view policy) {
    std::vector<CspDirective> out;
    std::size_t start = 0;
    // The bound includes the end of the text, where a trailing ";" leaves an empty piece. Pieces
    // without tokens are dropped, so "a b;; c" gives two directives: "a" with source "b", and "c"
    // with none.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        auto tokens = split_tokens(policy.substr(start, end - start));
        if (!tokens.empty()) {
            CspDirective d{tokens.front(), {}};
            d.sources.assign(tokens.begin() + 1, tokens.end());
            out.push_back(std::move(d));
        }
        start = end + 1;
    }
    return out;
}

// Spacing comes out uniform whatever the input had: one space before each source and "; " between
// directives.
std::string serialize_policy(const std::vector<CspDirective>& directives) {
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        for (const auto& s : d.sources) out += " " + s;
    }
    return out;
}

std::string policy_for_document(std::string_view base_policy, const CspAdditions& additions) {
    auto directives = parse_policy(base_policy);
    add_sources(directives, "script-src", additions.script_sources);
    add_sources(directives, "style-src", additions.style_sources);
    return serialize_policy(directives);
}

std::optional<std::string> random_nonce() {
    std::array<unsigned char, 16> raw{};
    // Without a secure random source no nonce can be trusted; the script that asked for one
    // stays blocked instead.
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return std::nullopt;
    // Base64 turns 16 bytes into 24 characters, and EVP_EncodeBlock adds a terminating zero, so 25
    // of the 32 bytes are used. The returned length leaves the zero out.
    std::array<unsigned char, 32> encoded{};
    const int n = EVP_EncodeBlock(encoded.data(), raw.data(), static_cast<int>(raw.size()));
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(n));
}

PreparedDocument prepare_document(std::string body, std::string_view base_policy,
                                  const std::vector<std::string>& script_hashes,
                                  const NonceSource& make_nonce) {
    CspAdditions additions;
    additions.script_sources = fill_nonces(body, kScriptNoncePlaceholder, make_nonce);
    // Hashes follow the nonces; a hash listed both globally and for the page is written once,
    // because add_sources skips repeats.
    additions.script_sources.insert(additions.script_sources.end(), script_hashes.begin(), script_hashes.end());
    additions.style_sources = fill_nonces(body, kStyleNoncePlaceholder, make_nonce);
    std::string csp = policy_for_document(base_policy, additions);
    return {std::move(body), std::move(csp)};
}

}  // namespace ferovanta::shellconfig
