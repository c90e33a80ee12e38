// The front end's files, Brotli-compressed into the executable at build time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferovanta::assets {

struct Entry {
    std::string_view path;  // always begins with "/"
    std::span<const unsigned char> compressed;
};

struct Served {
    std::string path;       // the table entry that answered
    std::string mime_type;  // from the entry's extension
    std::string body;       // decompressed bytes
};

// The embedded table of this build.
std::span<const Entry> table();
// Script hashes ("'sha256-…'") that the policy of every served document admits.
std::span<const std::string_view> global_script_hashes();

// Looks a request path up: trailing "/" removed, percent-decoded, empty -> "index.html"; then the
// path, the path + ".html", the path + "/index.html", and finally "/index.html". Decompresses
// per request; nothing is cached.
std::optional<Served> lookup_in(std::span<const Entry> entries, std::string_view request_path);
// Over the table of this build (linked from the generated ferovanta_assets library).
inline std::optional<Served> lookup(std::string_view request_path) { return lookup_in(table(), request_path); }

std::string mime_for(std::string_view path);
// Brotli helpers shared by the embedder tool and the tests.
std::optional<std::string> brotli_decode(std::span<const unsigned char> data);

}  // namespace ferovanta::assets
