/*
 * Turns the build's constants and the embedded front end into one configuration record, and looks
 * things up by window label or document path. The builder checks the version text, then the
 * development address, then resolves the permission grant; the first failure comes back as an
 * error and no record is made. Only then are the constants copied and the front end moved in. The
 * version reader is strict and leaves digits and identifiers to the small helpers.
 */
#include "shellconfig/config.hpp"

#include <charconv>

#include <curl/curl.h>

#include "shellconfig/csp.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::shellconfig {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Refuses empty text and leading zeros, so "0" passes and "01" does not. from_chars stops at the
// first non-digit, so the pointer check refuses "1x"; a number too large for 64 bits comes back as
// an error code.
std::optional<std::uint64_t> numeric_part(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Dot-separated identifiers of the pre-release or build part; numeric pre-release identifiers
// carry no leading zero.
bool valid_identifiers(std::string_view s, bool pre_release) {
    if (s.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find('.', start);
        std::string_view id = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Catches a dot at either end or two in a row: after "rc." the next round starts at the
        // end of the text and gets an empty piece.
        if (id.empty()) return false;
        bool all_digits = true;
        for (char c : id) {
            if (!is_ident_char(c)) return false;
            all_digits = all_digits && is_digit(c);
        }
        // "rc.01" is refused as a pre-release but accepted as build metadata.
        if (pre_release && all_digits && id.size() > 1 && id[0] == '0') return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Checks syntax only and contacts nothing. With flags of 0, libcurl also refuses text that has no
// scheme. A failed allocation counts as not parsing.
bool parses_as_web_address(std::string_view text) {
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    const std::string s(text);
    const bool ok = curl_url_set(url, CURLUPART_URL, s.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(url);
    return ok;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // The build part goes first because it may hold hyphens: in "1.2.3+a-b", looking for the dash
    // first would split inside the metadata.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        std::string_view build = core.substr(plus + 1);
        if (!valid_identifiers(build, false)) return std::nullopt;
        v.build = std::string(build);
        core = core.substr(0, plus);
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        std::string_view pre = core.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        v.pre = std::string(pre);
        core = core.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = numeric_part(core.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        core = i < 2 ? core.substr(dot + 1) : std::string_view();
    }
    return v;
}

// The pointer refers to an element of app.windows, so it must not be kept past a change to that
// vector.
const WindowConfig* ShellConfiguration::window(std::string_view label) const {
    for (const auto& w : app.windows) {
        if (w.label == label) return &w;
    }
    return nullptr;
}

WindowConfig main_window_config() {
    WindowConfig w;
    w.label = std::string(kMainWindowLabel);
    w.url = std::string(kMainWindowPage);
    w.title = std::string(kProductName);
    w.width = kWindowWidth;
    w.height = kWindowHeight;
    w.min_width = kWindowMinWidth;
    w.min_height = kWindowMinHeight;
    w.center = true;
    w.maximized = true;
    return w;
}

std::vector<std::string> script_hashes_for(const EmbeddedFrontEnd& frontend, std::string_view path) {
    std::vector<std::string> out = frontend.global_script_hashes;
    // Paths must match exactly, leading slash included; an unlisted path gets just the global
    // hashes.
    for (const auto& [page, hashes] : frontend.page_script_hashes) {
        if (page == path) out.insert(out.end(), hashes.begin(), hashes.end());
    }
    return out;
}

Result<ShellConfiguration> build_shell_configuration(EmbeddedFrontEnd frontend) {
    auto version = parse_semver(kVersion);
    if (!version) return AppError::init("invalid version " + std::string(kVersion));
    if (!parses_as_web_address(kDevUrl)) return AppError::init("invalid development address " + std::string(kDevUrl));
    auto permissions = resolve_grant(main_grant());
    if (!permissions.ok()) return permissions.take_error();

    ShellConfiguration c;
    c.product_name = std::string(kProductName);
    c.version = std::string(kVersion);
    c.identifier = std::string(kIdentifier);
    c.app.windows.push_back(main_window_config());
    c.app.security.csp = std::string(kContentSecurityPolicy);
    c.build.dev_url = std::string(kDevUrl);
    c.build.frontend_dist = std::string(kFrontendDist);
    c.bundle.icons.assign(kBundleIcons.begin(), kBundleIcons.end());
    c.package = PackageInfo{std::string(kProductName), *version, std::string(kVendor), std::string(kDescription)};
    c.permissions = std::move(permissions).value();
    c.frontend = std::move(frontend);
    c.default_window_icon = window_icon();
    return c;
}

}  // namespace ferovanta::shellconfig
