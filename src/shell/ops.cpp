// The shell's own operations that pages call through the bridge, after the permission table let
// them through. Sizes and positions are physical pixels, as the page's devicePixelRatio expects.
//
// Events reach the page as one DOM event per listener:
//   window.dispatchEvent(new CustomEvent("ferovanta:event", {detail: {event, id, payload}}))
// Shell events: "window:resized" {width, height}, "window:moved" {x, y},
// "window:focus-changed" {focused}, "window:theme-changed" {theme}.
#include <functional>
#include <unordered_map>

#include "commands/dispatch.hpp"
#include "logging/log.hpp"
#include "shell/shell.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::shell {

namespace {

using nlohmann::json;

// Reads one argument of a shell operation: a string naming the key on failure, like the
// dispatcher's invalid-args text.
struct OpArgs {
    // Both members are references to the caller's name and arguments. That holds because
    // run_shell_operation builds the struct, calls the operation and answers before it returns; an
    // operation that kept it for a later callback would read freed memory.
    const std::string& op;
    const json& args;

    // Null means the key is absent, or that the arguments are not a JSON object at all. A key that
    // is present with the value null gives a pointer to that null, so callers can tell {} from
    // {"title": null}. The pointer leads into the caller's JSON and lasts only as long as it does.
    const json* get(const char* key) const {
        if (!args.is_object()) return nullptr;
        auto it = args.find(key);
        return it == args.end() ? nullptr : &*it;
    }
    // For a key that is not there. The operation's name appears twice and so does the key, because
    // the inner message after the colon is complete on its own.
    std::string missing(const char* key) const {
        return "invalid args `" + std::string(key) + "` for command `" + op + "`: command " + op +
               " missing required key " + key;
    }
    // For a key that is there with an unusable value, JSON null included. The expected text is put
    // in as it stands, so it needs its own article or quotes, as in "a string".
    std::string wrong(const char* key, const char* expected) const {
        return "invalid args `" + std::string(key) + "` for command `" + op + "`: invalid type: expected " + expected;
    }
};

using Outcome = commands::Reply;
using Op = std::function<Outcome(Shell&, const OpArgs&)>;

// Without an argument the reply carries JSON null, which is what operations with nothing to return
// send.
Outcome ok(json v = nullptr) { return commands::Reply::success(std::move(v)); }
Outcome err(std::string text) { return commands::Reply::failure(std::move(text)); }

// GTK 3 measures in logical units and the page in physical pixels; this whole number is what the
// size and position replies are multiplied by.
int scale(Shell& s) { return gtk_widget_get_scale_factor(GTK_WIDGET(s.window())); }

GdkWindowState window_state(Shell& s) {
    // The GdkWindow exists only once the widget is realized. Before that no state bit is set, so
    // the maximized and minimized queries both answer false.
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.window()));
    return w != nullptr ? gdk_window_get_state(w) : static_cast<GdkWindowState>(0);
}

// What the desktop asks for when the page has set no theme.
std::string system_theme() {
    // Two signs count as dark: the GTK preference, or a theme name that contains "-dark" or
    // ":dark". The preference is the same property window.set_theme writes, so the result shows
    // the desktop's own choice only while that property holds its first value.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    std::string name = theme_name != nullptr ? theme_name : "";
    // g_object_get hands out a fresh copy of the string, which is freed here once name has its
    // own; g_free accepts null, so a missing theme name needs no branch.
    g_free(theme_name);
    // The name test catches themes that are dark by themselves: "Adwaita-dark" counts as dark even
    // with the preference off.
    const bool dark = prefer_dark || name.find("-dark") != std::string::npos || name.find(":dark") != std::string::npos;
    return dark ? "dark" : "light";
}

// The desktop's own preference, read once before the page changes anything.
gboolean initial_prefer_dark() {
    // A function-local static is set on the first call and kept for the life of the process. The
    // first call therefore has to come before the property is written, or the page's choice would
    // be remembered as the desktop's.
    static const gboolean value = [] {
        gboolean v = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &v, nullptr);
        return v;
    }();
    return value;
}

