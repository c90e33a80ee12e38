/*
 * Takes a named request from JSON text to an answer. parse_args_text reads the text and notes
 * repeated fields and excess nesting, invoke_handler picks the command and its thread, read_args
 * turns the values into the types the command's row declares, and run_command makes the result or
 * error a Reply. Synchronous commands share a lane whose queue keeps their order while a long list
 * runs on a thread of its own; the lane has no lock and belongs to the delivering thread. Other
 * commands run on a pool of four threads. shutdown_runtime waits for both pools.
 */
#include "commands/dispatch.hpp"

#include "logging/log.hpp"
#include "services/masters/json_fields.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "commands/runtime.hpp"
#include "scheduler/scheduler.hpp"
#include "util/reply_buffers.hpp"

namespace ferovanta::commands {

using json = nlohmann::ordered_json;

const Args::Value& Args::at(std::string_view key) const {
    for (const auto& [k, v] : values_) {
        if (k == key) return v;
    }
    // A handler asked for a key its table row does not declare: a programming error.
    assert(false && "argument not declared");
    // Reached when asserts are compiled out. It is static because the caller gets a reference to
    // it.
    static const Value none;
    return none;
}

namespace {

using services::masters::json_fields::invalid_type;

std::variant<std::int64_t, std::string> read_i64(const json& v) {
    std::int64_t out = 0;
    if (auto reason = services::masters::json_fields::read_i64(v, out)) return *reason;
    return out;
}

// Index 0 holds the text and index 1 the reason. Both are strings, so the alternative has to be
// named by its index; the type alone could not tell them apart.
std::variant<std::string, std::string> read_text(const json& v) {
    if (v.is_string()) return std::variant<std::string, std::string>(std::in_place_index<0>, v.get<std::string>());
    return std::variant<std::string, std::string>(std::in_place_index<1>, invalid_type(v, "a string"));
}

std::variant<bool, std::string> read_flag(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return invalid_type(v, "a boolean");
}

std::variant<std::vector<std::uint8_t>, std::string> read_bytes(const json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        // Both ways of storing a non-negative integer are let in. So 255 passes, 256 is refused by
        // the range check below, -1 goes to the next branch, and 1.5 or a string is a wrong type.
        if (e.is_number_unsigned() || (e.is_number_integer() && e.get<std::int64_t>() >= 0)) {
            auto u = e.get<std::uint64_t>();
            if (u > 255) return "invalid value: integer `" + e.dump() + "`, expected u8";
            out.push_back(static_cast<std::uint8_t>(u));
        } else if (e.is_number_integer()) {
            return "invalid value: integer `" + e.dump() + "`, expected u8";
        } else {
            return invalid_type(e, "u8");
        }
    }
    return out;
}

// Gives either the value for the handler or the reason it was refused. What the value holds
// depends on the row: the reader's result, a vector of such results for a list, or the JSON itself
// when the row has no reader.
std::variant<std::any, std::string> read_record(const ArgSpec& spec, const json& v) {
    const RecordReader& reader = spec.reader;
    if (spec.kind == ArgKind::RecordList) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        if (!reader) return std::any(v);
        std::vector<std::any> items;
        items.reserve(v.size());
        for (const auto& e : v) {
            auto r = reader(e);
            // One refused element refuses the whole list.
            if (r.index() == 1) return std::get<1>(r);
            items.push_back(std::move(std::get<0>(r)));
        }
        return std::any(std::move(items));
    }
    if (reader) return reader(v);
    if (!v.is_object()) return invalid_type(v, "struct " + spec.record);
    return std::any(v);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return invalid_args_text(key, command, reason);
}

// Stores a read value under its key. An optional kind is stored as std::optional even when a value
// came, so the stored type is the same with and without one. On false nothing is stored and
// `error` holds the full refusal.
template <class T>
bool take(std::variant<T, std::string>&& r, Args& args, const std::string& key, std::string& error,
          const CommandSpec& spec, bool optional) {
    if (r.index() == 1) {
        error = invalid_args(key, spec.name, std::get<1>(r));
        return false;
    }
    if (optional)
        args.put(key, std::optional<T>(std::move(std::get<0>(r))));
    else
        args.put(key, std::move(std::get<0>(r)));
    return true;
}

