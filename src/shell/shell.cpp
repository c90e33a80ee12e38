/*
 * Builds the program's single window around a WebKit view, keeps its page on the application's own
 * content and runs the GTK main loop until the window is gone. The signal handlers pass window
 * changes to the page through Shell::emit, which runs one script per registered listener. Every
 * way of closing ends in the window's destroy signal, whose handler clears the pointers, reports
 * the exit unless a restart is under way, and stops the loop. Window and view are therefore null
 * after closing, and methods that may run later test for that. The host methods may be called from
 * other threads and move their work onto the loop.
 */
#include "shell/shell.hpp"

#include <glib-unix.h>

#include <filesystem>

#include "logging/log.hpp"
#include "platform/graphics.hpp"
#include "platform/quit_signals.hpp"
#include "shellconfig/identity.hpp"
#include "util/data_dir.hpp"

namespace ferovanta::shell {

namespace {

using nlohmann::json;

// A null text has no prefix. A text shorter than the prefix is no problem either: substr stops at
// its end and the comparison fails.
bool starts_with(const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Only the application's own content may be shown in the window; links to the web are for the
// open_external command, and dropped files are never loaded.
bool is_app_address(const char* uri) {
    // The colon is part of the prefix, so a scheme whose name merely begins with the same letters
    // does not pass. A null address is refused.
    return starts_with(uri, std::string(shellconfig::kAppScheme) + ":");
}

}  // namespace

bool developer_tools(const shellconfig::WindowConfig& w) {
#ifdef NDEBUG
    // Counts only when the configuration leaves devtools unset; an explicit true or false wins in
    // either kind of build.
    const bool build_default = false;
#else
    const bool build_default = true;
#endif
    return w.devtools.value_or(build_default);
}

// ------------------------------------------------------------------------------------- host

std::shared_ptr<database::Db> ShellHost::db() { return shell_.state().db(); }

// Hands out the folder as plain text and passes a lookup error on unchanged, so value() is only
// read after ok().
Result<std::string> ShellHost::app_data_dir() {
    auto dir = util::app_data_dir();
    if (!dir.ok()) return dir.take_error();
    return dir.value().string();
}

void ShellHost::request_restart() {
    // Commands may ask from a pool thread, or from inside the page's own request on the main
    // thread: either way the window goes from the loop, once that request has been answered.
    g_idle_add(
        [](gpointer data) -> gboolean {
            // Destroys the window, so it must not run while a request from that window is still on
            // the stack; the idle callback sees to that.
            static_cast<Shell*>(data)->restart();
            return G_SOURCE_REMOVE;
        },
        &shell_);
}

void ShellHost::deliver_later(std::function<void()> fn) {
    // Requests are delivered on the main loop; work queued from another thread runs there.
    auto* work = new std::function<void()>(std::move(fn));
    // When the caller already is the thread running the main loop, GLib calls the function right
    // here, before deliver_later returns. Callers must not hold a lock that fn needs.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            // Takes ownership back first, so the queued function is freed after its one run.
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
            (*f)();
            return G_SOURCE_REMOVE;
        },
        work);
}

commands::WindowMaterialStatus ShellHost::apply_window_material(std::string_view /*window*/, bool /*enabled*/) {
    // No background material on this platform: the window stays opaque.
    return {false, false};
}

// ------------------------------------------------------------------------------------- window signals

