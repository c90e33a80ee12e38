// Builds the shell configuration on a thread of its own with a large stack, so the main thread's
// stack stays small, and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "shellconfig/config.hpp"

namespace ferovanta::shellconfig {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// The record, or the message for the standard error stream when the thread could not be started
// or the build failed (the caller ends the process with code 101). `on_thread_start` runs first on
// the new thread (the shell names it and gives it its overflow report there).
std::variant<ShellConfiguration, std::string> build_configuration_on_thread(
    EmbeddedFrontEnd frontend, std::size_t stack_size = kConfigThreadStack,
    const std::function<void()>& on_thread_start = {});

}  // namespace ferovanta::shellconfig
