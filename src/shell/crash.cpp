#include "shell/crash.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ferovanta::shell {

namespace {

// The lowest address of this thread's stack; a fault just below it is an overflow.
thread_local std::uintptr_t t_stack_low = 0;

// A frame bigger than the guard page can jump past it, so anything within this distance below
// the stack's end counts as running out of stack.
constexpr std::uintptr_t kGuardReach = 1024 * 1024;

void write_all(const char* text, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<std::size_t>(n);
    }
}

void write_text(const char* text) { write_all(text, std::strlen(text)); }

void on_segv(int sig, siginfo_t* info, void* /*context*/) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t low = t_stack_low;
    if (low != 0 && addr < low + page && addr + kGuardReach >= low) {
        char name[16] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);  // async-signal-safe: a plain system call
        write_text("\nthread '");
        write_text(name[0] != '\0' ? name : "<unnamed>");
        write_text("' has overflowed its stack\nfatal runtime error: stack overflow\n");
        ::signal(SIGABRT, SIG_DFL);
        ::abort();
    }
    // Not an overflow: let the fault take its usual course when the instruction runs again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

void install_alternate_stack() {
    // The reserve on top of the system's minimum, so the handler has room for its own frames.
    const std::size_t size = kOverflowReserve + static_cast<std::size_t>(SIGSTKSZ);
    void* mem = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;  // the thread goes on without an overflow report
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, nullptr) != 0) ::munmap(mem, size);
}

void record_stack_bounds() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
    void* addr = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attr, &addr, &size) == 0) t_stack_low = reinterpret_cast<std::uintptr_t>(addr);
    ::pthread_attr_destroy(&attr);
}

void install_handler() {
    struct sigaction sa {};
    sa.sa_sigaction = on_segv;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSEGV, &sa, nullptr);
    ::sigaction(SIGBUS, &sa, nullptr);
}

}  // namespace

void prepare_thread(std::string_view name) {
    std::string n(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), n.c_str());
    record_stack_bounds();
    install_alternate_stack();
}

void prepare_main_thread() {
    prepare_thread("main");
    install_handler();
}

}  // namespace ferovanta::shell
