#include "logging/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include <glib.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "logging/detail.hpp"

namespace ferovanta::logging {

namespace fs = std::filesystem;

namespace {

// The process-wide destination. Made once by init and never released, so the writer thread it
// holds lives (and may still be writing) until the process ends.
struct Outputs {
    detail::Filter filter;
    bool colour = true;
    detail::FileWriter* file = nullptr;
};

std::atomic<const Outputs*> g_outputs{nullptr};
std::once_flag g_init_once;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool console_colour() {
    const auto no_color = environment("NO_COLOR");
    return !(no_color && !no_color->empty() && detail::valid_utf8(*no_color));
}

detail::FileWriter* make_file_output(const fs::path& data_dir) {
    const fs::path logs = data_dir / "logs";
    std::error_code ec;
    fs::create_directories(logs, ec);
    if (ec) return nullptr;
    detail::prune(logs);
    auto writer = detail::FileWriter::open(logs, detail::kQueueCapacity,
                                           [] { return std::chrono::system_clock::now(); });
    // Today's file cannot be opened although the folder exists: go on with the console alone.
    if (!writer) return nullptr;
    writer->start();
    return writer.release();
}

// Lines of a failed start-up would otherwise be lost with the queue; wait a little for them.
void flush_at_exit() {
    const Outputs* out = g_outputs.load(std::memory_order_acquire);
    if (out != nullptr && out->file != nullptr) out->file->sync(std::chrono::seconds(2));
}

std::optional<Level> from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return Level::Trace;
        case spdlog::level::debug: return Level::Debug;
        case spdlog::level::info: return Level::Info;
        case spdlog::level::warn: return Level::Warn;
        case spdlog::level::err:
        case spdlog::level::critical: return Level::Error;
        default: return std::nullopt;
    }
}

spdlog::level::level_enum to_spdlog(int level) {
    switch (level) {
        case 1: return spdlog::level::err;
        case 2: return spdlog::level::warn;
        case 3: return spdlog::level::info;
        case 4: return spdlog::level::debug;
        case 5: return spdlog::level::trace;
        default: return spdlog::level::off;
    }
}

// spdlog's default logger feeds our filter and outputs; the logger's name is the target.
class RouteSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const auto level = from_spdlog(msg.level);
        if (!level) return;
        std::string_view target(msg.logger_name.data(), msg.logger_name.size());
        if (target.empty()) target = "spdlog";
        route(*level, target, std::string_view(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}
};

void route_spdlog(int max_level) {
    auto logger = std::make_shared<spdlog::logger>("", std::make_shared<RouteSink>());
    // spdlog's own level test then skips what no target could pass.
    logger->set_level(to_spdlog(max_level));
    logger->flush_on(spdlog::level::off);
    spdlog::set_default_logger(std::move(logger));
}

std::string_view field_text(const GLogField& field) {
    if (field.value == nullptr) return {};
    const auto* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

Level from_glib(GLogLevelFlags level) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return Level::Error;
    if ((level & G_LOG_LEVEL_WARNING) != 0) return Level::Warn;
    if ((level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return Level::Info;
    return Level::Debug;
}

// GLib's messages, and through it GTK's and WebKit's, go to our filter and outputs with their
// domain as the target, instead of only to standard error.
GLogWriterOutput glib_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer user_data) {
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < n_fields; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
            if (fields[i].value != nullptr) domain = field_text(fields[i]);
        } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            message = field_text(fields[i]);
        }
    }
    route(from_glib(level), domain, message);
    if ((level & G_LOG_FLAG_FATAL) != 0) {
        // GLib ends the process after a fatal message: keep its line, and show it on standard
        // error too, where a crash is looked for first.
        flush_at_exit();
        g_log_writer_default(level, fields, n_fields, user_data);
    }
    return G_LOG_WRITER_HANDLED;
}

void set_up(const std::optional<fs::path>& data_dir) {
    auto* out = new Outputs{detail::parse_filter(environment(detail::kFilterVariable)),
                            console_colour(), nullptr};
    if (data_dir) out->file = make_file_output(*data_dir);
    g_outputs.store(out, std::memory_order_release);
    try {
        route_spdlog(out->filter.max_level());
    } catch (...) {
        // Without the route, spdlog's messages go to its own console logger; ours still work.
    }
    if (out->file != nullptr) std::atexit(flush_at_exit);
    g_log_set_writer_func(glib_writer, nullptr, nullptr);
}

}  // namespace

void init(const std::optional<fs::path>& data_dir) {
    std::call_once(g_init_once, [&] {
        try {
            set_up(data_dir);
        } catch (...) {
            // Logging reports no error; whatever was installed before the failure stays.
        }
    });
}

bool enabled(Level level, std::string_view target) {
    const Outputs* out = g_outputs.load(std::memory_order_acquire);
    return out != nullptr && out->filter.passes(level, target);
}

void write(Level level, std::string_view target, std::string message) {
    const Outputs* out = g_outputs.load(std::memory_order_acquire);
    if (out == nullptr) return;
    try {
        const auto now = std::chrono::system_clock::now();
        std::string line = detail::format_line(now, level, target, message, out->colour);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (out->file != nullptr) {
            // The file never carries colours.
            out->file->offer(out->colour ? detail::format_line(now, level, target, message, false)
                                         : std::move(line));
        }
    } catch (...) {
        // A line that cannot be formatted or written is dropped.
    }
}

void route(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level, target)) return;
    try {
        write(level, target, std::string(message));
    } catch (...) {
    }
}

}  // namespace ferovanta::logging
