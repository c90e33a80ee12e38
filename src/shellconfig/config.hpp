// The window shell's configuration: one record, fixed at build time, that says who the program
// is, which window it opens, which policy its pages get and which shell operations they may call.
// Everything here is data; only the version and the development address have a structure that
// the builder checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "error.hpp"
#include "shellconfig/acl.hpp"

namespace ferovanta::shellconfig {

// ---------------------------------------------------------------- constants of the build

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowPage = "index.html";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr int kWindowMinWidth = 1008;
inline constexpr int kWindowMinHeight = 600;

// The scheme the embedded front end is served from, and the address of the window's page.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kMainWindowUrl = "app://localhost/index.html";

// Where a development build finds the Vite server (only read by development builds).
inline constexpr std::string_view kDevUrl = "http://localhost:5173";
// The built front end, relative to config/ (the folder that holds the configuration).
inline constexpr std::string_view kFrontendDist = "../dist";

// Source images for packaging, relative to config/, in packaging order.
inline constexpr std::array<std::string_view, 4> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png"};

// ---------------------------------------------------------------- the record

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // empty: no pre-release part
    std::string build;  // empty: no build metadata
    bool operator==(const SemVer&) const = default;
};

// Strict semantic-version reading: MAJOR.MINOR.PATCH, optional "-pre" and "+build", numeric parts
// without leading zeros.
std::optional<SemVer> parse_semver(std::string_view text);

struct WindowConfig {
    std::string label;
    std::string url;  // an address inside the application's own content
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    std::optional<int> max_width;
    std::optional<int> max_height;
    std::optional<int> x;
    std::optional<int> y;
    bool create = true;
    bool center = false;
    bool maximized = false;
    // No background material on this platform, so nothing would show through a transparent
    // window: it stays opaque.
    bool transparent = false;
    bool fullscreen = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool drag_drop_enabled = true;  // the shell takes dropped files; the page never navigates to them
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> theme;  // none: follow the system until the page sets one
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool javascript_enabled = true;
    std::optional<bool> devtools;  // none: the build type decides (debug builds only)
};

struct SecurityConfig {
    std::string csp;
};

struct AppSection {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
};

struct BuildSection {
    std::string dev_url;
    std::string frontend_dist;
};

struct BundleSection {
    std::vector<std::string> icons;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
};

// The embedded front end as start-up hands it over: the file table and the policy hashes.
struct EmbeddedFrontEnd {
    std::span<const assets::Entry> files;
    std::vector<std::string> global_script_hashes;
    // Per document path; "/index.html" has an entry with no hashes.
    std::vector<std::pair<std::string, std::vector<std::string>>> page_script_hashes;
};

struct WindowIcon {
    static constexpr int kSize = 16;
    int width = kSize;
    int height = kSize;
    std::array<std::uint8_t, kSize * kSize * 4> rgba{};  // 8-bit RGBA, row by row
};

struct ShellConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    AppSection app;
    BuildSection build;
    BundleSection bundle;
    PackageInfo package;
    PermissionTable permissions;
    EmbeddedFrontEnd frontend;
    WindowIcon default_window_icon;

    const WindowConfig* window(std::string_view label) const;
};

// The one main window's settings.
WindowConfig main_window_config();
// The 16 x 16 window icon.
const WindowIcon& window_icon();

// Assembles the record from the constants and the embedded front end. Fails only when the
// version or the development address of the build does not parse.
Result<ShellConfiguration> build_shell_configuration(EmbeddedFrontEnd frontend);

// The hash sources of a served document: the global ones and those listed for its path.
std::vector<std::string> script_hashes_for(const EmbeddedFrontEnd& frontend, std::string_view path);

}  // namespace ferovanta::shellconfig