// Turns logical units into physical pixels: 1200 by 800 at factor 2 is sent as width 2400 and
// height 1600. The nested braces form a JSON object because each inner pair starts with a string.
json size_json(int w, int h, int factor) { return {{"width", w * factor}, {"height", h * factor}}; }
json position_json(int x, int y, int factor) { return {{"x", x * factor}, {"y", y * factor}}; }

// The table is built on the first call and is constant afterwards; its lambdas capture nothing and
// get the shell with each call. A few queries answer from the first window's configuration rather
// than from GTK, so they report what was configured and not a later change. The unchecked
// windows[0] relies on the Shell constructor, which has already fetched that entry with at(0).
const std::unordered_map<std::string, Op>& operations() {
    static const std::unordered_map<std::string, Op> ops = {
        // ---------------------------------------------------------------- window: changes
        {"window.set_title",
         [](Shell& s, const OpArgs& a) {
             const json* title = a.get("title");
             if (title == nullptr) return err(a.missing("title"));
             // A null title stops here as a wrong type, not above as a missing key, since the key
             // was found.
             if (!title->is_string()) return err(a.wrong("title", "a string"));
             gtk_window_set_title(s.window(), title->get<std::string>().c_str());
             return ok();
         }},
        {"window.set_fullscreen",
         [](Shell& s, const OpArgs& a) {
             const json* on = a.get("fullscreen");
             if (on == nullptr) return err(a.missing("fullscreen"));
             if (!on->is_boolean()) return err(a.wrong("fullscreen", "a boolean"));
             if (on->get<bool>()) {
                 gtk_window_fullscreen(s.window());
             } else {
                 gtk_window_unfullscreen(s.window());
             }
             return ok();
         }},
        {"window.set_theme",
         [](Shell& s, const OpArgs& a) {
             const json* theme = a.get("theme");
             std::optional<std::string> wanted;
             // An absent key and an explicit null mean the same here: drop the page's choice and
             // follow the desktop again. No other value except the two theme names gets past the
             // check below, so wanted is either empty or one of them.
             if (theme != nullptr && !theme->is_null()) {
                 if (!theme->is_string() || (*theme != "light" && *theme != "dark")) {
                     return err(a.wrong("theme", "\"light\", \"dark\" or null"));
                 }
                 wanted = theme->get<std::string>();
             }
             // Has to run before the property is set further down, since the first call fixes the
             // desktop's preference. Example: the desktop prefers dark and the page asks for
             // "light", so base is stored as TRUE and the property becomes FALSE; a later null
             // puts TRUE back.
             const gboolean base = initial_prefer_dark();
             s.theme_override = wanted;
             const gboolean dark = wanted ? (*wanted == "dark") : base;
             // The web view follows the GTK preference for prefers-color-scheme, as the frame does.
             g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
             // With no override the name is worked out after the property has been restored, so
             // the event carries the desktop's theme and not the one just dropped.
             s.emit("window:theme-changed", {{"theme", wanted ? *wanted : system_theme()}});
             return ok();
         }},
        // ---------------------------------------------------------------- window: queries
        {"window.title",
         [](Shell& s, const OpArgs&) {
             // GTK gives null for a window without a title; the page gets an empty string, so the
             // reply is a string in both cases.
             const char* t = gtk_window_get_title(s.window());
             return ok(t != nullptr ? t : "");
         }},
        {"window.theme", [](Shell& s, const OpArgs&) { return ok(s.theme_override.value_or(system_theme())); }},
        {"window.is_fullscreen", [](Shell& s, const OpArgs&) { return ok(s.fullscreen); }},
        {"window.is_maximized",
         [](Shell& s, const OpArgs&) { return ok((window_state(s) & GDK_WINDOW_STATE_MAXIMIZED) != 0); }},
        {"window.is_minimized",
         [](Shell& s, const OpArgs&) { return ok((window_state(s) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
        {"window.is_focused", [](Shell& s, const OpArgs&) { return ok(gtk_window_is_active(s.window()) != FALSE); }},
        {"window.is_visible",
         [](Shell& s, const OpArgs&) { return ok(gtk_widget_get_visible(GTK_WIDGET(s.window())) != FALSE); }},
        {"window.is_decorated",
         [](Shell& s, const OpArgs&) { return ok(gtk_window_get_decorated(s.window()) != FALSE); }},
        {"window.is_resizable",
         [](Shell& s, const OpArgs&) { return ok(gtk_window_get_resizable(s.window()) != FALSE); }},
        {"window.is_closable",
         [](Shell& s, const OpArgs&) { return ok(gtk_window_get_deletable(s.window()) != FALSE); }},
        {"window.is_maximizable", [](Shell& s, const OpArgs&) { return ok(s.config().app.windows[0].maximizable); }},
        {"window.is_minimizable", [](Shell& s, const OpArgs&) { return ok(s.config().app.windows[0].minimizable); }},
        {"window.is_enabled",
         [](Shell& s, const OpArgs&) { return ok(gtk_widget_get_sensitive(GTK_WIDGET(s.window())) != FALSE); }},
        {"window.is_always_on_top", [](Shell& s, const OpArgs&) { return ok(s.config().app.windows[0].always_on_top); }},
        {"window.scale_factor", [](Shell& s, const OpArgs&) { return ok(scale(s)); }},
        {"window.inner_size",
         [](Shell& s, const OpArgs&) {
             // The inner size is that of the web view, the area the page is laid out in, and not
             // of the window around it.
             GtkWidget* v = GTK_WIDGET(s.view());
             return ok(size_json(gtk_widget_get_allocated_width(v), gtk_widget_get_allocated_height(v), scale(s)));
         }},
        {"window.outer_size",
         [](Shell& s, const OpArgs&) {
             GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.window()));
             // Stays all zero while the window is not realized, so the page then gets 0 by 0
             // instead of an error. Once it is realized, the extents include the window manager's
             // frame.
             GdkRectangle r{0, 0, 0, 0};
             if (w != nullptr) gdk_window_get_frame_extents(w, &r);
             return ok(size_json(r.width, r.height, scale(s)));
         }},
        {"window.inner_position",
         [](Shell& s, const OpArgs&) {
             // The origin is where the window's own area begins on the screen; the outer position
             // below starts from the frame instead, so the two differ by the width of the
             // decorations.
             GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.window()));
             int x = 0, y = 0;
             if (w != nullptr) gdk_window_get_origin(w, &x, &y);
             return ok(position_json(x, y, scale(s)));
         }},
        {"window.outer_position",
         [](Shell& s, const OpArgs&) {
             GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(s.window()));
             GdkRectangle r{0, 0, 0, 0};
             if (w != nullptr) gdk_window_get_frame_extents(w, &r);
             return ok(position_json(r.x, r.y, scale(s)));
         }},
        {"window.get_all_windows", [](Shell& s, const OpArgs&) { return ok(json::array({s.label()})); }},
        // ---------------------------------------------------------------- web view
        {"webview.get_all",
         [](Shell& s, const OpArgs&) {
             // A list with one object: the view and its window share a single label. json::array
             // keeps the outer braces a list even though its content looks like key and value
             // pairs.
             return ok(json::array({{{"label", s.label()}, {"windowLabel", s.label()}}}));
         }},
        {"webview.internal_toggle_devtools",
         [](Shell& s, const OpArgs&) {
             // Release builds have no developer tools: the switch does nothing there.
             if (!developer_tools(s.config().app.windows[0])) return ok();
             WebKitWebInspector* inspector = webkit_web_view_get_inspector(s.view());
             // The inspector has a web view of its own only while it is open, which makes this the
             // test for which way to switch.
             if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
                 webkit_web_inspector_close(inspector);
             } else {
                 webkit_web_inspector_show(inspector);
             }
             return ok();
         }},
        // ---------------------------------------------------------------- events
        {"event.listen",
         [](Shell& s, const OpArgs& a) {
             const json* event = a.get("event");
             if (event == nullptr) return err(a.missing("event"));
             // The type is tested first because get<std::string>() throws on a value that is not a
             // string. An empty name is refused, so no listener is ever stored under one.
             if (!event->is_string() || event->get<std::string>().empty()) return err(a.wrong("event", "an event name"));
             // The hub gives no id once it is full, and the page gets that as a failed reply. The
             // id is what it later compares with detail.id and passes to event.unlisten.
             auto id = s.events().listen(event->get<std::string>());
             if (!id) return err("too many event listeners");
             return ok(*id);
         }},
        {"event.unlisten",
         [](Shell& s, const OpArgs& a) {
             const json* id = a.get("id");
             if (id == nullptr) return err(a.missing("id"));
             // Only non-negative whole numbers pass: -1 and 2.5 are both refused, so the
             // conversion below cannot wrap or round.
             if (!id->is_number_unsigned()) return err(a.wrong("id", "a listener id"));
             // The result is ignored, so removing an id twice, or one that never existed, still
             // succeeds.
             s.events().unlisten(id->get<std::uint64_t>());
             return ok();
         }},
        {"event.emit",
         [](Shell& s, const OpArgs& a) {
             const json* event = a.get("event");
             if (event == nullptr) return err(a.missing("event"));
             // Unlike event.listen this lets an empty name through; no listener can be registered
             // under it, so such an event reaches nobody.
             if (!event->is_string()) return err(a.wrong("event", "an event name"));
             const json* payload = a.get("payload");
             // A missing payload is sent as JSON null, so detail.payload exists in the page's
             // event either way.
             s.emit(event->get<std::string>(), payload != nullptr ? *payload : json(nullptr));
             return ok();
         }},
        {"event.emit_to",
         [](Shell& s, const OpArgs& a) {
             // The target is compared as JSON with the label, without a type check: a number or an
             // object is simply not equal, and the event is dropped.
             const json* target = a.get("target");
             const json* event = a.get("event");
             if (target == nullptr) return err(a.missing("target"));
             if (event == nullptr) return err(a.missing("event"));
             if (!event->is_string()) return err(a.wrong("event", "an event name"));
             const json* payload = a.get("payload");
             // One window: an event for any other target has no one to reach.
             if (*target == s.label()) s.emit(event->get<std::string>(), payload != nullptr ? *payload : json(nullptr));
             // The reply is the same whether or not the target matched, so the page cannot tell
             // from it if the event was sent.
             return ok();
         }},
        // ---------------------------------------------------------------- application
        {"app.name", [](Shell& s, const OpArgs&) { return ok(s.config().package.name); }},
        {"app.version", [](Shell& s, const OpArgs&) { return ok(s.config().version); }},
        {"app.identifier", [](Shell& s, const OpArgs&) { return ok(s.config().identifier); }},
        {"app.shell_version",
         [](Shell&, const OpArgs&) {
             // These functions report the WebKitGTK library loaded at run time, which can be newer
             // than the headers the program was built with.
             return ok(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                       "." + std::to_string(webkit_get_micro_version()));
         }},
        {"app.supports_multiple_windows", [](Shell&, const OpArgs&) { return ok(false); }},
    };
    return ops;
}

}  // namespace

