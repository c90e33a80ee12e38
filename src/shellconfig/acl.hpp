// Which of the shell's own operations a page may call. The program's commands are not in here:
// they are dispatched whatever this table says.
//
// Two layers, both constant: a catalogue (every shell operation, an allow and a deny permission
// for each, one default set per facility) and the program's single grant, resolved into one
// entry per allowed operation.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace ferovanta::shellconfig {

// One shell operation, named as the page's bridge calls it: "<facility>.<operation>".
struct OperationSpec {
    std::string_view facility;  // "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"
    std::string_view name;      // "set_title"
    bool in_default_set;
};

// The facilities in the order the overall default set names their default sets.
inline constexpr std::string_view kFacilities[] = {"path", "event", "window",    "webview", "app",
                                                   "image", "resources", "menu", "tray"};

struct Permission {
    std::string identifier;  // "window:allow-set-title", "window:deny-set-title"
    std::string facility;
    std::string operation;  // the full name, "window.set_title"
    bool allow;
};

struct PermissionSet {
    std::string identifier;  // "window:default", or "default" for the overall set
    std::vector<std::string> members;  // permission or set identifiers
};

struct Grant {
    std::vector<std::string> permissions;
    std::vector<std::string> windows;   // exact labels
    std::vector<std::string> webviews;  // exact labels
    bool app_content_only = true;
};

struct AclEntry {
    std::string operation;  // "window.set_title"
    std::vector<std::string> window_patterns;  // exact, case-sensitive labels
    std::vector<std::string> webview_patterns;
    bool app_content_only = true;
};

struct PermissionTable {
    std::vector<AclEntry> allowed;  // sorted by operation
    std::vector<AclEntry> denied;
    const AclEntry* find_allowed(std::string_view operation) const;
};

std::span<const OperationSpec> operation_catalogue();
std::string operation_name(const OperationSpec& op);
// Two permissions per operation, allow then deny, in catalogue order.
std::vector<Permission> permission_catalogue();
// The nine facility default sets, then the overall default set.
std::vector<PermissionSet> default_sets();
// The program's one grant: the overall default set plus setting the title, full screen and theme,
// for the window "main", for the application's own content.
Grant main_grant();
// Expands a grant's sets into one entry per allowed operation. An identifier that names no
// permission or set is an error of the build.
Result<PermissionTable> resolve_grant(const Grant& grant);
// The resolved table of this build, built once.
const PermissionTable& resolved_permissions();

std::string acl_refusal_text(std::string_view operation);

// nullopt when `table` allows `operation` for the window labelled `window_label` and the calling
// page is the application's own content; otherwise "Command {} not allowed by ACL".
std::optional<std::string> check_operation(const PermissionTable& table, std::string_view operation,
                                           std::string_view window_label, bool app_content);
// The same check against this build's table.
std::optional<std::string> check_shell_operation(std::string_view operation, std::string_view window_label,
                                                 bool app_content);

}  // namespace ferovanta::shellconfig