struct WindowSignals {
    // Returning TRUE tells WebKit the decision has been made here, with use or ignore; FALSE
    // leaves it to WebKit's default. A branch that returned TRUE without deciding would leave the
    // navigation hanging.
    static gboolean decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer /*data*/) {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                // A request without an address counts as foreign and is refused as well.
                if (is_app_address(uri)) {
                    webkit_policy_decision_use(decision);
                } else {
                    logging::warn("app", "navigation away from the application refused: {}", uri ? uri : "");
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            // Refused whatever the address is, the application's own included, as there is no
            // second window to show it in.
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                // Nothing is downloaded: content the view cannot show is dropped.
                if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                }
                // Content the view can show goes on with WebKit's default handling, which loads
                // it.
                return FALSE;
            }
            default:
                return FALSE;
        }
    }

    static GtkWidget* create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/, gpointer /*data*/) {
        return nullptr;  // the program has one window; pages open no others
    }

    static gboolean context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                                 WebKitHitTestResult* /*hit*/, gpointer data) {
        auto& shell = *static_cast<Shell*>(data);
        // With developer tools on, the menu stays as WebKit built it, with reload and inspect in
        // it. FALSE lets the menu appear, TRUE suppresses it.
        if (developer_tools(shell.config().app.windows[0])) return FALSE;
        // Keep editing (cut, copy, paste, select all, spelling); drop what treats the window as a
        // browser.
        GList* items = g_list_copy(webkit_context_menu_get_items(menu));
        for (GList* l = items; l != nullptr; l = l->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
            switch (webkit_context_menu_item_get_stock_action(item)) {
                case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
                case WEBKIT_CONTEXT_MENU_ACTION_STOP:
                case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
                case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
                case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
                case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
                    webkit_context_menu_remove(menu, item);
                    break;
                default:
                    break;
            }
        }
        g_list_free(items);
        // A menu left with only separators is not worth showing.
        bool any = false;
        for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
            any = any || !webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(l->data));
        }
        return any ? FALSE : TRUE;
    }

    static void load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
        // A new page starts with none of the old page's listeners.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        static_cast<Shell*>(data)->events().clear();
        static_cast<Shell*>(data)->keys().reset();
    }

    static void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
        // Done for every reason, even when no reload follows, because the page that received the
        // keys is gone.
        static_cast<Shell*>(data)->keys().reset();
        // The program ended the process itself, so the page is not brought back. In the other
        // cases a reload follows, and its commit clears the old listeners in load_changed.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        logging::warn("app", "the page's process ended ({}); reloading the page", static_cast<int>(reason));
        webkit_web_view_load_uri(view, std::string(shellconfig::kMainWindowUrl).c_str());
    }

    // Sent when the page calls window.close(); it takes the same way out as a stop signal.
    static void view_close(WebKitWebView* /*view*/, gpointer data) { static_cast<Shell*>(data)->close_window_now(); }

    static void size_allocate(GtkWidget* widget, GdkRectangle* rect, gpointer data) {
        auto& shell = *static_cast<Shell*>(data);
        // GTK allocates again on many layout passes without a change in size; only a real change
        // is worth an event. The stored values are logical units, and the factor is applied only
        // to what is sent: 1024 by 700 at factor 2 is reported as 2048 by 1400.
        if (rect->width == shell.last_width && rect->height == shell.last_height) return;
        shell.last_width = rect->width;
        shell.last_height = rect->height;
        const int f = gtk_widget_get_scale_factor(widget);
        shell.emit("window:resized", {{"width", rect->width * f}, {"height", rect->height * f}});
    }

    static gboolean configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
        auto& shell = *static_cast<Shell*>(data);
        // Resizing sends this signal too, so the position is compared first and a pure resize
        // emits no move.
        if (event->x != shell.last_x || event->y != shell.last_y) {
            shell.last_x = event->x;
            shell.last_y = event->y;
            const int f = gtk_widget_get_scale_factor(widget);
            shell.emit("window:moved", {{"x", event->x * f}, {"y", event->y * f}});
        }
        // FALSE lets GTK's own handler run after this one; stopping the event here would keep GTK
        // from learning the new size.
        return FALSE;
    }

    static gboolean window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
        auto& shell = *static_cast<Shell*>(data);
        // The event carries the complete new state, not just the changed bits, so one test is
        // enough. Keeping it also records changes made by the window manager, and
        // window.is_fullscreen answers from here.
        shell.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        return FALSE;
    }

    static void active_changed(GObject* window, GParamSpec* /*spec*/, gpointer data) {
        // Runs on gaining and on losing focus; the current value is read back from the window, as
        // the notification does not carry it.
        static_cast<Shell*>(data)->emit("window:focus-changed",
                                        {{"focused", gtk_window_is_active(GTK_WINDOW(window)) != FALSE}});
    }

    static void destroyed(GtkWidget* /*widget*/, gpointer data) {
        auto& shell = *static_cast<Shell*>(data);
        // Cleared before anything else, so that code called from here on, such as emit or
        // close_window_now, finds no window instead of one being torn down.
        shell.window_ = nullptr;
        shell.view_ = nullptr;
        // Later starts stop asking this window at once: they wait for this copy to end.
        if (shell.window_gone_) shell.window_gone_();
        // The last window is gone: that is the exit request, unless a restart is under way.
        if (!shell.restart_requested_ && !shell.exit_reported_) {
            // Set before the call, so the exit hook runs at most once. On a restart it is skipped,
            // and run() does the hand-over after the loop has ended.
            shell.exit_reported_ = true;
            lib::on_exit_requested(shell.state_);
        }
        // Comes last: run_loop returns to run() only after the exit hook above is done.
        if (shell.loop_ != nullptr) g_main_loop_quit(shell.loop_);
    }

    static WebKitWebView* automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
        // The automation session gets the window's existing view and not a new one, which is why
        // create_main_window marks that view as controlled by automation.
        return static_cast<Shell*>(data)->view();
    }

    static void automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, std::string(shellconfig::kProductName).c_str());
        webkit_application_info_set_version(info, 0, 9, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session asks for its view through this signal, so without the handler a client could
        // not reach the page.
        g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_view), data);
    }

    static gboolean quit_request(gint, GIOCondition, gpointer data) {
        // SIGTERM or SIGINT: close as the user would, so the exit request still runs.
        auto& shell = *static_cast<Shell*>(data);
        // Returning G_SOURCE_REMOVE ends this watch. The id is cleared so that the destructor does
        // not remove a source that no longer exists.
        shell.quit_watch_ = 0;
        shell.close_window_now();
        return G_SOURCE_REMOVE;
    }
};

