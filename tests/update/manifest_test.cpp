/*
 * Checks the parts of the update code that need no network: parsing versions, reading and writing
 * the manifest, and building the status from a manifest, a time and an error. Most tests are
 * tables that pass one input straight to one function and compare the result. Only the last test
 * opens a database, to show how a stored manifest is read back. The running version is expected to
 * be 0.9.0 throughout, so the comparisons depend on it.
 */
#include "update/mod.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "database/settings.hpp"
#include "test_support/fake_host.hpp"

namespace ferovanta::update {
namespace {

using json = nlohmann::ordered_json;

// Missing minor and patch parts count as zero, parts after the third are ignored, and a suffix
// that starts with - or + is dropped. A part that is empty, signed or not all ASCII digits makes
// the whole text unparsable: "1.0.0 beta" fails because a space does not start a suffix.
TEST(ParseVersion, ReadsWhatItShouldAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<Version> expected;
    };
    const Version v123{1, 2, 3};
    // 2^64 - 1, the largest part that fits. One more, 18446744073709551616, must give no version
    // and not wrap round to 0.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"1.2.3", v123},
        {"v1.2.3", v123},
        {"vv1.2.3", v123},
        {"V1.2.3", std::nullopt},
        {" \t1.2.3\n ", v123},
        {"1 . 2 . 3", v123},
        {"\u00a01.2.3\u00a0", v123},  // no-break spaces are white space
        {"\u30001.2.3\u2003", v123},
        {"1.2.3\u200b", std::nullopt},  // a zero-width space is not
        {"\u0967.\u0968.\u0969", std::nullopt},  // Devanagari digits are not ASCII digits
        {"1.2", Version{1, 2, 0}},
        {"7", Version{7, 0, 0}},
        {"1.2.3.4", v123},
        {"1.2.3.x", v123},
        {"1.2.3-beta.1", v123},
        {"1.2.3+build.7", v123},
        {"1.3-rc", Version{1, 3, 0}},
        {"01.002.0003", v123},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.x.3", std::nullopt},
        {"-1.0.0", std::nullopt},
        {"+1.0.0", std::nullopt},
        {"1.0.0 beta", std::nullopt},
        {"18446744073709551615.18446744073709551615.18446744073709551615", Version{max, max, max}},
        {"18446744073709551616.0.0", std::nullopt},
        {"1.18446744073709551616", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

// Parts compare as numbers, so 0.10.0 is newer than 0.9.0 although it sorts lower as text.
// Suffixes play no part: 0.9.1-rc.1 is announced, while 0.9.0-beta equals the running version and
// is not.
TEST(BuildStatus, AnnouncesOnlyANewerParsableVersion) {
    struct Case {
        const char* latest;
        bool available;
    };
    const Case cases[] = {
        {"0.9.1", true},  {"0.10.0", true},      {"1.0.0", true},   {"0.9.1-rc.1", true}, {"0.9.0", false},
        {"v0.9.0", false}, {"0.9", false},       {"0.9.0-beta", false}, {"0.8.12", false}, {"beta", false},
        {"V1.0.0", false},
    };
    for (const auto& c : cases) {
        const UpdateStatus s = build_status(Manifest{.version = c.latest}, 5, std::nullopt);
        EXPECT_EQ(s.update_available, c.available) << c.latest;
        // The text is passed on as published even when it does not parse, so "beta" is shown
        // without being offered as an update.
        EXPECT_EQ(s.latest, c.latest);
        EXPECT_EQ(s.current, "0.9.0");
    }
}

// The build's own link wins whenever it is present. The page is used both when there is no build
// and when the build has no link, and with neither the url is null.
TEST(BuildStatus, OffersTheLinuxBuildThenTheDownloadPage) {
    struct Case {
        std::optional<LinuxBuild> build;
        std::optional<std::string> page;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {LinuxBuild{"https://dl/ferovanta.deb"}, "https://page", "https://dl/ferovanta.deb"},
        {LinuxBuild{""}, "https://page", ""},  // an empty link is still the build's link
        {LinuxBuild{std::nullopt}, "https://page", "https://page"},
        {std::nullopt, "https://page", "https://page"},
        {std::nullopt, std::nullopt, std::nullopt},
        {LinuxBuild{std::nullopt}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const UpdateStatus s =
            build_status(Manifest{.version = "1.0.0", .download_page_url = c.page, .linux_build = c.build}, {}, {});
        EXPECT_EQ(s.url, c.url);
    }
}

// Compared as dumped text because ordered_json keeps the order in which keys were added; a
// reordered or omitted key fails here. Absent values are written as null.
TEST(BuildStatus, WritesEveryKeyInOrder) {
    EXPECT_EQ(build_status(std::nullopt, std::nullopt, "Update server returned 404 Not Found").to_json().dump(),
              R"({"current":"0.9.0","latest":null,"update_available":false,"released":null,"summary":null,)"
              R"("url":null,"checked_at":null,"error":"Update server returned 404 Not Found"})");
    // The values are given by position, so they depend on the order of the fields in Manifest.
    const Manifest m{"1.0.0", "2026-12-01", "Faster bills", "https://page", LinuxBuild{"https://dl"}};
    EXPECT_EQ(build_status(m, 1765000000, std::nullopt).to_json().dump(),
              R"({"current":"0.9.0","latest":"1.0.0","update_available":true,"released":"2026-12-01",)"
              R"("summary":"Faster bills","url":"https://dl","checked_at":1765000000,"error":null})");
}

TEST(Manifest, ReadsTheObjectFormAndSkipsWhatItDoesNotHold) {
    // Unknown keys are skipped whatever their type, at the top level and inside linux, and may
    // even repeat, as "extra" does. A null released reads as absent, while an empty
    // downloadPageUrl stays an empty string.
    const auto read = read_manifest(
        " {\"version\":\"1.0.0\",\"windows\":\"ignored\",\"extra\":{\"nested\":[1,{\"a\":null}]},"
        "\"extra\":2,\"released\":null,\"downloadPageUrl\":\"\",\"linux\":{\"url\":\"https://dl\",\"arch\":\"amd64\"}}\n");
    // The message after << is evaluated only when the assertion fails, so the std::get for the
    // error text does not throw on a good read.
    ASSERT_TRUE(std::holds_alternative<Manifest>(read)) << std::get<std::string>(read);
    const Manifest& m = std::get<Manifest>(read);
    EXPECT_EQ(m, (Manifest{"1.0.0", std::nullopt, std::nullopt, "", LinuxBuild{"https://dl"}}));
    // Written back, only the five keys remain, null for the absent ones.
    EXPECT_EQ(write_manifest(m),
              R"({"version":"1.0.0","released":null,"summary":null,"downloadPageUrl":"","linux":{"url":"https://dl"}})");
    // A build without a link and no build at all are written differently, as {"url":null} and
    // null, so the distinction survives being stored and read again.
    EXPECT_EQ(write_manifest(Manifest{.version = "2", .linux_build = LinuxBuild{}}),
              R"({"version":"2","released":null,"summary":null,"downloadPageUrl":null,"linux":{"url":null}})");
    EXPECT_EQ(write_manifest(Manifest{.version = "2"}),
              R"({"version":"2","released":null,"summary":null,"downloadPageUrl":null,"linux":null})");
}

TEST(Manifest, RefusesWhatBreaksTheRules) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // A null reason checks only that the text is refused, leaving the wording open. Columns count
    // from 1: the second "version" key closes at column 24, and in "{"version":"1"} trailing" the
    // first character after the space is column 17.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"<html>", nullptr},
        {R"({"released":"x"})", "missing field `version`"},
        {R"({"version":null})", "invalid type: null, expected a string"},
        {R"({"version":1})", "invalid type: integer `1`, expected a string"},
        {R"({"version":"1","released":5})", "invalid type: integer `5`, expected a string"},
        {R"({"version":"1","linux":"https://dl"})", R"(invalid type: string "https://dl", expected struct LinuxBuild)"},
        {R"({"version":"1","linux":{"url":7}})", "invalid type: integer `7`, expected a string"},
        {R"({"version":"1","linux":{"url":"a","url":"b"}})", "duplicate field `url` at line 1 column 39"},
        {R"({"version":"1","version":"2"})", "duplicate field `version` at line 1 column 24"},
        {R"({"version":"1"} trailing)", "trailing characters at line 1 column 17"},
        {R"(["1.0.0",null,null,null,null])", "invalid type: a sequence, expected struct Manifest"},
        {R"("1.0.0")", R"(invalid type: string "1.0.0", expected struct Manifest)"},
    };
    for (const auto& c : cases) {
        const auto read = read_manifest(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        if (c.reason != nullptr) {
            EXPECT_EQ(std::get<std::string>(read), c.reason) << c.text;
        }
    }
}

// Reading never repairs or deletes a bad row. It reports no manifest and leaves the text as it
// was, which the second read in the loop confirms.
TEST(CachedManifest, UnreadableCopiesReadAsNoneAndStay) {
    test_support::FakeHost host;
    database::Db& db = *host.db();
    // The assertion leaves only the lambda, so a failed write is recorded and the test continues.
    const auto store = [&](std::string_view text) {
        ASSERT_TRUE(db.write([&](database::Tx& tx) { return database::put_setting(tx, kManifestKey, text); }).ok());
    };
    // Nothing is stored yet, and a missing row gives the same answer as an unreadable one.
    EXPECT_EQ(cached_manifest(db), std::nullopt);
    for (const char* bad : {"not json", R"({"released":"x"})", "", R"({"version":"1","version":"1"})"}) {
        store(bad);
        EXPECT_EQ(cached_manifest(db), std::nullopt) << bad;
        auto kept = db.read([](database::Conn& c) { return database::get_setting(c, kManifestKey); });
        ASSERT_TRUE(kept.ok());
        EXPECT_EQ(kept.value(), std::optional<std::string>(bad));
    }
    // A readable copy replaces the bad ones, and a member the reader does not know is skipped in
    // the stored text just as in a fetched one.
    store(R"({"version":"1.0.0","extra":{"deep":{"x":1}}})");
    EXPECT_EQ(cached_manifest(db), (Manifest{.version = "1.0.0"}));
}

}  // namespace
}  // namespace ferovanta::update
