#include <cstdio>
#include <cstring>
#include <variant>

#include "assets/assets.hpp"
#include "shell/crash.hpp"
#include "database/db.hpp"
#include "logging/log.hpp"
#include "net/http.hpp"
#include "platform/quit_signals.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance.hpp"
#include "shellconfig/config_thread.hpp"
#include "shellconfig/identity.hpp"
#include "util/data_dir.hpp"

namespace ferovanta::shell {

namespace {

constexpr int kFatalExit = 101;

Options read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    }
    return options;
}

shellconfig::EmbeddedFrontEnd embedded_front_end() {
    shellconfig::EmbeddedFrontEnd fe;
    fe.files = assets::table();
    for (std::string_view h : assets::global_script_hashes()) fe.global_script_hashes.emplace_back(h);
    // The entry document carries no inline script or style of its own.
    fe.page_script_hashes.push_back({"/index.html", {}});
    return fe;
}

struct Ready {
    Shell* shell;
};

// The loop is running: make the window, then the start-up hook. Page requests queue behind this
// callback in the same loop, so none is handled before the hook returns.
gboolean on_ready(gpointer data) {
    Shell& shell = *static_cast<Ready*>(data)->shell;
    std::string error;
    if (!shell.create_main_window(error)) {
        std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
        std::exit(1);
    }
    const auto data_dir = util::app_data_dir();
    Status status = lib::setup(shell.state(), data_dir);
    if (!status.ok()) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                     status.error().display().c_str());
        std::exit(1);
    }
    shell.close_on_quit_request();
    return G_SOURCE_REMOVE;
}

}  // namespace

int run(int argc, char** argv, bool& restart) {
    restart = false;
    if (!net::init_process()) {
        std::fprintf(stderr, "%s\n", std::string(net::kBadTestOrigin).c_str());
        return net::kBadTestOriginExit;
    }
    const Options options = read_options(argc, argv);

    // Before anything touches the data folder: a window already open on it takes this start.
    SingleWindow single;
    if (const auto data_dir = util::app_data_dir(); data_dir.ok()) {
        if (const std::optional<int> handed_over = single.claim_or_hand_over(data_dir.value(), &argc, &argv))
            return *handed_over;
    }
    // Asked to stop before anything was opened: nothing to close.
    if (platform::quit_requested()) return 0;

    auto built = shellconfig::build_configuration_on_thread(embedded_front_end(), shellconfig::kConfigThreadStack,
                                                            [] { prepare_thread("shell-config"); });
    if (auto* failure = std::get_if<std::string>(&built)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return kFatalExit;
    }

    g_set_application_name(std::string(shellconfig::kProductName).c_str());
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running %s\nthe display could not be opened\n",
                     std::string(shellconfig::kProductName).c_str());
        return kFatalExit;
    }

    Shell shell(std::move(std::get<shellconfig::ShellConfiguration>(built)), options);
    single.serve(shell);
    shell.on_window_gone([&single] { single.give_up(); });
    Ready ready{&shell};
    g_idle_add_full(G_PRIORITY_HIGH, on_ready, &ready, nullptr);
    shell.run_loop();
    // Task commands hold the shell's host: let the running ones finish before it goes, their
    // transfers cut short rather than waited out.
    net::abort_transfers();
    commands::shutdown_runtime();
    // A stop asked for while the window went for a restart is a stop: the program ends here.
    restart = shell.restart_requested() && !platform::quit_requested();
    // A restart is an exit request too: it passes through the backup on exit (the window's
    // destruction left it to this point) before the books are handed over.
    if (shell.restart_requested()) lib::hand_over_for_restart(shell.state());
    return 0;
}

}  // namespace ferovanta::shell
