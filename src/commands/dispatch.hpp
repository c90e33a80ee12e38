// Command dispatch: one declarative table of the 128 commands, the argument reader, and the
// single entry point that the window shell and the test server hand every request to.
#pragma once

#include <any>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Db;
}
namespace ferovanta::printing {
struct PrintPlan;
class OutcomeSender;
}

namespace ferovanta::commands {

enum class ArgKind { Db, Integer, Text, Flag, OptInteger, OptText, OptFlag, Bytes, Record, RecordList };
enum class Mode { Sync, Task };

// A record reader turns the JSON of one record argument into its typed value (held in std::any),
// or gives the reason it does not fit (the JSON reader's words, shown after "invalid args …: ").
using RecordReader = std::function<std::variant<std::any, std::string>(const nlohmann::ordered_json&)>;

struct ArgSpec {
    std::string key;
    ArgKind kind;
    std::string record;   // the record type's name, for Record and RecordList
    RecordReader reader;  // absent: the record arrives as its JSON object
};

// What a request answers: a value, or the error value (an AppError object or a plain string).
struct Reply {
    bool ok;
    nlohmann::ordered_json value;
    // A successful value already written as JSON text (the long lists, written row by row instead
    // of built as a tree); when set, `value` is unused.
    std::optional<std::string> text = std::nullopt;
    // `text` is the whole answer, `{"ok":` + value + `}`: a long list written after its envelope,
    // which is then not moved up to make room for it.
    bool enveloped = false;
    static Reply success(nlohmann::ordered_json v) { return {true, std::move(v)}; }
    static Reply failure(nlohmann::ordered_json v) { return {false, std::move(v)}; }
    static Reply written(std::string json_text, bool enveloped = false) {
        return {true, nullptr, std::move(json_text), enveloped};
    }
    // The written value's own text, without the envelope when it has one.
    std::string_view written_value() const;
};
using Responder = std::function<void(Reply)>;

// The whole answer as the page receives it: {"ok":value} or {"err":value}, compact, UTF-8 kept as
// it is and an invalid byte replaced rather than costing the page its answer.
std::string answer_text(const Reply& reply);
// The same, taking over a written value's text instead of copying it (a list can run to 140 MB).
std::string answer_text(Reply&& reply);

struct WindowMaterialStatus {
    bool supported = false;
    bool active = false;
};

// What the program around the core provides: the window shell, or the test server.
class Host {
public:
    virtual ~Host() = default;
    // The managed state: the one Db handle, or null before start-up registers it.
    virtual std::shared_ptr<database::Db> db() = 0;
    // The data folder (util::app_data_dir for the real program).
    virtual Result<std::string> app_data_dir() = 0;
    // Restart the program: the current process ends, one new instance starts.
    virtual void request_restart() = 0;
    virtual WindowMaterialStatus apply_window_material(std::string_view window, bool enabled) = 0;
    // Prints the page that `window` shows (to `pdf_path` when given, else to the plan's printer) on
    // the window's main thread, and returns once that work is queued; the outcome goes to
    // `sender`. The error is the reason it could not be queued. Without a window it cannot be.
    virtual Result<void> print_page(std::string_view window, const printing::PrintPlan& plan,
                                    std::optional<std::string> pdf_path,
                                    std::shared_ptr<printing::OutcomeSender> sender);
    // Whether the thread that delivers the requests runs a loop that `deliver_later` can queue
    // work on. Only then does a long list run on a thread of its own while that thread goes on
    // with the window (see invoke_handler); otherwise every synchronous command runs in place.
    virtual bool can_deliver_later() const { return false; }
    // Queues `fn` to run on the thread that delivers the requests (only asked when it can).
    virtual void deliver_later(std::function<void()> fn);
};

class Args {
public:
    using Value = std::variant<std::monostate, std::int64_t, std::string, bool, std::optional<std::int64_t>,
                               std::optional<std::string>, std::optional<bool>, std::vector<std::uint8_t>,
                               std::any, std::shared_ptr<database::Db>>;