// Calls respond exactly once on either path, and before it returns. The operations call GTK
// directly, so this has to run on the main thread.
void run_shell_operation(Shell& shell, const std::string& name, const json& args, const commands::Responder& respond) {
    const auto& ops = operations();
    auto it = ops.find(name);
    if (it == ops.end()) {
        // Granted, but this shell has no such facility (menus, tray, images, paths).
        respond(commands::Reply::failure(commands::not_found_text(name)));
        return;
    }
    respond(it->second(shell, OpArgs{name, args}));
}

std::optional<std::uint64_t> EventHub::listen(std::string event) {
    // At the limit nothing is stored and no number is used up; room comes back through unlisten or
    // clear.
    if (listeners_.size() >= kMaxListeners) return std::nullopt;
    // Numbers only go up and unlisten does not give one back, so a late unlisten for an old id
    // cannot hit a newer listener. Listening twice for one event gives two ids, and Shell::emit
    // then sends that event twice.
    const std::uint64_t id = next_++;
    listeners_.emplace(id, std::move(event));
    return id;
}

// False means the id was not registered, which is not treated as an error.
bool EventHub::unlisten(std::uint64_t id) { return listeners_.erase(id) > 0; }

// Goes through all listeners, which the limit in listen keeps bounded. The ids are returned as a
// copy, so the caller's loop does not depend on the hub staying unchanged.
std::vector<std::uint64_t> EventHub::listeners(const std::string& event) const {
    std::vector<std::uint64_t> out;
    for (const auto& [id, name] : listeners_) {
        if (name == event) out.push_back(id);
    }
    return out;
}

}  // namespace ferovanta::shell
