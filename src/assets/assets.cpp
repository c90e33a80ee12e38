/*
 * Answers a request path from a table of Brotli-compressed files. The path is cut and decoded into
 * a table key, a few variants of that key are tried in order, and the entry found is decompressed
 * into a fresh string. The entry, not the request, then decides the reported path and MIME type.
 * No state is kept between calls.
 */
#include "assets/assets.hpp"

#include <brotli/decode.h>

namespace ferovanta::assets {

namespace {

// The value of one hex digit in either case, or -1, which percent_decode takes as "not an escape".
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding leaves an escape that is not two hex digits as it stands.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Both digits must lie inside the input: in "%41" at index 0, 2 < 3 holds and "A" comes
        // out, while a trailing "%4" is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int h = hex(in[i + 1]);
            const int l = hex(in[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

const Entry* find(std::span<const Entry> entries, std::string_view key) {
    for (const auto& e : entries)
        if (e.path == key) return &e;
    return nullptr;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> brotli_decode(std::span<const unsigned char> data) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (st == nullptr) return std::nullopt;
    std::string out;
    std::size_t avail_in = data.size();
    const uint8_t* next_in = data.data();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each round yields up to 64 KiB, and the decoder moves next_in and avail_in on by itself.
    // Truncated input ends the loop with a request for more input, which counts as failure below,
    // so partial output is never returned.
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t buf[65536];
        std::size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
    }
    BrotliDecoderDestroyInstance(st);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string mime_for(std::string_view path) {
    struct M {
        std::string_view ext, type;
    };
    static constexpr M types[] = {
        {".html", "text/html"},       {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},         {".woff2", "font/woff2"},     {".woff", "font/woff"},
        {".svg", "image/svg+xml"},    {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},     {".json", "application/json"}, {".webp", "image/webp"},
        {".txt", "text/plain"},
    };
    for (const auto& m : types)
        if (ends_with(path, m.ext)) return std::string(m.type);
    return "application/octet-stream";
}

std::optional<Served> lookup_in(std::span<const Entry> entries, std::string_view request_path) {
    std::string_view raw = request_path;
    // The query and fragment never name a file.
    if (auto q = raw.find_first_of("?#"); q != std::string_view::npos) raw = raw.substr(0, q);
    while (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    // Decoding follows the cut, so an escaped "?" stays part of the name: "/a%3Fb?c=1" becomes
    // "/a?b".
    std::string path = percent_decode(raw);
    if (path.empty()) path = "index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');

    const Entry* hit = find(entries, path);
    if (hit == nullptr) hit = find(entries, path + ".html");
    if (hit == nullptr) hit = find(entries, path + "/index.html");
    // An unknown path thus gets the front page; nothing is answered only when that entry is absent
    // too or decompression fails.
    if (hit == nullptr) hit = find(entries, "/index.html");
    if (hit == nullptr) return std::nullopt;
    auto body = brotli_decode(hit->compressed);
    if (!body) return std::nullopt;
    return Served{std::string(hit->path), mime_for(hit->path), std::move(*body)};
}


}  // namespace ferovanta::assets