asio::thread_pool& pool() { return runtime_pool(); }

}  // namespace

// Goes through the arguments in the order of the command's row and stops at the first that fails,
// so one refusal is reported at a time. Keys the row does not declare are not looked at.
std::variant<Args, std::string> read_args(const CommandSpec& spec, const json& raw, Host& host,
                                          const std::map<std::string, std::string>& repeated_keys) {
    Args args;
    std::string error;
    for (const auto& a : spec.args) {
        if (a.kind == ArgKind::Db) {
            // The database comes from the host; a key of that name sent by the caller is not read.
            auto db = host.db();
            if (!db) return "state not managed for field `db` on command `" + spec.name + "`";
            args.put(a.key, std::move(db));
            continue;
        }
        // Arguments that are not an object have no keys.
        const json* v = nullptr;
        if (raw.is_object()) {
            auto it = raw.find(a.key);
            if (it != raw.end()) v = &*it;
        }
        const bool optional = a.kind == ArgKind::OptInteger || a.kind == ArgKind::OptText || a.kind == ArgKind::OptFlag;
        // For an optional kind a missing key and an explicit null mean the same, an empty optional
        // of the declared type. For a required kind null counts as present and goes on to its
        // reader.
        if (optional && (v == nullptr || v->is_null())) {
            switch (a.kind) {
                case ArgKind::OptInteger: args.put(a.key, std::optional<std::int64_t>()); break;
                case ArgKind::OptText: args.put(a.key, std::optional<std::string>()); break;
                default: args.put(a.key, std::optional<bool>()); break;
            }
            continue;
        }
        if (v == nullptr)
            return invalid_args(a.key, spec.name, "command " + spec.name + " missing required key " + a.key);
        bool ok = true;
        switch (a.kind) {
            case ArgKind::Integer:
            case ArgKind::OptInteger: ok = take(read_i64(*v), args, a.key, error, spec, optional); break;
            case ArgKind::Text:
            case ArgKind::OptText: {
                auto r = read_text(*v);
                if (r.index() == 1) {
                    error = invalid_args(a.key, spec.name, std::get<1>(r));
                    ok = false;
                } else if (optional) {
                    args.put(a.key, std::optional<std::string>(std::move(std::get<0>(r))));
                } else {
                    args.put(a.key, std::move(std::get<0>(r)));
                }
                break;
            }
            case ArgKind::Flag:
            case ArgKind::OptFlag: ok = take(read_flag(*v), args, a.key, error, spec, optional); break;
            case ArgKind::Bytes: ok = take(read_bytes(*v), args, a.key, error, spec, false); break;
            case ArgKind::Record:
            case ArgKind::RecordList:
                // A record that names a field twice is refused as the JSON reader would.
                if (auto rep = repeated_keys.find(a.key); rep != repeated_keys.end())
                    return invalid_args(a.key, spec.name, "duplicate field `" + rep->second + "`");
                ok = take(read_record(a, *v), args, a.key, error, spec, false);
                break;
            case ArgKind::Db: break;
        }
        if (!ok) return error;
    }
    return args;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

std::string nested_too_deeply_reason() {
    return "nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)";
}

namespace {

Reply run_command(const CommandSpec& spec, Host& host, const Request& request) {
    // Comes before read_args because parse_args_text leaves an empty object for such a request,
    // which would otherwise be answered as a missing key.
    if (request.too_deep) return Reply::failure(invalid_args(*request.too_deep, spec.name, nested_too_deeply_reason()));
    const json& raw = request.args;
    const std::string_view window = request.window;
    auto read = read_args(spec, raw, host, request.repeated_keys);
    if (read.index() == 1) return Reply::failure(std::get<1>(read));
    const Args& args = std::get<0>(read);
    Call call{host, args, window};
    try {
        // A row with `written` is answered with finished text, and its `handler` is not called.
        if (spec.written) {
            auto result = spec.written(call);
            if (result.ok()) {
                Written w = std::move(result).value();
                return Reply::written(std::move(w.text), w.enveloped);
            }
            return Reply::failure(result.error().to_json());
        }
        auto result = spec.handler(call);
        if (result.ok()) return Reply::success(std::move(result).value());
        return Reply::failure(result.error().to_json());
    } catch (const std::exception& e) {
        // A library threw where a value was expected: answer it; never end the process for it.
        logging::error("commands", "command {} failed unexpectedly: {}", spec.name, e.what());
        return Reply::failure(AppError::message(std::string("Something went wrong: ") + e.what()).to_json());
    }
}

}  // namespace

// Reads the text in one pass, with a callback that follows the open containers. An empty
// args_member means the text is the arguments themselves; otherwise they are that member of an
// outer object, one level further down, and the remaining members become the envelope.
ParsedArgs parse_args_text(std::string_view text, std::string_view args_member) {
    ParsedArgs out;
    // Keys seen in each open object, and the path of keys down to it.
    std::vector<std::vector<std::string>> seen;
    std::vector<std::string> path;
    std::string pending_key;
    const int args_depth = args_member.empty() ? 0 : 1;
    // Whether each open container is an object, to tell an argument's key from a stale one.
    std::vector<bool> objects;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
        const bool starts =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // Once too deep the request is refused: containers are dropped unbuilt (the parser then
        // skips what is inside them without recursion) and the key bookkeeping stops.
        if (out.too_deep) return !starts;
        // `depth` counts the containers already open, so a start at depth kMaxNesting would be
        // level kMaxNesting + 1. The envelope's own level is added on top and does not use up the
        // arguments' allowance.
        if (starts && depth >= kMaxNesting + args_depth) {
            const auto at = static_cast<std::size_t>(args_depth);
            const bool under_args = args_member.empty() || (path.size() > 1 && path[1] == args_member);
            // An argument can be named only if the arguments are an object and a container is open
            // inside it; otherwise the refusal names `args`.
            const bool in_argument = under_args && objects.size() > at + 1 && objects[at];
            out.too_deep = in_argument ? path[at + 1] : std::string("args");
            return false;
        }
        switch (event) {
            case json::parse_event_t::object_start:
                seen.emplace_back();
                path.push_back(pending_key);
                objects.push_back(true);
                break;
            case json::parse_event_t::object_end:
                if (!seen.empty()) seen.pop_back();
                if (!path.empty()) path.pop_back();
                if (!objects.empty()) objects.pop_back();
                break;
            case json::parse_event_t::array_start:
                // An array element has no key, so a container inside an array pushes whichever key
                // was read last. This is why `objects` is kept beside `path`.
                path.push_back(pending_key);
                objects.push_back(false);
                break;
            case json::parse_event_t::array_end:
                if (!path.empty()) path.pop_back();
                if (!objects.empty()) objects.pop_back();
                break;
            case json::parse_event_t::key: {
                pending_key = parsed.get<std::string>();
                if (seen.empty()) break;
                auto& keys = seen.back();
                const bool repeated = std::find(keys.begin(), keys.end(), pending_key) != keys.end();
                keys.push_back(pending_key);
                // path[0] is the root; inside the argument object, path[args_depth + 1] names the argument.
                const bool inside_argument = depth > args_depth + 1;
                const bool under_args = args_member.empty() || (path.size() > 1 && path[1] == args_member);
                // With args_member `args`, the text {"args":{"input":{"a":1,"a":2}}} brings the
                // second `a` at depth 3, above args_depth + 1 = 2, with path[2] = `input`, so `a`
                // is noted under `input`. A repeated argument name sits at depth 2 and is not
                // noted. emplace keeps the first repeated field of each argument.
                if (repeated && inside_argument && under_args && path.size() > static_cast<std::size_t>(args_depth + 1)) {
                    out.repeated_keys.emplace(path[static_cast<std::size_t>(args_depth) + 1], pending_key);
                }
                break;
            }
            default:
                break;
        }
        return true;
    };
    // The final false turns exceptions off: malformed text comes back as a discarded value.
    json whole = json::parse(text.begin(), text.end(), callback, false);
    if (whole.is_discarded()) {
        out.ok = false;
        return out;
    }
    if (args_member.empty()) {
        out.args = std::move(whole);
    } else if (whole.is_object() && whole.contains(std::string(args_member))) {
        // Moved out before the member is erased, so the envelope keeps just the other members.
        out.args = std::move(whole[std::string(args_member)]);
        whole.erase(std::string(args_member));
        out.envelope = std::move(whole);
    } else {
        // Without the member the command sees no arguments, and the whole value becomes the
        // envelope, even if it is not an object.
        out.args = json::object();
        out.envelope = std::move(whole);
    }
    // Refused as a whole: what was read of the arguments above the limit is not handed on.
    if (out.too_deep) out.args = json::object();
    return out;
}

