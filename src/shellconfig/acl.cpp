/*
 * Decides whether a page in a given window may run a named shell operation. One constant catalogue
 * is the source: the allow and deny permissions and the default sets are derived from it by name.
 * resolve_grant expands a grant through those sets into a flat table of operations, and
 * resolved_permissions does this once for the main window's grant. check_operation then looks an
 * operation up in such a table and tests the window label and the kind of content. An operation
 * without an entry is refused, so a new one has to be in the catalogue and reached by the grant.
 */
#include "shellconfig/acl.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "shellconfig/config.hpp"

namespace ferovanta::shellconfig {

namespace {

constexpr bool D = true;   // in the facility's default set
constexpr bool N = false;  // allowed only when a grant names it

// Every operation the shell knows, by facility. The default sets grant what a page may read or
// do without touching the desktop around it; every change of the window beyond title, full
// screen and theme, and every new window or web view, stays outside.
constexpr OperationSpec kCatalogue[] = {
    // paths
    {"path", "resolve_directory", D}, {"path", "resolve", D}, {"path", "normalize", D}, {"path", "join", D},
    {"path", "dirname", D}, {"path", "extname", D}, {"path", "basename", D}, {"path", "is_absolute", D},
    // events
    {"event", "listen", D}, {"event", "unlisten", D}, {"event", "emit", D}, {"event", "emit_to", D},
    // window: the queries
    {"window", "get_all_windows", D}, {"window", "scale_factor", D}, {"window", "inner_position", D},
    {"window", "outer_position", D}, {"window", "inner_size", D}, {"window", "outer_size", D},
    {"window", "is_fullscreen", D}, {"window", "is_minimized", D}, {"window", "is_maximized", D},
    {"window", "is_focused", D}, {"window", "is_decorated", D}, {"window", "is_resizable", D},
    {"window", "is_maximizable", D}, {"window", "is_minimizable", D}, {"window", "is_closable", D},
    {"window", "is_visible", D}, {"window", "is_enabled", D}, {"window", "title", D},
    {"window", "current_monitor", D}, {"window", "primary_monitor", D}, {"window", "available_monitors", D},
    {"window", "monitor_from_point", D}, {"window", "cursor_position", D}, {"window", "theme", D},
    {"window", "is_always_on_top", D}, {"window", "activity_name", D}, {"window", "scene_identifier", D},
    {"window", "internal_toggle_maximize", D},
    // window: the changes
    {"window", "set_title", N}, {"window", "set_fullscreen", N}, {"window", "set_theme", N},
    {"window", "center", N}, {"window", "close", N}, {"window", "create", N}, {"window", "destroy", N},
    {"window", "hide", N}, {"window", "show", N}, {"window", "maximize", N}, {"window", "unmaximize", N},
    {"window", "minimize", N}, {"window", "unminimize", N}, {"window", "toggle_maximize", N},
    {"window", "request_user_attention", N}, {"window", "set_always_on_top", N},
    {"window", "set_always_on_bottom", N}, {"window", "set_background_color", N},
    {"window", "set_badge_count", N}, {"window", "set_badge_label", N}, {"window", "set_overlay_icon", N},
    {"window", "set_closable", N}, {"window", "set_maximizable", N}, {"window", "set_minimizable", N},
    {"window", "set_resizable", N}, {"window", "set_focusable", N}, {"window", "set_enabled", N},
    {"window", "set_content_protected", N}, {"window", "set_cursor_grab", N}, {"window", "set_cursor_icon", N},
    {"window", "set_cursor_position", N}, {"window", "set_cursor_visible", N},
    {"window", "set_ignore_cursor_events", N}, {"window", "set_decorations", N}, {"window", "set_effects", N},
    {"window", "set_focus", N}, {"window", "set_icon", N}, {"window", "set_min_size", N},
    {"window", "set_max_size", N}, {"window", "set_size_constraints", N}, {"window", "set_position", N},
    {"window", "set_progress_bar", N}, {"window", "set_shadow", N}, {"window", "set_simple_fullscreen", N},
    {"window", "set_size", N}, {"window", "set_skip_taskbar", N}, {"window", "set_title_bar_style", N},
    {"window", "set_visible_on_all_workspaces", N}, {"window", "start_dragging", N},
    {"window", "start_resize_dragging", N},
    // web view
    {"webview", "get_all", D}, {"webview", "position", D}, {"webview", "size", D},
    {"webview", "internal_toggle_devtools", D}, {"webview", "create", N}, {"webview", "create_window", N},
    {"webview", "clear_all_browsing_data", N}, {"webview", "print", N}, {"webview", "reparent", N},
    {"webview", "set_auto_resize", N}, {"webview", "set_background_color", N}, {"webview", "set_focus", N},
    {"webview", "set_position", N}, {"webview", "set_size", N}, {"webview", "set_zoom", N},
    {"webview", "close", N}, {"webview", "hide", N}, {"webview", "show", N},
    // application
    {"app", "version", D}, {"app", "name", D}, {"app", "identifier", D}, {"app", "shell_version", D},
    {"app", "bundle_type", D}, {"app", "register_listener", D}, {"app", "remove_listener", D},
    {"app", "supports_multiple_windows", D}, {"app", "hide", N}, {"app", "show", N},
    {"app", "default_window_icon", N}, {"app", "fetch_data_store_identifiers", N},
    {"app", "remove_data_store", N}, {"app", "set_theme", N}, {"app", "set_dock_visibility", N},
    // images
    {"image", "new", D}, {"image", "from_bytes", D}, {"image", "from_path", D}, {"image", "rgba", D},
    {"image", "size", D},
    // resources
    {"resources", "close", D},
    // menus
    {"menu", "new", D}, {"menu", "append", D}, {"menu", "prepend", D}, {"menu", "insert", D},
    {"menu", "remove", D}, {"menu", "remove_at", D}, {"menu", "items", D}, {"menu", "get", D},
    {"menu", "popup", D}, {"menu", "create_default", D}, {"menu", "set_as_app_menu", D},
    {"menu", "set_as_window_menu", D}, {"menu", "text", D}, {"menu", "set_text", D},
    {"menu", "is_enabled", D}, {"menu", "set_enabled", D}, {"menu", "is_checked", D},
    {"menu", "set_checked", D}, {"menu", "set_accelerator", D}, {"menu", "set_icon", D},
    {"menu", "set_as_windows_menu_for_nsapp", D}, {"menu", "set_as_help_menu_for_nsapp", D},
    // tray
    {"tray", "new", D}, {"tray", "get_by_id", D}, {"tray", "remove_by_id", D}, {"tray", "set_icon", D},
    {"tray", "set_menu", D}, {"tray", "set_tooltip", D}, {"tray", "set_title", D}, {"tray", "set_visible", D},
    {"tray", "set_temp_dir_path", D}, {"tray", "set_icon_as_template", D},
    {"tray", "set_icon_with_as_template", D}, {"tray", "set_show_menu_on_left_click", D},
};

// Operation names use underscores, permission identifiers hyphens: "set_title" becomes
// "set-title".
std::string hyphenated(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// For window and set_title this gives "window:allow-set-title" or "window:deny-set-title".
// resolve_grant matches grants against this exact text, so a change of format here has to be made
// in main_grant too.
std::string permission_id(const OperationSpec& op, bool allow) {
    return std::string(op.facility) + (allow ? ":allow-" : ":deny-") + hyphenated(op.name);
}

}  // namespace

std::span<const OperationSpec> operation_catalogue() { return kCatalogue; }

// The dotted form, such as "window.set_title", is what the resolved table stores and
// check_operation compares; it keeps the underscores, unlike the permission identifiers.
std::string operation_name(const OperationSpec& op) { return std::string(op.facility) + "." + std::string(op.name); }

// Gives two permissions for an operation, one that allows and one that denies; a grant can name
// either.
std::vector<Permission> permission_catalogue() {
    std::vector<Permission> out;
    out.reserve(std::size(kCatalogue) * 2);
    for (const auto& op : kCatalogue) {
        out.push_back({permission_id(op, true), std::string(op.facility), operation_name(op), true});
        out.push_back({permission_id(op, false), std::string(op.facility), operation_name(op), false});
    }
    return out;
}

// Builds one set per entry of kFacilities from the catalogue's D rows, then "default", which names
// those sets rather than their members. A row whose facility is missing from kFacilities would get
// into no set. For "path" the set holds eight permissions, as its eight rows are all D.
std::vector<PermissionSet> default_sets() {
    std::vector<PermissionSet> sets;
    PermissionSet overall{"default", {}};
    for (std::string_view facility : kFacilities) {
        PermissionSet set{std::string(facility) + ":default", {}};
        for (const auto& op : kCatalogue) {
            if (op.facility == facility && op.in_default_set) set.members.push_back(permission_id(op, true));
        }
        // The identifier is copied here, before the set is moved from below.
        overall.members.push_back(set.identifier);
        sets.push_back(std::move(set));
    }
    sets.push_back(std::move(overall));
    return sets;
}

// The default sets plus three window changes that are marked N in the catalogue and so have to be
// named one by one. The final true ties the grant to the application's own content. An identifier
// missing from the catalogue and the sets makes resolve_grant fail as a whole.
Grant main_grant() {
    return Grant{
        {"default", "window:allow-set-title", "window:allow-set-fullscreen", "window:allow-set-theme"},
        {std::string(kMainWindowLabel)},
        {},
        true,
    };
}

// Flattens a grant to operations by walking its identifiers with a stack. One unknown identifier
// fails the whole grant instead of being skipped, so a mistyped deny cannot quietly vanish.
Result<PermissionTable> resolve_grant(const Grant& grant) {
    // The values point into catalogue below, which therefore must stay alive and unchanged while
    // this map is used.
    std::map<std::string, const Permission*, std::less<>> permissions;
    const auto catalogue = permission_catalogue();
    for (const auto& p : catalogue) permissions.emplace(p.identifier, &p);
    std::map<std::string, PermissionSet, std::less<>> sets;
    for (auto& s : default_sets()) sets.emplace(s.identifier, std::move(s));

    // Ordered sets merge operations that are reached twice and hand them out sorted, which
    // find_allowed relies on.
    std::set<std::string> allowed;
    std::set<std::string> denied;
    // Sets only name permissions or other sets; the depth bound keeps a bad table from looping.
    std::vector<std::pair<std::string, int>> pending;
    for (const auto& id : grant.permissions) pending.emplace_back(id, 0);
    while (!pending.empty()) {
        // Copies, not references: pop_back destroys the entry, and the pushes below may move the
        // rest.
        auto [id, depth] = pending.back();
        pending.pop_back();
        // With the main grant, "default" is at depth 0, "window:default" at 1 and
        // "window:allow-title" at 2, far from the bound. A set that contained itself would reach
        // depth 9 and end in this error.
        if (depth > 8) return AppError::init("permission set nesting too deep at " + id);
        if (auto p = permissions.find(id); p != permissions.end()) {
            (p->second->allow ? allowed : denied).insert(p->second->operation);
            continue;
        }
        auto s = sets.find(id);
        if (s == sets.end()) return AppError::init("unknown permission " + id);
        for (const auto& member : s->second.members) pending.emplace_back(member, depth + 1);
    }

    PermissionTable table;
    // If a grant held "default" and "window:deny-title", "window.title" would be in both sets; it
    // is left out here and listed under denied.
    for (const auto& op : allowed) {
        if (denied.contains(op)) continue;  // a deny always wins
        table.allowed.push_back({op, grant.windows, grant.webviews, grant.app_content_only});
    }
    for (const auto& op : denied) {
        table.denied.push_back({op, grant.windows, grant.webviews, grant.app_content_only});
    }
    return table;
}

// Binary search, so allowed has to be sorted by operation, as resolve_grant leaves it. The pointer
// leads into the table and is good only while the table is unchanged.
const AclEntry* PermissionTable::find_allowed(std::string_view operation) const {
    auto it = std::lower_bound(allowed.begin(), allowed.end(), operation,
                               [](const AclEntry& e, std::string_view op) { return e.operation < op; });
    // lower_bound may stop at another operation. With the main grant, "window.set_size" lands on
    // "window.set_theme", and the comparison turns that into null.
    if (it == allowed.end() || it->operation != operation) return nullptr;
    return &*it;
}

// Built on the first call and kept until the program ends; the language makes the initialisation
// of a local static thread-safe.
const PermissionTable& resolved_permissions() {
    static const PermissionTable table = [] {
        auto resolved = resolve_grant(main_grant());
        // The grant is a constant of the build; a bad identifier there leaves everything refused.
        return resolved.ok() ? std::move(resolved).value() : PermissionTable{};
    }();
    return table;
}

std::string acl_refusal_text(std::string_view operation) {
    return "Command " + std::string(operation) + " not allowed by ACL";
}

// Returns nothing when the operation may run, else the refusal text, which is the same for the
// three checks. The denied list is not consulted, because resolve_grant has already kept those
// operations out of allowed.
std::optional<std::string> check_operation(const PermissionTable& table, std::string_view operation,
                                           std::string_view window_label, bool app_content) {
    const AclEntry* entry = table.find_allowed(operation);
    if (entry == nullptr) return acl_refusal_text(operation);
    // Labels are compared as whole strings, without wildcards, and an empty list matches no
    // window.
    const auto& windows = entry->window_patterns;
    if (std::find(windows.begin(), windows.end(), window_label) == windows.end()) return acl_refusal_text(operation);
    if (entry->app_content_only && !app_content) return acl_refusal_text(operation);
    return std::nullopt;
}

std::optional<std::string> check_shell_operation(std::string_view operation, std::string_view window_label,
                                                 bool app_content) {
    return check_operation(resolved_permissions(), operation, window_label, app_content);
}

}  // namespace ferovanta::shellconfig
