/*
 * Checks which shell operations a window may call under the program's grant, and the text that a
 * refused call gets back. A table of calls goes through check_shell_operation, where an empty
 * optional means allowed and a string is the refusal. Other tests count what lies behind that
 * answer: the operation catalogue, the permissions made from it, the default sets and the resolved
 * table. The last three tests change their own copy of main_grant() and resolve it themselves, so
 * the grant used by the other tests stays as it is.
 */
#include "shellconfig/acl.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace ferovanta::shellconfig {
namespace {

// One call with its expected answer. Operation, window label and kind of content vary separately,
// so a failing row shows which part of the check went wrong.
struct CallCase {
    const char* operation;
    const char* window;
    // False stands for web content that is not the application's own. Such a call is refused even
    // when the operation and the window would both pass.
    bool app_content;
    bool allowed;
};

// What the pages do and what they must not do, from the window "main" and from elsewhere.
const CallCase kCalls[] = {
    // the three changes the pages rely on
    {"window.set_title", "main", true, true},
    {"window.set_fullscreen", "main", true, true},
    {"window.set_theme", "main", true, true},
    // reading the window state
    {"window.is_fullscreen", "main", true, true},
    {"window.inner_size", "main", true, true},
    {"window.title", "main", true, true},
    {"window.theme", "main", true, true},
    {"window.is_maximized", "main", true, true},
    {"window.scale_factor", "main", true, true},
    // the resize listener
    {"event.listen", "main", true, true},
    {"event.unlisten", "main", true, true},
    {"event.emit", "main", true, true},
    // other default sets
    {"app.version", "main", true, true},
    {"app.name", "main", true, true},
    {"path.join", "main", true, true},
    {"webview.get_all", "main", true, true},
    {"webview.internal_toggle_devtools", "main", true, true},
    {"menu.popup", "main", true, true},
    {"tray.set_tooltip", "main", true, true},
    {"image.from_bytes", "main", true, true},
    {"resources.close", "main", true, true},
    // changes of the window that stay refused
    {"window.set_size", "main", true, false},
    {"window.close", "main", true, false},
    {"window.minimize", "main", true, false},
    {"window.maximize", "main", true, false},
    {"window.center", "main", true, false},
    {"window.set_position", "main", true, false},
    {"window.set_min_size", "main", true, false},
    {"window.set_always_on_top", "main", true, false},
    {"window.start_dragging", "main", true, false},
    // new windows and web views
    {"window.create", "main", true, false},
    {"webview.create", "main", true, false},
    {"webview.create_window", "main", true, false},
    {"webview.set_zoom", "main", true, false},
    {"webview.print", "main", true, false},
    // application-wide changes
    {"app.set_theme", "main", true, false},
    {"app.hide", "main", true, false},
    {"app.default_window_icon", "main", true, false},
    // another window: only the exact label "main" is granted anything
    {"window.set_title", "Main", true, false},
    {"window.set_title", "MAIN", true, false},
    {"window.set_title", "main2", true, false},
    {"window.set_title", "mai", true, false},
    {"window.set_title", " main", true, false},
    {"window.set_title", "", true, false},
    {"window.is_fullscreen", "settings", true, false},
    {"event.listen", "other", true, false},
    // content that is not the application's own gets nothing
    {"window.set_title", "main", false, false},
    {"window.is_fullscreen", "main", false, false},
    {"event.listen", "main", false, false},
    // names the shell does not know, and the program's own commands, are not shell operations
    {"window.frobnicate", "main", true, false},
    {"set_title", "main", true, false},
    {"Window.set_title", "main", true, false},
    {"window.set_title ", "main", true, false},
    {"greet", "main", true, false},
    {"", "main", true, false},
};

TEST(ShellAcl, ChecksEveryCallAgainstTheGrant) {
    for (const auto& c : kCalls) {
        SCOPED_TRACE(std::string(c.operation) + " from \"" + c.window + "\"" + (c.app_content ? "" : " (web content)"));
        const auto refusal = check_shell_operation(c.operation, c.window, c.app_content);
        if (c.allowed) {
            EXPECT_EQ(refusal, std::nullopt);
        } else {
            // This must stop the test when the optional is empty, because the next line
            // dereferences it. It also ends the loop, so the rows after such a failure are not
            // tried.
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(*refusal, "Command " + std::string(c.operation) + " not allowed by ACL");
        }
    }
}

TEST(ShellAcl, RefusalNamesTheOperationAsCalled) {
    EXPECT_EQ(acl_refusal_text("window.set_size"), "Command window.set_size not allowed by ACL");
    EXPECT_EQ(check_shell_operation("window.close", "main", true),
              std::optional<std::string>("Command window.close not allowed by ACL"));
}

// Totals for one facility. The first two figures come from the catalogue's own data, while the
// third is measured by asking the check, so the two sources are compared with each other.
struct FacilityCounts {
    int operations;
    int in_default_set;
    int granted;
};

// The figures are fixed, so adding an operation to a facility or changing its grant means updating
// this table. Only window differs between default set and grant: 28 by default and 31 granted,
// which leaves room for the three setters at the top of kCalls.
TEST(ShellAcl, CatalogueAndGrantPerFacility) {
    const std::map<std::string, FacilityCounts> expected = {
        {"app", {15, 8, 8}},    {"event", {4, 4, 4}},   {"image", {5, 5, 5}},
        {"menu", {22, 22, 22}}, {"path", {8, 8, 8}},    {"resources", {1, 1, 1}},
        {"tray", {12, 12, 12}}, {"webview", {18, 4, 4}}, {"window", {78, 28, 31}},
    };
    std::map<std::string, FacilityCounts> seen;
    std::set<std::string> names;
    for (const auto& op : operation_catalogue()) {
        // The first operation of a facility creates its entry with all three counts at zero.
        auto& counts = seen[std::string(op.facility)];
        ++counts.operations;
        if (op.in_default_set) ++counts.in_default_set;
        if (!check_shell_operation(operation_name(op), "main", true)) ++counts.granted;
        EXPECT_TRUE(names.insert(operation_name(op)).second) << "listed twice: " << operation_name(op);
    }
    // Equal sizes alone would miss one facility replaced by another. In that case the lookup in
    // the loop creates a zeroed entry, and the comparison of its counts fails.
    ASSERT_EQ(seen.size(), expected.size());
    for (const auto& [facility, want] : expected) {
        SCOPED_TRACE(facility);
        const auto& got = seen[facility];
        EXPECT_EQ(got.operations, want.operations);
        EXPECT_EQ(got.in_default_set, want.in_default_set);
        EXPECT_EQ(got.granted, want.granted);
    }
    // The operations column adds up to this: 15 + 4 + 5 + 22 + 8 + 1 + 12 + 18 + 78 = 163.
    EXPECT_EQ(names.size(), 163u);
}

TEST(ShellAcl, EveryOperationHasOneAllowAndOneDenyPermission) {
    const auto permissions = permission_catalogue();
    // Two permissions for each of the 163 operations in the catalogue.
    EXPECT_EQ(permissions.size(), 326u);
    std::map<std::string, std::pair<int, int>> per_operation;
    std::set<std::string> ids;
    for (const auto& p : permissions) {
        EXPECT_TRUE(ids.insert(p.identifier).second) << p.identifier;
        // The names are bound by reference to the pair in the map, so the increment below is kept.
        // A copy would leave the counts at zero.
        auto& [allows, denies] = per_operation[p.operation];
        (p.allow ? allows : denies) += 1;
    }
    for (const auto& [op, counts] : per_operation) {
        EXPECT_EQ(counts, std::make_pair(1, 1)) << op;
    }
    // A permission identifier puts a colon after the facility and turns underscores into hyphens:
    // window.set_title gives window:allow-set-title.
    EXPECT_TRUE(ids.contains("window:allow-set-title"));
    EXPECT_TRUE(ids.contains("window:deny-set-fullscreen"));
}

TEST(ShellAcl, OverallDefaultSetNamesTheNineFacilitySetsInOrder) {
    const auto sets = default_sets();
    ASSERT_FALSE(sets.empty());
    // The overall set is expected last in the list, after the sets that it names.
    const auto& overall = sets.back();
    EXPECT_EQ(overall.identifier, "default");
    EXPECT_EQ(overall.members,
              (std::vector<std::string>{"path:default", "event:default", "window:default", "webview:default",
                                        "app:default", "image:default", "resources:default", "menu:default",
                                        "tray:default"}));
}

TEST(ShellAcl, ResolvedTableHoldsOneEntryPerGrantedOperation) {
    const auto& table = resolved_permissions();
    // The granted column of the facility table adds up to the same number: 8 + 4 + 5 + 22 + 8 + 1
    // + 12 + 4 + 31 = 95.
    EXPECT_EQ(table.allowed.size(), 95u);
    EXPECT_TRUE(table.denied.empty());
    for (const auto& e : table.allowed) {
        SCOPED_TRACE(e.operation);
        EXPECT_EQ(e.window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(e.webview_patterns.empty());
        EXPECT_TRUE(e.app_content_only);
    }
    EXPECT_NE(table.find_allowed("window.set_theme"), nullptr);
    EXPECT_EQ(table.find_allowed("window.set_size"), nullptr);
}

TEST(ShellAcl, GrantWithAnUnknownPermissionDoesNotResolve) {
    Grant grant = main_grant();
    grant.permissions.push_back("window:allow-teleport");
    auto resolved = resolve_grant(grant);
    ASSERT_FALSE(resolved.ok());
    // The error has to name the permission that is not known, so that a mistyped grant can be
    // found.
    EXPECT_NE(resolved.error().payload().find("window:allow-teleport"), std::string::npos);
}

TEST(ShellAcl, DenyInAGrantWinsOverTheDefaultSet) {
    Grant grant = main_grant();
    grant.permissions.push_back("window:deny-inner-size");
    auto resolved = resolve_grant(grant);
    ASSERT_TRUE(resolved.ok());
    // One fewer than the 95 of the unchanged grant: the deny takes inner_size out although the
    // default set brings it in.
    EXPECT_EQ(resolved->allowed.size(), 94u);
    EXPECT_EQ(check_operation(*resolved, "window.inner_size", "main", true),
              std::optional<std::string>("Command window.inner_size not allowed by ACL"));
    // A neighbouring size query stays allowed, so the deny reaches no further than its own
    // operation.
    EXPECT_EQ(check_operation(*resolved, "window.outer_size", "main", true), std::nullopt);
}

TEST(ShellAcl, GrantForAnotherWindowLabelIsExact) {
    Grant grant = main_grant();
    // This replaces the label list and does not add to it, so "main" loses what "settings" gains.
    grant.windows = {"settings"};
    auto resolved = resolve_grant(grant);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(check_operation(*resolved, "window.title", "settings", true), std::nullopt);
    EXPECT_TRUE(check_operation(*resolved, "window.title", "main", true).has_value());
}

}  // namespace
}  // namespace ferovanta::shellconfig