namespace {
constexpr std::string_view kOkOpen = "{\"ok\":";
}

// The view points into this reply's text and is good only as long as that text stays unchanged.
std::string_view Reply::written_value() const {
    if (!text) return {};
    std::string_view v = *text;
    // Cuts the six characters of the opening and the closing brace: {"ok":[1]} has ten characters,
    // and the three from position 6 are [1]. This relies on the text coming from answer_start and
    // answer_end.
    if (enveloped) v = v.substr(kOkOpen.size(), v.size() - kOkOpen.size() - 1);
    return v;
}

// The caller appends exactly one JSON value to this text and passes it to answer_end. The opening
// is appended too, so the buffer has to arrive empty.
std::string answer_start() {
    std::string out = util::take_reply_buffer();
    out += kOkOpen;
    return out;
}

Written answer_end(std::string text) {
    text += '}';
    // The flag tells answer_text that the wrapper is already there, so that it is not added twice.
    return Written{std::move(text), true};
}

std::string answer_text(const Reply& reply) {
    if (reply.ok && reply.text && reply.enveloped) return *reply.text;
    if (reply.ok && reply.text) {
        std::string out;
        // Seven more than the value: six for the opening and one for the brace.
        out.reserve(reply.text->size() + 7);
        out += "{\"ok\":";
        out += *reply.text;
        out += '}';
        return out;
    }
    json body = json::object();
    body[reply.ok ? "ok" : "err"] = reply.value;
    // Invalid UTF-8 in a value is replaced; with the default handler dump would throw.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Takes the text out of the reply to save copying a long answer. The reply is spent afterwards.
std::string answer_text(Reply&& reply) {
    if (!reply.ok || !reply.text) return answer_text(static_cast<const Reply&>(reply));
    std::string out = std::move(*reply.text);
    reply.text.reset();
    if (reply.enveloped) return out;
    // Moved up inside the writer's own buffer, which leaves room for the wrapper.
    out.insert(0, "{\"ok\":");
    out += '}';
    return out;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The default runs the function at once on the calling thread. invoke_handler therefore asks
// can_deliver_later before it sends a list aside; otherwise the lane would be touched from the
// list's thread.
void Host::deliver_later(std::function<void()> fn) { fn(); }

namespace {

// The lane of the synchronous commands. Touched only on the thread that delivers requests.
struct SyncLane {
    bool busy = false;  // a list is running aside; what arrives waits in `waiting`
    std::deque<std::pair<const CommandSpec*, Request>> waiting;
};

SyncLane& lane() {
    static SyncLane l;
    return l;
}

// The thread the long lists run on: one, so that they too run one at a time.
asio::thread_pool& aside_pool() {
    static asio::thread_pool p(1);
    return p;
}

// Only the bodies that write a long text go aside: they read and answer, and touch nothing that
// belongs to the window.
bool runs_aside(const CommandSpec& spec) { return static_cast<bool>(spec.written); }

void run_in_lane(Host& host, const CommandSpec& spec, Request request);

// Runs what waited, in order, until the lane is busy again or nothing waits.
void drain_lane(Host& host) {
    auto& l = lane();
    // `busy` is tested again on each turn because a waiting list sets it. With a short command, a
    // list and another short command waiting, the first is answered, the list goes aside, and the
    // last stays until the list's answer is delivered.
    while (!l.busy && !l.waiting.empty()) {
        auto [spec, request] = std::move(l.waiting.front());
        l.waiting.pop_front();
        run_in_lane(host, *spec, std::move(request));
    }
}

void run_in_lane(Host& host, const CommandSpec& spec, Request request) {
    auto& l = lane();
    if (!runs_aside(spec)) {
        request.respond(run_command(spec, host, request));
        return;
    }
    // Set before the work is posted, so whatever arrives from now on queues behind it.
    l.busy = true;
    // Shared because both lambdas below need the request, and std::function requires a callable
    // that can be copied.
    auto shared = std::make_shared<Request>(std::move(request));
    // The host and the command's row are held by reference and have to outlive this work.
    asio::post(aside_pool(), [&host, &spec, shared] {
        auto reply = std::make_shared<Reply>(run_command(spec, host, *shared));
        // The answer and the commands that waited behind it go back to the delivering thread
        // together, in that order.
        host.deliver_later([&host, shared, reply] {
            // The lane is still busy while the answer is given, so a command set off by it joins
            // the end of the queue and does not overtake those already waiting.
            shared->respond(std::move(*reply));
            lane().busy = false;
            drain_lane(host);
        });
    });
}

}  // namespace

// Waiting commands count as busy too. With no lock on the lane, this is to be asked on the
// delivering thread.
bool sync_lane_busy() { return lane().busy || !lane().waiting.empty(); }

// False means that no command has this name: `respond` was not called, and answering is left to
// the caller. True means the request was answered, queued or posted.
bool invoke_handler(Host& host, Request request) {
    const CommandSpec* spec = find_command(request.name);
    if (spec == nullptr) return false;
    if (spec->mode == Mode::Sync) {
        auto& l = lane();
        // Tested before anything runs, so that even a short command cannot pass a list that
        // arrived before it.
        if (l.busy) {
            l.waiting.emplace_back(spec, std::move(request));
            return true;
        }
        // A host that cannot deliver later runs every synchronous command in place.
        if (!host.can_deliver_later()) {
            request.respond(run_command(*spec, host, request));
            return true;
        }
        run_in_lane(host, *spec, std::move(request));
        return true;
    }
    // These run side by side, so answers may come in another order than the requests, and
    // `respond` is called on a pool thread.
    asio::post(pool(), [spec, &host, req = std::move(request)]() mutable {
        req.respond(run_command(*spec, host, req));
    });
    return true;
}

const CommandSpec* find_command(std::string_view name) {
    // Built once, on first use. Its keys and pointers refer into the command table, which has to
    // stay in place for the life of the process. If two rows share a name, emplace keeps the
    // first.
    static const std::unordered_map<std::string_view, const CommandSpec*> index = [] {
        std::unordered_map<std::string_view, const CommandSpec*> m;
        for (const auto& c : command_table()) m.emplace(c.name, &c);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

Result<std::filesystem::path> data_folder(const Call& call) {
    FV_ASSIGN(std::string dir, call.host.app_data_dir());
    return std::filesystem::path(std::move(dir));
}

asio::thread_pool& runtime_pool() {
    static asio::thread_pool p(4);
    return p;
}

void shutdown_runtime() {
    // A waiting timer is work the pool would wait for for ever.
    scheduler::stop();
    // Waits for commands already posted, but not for the functions they handed to deliver_later.
    // No command should be invoked after this.
    pool().join();
    aside_pool().join();
}

}  // namespace ferovanta::commands
