/*
 * Checks asset lookup against small in-memory tables with Brotli-compressed bodies: which entry
 * answers a request path, with which MIME type, and that a body that does not decompress gives no
 * result. Each test builds its own entries.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets.hpp"

using namespace ferovanta::assets;

namespace {

std::vector<unsigned char> pack(const std::string& in) {
    // Passed in as the room available and set by the encoder to the bytes written, which is why
    // the vector is cut to it afterwards.
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                      reinterpret_cast<const uint8_t*>(in.data()), &size, out.data()));
    out.resize(size);
    return out;
}

struct Fixture {
    std::vector<std::vector<unsigned char>> blobs;
    std::vector<Entry> entries;
    Fixture(std::initializer_list<std::pair<std::string_view, std::string>> files) {
        // Room for every file up front, so push_back does not reallocate while entries are built
        // from the elements.
        blobs.reserve(files.size());
        for (const auto& [path, body] : files) {
            blobs.push_back(pack(body));
            entries.push_back({path, blobs.back()});
        }
    }
};

}  // namespace

TEST(AssetLookup, OrderOfLookup) {
    Fixture f({{"/index.html", "<html>app</html>"},
               {"/assets/index-DsbOJ4Cl.css", "body{}"},
               {"/assets/a b.js", "space"},
               {"/about.html", "about page"},
               {"/docs/index.html", "docs index"}});
    struct Case {
        const char* request;
        const char* served;
        const char* mime;
    };
    // Expected: an exact path wins, a trailing slash is ignored, percent escapes are decoded, and
    // "/docs" finds "/docs/index.html"; an unknown path or a malformed escape gets "/index.html".
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/assets/index-DsbOJ4Cl.css", "/assets/index-DsbOJ4Cl.css", "text/css"},
        {"/assets/index-DsbOJ4Cl.css/", "/assets/index-DsbOJ4Cl.css", "text/css"},
        {"/assets/a%20b.js", "/assets/a b.js", "text/javascript"},
        {"/about", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/sales/new", "/index.html", "text/html"},
        {"/assets/missing-123.js", "/index.html", "text/html"},
        {"/%zz", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto got = lookup_in(f.entries, c.request);
        ASSERT_TRUE(got.has_value()) << c.request;
        EXPECT_EQ(got->path, c.served) << c.request;
        EXPECT_EQ(got->mime_type, c.mime) << c.request;
    }
    auto css = lookup_in(f.entries, "/assets/index-DsbOJ4Cl.css");
    EXPECT_EQ(css->body, "body{}");  // decompressed, byte for byte
}

TEST(AssetLookup, DamagedEntryIsNotServed) {
    const unsigned char junk[] = {0xFF, 0x00, 0x13, 0x37};
    // The path matches what "/" is served from, so only the body can make the lookup fail.
    std::vector<Entry> entries{{"/index.html", junk}};
    EXPECT_FALSE(lookup_in(entries, "/").has_value());
    EXPECT_FALSE(brotli_decode(junk).has_value());
}
