// The window shell: the one GTK window "main", its web view, the app: scheme and the page bridge.
// This folder is the only code that includes GTK or WebKit.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "lib/app.hpp"
#include "printing/printing.hpp"
#include "shell/keys.hpp"
#include "shellconfig/config.hpp"

namespace ferovanta::shell {

struct Options {
    bool automation = false;  // let WebKit's WebDriver drive the window (tests only)
};

class Shell;

// What the commands may ask of the program around them.
class ShellHost final : public commands::Host {
public:
    explicit ShellHost(Shell& shell) : shell_(shell) {}
    std::shared_ptr<database::Db> db() override;
    Result<std::string> app_data_dir() override;
    void request_restart() override;
    commands::WindowMaterialStatus apply_window_material(std::string_view window, bool enabled) override;
    bool can_deliver_later() const override { return true; }
    void deliver_later(std::function<void()> fn) override;
    Result<void> print_page(std::string_view window, const printing::PrintPlan& plan,
                            std::optional<std::string> pdf_path,
                            std::shared_ptr<printing::OutcomeSender> sender) override;

private:
    Shell& shell_;
};

// Page-side subscriptions to the shell's events ("event.listen"). Each listener has an id; an event
// reaches the page once per listener of its name.
class EventHub {
public:
    // A page that keeps adding listeners without removing them is stopped here.
    static constexpr std::size_t kMaxListeners = 256;
    // The new listener's id, or none when kMaxListeners are already listening.
    std::optional<std::uint64_t> listen(std::string event);
    bool unlisten(std::uint64_t id);
    // Listener ids of `event`, in the order they were made.
    std::vector<std::uint64_t> listeners(const std::string& event) const;
    void clear() { listeners_.clear(); }

private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::string> listeners_;
};

class Shell {
public:
    Shell(shellconfig::ShellConfiguration config, Options options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Creates the window "main" and starts loading its page. False when the window or its web view
    // could not be made.
    bool create_main_window(std::string& error);
    // Runs the GTK main loop until the window is gone or a restart was asked for.
    void run_loop();
    // From now on SIGTERM and SIGINT close the window as the user would (platform/quit_signals.hpp).
    void close_on_quit_request();
    // Called as the window goes, before the exit request.
    void on_window_gone(std::function<void()> fn) { window_gone_ = std::move(fn); }

    // Ends the run without an exit request, so the program can start again.
    void restart();
    bool restart_requested() const { return restart_requested_; }

    // Delivers a shell event to the page's listeners of that name.
    void emit(const std::string& event, const nlohmann::json& payload);

    // Whether the page now shown is the application's own content.
    bool showing_app_content() const;

    const shellconfig::ShellConfiguration& config() const { return config_; }
    const Options& options() const { return options_; }
    lib::AppState& state() { return state_; }
    ShellHost& host() { return host_; }
    EventHub& events() { return events_; }
    KeyPath& keys() { return keys_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    const std::string& label() const { return label_; }

    // The theme the page set ("light" or "dark"), none while the window follows the system.
    std::optional<std::string> theme_override;
    bool fullscreen = false;
    int last_width = 0;
    int last_height = 0;
    int last_x = 0;
    int last_y = 0;

private:
    friend struct WindowSignals;
    WebKitWebContext* make_context();
    void close_window_now();

    shellconfig::ShellConfiguration config_;
    Options options_;
    lib::AppState state_;
    ShellHost host_;
    EventHub events_;
    KeyPath keys_;
    std::string label_;
    WebKitWebContext* context_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool restart_requested_ = false;
    bool exit_reported_ = false;
    guint quit_watch_ = 0;
    std::function<void()> window_gone_;
};

// Developer tools (inspector, its context-menu entry, console to stdout): debug builds only,
// unless the window's settings say otherwise.
bool developer_tools(const shellconfig::WindowConfig& w);

// app: scheme: serves the embedded front end with the content security policy on each document.
void register_app_scheme(WebKitWebContext* context, Shell& shell);

// The page bridge: "ipc" script messages with a reply, and the key path's "keys" messages.
void install_bridge(WebKitUserContentManager* manager, Shell& shell);

// Runs one shell operation the ACL already allowed. Answers through `respond`.
void run_shell_operation(Shell& shell, const std::string& name, const nlohmann::json& args,
                         const commands::Responder& respond);

// Entry of the program after the main thread is prepared: builds the configuration, the window
// and the loop. Returns the process's exit code; `restart` is set when the program should start
// again.
int run(int argc, char** argv, bool& restart);

}  // namespace ferovanta::shell
