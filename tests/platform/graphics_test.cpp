/*
 * Checks software_gl_only against a table of folder contents and override values. Each case builds
 * its own dri folder, or leaves it out, and passes the override as an argument, so the machine's
 * real graphics card plays no part. Without a render node the answer is software whatever the
 * override says; with one, only a value such as "1", "TRUE" or "yes" turns it to software.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using ferovanta::platform::software_gl_only;

TEST(SoftwareGlOnly, ARenderNodeMeansAGpuUnlessMesaIsToldOtherwise) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // names made in the folder; "-" for no folder at all
        const char* always_software;
        bool software;
    };
    const Case cases[] = {
        {"no dri folder", {"-"}, nullptr, true},
        {"empty folder", {}, nullptr, true},
        {"a display card without a render node", {"card0"}, nullptr, true},
        {"a render node", {"card0", "renderD128"}, nullptr, false},
        {"a second render node only", {"renderD129"}, nullptr, false},
        {"render node, software asked", {"renderD128"}, "1", true},
        {"render node, software asked in words", {"renderD128"}, "TRUE", true},
        {"render node, software asked as yes", {"renderD128"}, "yes", true},
        {"render node, software refused", {"renderD128"}, "0", false},
        {"render node, software refused in words", {"renderD128"}, "false", false},
        {"render node, a word Mesa does not read", {"renderD128"}, "maybe", false},
        {"render node, variable empty", {"renderD128"}, "", false},
        {"no render node, software refused", {"card0"}, "0", true},
    };
    for (const Case& c : cases) {
        ferovanta::test_support::TempDir dir;
        std::filesystem::path dri = dir.path() / "dri";
        // A lone "-" leaves the folder uncreated, while an empty list creates an empty one, so the
        // two cases stay distinct.
        const bool absent = c.entries.size() == 1 && c.entries[0] == "-";
        if (!absent) {
            std::filesystem::create_directory(dri);
            // These are ordinary one-byte files, so only their names can tell renderD128 from
            // card0.
            for (const auto& e : c.entries) std::ofstream(dri / e).put('\0');
        }
        EXPECT_EQ(software_gl_only(dri, c.always_software), c.software) << c.what;
    }
}

}  // namespace
