// Logging: a level, a target and a message; console and a UTC daily file in the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ferovanta::logging {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Sets up logging once per process; later calls change nothing. `data_dir` absent: console only.
void init(const std::optional<std::filesystem::path>& data_dir);

// The level test: whether a line of this level and target passes the filter.
bool enabled(Level level, std::string_view target);
// Hands one line to the outputs (call only after enabled() said yes).
void write(Level level, std::string_view target, std::string message);
// For messages of other components (spdlog's default logger, the window toolkit): the level test
// and the outputs in one call, under the component's own target.
void route(Level level, std::string_view target, std::string_view message);

template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (!enabled(level, target)) return;
    // Logging never fails its caller: a line that cannot be formatted is dropped.
    try {
        write(level, target, fmt::format(f, std::forward<A>(a)...));
    } catch (...) {
    }
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    log(Level::Error, target, f, std::forward<A>(a)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    log(Level::Warn, target, f, std::forward<A>(a)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    log(Level::Info, target, f, std::forward<A>(a)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    log(Level::Debug, target, f, std::forward<A>(a)...);
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    log(Level::Trace, target, f, std::forward<A>(a)...);
}

}  // namespace ferovanta::logging
