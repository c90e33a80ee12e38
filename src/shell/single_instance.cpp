#include "shell/single_instance.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup/local.hpp"
#include "logging/log.hpp"
#include "shell/shell.hpp"
#include "shellconfig/identity.hpp"

namespace ferovanta::shell {

namespace fs = std::filesystem;

struct SingleWindow::Listening {
    Shell* shell = nullptr;
    int pending = 0;
};

namespace {

constexpr std::string_view kAsk = "present";
constexpr std::string_view kAnswer = "presented\n";
// How long a later start waits for the window's answer: the window answers from its event loop,
// which a long command may hold for a while.
constexpr int kAnswerWaitMs = 10'000;
// A request is one short line; a peer that sends more is not one of ours.
constexpr std::size_t kMaxRequest = 512;
// Later starts being answered at one time; more are turned away unanswered.
constexpr int kMaxPending = 16;
// Retries when the holder of the name ends while a later start asks it.
constexpr int kClaimAttempts = 3;

struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

// An abstract name ("\0" first) of the data folder's window: no file, and gone with the process.
Address window_address(const fs::path& data_dir) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::string name =
        std::string(shellconfig::kIdentifier) + "/window/" + backup::owner_mark(data_dir);
    const std::size_t n = std::min(name.size(), sizeof a.addr.sun_path - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

enum class Asked { Presented, Gone, Foreign, NoAnswer };

// Asks the window holding the name to come to the front, passing the start-up notification of
// this start so the window manager lets it.
Asked ask_running_window(const Address& a) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Asked::NoAnswer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0)
        return errno == ECONNREFUSED ? Asked::Gone : Asked::NoAnswer;
    if (!same_user(fd)) return Asked::Foreign;

    std::string request(kAsk);
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id != nullptr && std::strlen(id) < kMaxRequest / 2) {
        request += ' ';
        request += id;
    }
    request += '\n';
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return Asked::NoAnswer;

    std::string answer;
    pollfd p{fd, POLLIN, 0};
    while (answer.size() < kAnswer.size()) {
        int ready;
        do ready = ::poll(&p, 1, kAnswerWaitMs);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return Asked::NoAnswer;
        char buffer[32];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return Asked::NoAnswer;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer.compare(0, kAnswer.size(), kAnswer) == 0 ? Asked::Presented : Asked::NoAnswer;
}

// Where the running window could not be reached: says so, as plainly as this start can.
void say_already_open() {
    const std::string product(shellconfig::kProductName);
    std::fprintf(stderr, "%s is already open on this data folder.\n", product.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s is already open.", product.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "Switch to its window to go on working.");
    gtk_window_set_title(GTK_WINDOW(dialog), product.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// One later start's request, read when it arrives: the window comes to the front and says so.
struct Pending {
    Shell* shell;
    int* count;
    int fd;
    std::string request;
};

gboolean on_request(gint fd, GIOCondition, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    char buffer[128];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0) pending->request.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = pending->request.find('\n');
    if (n > 0 && end == std::string::npos && pending->request.size() < kMaxRequest) return G_SOURCE_CONTINUE;

    if (end != std::string::npos && pending->request.compare(0, kAsk.size(), kAsk) == 0) {
        std::string startup_id;
        if (end > kAsk.size() + 1 && pending->request[kAsk.size()] == ' ')
            startup_id = pending->request.substr(kAsk.size() + 1, end - kAsk.size() - 1);
        if (GtkWindow* window = pending->shell->window()) {
            // A start-up id carries the time of the click that started the later copy, which lets
            // the window manager raise this window over the one in focus.
            if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
            gtk_window_present(window);
        }
        logging::info("app", "another start on this data folder brought this window to the front");
        (void)::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(fd);
    --*pending->count;
    delete pending;
    return G_SOURCE_REMOVE;
}

gboolean on_connection(gint listener, GIOCondition, gpointer data) {
    auto* listening = static_cast<SingleWindow::Listening*>(data);
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return G_SOURCE_CONTINUE;
    if (!same_user(fd) || listening->pending >= kMaxPending) {
        ::close(fd);
        return G_SOURCE_CONTINUE;
    }
    ++listening->pending;
    auto* pending = new Pending{listening->shell, &listening->pending, fd, {}};
    g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_request, pending);
    return G_SOURCE_CONTINUE;
}

}  // namespace

SingleWindow::SingleWindow() = default;

SingleWindow::~SingleWindow() {
    if (watch_ != 0) g_source_remove(watch_);
    if (listener_ >= 0) ::close(listener_);
}

std::optional<int> SingleWindow::claim_or_hand_over(const fs::path& data_dir) {
    const Address a = window_address(data_dir);
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        // Closed at a restart's exec, so the new program image claims the name again.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return std::nullopt;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0 && ::listen(fd, kMaxPending) == 0) {
            listener_ = fd;
            return std::nullopt;
        }
        const int err = errno;
        ::close(fd);
        if (err != EADDRINUSE) return std::nullopt;  // no guard to be had: the run lock still keeps the books

        switch (ask_running_window(a)) {
            case Asked::Presented:
                std::fprintf(stderr, "%s is already open on this data folder: its window was brought to the front.\n",
                             std::string(shellconfig::kProductName).c_str());
                return 0;
            case Asked::Gone:
                continue;  // it ended just now: this start may take its place
            case Asked::Foreign:
                // Another user's program holds the name: no window of ours is behind it.
                return std::nullopt;
            case Asked::NoAnswer:
                say_already_open();
                return 0;
        }
    }
    say_already_open();
    return 0;
}

void SingleWindow::serve(Shell& shell) {
    if (listener_ < 0 || watch_ != 0) return;
    listening_ = std::make_unique<Listening>();
    listening_->shell = &shell;
    watch_ = g_unix_fd_add(listener_, G_IO_IN, on_connection, listening_.get());
}

}  // namespace ferovanta::shell
