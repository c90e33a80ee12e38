/*
 * Turns manifest text into records and back, orders version numbers and assembles the status
 * reply. Fetched text and stored text both pass through read_manifest, so the stored copy is held
 * to the same rules as a new one. build_status then compares the published version with the
 * running one and moves the manifest's fields into the reply.
 */
#include "update/mod.hpp"

#include <charconv>
#include <vector>

#include "database/db.hpp"
#include "database/settings.hpp"
#include "net/json_text.hpp"
#include "services/masters/json_fields.hpp"
#include "shellconfig/identity.hpp"
#include "util/text.hpp"

namespace ferovanta::update {

using json = nlohmann::ordered_json;
namespace fields = services::masters::json_fields;

std::string_view current_version() { return shellconfig::kVersion; }

namespace {

json optional_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The digit test refuses an empty piece, signs and letters ("-1", "3a"), which leaves overflow for
// from_chars to catch: 18446744073709551616 is one too large and gives none. Spaces around the
// digits are dropped.
std::optional<std::uint64_t> parse_piece(std::string_view piece) {
    const std::string t = util::trim_ws(piece);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

}  // namespace

std::variant<Manifest, std::string> read_manifest(std::string_view text) {
    auto read = net::read_json_text(text);
    if (auto* why = std::get_if<std::string>(&read)) return *why;
    const net::JsonDocument& doc = std::get<net::JsonDocument>(read);
    const json& root = doc.value;
    // Only the keys read below are asked about, and a repeat of one refuses the whole manifest.
    if (auto dup = doc.repeated_field("", {"version", "released", "summary", "downloadPageUrl", "linux"})) return *dup;

    Manifest m;
    if (auto e = fields::read_struct(root, "Manifest",
                                     {fields::required("version", &m.version), fields::optional("released", &m.released),
                                      fields::optional("summary", &m.summary),
                                      fields::optional("downloadPageUrl", &m.download_page_url)}))
        return *e;
    // A missing key and an explicit null both leave linux_build empty. An object without a url
    // still makes a LinuxBuild, one whose url is none.
    if (auto it = root.find("linux"); it != root.end() && !it->is_null()) {
        if (auto dup = doc.repeated_field("/linux", {"url"})) return *dup;
        LinuxBuild build;
        if (auto e = fields::read_struct(*it, "LinuxBuild", {fields::optional("url", &build.url)})) return *e;
        m.linux_build = std::move(build);
    }
    return m;
}

std::string write_manifest(const Manifest& m) {
    json out = json::object();
    out["version"] = m.version;
    out["released"] = optional_text(m.released);
    out["summary"] = optional_text(m.summary);
    out["downloadPageUrl"] = optional_text(m.download_page_url);
    // Keeps the two empty cases apart: a build without a url becomes {"url":null}, no build
    // becomes null, and read_manifest restores each as it was.
    out["linux"] = m.linux_build ? json{{"url", optional_text(m.linux_build->url)}} : json(nullptr);
    return out.dump();
}

std::optional<Version> parse_version(std::string_view text) {
    std::string t = util::trim_ws(text);
    // s and the pieces are views into t, so t has to outlive them.
    std::string_view s = t;
    while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
    // Cut before the split, so that dots in a suffix do not count: "1.2-rc.1" becomes "1.2". A
    // pre-release therefore compares equal to its release.
    s = s.substr(0, s.find_first_of("-+"));

    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto dot = s.find('.', start);
        pieces.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos || pieces.size() == 3) break;
        start = dot + 1;
    }
    // pieces[0] exists even for an empty text, because the loop adds a piece before it tests for
    // the end.
    const auto major = parse_piece(pieces[0]);
    const auto minor = parse_piece(pieces.size() > 1 ? pieces[1] : "0");
    const auto patch = parse_piece(pieces.size() > 2 ? pieces[2] : "0");
    if (!major || !minor || !patch) return std::nullopt;
    return Version{*major, *minor, *patch};
}

json UpdateStatus::to_json() const {
    json out = json::object();
    out["current"] = current;
    out["latest"] = optional_text(latest);
    out["update_available"] = update_available;
    out["released"] = optional_text(released);
    out["summary"] = optional_text(summary);
    out["url"] = optional_text(url);
    out["checked_at"] = checked_at ? json(*checked_at) : json(nullptr);
    out["error"] = optional_text(error);
    return out;
}

UpdateStatus build_status(std::optional<Manifest> manifest, std::optional<std::int64_t> checked_at,
                          std::optional<std::string> error) {
    UpdateStatus s;
    s.current = std::string(current_version());
    s.checked_at = checked_at;
    s.error = std::move(error);
    // Without a manifest the reply holds just the running version, the check time and the error,
    // and update_available stays false.
    if (!manifest) return s;
    const auto latest = parse_version(manifest->version);
    const auto current = parse_version(s.current);
    // Compared as numbers, so 1.10.0 is newer than 1.9.0. If either version cannot be parsed no
    // update is offered, though the published text is still shown as latest. This has to come
    // before the move of manifest->version.
    s.update_available = latest && current && *latest > *current;
    s.latest = std::move(manifest->version);
    s.released = std::move(manifest->released);
    s.summary = std::move(manifest->summary);
    // The Linux build's own address wins; a build without one falls back to the download page,
    // which may be none too.
    if (manifest->linux_build && manifest->linux_build->url) {
        s.url = std::move(manifest->linux_build->url);
    } else {
        s.url = std::move(manifest->download_page_url);
    }
    return s;
}

std::optional<Manifest> cached_manifest(database::Db& db) {
    auto stored = db.read([](database::Conn& conn) { return database::get_setting(conn, kManifestKey); });
    // The lock is released here, before the text is read.
    if (!stored.ok() || !stored.value()) return std::nullopt;
    // A stored text that read_manifest refuses counts as absent, and its reason is not passed on.
    auto read = read_manifest(*stored.value());
    if (auto* m = std::get_if<Manifest>(&read)) return std::move(*m);
    return std::nullopt;
}

}  // namespace ferovanta::update