// ------------------------------------------------------------------------------------- shell

Shell::Shell(shellconfig::ShellConfiguration config, Options options)
    : config_(std::move(config)), options_(options), host_(*this), label_(config_.app.windows.at(0).label) {
    // Made here but not run: callbacks can be queued and the loop pointer used before run_loop
    // starts. The at(0) above throws on a configuration without windows. Since label_ reads
    // config_, config_ must be declared before it in the class.
    loop_ = g_main_loop_new(nullptr, FALSE);
}

Shell::~Shell() {
    // The order matters. The watch goes first so that it cannot call into a dying shell; the
    // window goes before the context its view uses; the loop goes last, because destroying the
    // window runs the handler that quits it.
    if (quit_watch_ != 0) g_source_remove(quit_watch_);
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    if (context_ != nullptr) g_object_unref(context_);
    g_main_loop_unref(loop_);
}

WebKitWebContext* Shell::make_context() {
    // The page's own storage (local storage: theme and appearance) lives with the program's data.
    WebKitWebsiteDataManager* data = nullptr;
    // If the data folder cannot be found, data stays null and the context uses WebKit's default
    // storage, so the window still opens.
    if (auto dir = util::app_data_dir(); dir.ok()) {
        const std::string web_dir = (dir.value() / "webview").string();
        const std::string cache_dir =
            (std::filesystem::path(g_get_user_cache_dir()) / std::string(shellconfig::kIdentifier)).string();
        data = webkit_website_data_manager_new("base-data-directory", web_dir.c_str(), "base-cache-directory",
                                               cache_dir.c_str(), nullptr);
    }
    WebKitWebContext* context =
        data != nullptr ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    // The context keeps its own reference to the data manager.
    if (data != nullptr) g_object_unref(data);
    // The model with the least caching: the content comes from memory inside the program and is
    // sent with no-store anyway.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The shop's language, not the process locale (en-US under C.UTF-8): native date boxes then
    // read day / month / year.
    static const gchar* const kLanguages[] = {"en-IN", "en", nullptr};
    webkit_web_context_set_preferred_languages(context, kLanguages);
    // Before any view is made from this context, so the first load already finds its scheme.
    register_app_scheme(context, *this);
    if (options_.automation) {
        // Off unless the program was started for automation, so an ordinary start accepts no
        // automation session.
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(WindowSignals::automation_started), this);
    }
    return context;
}

