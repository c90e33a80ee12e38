/*
 * Lets one window serve a data folder, both while a program starts and while it runs. A start
 * first calls claim_or_hand_over, which either lets it go on or gives its exit status. The start
 * that goes on calls serve, which puts a watch on the claimed listener into the GTK main loop.
 * There on_connection turns a later start into a Pending, and on_request reads its line, raises
 * the window, answers and drops it. give_up and the destructor end the watch and the open
 * requests.
 */
#include "shell/single_instance.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "logging/log.hpp"
#include "platform/quit_signals.hpp"
#include "shell/shell.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::shell {

namespace fs = std::filesystem;

namespace {

struct Pending;

}  // namespace

// Its address is the user data of the listener's watch, so it has to stay in place while that
// watch lives.
struct SingleWindow::Listening {
    Shell* shell = nullptr;
    std::set<Pending*> pending;
};

namespace {

std::string product() { return std::string(shellconfig::kProductName); }

// Asks the kernel who is at the other end of the socket. A failed query counts as another user, so
// the caller hangs up.
bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Where the running window could not be reached: says so, as plainly as this start can.
void say_already_open(int* argc, char*** argv) {
    std::fprintf(stderr, "%s is already open on this data folder.\n", product().c_str());
    if (platform::quit_requested() || !gtk_init_check(argc, argv)) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s is already open.", product().c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "Switch to its window to go on working.");
    gtk_window_set_title(GTK_WINDOW(dialog), product().c_str());
    // SIGTERM or SIGINT answers it as OK would.
    guint quit = 0;
    if (platform::quit_descriptor() >= 0) {
        quit = g_unix_fd_add(
            platform::quit_descriptor(), G_IO_IN,
            [](gint, GIOCondition, gpointer data) -> gboolean {
                gtk_dialog_response(GTK_DIALOG(data), GTK_RESPONSE_OK);
                // The source stays installed so that its id is still valid for g_source_remove
                // below.
                return G_SOURCE_CONTINUE;
            },
            dialog);
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    // The watch holds the dialog as its data, so it goes before the dialog is destroyed.
    if (quit != 0) g_source_remove(quit);
    gtk_widget_destroy(dialog);
}

// While a start waits for a copy that is closing: a small window that says so, gone when the
// wait ends. The user may close it; the program opens all the same.
class WaitingNotice {
public:
    WaitingNotice(int* argc, char*** argv) : argc_(argc), argv_(argv) {}
    // dialog_ keeps its value after the destroy, so pump() still runs and handles the events that
    // take the window off the screen.
    ~WaitingNotice() {
        if (dialog_ == nullptr) return;
        gtk_widget_destroy(dialog_);
        pump();
    }
    WaitingNotice(const WaitingNotice&) = delete;
    WaitingNotice& operator=(const WaitingNotice&) = delete;

    void show() {
        std::fprintf(stderr, "%s is still closing on this data folder: this start opens it once it has finished.\n",
                     product().c_str());
        if (!gtk_init_check(argc_, argv_)) return;
        dialog_ = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                         "%s is still closing.", product().c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "It opens again as soon as it has finished.");
        gtk_window_set_title(GTK_WINDOW(dialog_), product().c_str());
        // Closing hides the dialog instead of destroying it, which keeps dialog_ valid for pump()
        // and the destructor.
        g_signal_connect(dialog_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        gtk_widget_show(dialog_);
        pump();
    }

    void pump() {
        if (dialog_ == nullptr) return;
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }

private:
    int* argc_;
    char*** argv_;
    GtkWidget* dialog_ = nullptr;
};

// One later start's request, read when it arrives: the window comes to the front and says so.
struct Pending {
    SingleWindow::Listening* listening;
    int fd;
    guint source = 0;
    std::string request;
};

// Ends a request; the pointer is dead afterwards. The GLib source is left to the caller:
// on_request returns G_SOURCE_REMOVE, stop_answering removes it first.
void drop(Pending* pending) {
    ::close(pending->fd);
    pending->listening->pending.erase(pending);
    delete pending;
}

gboolean on_request(gint fd, GIOCondition, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    char buffer[128];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0) pending->request.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = pending->request.find('\n');
    // A request may arrive over several calls. A closed peer, a read error or a full buffer
    // without a newline falls through and is dropped unanswered. The limit is tested after the
    // append of up to 128 bytes, so the text can exceed it by at most 127.
    if (n > 0 && end == std::string::npos && pending->request.size() < lib::kMaxPresentRequest)
        return G_SOURCE_CONTINUE;

    const std::string_view ask = lib::kPresentRequest;
    if (end != std::string::npos && pending->request.compare(0, ask.size(), ask) == 0) {
        std::string startup_id;
        // If the request word has n characters and " id7" follows, end is n + 4 and the id is the
        // 3 characters from n + 1. A space with nothing after it gives end = n + 1 and no id.
        if (end > ask.size() + 1 && pending->request[ask.size()] == ' ')
            startup_id = pending->request.substr(ask.size() + 1, end - ask.size() - 1);
        if (GtkWindow* window = pending->listening->shell->window()) {
            // A start-up id carries the time of the click that started the later copy, which lets
            // the window manager raise this window over the one in focus.
            if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
            gtk_window_present(window);
        }
        logging::info("app", "another start on this data folder brought this window to the front");
        const std::string_view answer = lib::kPresentedAnswer;
        (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    drop(pending);
    return G_SOURCE_REMOVE;
}

gboolean on_connection(gint listener, GIOCondition, gpointer data) {
    auto* listening = static_cast<SingleWindow::Listening*>(data);
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return G_SOURCE_CONTINUE;
    // Connections beyond the limit, or from another user, are closed at once with no answer; the
    // watch goes on for the next one.
    if (!same_user(fd) || listening->pending.size() >= static_cast<std::size_t>(lib::kMaxPendingStarts)) {
        ::close(fd);
        return G_SOURCE_CONTINUE;
    }
    auto* pending = new Pending{listening, fd, 0, {}};
    listening->pending.insert(pending);
    pending->source =
        g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_request, pending);
    return G_SOURCE_CONTINUE;
}

}  // namespace

SingleWindow::SingleWindow() = default;

SingleWindow::~SingleWindow() { stop_answering(); }

void SingleWindow::stop_answering() {
    // Zeroing watch_ lets a second call pass over this, as when the destructor follows give_up().
    if (watch_ != 0) g_source_remove(std::exchange(watch_, 0));
    if (!listening_) return;
    // drop() erases from this set, so the first element is fetched anew each turn. The source is
    // removed before the drop because its data is the Pending.
    while (!listening_->pending.empty()) {
        Pending* pending = *listening_->pending.begin();
        g_source_remove(pending->source);
        drop(pending);
    }
}

std::optional<int> SingleWindow::claim_or_hand_over(const fs::path& data_dir, int* argc, char*** argv) {
    WaitingNotice notice(argc, argv);
    lib::ClaimHooks hooks;
    hooks.waiting = [&] { notice.show(); };
    hooks.tick = [&] { notice.pump(); };
    switch (name_.claim(data_dir, hooks)) {
        case lib::ClaimOutcome::Claimed:
            return std::nullopt;
        case lib::ClaimOutcome::Unguarded:
            // The run lock still keeps the books; later starts find this run by it.
            std::fprintf(stderr, "%s could not take this data folder's window name and opens without it.\n",
                         product().c_str());
            return std::nullopt;
        case lib::ClaimOutcome::Presented:
            std::fprintf(stderr, "%s is already open on this data folder: its window was brought to the front.\n",
                         product().c_str());
            return 0;
        case lib::ClaimOutcome::AlreadyOpen:
            say_already_open(argc, argv);
            return 0;
        case lib::ClaimOutcome::Stopped:
            return 0;
    }
    return 0;
}

void SingleWindow::serve(Shell& shell) {
    // Without a listener there is nothing to watch. A second call is ignored while a watch runs,
    // since replacing listening_ would free the state that watch points at.
    if (name_.listener() < 0 || watch_ != 0) return;
    listening_ = std::make_unique<Listening>();
    listening_->shell = &shell;
    watch_ = g_unix_fd_add(name_.listener(), G_IO_IN, on_connection, listening_.get());
}

void SingleWindow::give_up() {
    // Starts that asked and were not answered yet are hung up on and try again: they then wait
    // for this copy to end.
    stop_answering();
    name_.give_up_for_closing();
}

}  // namespace ferovanta::shell