    void put(std::string key, Value v) { values_.emplace_back(std::move(key), std::move(v)); }
    std::int64_t integer(std::string_view key) const { return std::get<std::int64_t>(at(key)); }
    const std::string& text(std::string_view key) const { return std::get<std::string>(at(key)); }
    bool flag(std::string_view key) const { return std::get<bool>(at(key)); }
    std::optional<std::int64_t> opt_integer(std::string_view key) const {
        return std::get<std::optional<std::int64_t>>(at(key));
    }
    const std::optional<std::string>& opt_text(std::string_view key) const {
        return std::get<std::optional<std::string>>(at(key));
    }
    std::optional<bool> opt_flag(std::string_view key) const { return std::get<std::optional<bool>>(at(key)); }
    const std::vector<std::uint8_t>& bytes(std::string_view key) const {
        return std::get<std::vector<std::uint8_t>>(at(key));
    }
    template <class T>
    const T& record(std::string_view key) const {
        return std::any_cast<const T&>(std::get<std::any>(at(key)));
    }
    database::Db& db() const { return *std::get<std::shared_ptr<database::Db>>(at("db")); }
    const std::shared_ptr<database::Db>& db_handle() const {
        return std::get<std::shared_ptr<database::Db>>(at("db"));
    }

private:
    const Value& at(std::string_view key) const;
    std::vector<std::pair<std::string, Value>> values_;
};

// Everything a command body receives besides its arguments.
struct Call {
    Host& host;
    const Args& args;
    std::string_view window;  // label of the window that sent the request
};

using Handler = std::function<Result<nlohmann::ordered_json>(const Call&)>;

// The value of a body that writes its JSON text itself (see Reply::text).
struct Written {
    std::string text;
    bool enveloped = false;  // `text` is the whole answer (see Reply::enveloped)
};
// A long list is best written straight into the answer: `answer_start()` gives the buffer the last
// long answer left (util/reply_buffers.hpp), or a new one, with the envelope already in it; the
// body appends the value and hands the text to `answer_end`, which closes it.
std::string answer_start();
Written answer_end(std::string text);
using WrittenHandler = std::function<Result<Written>(const Call&)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    Mode mode;
    bool sender_window;  // acts on the window that sent the request
    Handler handler;
    WrittenHandler written = {};  // when set, the body instead of `handler`
};

// The table, in the order of the command list; built once, read-only afterwards.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Reads the declared arguments in order; the first failure gives the invalid-args text.
std::variant<Args, std::string> read_args(const CommandSpec& spec, const nlohmann::ordered_json& raw, Host& host,
                                          const std::map<std::string, std::string>& repeated_keys = {});

struct Request {
    std::string name;
    nlohmann::ordered_json args;
    std::string window = "main";
    Responder respond;
    // For each argument whose JSON repeated a key inside it: the first repeated key. A parsed
    // object keeps only one of the values, so the transport that read the text records this.
    std::map<std::string, std::string> repeated_keys = {};
    // Set when the text nested deeper than kMaxNesting: the argument it happened in ("args" when
    // not inside one). A known command then answers the invalid-args text and runs nothing.
    std::optional<std::string> too_deep = {};
};

// How deep arguments may nest, counting the argument object as the first level. Far above any
// record; deeper values would exhaust the stack of the recursive JSON routines (copy, compare,
// dump), so they are refused while the text is read and never built.
inline constexpr int kMaxNesting = 64;
// The reason in the invalid-args text for such a request.
std::string nested_too_deeply_reason();
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// Arguments parsed from JSON text, with the keys repeated inside each argument.
struct ParsedArgs {
    nlohmann::ordered_json args;
    std::map<std::string, std::string> repeated_keys;
    bool ok = true;  // false: the text is not JSON
    // The text nested deeper than kMaxNesting under this argument ("args" when not under one);
    // what lay below the limit was dropped unread.
    std::optional<std::string> too_deep;
    // With `args_member`: the rest of the object around the arguments (null when the text is not
    // an object).
    nlohmann::ordered_json envelope;
};
// Parses `text`; the argument object is the whole text, or the member `args_member` of it.
ParsedArgs parse_args_text(std::string_view text, std::string_view args_member = {});

// Answers a known command (at once, or from a task on the runtime's pool) and returns true;
// returns false without answering for an unknown name, which the caller answers with
// not_found_text().
//
// Synchronous commands run one at a time in the order they arrive. A body that writes a long text
// (the lists and reports, which only read) would hold the delivering thread, the window's, for as
// long as it takes; where the host can deliver later, it runs on a thread of its own instead, and
// the synchronous commands that arrive meanwhile wait, in order, until it has answered. So none of
// them runs before it or beside it, and the window keeps drawing and taking input.
bool invoke_handler(Host& host, Request request);
// Whether a synchronous command is waiting for, or is, a list running aside (tests).
bool sync_lane_busy();
std::string not_found_text(std::string_view name);

// The data folder of the shell (app_data_dir), as a path; its failure is the command's answer.
Result<std::filesystem::path> data_folder(const Call& call);

// Waits for the tasks that are running and stops the pool (tests and orderly exit).
void shutdown_runtime();

}  // namespace ferovanta::commands