// Meant to be called once, from the running loop. On failure it fills error, returns false and
// leaves what was already made to the destructor; on_ready ends the program in that case. The
// steps build on each other: context, bridge, view, window, signals, first load, and only then
// showing.
bool Shell::create_main_window(std::string& error) {
    const shellconfig::WindowConfig& w = config_.app.windows.at(0);
    context_ = make_context();

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, w.javascript_enabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, developer_tools(w));
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_tools(w));
    // Without a GPU, composited painting runs its shaders through an emulated OpenGL and the first
    // picture costs seconds of processor time; the window paints the page directly instead.
    if (platform::software_gl_only())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge goes into the content manager before the view is created with it, so it is in
    // place when the first page loads.
    install_bridge(content, *this);

    // Under automation the view must be made as one WebDriver may control; it is the same view.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                         "user-content-manager", content, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    // The view holds its own references to both objects from here on.
    g_object_unref(settings);
    g_object_unref(content);
    if (view_ == nullptr) {
        error = "the web view could not be created";
        return false;
    }

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (window_ == nullptr) {
        error = "the window could not be created";
        return false;
    }
    gtk_window_set_title(window_, w.title.c_str());
    gtk_window_set_default_size(window_, w.width, w.height);
    // One bound may be given without the other; the missing one becomes 0, which asks for no
    // minimum on that side. A minimum width of 900 alone gives 900 by 0.
    if (w.min_width || w.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = w.min_width.value_or(0);
        geometry.min_height = w.min_height.value_or(0);
        gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (w.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window_, w.resizable);
    gtk_window_set_deletable(window_, w.closable);
    gtk_window_set_decorated(window_, w.decorations);
    gtk_window_set_keep_above(window_, w.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, w.skip_taskbar);
    gtk_window_set_accept_focus(window_, w.focusable);
    gtk_window_set_focus_on_map(window_, w.focus);
    gtk_widget_set_name(GTK_WIDGET(window_), w.label.c_str());

    const auto& icon = config_.default_window_icon;
    // Static bytes are not copied: the pixbuf reads straight from config_, which lives as long as
    // the shell.
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    // Eight bits for each of red, green, blue and alpha, rows without padding. The row length is
    // thus width times 4: an icon 32 wide has rows of 128 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);

    // The container takes over the view's floating reference. The window now owns the view, so
    // destroying one ends both, and the destroy handler clears both pointers.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    keys_.watch(GTK_WIDGET(view_));

    // All handlers are connected before the first load below, so that load already passes the
    // navigation check and the listener reset. They receive the bare shell pointer, and the
    // destructor destroys the window while the shell is still whole.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(WindowSignals::decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(WindowSignals::create), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(WindowSignals::context_menu), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(WindowSignals::load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(WindowSignals::web_process_terminated), this);
    g_signal_connect(view_, "close", G_CALLBACK(WindowSignals::view_close), this);
    g_signal_connect(view_, "size-allocate", G_CALLBACK(WindowSignals::size_allocate), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(WindowSignals::configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(WindowSignals::window_state), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(WindowSignals::active_changed), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(WindowSignals::destroyed), this);

    // Asked for before the window is shown; GTK remembers the wish and applies it when the window
    // appears.
    if (w.fullscreen) gtk_window_fullscreen(window_);
    if (w.maximized) gtk_window_maximize(window_);
    // The slash is added here, so the configured address is relative: "index.html" becomes the
    // origin followed by /index.html.
    const std::string url = std::string(shellconfig::kAppOrigin) + "/" + w.url;
    webkit_web_view_load_uri(view_, url.c_str());
    // A window configured as hidden is still built and loads its page; it is only not shown.
    if (w.visible) gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return true;
}

// Blocks until the destroy handler or restart quits the loop.
void Shell::run_loop() { g_main_loop_run(loop_); }

// Called by on_ready after the set-up hook, so a stop request never closes the window halfway
// through it. A second call adds no second watch, and a negative descriptor means there is nothing
// to watch.
void Shell::close_on_quit_request() {
    // The request is kept from the moment the program started: one that came earlier is
    // answered at the loop's next turn.
    if (const int fd = platform::quit_descriptor(); fd >= 0 && quit_watch_ == 0)
        quit_watch_ = g_unix_fd_add(fd, G_IO_IN, WindowSignals::quit_request, this);
}

void Shell::close_window_now() {
    // Destroying runs the destroy handler before this returns, exit hook included. With the window
    // already gone the call does nothing.
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Shell::restart() {
    // Set before the window is destroyed, because the destroy handler reads it to decide whether
    // this is an exit. run() reads it again after the loop.
    restart_requested_ = true;
    logging::info("app", "restarting");
    if (window_ != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window_));
    } else {
        // Without a window no destroy signal will come to stop the loop, so it is stopped
        // directly.
        g_main_loop_quit(loop_);
    }
}

bool Shell::showing_app_content() const {
    // False as well after the window has closed, or while the view has no address yet.
    return view_ != nullptr && is_app_address(webkit_web_view_get_uri(view_));
}

// Main thread only, as it calls into the view. With no view the event is dropped; nothing is
// queued for a later page.
void Shell::emit(const std::string& event, const json& payload) {
    if (view_ == nullptr) return;
    // One script for each listener, the same event with a different id each time: two listeners on
    // "window:moved" cause two DOM events. Without listeners nothing is serialized.
    for (std::uint64_t id : events_.listeners(event)) {
        const json detail = {{"event", event}, {"id", id}, {"payload", payload}};
        // ASCII-only JSON is also a valid script literal.
        const std::string script = "window.dispatchEvent(new CustomEvent(\"ferovanta:event\",{detail:" +
                                   detail.dump(-1, ' ', true, json::error_handler_t::replace) + "}));";
        // Nobody waits for the script: it runs later in the page's process, and with no callback
        // an error in it goes unreported here. The text was built with invalid UTF-8 replaced,
        // since the JSON library would otherwise throw on such a payload.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace ferovanta::shell
