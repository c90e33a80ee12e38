/*
 * Runs the configuration builder on a second thread with a chosen stack size and blocks until it
 * ends. The caller and the thread share one Job on the caller's stack: the thread takes the front
 * end from it and leaves either a result or a failure text, which the caller reads after the join.
 */
#include "shellconfig/config_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace ferovanta::shellconfig {

namespace {

// Needs no lock: the caller fills it before pthread_create and reads it after pthread_join.
struct Job {
    EmbeddedFrontEnd frontend;
    const std::function<void()>& on_thread_start;
    std::optional<ShellConfiguration> result;
    std::string failure;
};

void* build(void* arg) {
    auto* job = static_cast<Job*>(arg);
    // The start hook runs inside the try as well, because an exception leaving a thread's start
    // function would end the process.
    try {
        if (job->on_thread_start) job->on_thread_start();
        auto built = build_shell_configuration(std::move(job->frontend));
        if (built.ok()) {
            job->result = std::move(built).value();
        } else {
            job->failure = "the window shell configuration could not be built: " + built.error().debug();
        }
    } catch (const std::exception& e) {
        job->failure = std::string("the window shell configuration thread failed: ") + e.what();
    }
    return nullptr;
}

// Takes the error as an argument because pthread calls return it instead of setting errno.
std::string os_error(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace

std::variant<ShellConfiguration, std::string> build_configuration_on_thread(
    EmbeddedFrontEnd frontend, std::size_t stack_size, const std::function<void()>& on_thread_start) {
    Job job{std::move(frontend), on_thread_start, std::nullopt, {}};
    pthread_attr_t attr;
    if (int err = ::pthread_attr_init(&attr); err != 0) return os_error("failed to spawn thread", err);
    int err = ::pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread{};
    // A refused stack size skips the creation, yet the attributes are still destroyed before
    // either error is reported.
    if (err == 0) err = ::pthread_create(&thread, &attr, build, &job);
    ::pthread_attr_destroy(&attr);
    if (err != 0) return os_error("failed to spawn thread", err);
    if (int join_err = ::pthread_join(thread, nullptr); join_err != 0) {
        return os_error("failed to join the configuration thread", join_err);
    }
    if (!job.result) return job.failure.empty() ? std::string("the configuration thread ended without a result") : job.failure;
    return std::move(*job.result);
}

}  // namespace ferovanta::shellconfig
