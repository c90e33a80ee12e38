/*
 * Pins the configuration record that build_shell_configuration puts together: program identity,
 * the main window, security and build settings, the icon and the embedded front end. Most tests
 * build a fresh record from an empty front end and compare its fields with fixed values or shared
 * constants, so a changed setting has to be changed here too. The last test exercises parse_semver
 * directly, the reader for the version form that the record also holds in parsed shape.
 */
#include "shellconfig/config.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shellconfig/csp.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::shellconfig {
namespace {

TEST(ShellConfig, IdentityOfTheProgram) {
    auto built = build_shell_configuration({});
    // The record is dereferenced right after this, so a failed build must end the test here and
    // print its error.
    ASSERT_TRUE(built.ok()) << built.error().debug();
    const auto& c = *built;
    EXPECT_EQ(c.product_name, "Ferovanta");
    EXPECT_EQ(c.version, "0.9.0");
    EXPECT_EQ(c.package.name, "Ferovanta");
    EXPECT_EQ(c.package.version, (SemVer{0, 9, 0, "", ""}));
    EXPECT_EQ(c.package.authors, kVendor);
    EXPECT_EQ(c.package.description, kDescription);
    EXPECT_EQ(c.identifier, kIdentifier);
    // The identifier names the data folder, so it must be a plain reverse-domain name.
    EXPECT_EQ(c.identifier.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"), std::string::npos);
    // Two dots mean at least three parts in the name.
    EXPECT_GE(std::count(c.identifier.begin(), c.identifier.end(), '.'), 2);
}

TEST(ShellConfig, OneMainWindowWithItsSettings) {
    auto built = build_shell_configuration({});
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->app.windows.size(), 1u);
    const WindowConfig* w = built->window("main");
    ASSERT_NE(w, nullptr);
    // The lookup by label is case-sensitive, in line with the permission check, which also grants
    // nothing to "Main".
    EXPECT_EQ(built->window("Main"), nullptr);
    EXPECT_EQ(w->label, "main");
    EXPECT_EQ(w->url, "index.html");
    EXPECT_EQ(w->title, "Ferovanta");
    EXPECT_EQ(w->width, 1280);
    EXPECT_EQ(w->height, 720);
    EXPECT_EQ(w->min_width, std::optional<int>(1008));
    EXPECT_EQ(w->min_height, std::optional<int>(600));
    // No value means that no limit is set, which is different from a limit of zero.
    EXPECT_EQ(w->max_width, std::nullopt);
    EXPECT_EQ(w->max_height, std::nullopt);
    EXPECT_EQ(w->x, std::nullopt);
    EXPECT_TRUE(w->center);
    EXPECT_TRUE(w->maximized);
    EXPECT_TRUE(w->create);
    EXPECT_FALSE(w->fullscreen);
    EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable);
    EXPECT_TRUE(w->visible && w->decorations && w->focus);
    EXPECT_FALSE(w->always_on_top || w->always_on_bottom || w->skip_taskbar || w->content_protected);
    EXPECT_EQ(w->theme, std::nullopt);
    EXPECT_FALSE(w->incognito);
    EXPECT_FALSE(w->zoom_hotkeys_enabled);
    EXPECT_TRUE(w->javascript_enabled);
    EXPECT_EQ(w->devtools, std::nullopt);
    // The full address is kept as a constant apart from the window's relative url. The two must
    // change together.
    EXPECT_EQ(std::string(kMainWindowUrl), std::string(kAppOrigin) + "/" + w->url);
}

TEST(ShellConfig, SecurityBuildBundleAndPermissions) {
    auto built = build_shell_configuration({});
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built->app.security.csp, kContentSecurityPolicy);
    EXPECT_EQ(built->build.frontend_dist, "../dist");
    EXPECT_EQ(built->build.dev_url, kDevUrl);
    EXPECT_EQ(built->bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                              "icons/128x128@2x.png", "icons/icon.png"}));
    // The record carries the same resolved permissions that the ACL tests count.
    EXPECT_EQ(built->permissions.allowed.size(), 95u);
    EXPECT_NE(built->permissions.find_allowed("window.set_fullscreen"), nullptr);
}

TEST(ShellConfig, WindowIconIsSixteenSquareRgba) {
    const WindowIcon& icon = window_icon();
    EXPECT_EQ(icon.width, 16);
    EXPECT_EQ(icon.height, 16);
    // Four bytes for each of 16 × 16 pixels.
    EXPECT_EQ(icon.rgba.size(), 1024u);
    // Transparent round corners, an opaque middle: the pixels are really the artwork.
    EXPECT_EQ(icon.rgba[3], 0);
    // Alpha is the fourth byte of a pixel. For row 8, column 8 the pixel index is 8 × 16 + 8 =
    // 136, so its alpha lies at 136 × 4 + 3 = 547.
    EXPECT_EQ(icon.rgba[(8 * 16 + 8) * 4 + 3], 255);
    auto built = build_shell_configuration({});
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built->default_window_icon.rgba, icon.rgba);
}

TEST(ShellConfig, FrontEndIsCarriedIntoTheRecord) {
    static const unsigned char bytes[] = {1, 2, 3};
    // Both arrays are static, so they outlive the front end and the record even if those only
    // refer to them.
    static const assets::Entry entries[] = {{"/index.html", bytes}};
    EmbeddedFrontEnd fe{entries, {"'sha256-abc'"}, {{"/index.html", {}}}};
    auto built = build_shell_configuration(fe);
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->frontend.files.size(), 1u);
    EXPECT_EQ(built->frontend.files[0].path, "/index.html");
    EXPECT_EQ(built->frontend.global_script_hashes, std::vector<std::string>{"'sha256-abc'"});
    // The page has an empty hash list of its own, so what comes back is the global hash alone.
    EXPECT_EQ(script_hashes_for(built->frontend, "/index.html"), std::vector<std::string>{"'sha256-abc'"});
}

// Accepted text has exactly three numbers, then an optional pre-release after "-" and optional
// build data after "+". Leading zeros are refused in the numbers and in a numeric pre-release part
// such as "01", but "rc.0" is fine. A number too large for its type gives no value and does not
// wrap around: the last case has 20 digits, more than 64 bits can hold.
TEST(ShellConfig, SemanticVersionReading) {
    struct Case {
        const char* text;
        std::optional<SemVer> want;
    };
    const Case cases[] = {
        {"0.9.0", SemVer{0, 9, 0, "", ""}},
        {"10.20.30", SemVer{10, 20, 30, "", ""}},
        {"1.2.3-alpha.1", SemVer{1, 2, 3, "alpha.1", ""}},
        {"1.2.3-rc.0+build.5", SemVer{1, 2, 3, "rc.0", "build.5"}},
        {"1.2.3+20240101", SemVer{1, 2, 3, "", "20240101"}},
        {"", std::nullopt},
        {"0.9", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.02.3", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3+", std::nullopt},
        {"1.2.3-01", std::nullopt},
        {"1.2.3-a..b", std::nullopt},
        {"1.2.3-a_b", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"99999999999999999999.0.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_semver(c.text), c.want);
    }
}

}  // namespace
}  // namespace ferovanta::shellconfig
