// Times one start of a window program, from the moment it is started to the moment the screen
// first shows what it finally settles on. The screen ($DISPLAY, normally a private Xvfb) is read
// every few milliseconds; each change is kept with its time. After --observe-ms the program is
// asked to close (SIGTERM) and waited for, and the screen must be back to what it was before.
//
//   ferovanta-bench-startup-watch [--observe-ms N] [--quiet-ms N] [--picture FILE.ppm] -- PROGRAM [ARGS...]
//
// The settled picture is every screen state seen in the last --quiet-ms of the observation (a
// blinking caret gives two); "painted" is the first time one of them showed. Prints one line:
//
//   painted_ms=1234.5 changes=17 settled_states=1 cpu_ms=2345.0 cpu=ferovanta:800.0,WebKitWebProces:1400.0,...
//
// cpu_ms is the processor time the program and every process it started had used when the
// settled picture first showed (user and system, read from /proc at each change of the screen);
// on a loaded machine it says more than the wall time. cpu= splits it by process name.
//
// and exits 0, or prints why not and exits 1 (the screen never changed, or still changes at a
// rate that leaves nothing settled, or the program ended by itself). --picture writes the screen
// as it was at the end of the observation, to see what was timed. The program's own output goes
// to its standard error's end: /dev/null.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

pid_t child = 0;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "startup-watch: %s\n", why.c_str());
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::exit(1);
}

// The whole root window through shared memory: one copy in the X server, none over the socket.
class ScreenReader {
public:
    ScreenReader() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) fail("cannot open the display");
        if (!XShmQueryExtension(display_)) fail("the X server has no MIT-SHM");
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                 nullptr, &shm_, width_, height_);
        if (image_ == nullptr) fail("cannot make the shared image");
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) fail("shmget failed");
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        if (!XShmAttach(display_, &shm_)) fail("cannot attach the shared image");
        XSync(display_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~ScreenReader() {
        XShmDetach(display_, &shm_);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
        XCloseDisplay(display_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // FNV-1a over 64-bit words of the picture.
    std::uint64_t grab() {
        if (!XShmGetImage(display_, root_, image_, 0, 0, AllPlanes)) fail("cannot read the screen");
        const std::size_t bytes = static_cast<std::size_t>(image_->bytes_per_line) * image_->height;
        const auto* words = reinterpret_cast<const std::uint64_t*>(image_->data);
        std::uint64_t h = 1469598103934665603ull;
        for (std::size_t i = 0; i < bytes / 8; ++i) h = (h ^ words[i]) * 1099511628211ull;
        return h;
    }

    // The picture last grabbed, as a binary PPM (24-bit TrueColor screens only, as Xvfb's).
    void write_ppm(const std::string& file) const {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f == nullptr) fail("cannot write " + file);
        std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
        std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const unsigned long p = XGetPixel(image_, x, y);
                row[x * 3] = static_cast<unsigned char>((p >> 16) & 0xff);
                row[x * 3 + 1] = static_cast<unsigned char>((p >> 8) & 0xff);
                row[x * 3 + 2] = static_cast<unsigned char>(p & 0xff);
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

// Processor time by process name, in milliseconds, of `root` and all its descendants alive now.
std::map<std::string, double> tree_cpu(pid_t root) {
    struct Proc {
        pid_t parent;
        std::string name;
        double ms;
    };
    static const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<pid_t, Proc> procs;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return {};
    while (dirent* e = readdir(dir)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
        std::string text;
        if (!std::getline(in, text)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so split around its parentheses.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field) fields.push_back(field);
        if (fields.size() < 13) continue;
        // After the name: state(0) ppid(1) ... utime(11) stime(12).
        procs[pid] = {static_cast<pid_t>(std::atoi(fields[1].c_str())), text.substr(open + 1, close - open - 1),
                      (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * tick_ms};
    }
    closedir(dir);
    std::map<std::string, double> out;
    for (const auto& [pid, proc] : procs) {
        for (pid_t p = pid; p > 1;) {
            if (p == root) {
                out[proc.name] += proc.ms;
                break;
            }
            auto it = procs.find(p);
            if (it == procs.end()) break;
            p = it->second.parent;
        }
    }
    return out;
}

struct Change {
    double at_ms;
    std::uint64_t picture;
    std::map<std::string, double> cpu;
};

bool exited(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

int main(int argc, char** argv) {
    double observe_ms = 6000;
    double quiet_ms = 1200;
    std::string picture_file;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--observe-ms" && i + 1 < argc) {
            observe_ms = std::atof(argv[++i]);
        } else if (a == "--quiet-ms" && i + 1 < argc) {
            quiet_ms = std::atof(argv[++i]);
        } else if (a == "--picture" && i + 1 < argc) {
            picture_file = argv[++i];
        } else {
            fail("usage: ferovanta-bench-startup-watch [--observe-ms N] [--quiet-ms N] -- PROGRAM [ARGS...]");
        }
    }
    if (i >= argc) fail("no program given");
    if (quiet_ms <= 0 || quiet_ms >= observe_ms) fail("--quiet-ms must be above 0 and below --observe-ms");

    ScreenReader screen;
    const std::uint64_t before = screen.grab();

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, argv[i], &quiet, nullptr, argv + i, environ) != 0) fail(std::string("cannot start ") + argv[i]);
    child = pid;

    std::vector<Change> changes{{0.0, before, {}}};
    int status = 0;
    for (;;) {
        const std::uint64_t picture = screen.grab();
        const double now = ms_between(start, Clock::now());
        if (picture != changes.back().picture) changes.push_back({now, picture, tree_cpu(pid)});
        if (now >= observe_ms) break;
        if (exited(pid, status)) {
            child = 0;
            fail("the program ended by itself during the observation");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }

    if (!picture_file.empty()) screen.write_ppm(picture_file);
    // Every state shown during the quiet tail, the one already up when it began included.
    const double quiet_from = observe_ms - quiet_ms;
    std::set<std::uint64_t> settled;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const bool last = k + 1 == changes.size();
        if (last || changes[k + 1].at_ms > quiet_from) settled.insert(changes[k].picture);
    }
    if (settled.count(before) != 0) fail("the screen never settled on a picture of the program's own");
    // A settled state that first showed in the tail itself was no settled state: the screen is
    // still moving.
    double painted = -1;
    const Change* first_settled = nullptr;
    for (const Change& c : changes) {
        if (settled.count(c.picture) != 0) {
            painted = c.at_ms;
            first_settled = &c;
            break;
        }
    }
    if (painted > quiet_from) fail("the screen was still changing at the end of the observation");

    kill(pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (!exited(pid, status)) {
        if (ms_between(asked, Clock::now()) > 20000) fail("the program did not close within 20 s of SIGTERM");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child = 0;
    // The next start must begin on the same empty screen.
    const Clock::time_point closed = Clock::now();
    while (screen.grab() != before) {
        if (ms_between(closed, Clock::now()) > 10000) fail("the window stayed on the screen after the program ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double cpu_total = 0;
    std::string split;
    for (const auto& [name, ms] : first_settled->cpu) {
        cpu_total += ms;
        split += (split.empty() ? "" : ",") + name + ":" + std::to_string(static_cast<long>(ms));
    }
    std::printf("painted_ms=%.1f changes=%zu settled_states=%zu cpu_ms=%.0f cpu=%s\n", painted, changes.size() - 1,
                settled.size(), cpu_total, split.c_str());
    return 0;
}
