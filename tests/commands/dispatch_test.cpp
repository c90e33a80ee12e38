/*
 * Pins how a command request becomes a reply, from the command table through argument reading to
 * the handler. The table tests compare rows with a fixture file and look names up by exact text.
 * The argument tests call read_args on parsed JSON, which yields either the arguments or one error
 * string. Later tests go through invoke_handler, whose return value says whether the name was
 * known, while the result arrives in the callback, for tasks through a promise. Repeated keys and
 * too deep nesting are found by parse_args_text and travel in the Request beside the arguments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "commands/dispatch.hpp"
#include "test_support/fake_host.hpp"

using namespace ferovanta;
using namespace ferovanta::commands;
using json = nlohmann::ordered_json;

namespace {

// A record answers with its own name, so the fixture also pins which record an argument is read
// as. Without a default case a compiler can warn when a new kind has no word here.
std::string kind_name(const ArgSpec& a) {
    switch (a.kind) {
        case ArgKind::Db: return "Db";
        case ArgKind::Integer: return "integer";
        case ArgKind::Text: return "text";
        case ArgKind::Flag: return "flag";
        case ArgKind::OptInteger: return "optional integer";
        case ArgKind::OptText: return "optional text";
        case ArgKind::OptFlag: return "optional flag";
        case ArgKind::Bytes: return "byte list";
        case ArgKind::Record: return a.record;
        case ArgKind::RecordList: return "list of " + a.record;
    }
    return "?";
}

// The table as one line per command, in the fixture's notation.
std::string describe(const CommandSpec& c) {
    // A sync command `x` that takes the window and an integer `id` gives `x S window;id:integer`.
    // The space after the mode letter is written even when nothing follows, so a command without
    // parts needs a fixture line that ends in a space; stripping trailing spaces there breaks the
    // match.
    std::string line = c.name + (c.mode == Mode::Sync ? " S " : " T ");
    std::vector<std::string> parts;
    // The window is a property of the command and not an entry in `args`, so it is added
    // separately and comes before the arguments.
    if (c.sender_window) parts.push_back("window");
    for (const auto& a : c.args) parts.push_back(a.key + ":" + kind_name(a));
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ";" : "") + parts[i];
    return line;
}

}  // namespace

// Order counts as well as content: row i must equal filled line i of the fixture. A new command
// goes in at the same place in both, and the totals at the end move with it.
TEST(CommandTable, MatchesTheCommandList) {
    std::ifstream in(std::string(FEROVANTA_SOURCE_DIR) + "/tests/fixtures/command_table.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::vector<std::string> expected;
    // Blank lines are dropped, so the row number in a failure counts filled lines from 0 and can
    // differ from the line number in the file.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.push_back(line);
    const auto& table = command_table();
    // The loop below indexes `expected` by table row, so unequal lengths must stop the test here.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(describe(table[i]), expected[i]) << "row " << i;

    int sync = 0, tasks = 0, with_db = 0;
    for (const auto& c : table) {
        (c.mode == Mode::Sync ? sync : tasks)++;
        for (const auto& a : c.args) with_db += a.kind == ArgKind::Db;
        // Compares addresses, not contents: find_command must point into the same table that
        // command_table returns. Two rows with one name fail here too, because the lookup can
        // return just one of them.
        EXPECT_EQ(find_command(c.name), &c);
    }
    // The first two totals add up to the 128 rows of the table. The third counts Db arguments, not
    // commands.
    EXPECT_EQ(sync, 111);
    EXPECT_EQ(tasks, 17);
    EXPECT_EQ(with_db, 113);
}

// Case, a leading or trailing space and a shortened name each make a name unknown. invoke_handler
// then returns false and must leave the callback alone, which FAIL would show; the caller answers
// instead, with not_found_text.
TEST(CommandDispatch, NamesMatchExactly) {
    for (const char* name : {"Units_list", " units_list", "units_list ", "UNITS_LIST", "units", ""}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
        test_support::FakeHost host;
        EXPECT_FALSE(invoke_handler(host, Request{name, json::object(), "main", [](Reply) { FAIL(); }}));
    }
    EXPECT_EQ(not_found_text("Units_list"), "Command Units_list not found");
}

struct ArgCase {
    const char* command;
    const char* args;
    const char* expected;  // the error string, or "" when the arguments are read
};

// Arguments are checked in declared order and the first failure is the one reported: `{"id": "x"}`
// for units_update names `id` although `input` is missing too. Keys match by exact case, and
// undeclared ones are ignored, so `activeonly` passes with a string. Arguments that are not an
// object behave like an object without keys, which is enough for units_list but not for units_get.
TEST(CommandDispatch, ArgumentReading) {
    // The wording separates a wrong type from a wrong value. 5.0 and 1e3 are floating point and so
    // the wrong type for i64, even though they are whole. 9223372036854775808 is an integer one
    // past the largest i64, so its value is wrong. In a byte list 256 and -1 are wrong values,
    // while 2.0 is a wrong type.
    const ArgCase cases[] = {
        {"units_get", "{}",
         "invalid args `id` for command `units_get`: command units_get missing required key id"},
        {"units_get", R"({"id": null})",
         "invalid args `id` for command `units_get`: invalid type: null, expected i64"},
        {"units_get", R"({"id": "5"})",
         "invalid args `id` for command `units_get`: invalid type: string \"5\", expected i64"},
        {"units_get", R"({"id": 5.0})",
         "invalid args `id` for command `units_get`: invalid type: floating point `5.0`, expected i64"},
        {"units_get", R"({"id": 1e3})",
         "invalid args `id` for command `units_get`: invalid type: floating point `1000.0`, expected i64"},
        {"units_get", R"({"id": 9223372036854775808})",
         "invalid args `id` for command `units_get`: invalid value: integer `9223372036854775808`, expected i64"},
        {"units_get", R"({"id": -9223372036854775808})", ""},
        {"units_get", R"({"id": 9223372036854775807})", ""},
        {"units_get", R"({"id": 5})", ""},
        {"units_get", R"({"ID": 5})",
         "invalid args `id` for command `units_get`: command units_get missing required key id"},
        {"units_get", "[5]",
         "invalid args `id` for command `units_get`: command units_get missing required key id"},
        {"units_get", "5", "invalid args `id` for command `units_get`: command units_get missing required key id"},
        {"units_list", "[1, 2]", ""},
        {"units_list", "7", ""},
        {"units_list", R"({"search": 3})",
         "invalid args `search` for command `units_list`: invalid type: integer `3`, expected a string"},
        {"units_update", R"({"id": "x"})",
         "invalid args `id` for command `units_update`: invalid type: string \"x\", expected i64"},
        {"units_update", R"({"id": 1})",
         "invalid args `input` for command `units_update`: command units_update missing required key input"},
        {"units_update", R"({"id": 1, "input": "x"})",
         "invalid args `input` for command `units_update`: invalid type: string \"x\", expected struct UnitInput"},
        {"products_list", R"({"search": "a", "activeonly": "yes"})", ""},
        {"products_list", R"({"activeOnly": 1})",
         "invalid args `activeOnly` for command `products_list`: invalid type: integer `1`, expected a boolean"},
        {"products_list", R"({"limit": 2.5})",
         "invalid args `limit` for command `products_list`: invalid type: floating point `2.5`, expected i64"},
        {"window_material", R"({"enabled": "true"})",
         "invalid args `enabled` for command `window_material`: invalid type: string \"true\", expected a boolean"},
        {"company_set_logo", R"({"bytes": "iVBORw0KGgo="})",
         "invalid args `bytes` for command `company_set_logo`: invalid type: string \"iVBORw0KGgo=\", expected a "
         "sequence"},
        {"company_set_logo", R"({"bytes": [0, 255, 256]})",
         "invalid args `bytes` for command `company_set_logo`: invalid value: integer `256`, expected u8"},
        {"company_set_logo", R"({"bytes": [1, -1]})",
         "invalid args `bytes` for command `company_set_logo`: invalid value: integer `-1`, expected u8"},
        {"company_set_logo", R"({"bytes": [1, 2.0]})",
         "invalid args `bytes` for command `company_set_logo`: invalid type: floating point `2.0`, expected u8"},
        {"company_set_logo", R"({"bytes": []})", ""},
        {"dashboard_summary", R"({"today": "2026-04-01", "month_start": "2026-04-01"})",
         "invalid args `trend_from` for command `dashboard_summary`: command dashboard_summary missing required key "
         "trend_from"},
        {"report_profit", "{}", ""},
        {"trade_link_supplier", R"({"partnerId": 3, "supplierId": null})", ""},
        {"trade_link_supplier", R"({"partnerId": "3"})",
         "invalid args `partnerId` for command `trade_link_supplier`: invalid type: string \"3\", expected i64"},
        {"trade_send_requirement", R"({"partnerId": 1, "items": {}, "note": 5})",
         "invalid args `items` for command `trade_send_requirement`: invalid type: a map, expected a sequence"},
        {"greet", R"({"name": ""})", ""},
    };
    test_support::FakeHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        const CommandSpec* spec = find_command(c.command);
        ASSERT_NE(spec, nullptr);
        // json::parse is used directly, so this covers read_args alone; repeated keys and depth
        // are noticed by parse_args_text and have their own tests. Index 0 of the result holds the
        // arguments, index 1 the error string.
        auto read = read_args(*spec, json::parse(c.args), host);
        if (std::string(c.expected).empty()) {
            EXPECT_EQ(read.index(), 0u) << (read.index() == 1 ? std::get<1>(read) : "");
        } else {
            // std::get<1> throws when the other alternative is held, so the index has to be
            // settled first.
            ASSERT_EQ(read.index(), 1u);
            EXPECT_EQ(std::get<1>(read), c.expected);
        }
    }
}

// A missing key, an explicit null, and arguments that are null or a list as a whole all read as no
// value.
TEST(CommandDispatch, OptionalArgumentsAbsentAndNullAreNone) {
    test_support::FakeHost host;
    const CommandSpec* spec = find_command("products_list");
    for (const char* raw : {"{}", R"({"search": null, "limit": null, "activeOnly": null})", "null", "[]"}) {
        auto read = read_args(*spec, json::parse(raw), host);
        ASSERT_EQ(read.index(), 0u) << raw;
        const Args& a = std::get<0>(read);
        EXPECT_FALSE(a.opt_text("search").has_value()) << raw;
        EXPECT_FALSE(a.opt_integer("limit").has_value()) << raw;
        EXPECT_FALSE(a.opt_flag("activeOnly").has_value()) << raw;
    }
    // Empty text, 0 and false are values that were given, so they must stay distinct from none;
    // testing them for truth instead of presence would lose that.
    auto read = read_args(*spec, json::parse(R"({"search": "", "limit": 0, "activeOnly": false})"), host);
    ASSERT_EQ(read.index(), 0u);
    const Args& a = std::get<0>(read);
    EXPECT_EQ(a.opt_text("search"), std::optional<std::string>(""));
    EXPECT_EQ(a.opt_integer("limit"), std::optional<std::int64_t>(0));
    EXPECT_EQ(a.opt_flag("activeOnly"), std::optional<bool>(false));
}

TEST(CommandDispatch, GreetAnswersThroughTheHandler) {
    test_support::FakeHost host;
    // Starts as a failure, so a reply that never came could not pass for success. `got` is read
    // straight after the call, which relies on greet replying before invoke_handler returns.
    Reply got{false, nullptr};
    ASSERT_TRUE(invoke_handler(host, Request{"greet", json{{"name", "Asha"}}, "main", [&](Reply r) { got = r; }}));
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.value, "Hello, Asha! The Ferovanta backend is alive.");

    // The name is used as sent: the spaces around it stay in the greeting.
    ASSERT_TRUE(invoke_handler(host, Request{"greet", json{{"name", " Ravi "}}, "main", [&](Reply r) { got = r; }}));
    EXPECT_EQ(got.value, "Hello,  Ravi ! The Ferovanta backend is alive.");

    // Unreadable arguments still return true, because the name was known; the failure is told
    // through the reply.
    ASSERT_TRUE(invoke_handler(host, Request{"greet", json::object(), "main", [&](Reply r) { got = r; }}));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, "invalid args `name` for command `greet`: command greet missing required key name");
}

// An error from the command's own body is an object with a code and a message, whereas argument
// errors are plain strings. The url here reads well as text and is refused only afterwards.
TEST(CommandDispatch, BodyErrorsArriveAsObjects) {
    test_support::FakeHost host;
    // Starts as a success, so the check for failure below needs a real reply.
    Reply got{true, nullptr};
    ASSERT_TRUE(invoke_handler(host, Request{"open_external", json{{"url", "ftp://x"}}, "main",
                                             [&](Reply r) { got = r; }}));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, (json{{"code", "MESSAGE"}, {"message", "Only web links can be opened"}}));
}

// With no database behind the host, the command must answer with a text that names the `db` field
// instead of running its body.
TEST(CommandDispatch, MissingDbStateIsReportedNotDereferenced) {
    test_support::FakeHost host(nullptr);
    Reply got{true, nullptr};
    ASSERT_TRUE(invoke_handler(host, Request{"db_health", json::object(), "main", [&](Reply r) { got = r; }}));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, "state not managed for field `db` on command `db_health`");
}

// A task may answer from another thread, so the reply is carried by a promise, and get() waits for
// it. The callback refers to the local promise, which therefore has to outlive the reply.
TEST(CommandDispatch, TasksAnswerFromThePoolWithTheSameTexts) {
    test_support::FakeHost host;
    std::promise<Reply> promise;
    auto fut = promise.get_future();
    ASSERT_TRUE(invoke_handler(host, Request{"trade_request_link", json::object(), "main",
                                             [&](Reply r) { promise.set_value(std::move(r)); }}));
    const Reply r = fut.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value,
              "invalid args `computerId` for command `trade_request_link`: command trade_request_link missing "
              "required key computerId");
}

// A parsed JSON object keeps one value per key, so repeats have to be noted while the text is
// read. They are filed under the top-level argument that contains them.
TEST(CommandDispatch, KeysRepeatedInsideARecordAreRefused) {
    struct Case {
        const char* text;
        const char* member;  // where the argument object sits: the whole text, or "args"
        // Maps the argument to the repeated key, however deep that key sits: `qty` twice in a list
        // item of `input` gives `input` to `qty`.
        std::map<std::string, std::string> repeated;
    };
    const Case cases[] = {
        {R"({"id": 1, "input": {"name": "Box", "name": "Bag"}})", "", {{"input", "name"}}},
        {R"({"id": 1, "id": 2, "input": {"name": "Box"}})", "", {}},  // top-level keys: the last wins
        {R"({"input": {"items": [{"qty": 1, "qty": 2}], "note": "x"}})", "", {{"input", "qty"}}},
        {R"({"input": {"a": {"x": 1}, "b": {"x": 2}}})", "", {}},  // same key in two objects is fine
        {R"({"kind": "command", "name": "units_create", "args": {"input": {"name": "a", "name": "b"}}})", "args",
         {{"input", "name"}}},
        {R"({"kind": "command", "kind": "shell", "args": {"input": {"name": "a"}}})", "args", {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_args_text(c.text, c.member);
        // A repeat is not a syntax error, so parsing still succeeds; the refusal comes later, from
        // invoke_handler.
        ASSERT_TRUE(parsed.ok) << c.text;
        EXPECT_EQ(parsed.repeated_keys, c.repeated) << c.text;
    }
    EXPECT_FALSE(parse_args_text("{not json").ok);

    test_support::FakeHost host;
    // The parsed arguments look ordinary by now, so the refusal depends on repeated_keys being
    // passed on in the Request.
    const auto parsed = parse_args_text(R"({"id": 1, "input": {"name": "Box", "name": "Bag"}})");
    Reply got{true, nullptr};
    ASSERT_TRUE(invoke_handler(host, Request{"units_update", parsed.args, "main", [&](Reply r) { got = r; },
                                             parsed.repeated_keys}));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, "invalid args `input` for command `units_update`: duplicate field `name`");
}

namespace {

// `levels` containers inside each other around a 1: arrays, or objects whose one key is "a".
std::string nested(int levels, bool objects = false) {
    // nested(2) gives `[[1]]`, and with objects `{"a":{"a":1}}`. Loops keep the stack flat here,
    // whatever the number of levels.
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

// Parses as the test server does (or the bridge, with "args") and hands the request on.
std::optional<Reply> send_text(test_support::FakeHost& host, const std::string& name, const std::string& text,
                               std::string_view member = {}) {
    // Serves sync and task commands alike by waiting on a promise. EXPECT is used because ASSERT
    // returns without a value and cannot stand in a function that returns one.
    auto parsed = parse_args_text(text, member);
    EXPECT_TRUE(parsed.ok);
    std::promise<Reply> promise;
    auto answer = promise.get_future();
    Request request{name, std::move(parsed.args), "main", [&](Reply r) { promise.set_value(std::move(r)); },
                    std::move(parsed.repeated_keys), std::move(parsed.too_deep)};
    // For an unknown name no reply will come, so waiting on the future would block forever.
    if (!invoke_handler(host, std::move(request))) return std::nullopt;
    return answer.get();
}

}  // namespace

// Deep nesting would exhaust the stack in the recursive JSON routines (copying a record,
// comparing, writing): it is refused while the text is read, wherever it sits, and nothing of it
// is built. Run under AddressSanitizer, 100,000 levels would crash the process otherwise.
TEST(CommandDispatch, DeepNestingIsRefusedWhileReading) {
    constexpr int kDeep = 100000;
    const std::string reason = nested_too_deeply_reason();
    EXPECT_NE(reason.find("nested too deeply"), std::string::npos);
    struct Case {
        const char* what;
        std::string command;
        std::string text;
        std::string member;
        std::optional<std::string> answer;  // none: the name is unknown and not answered here
    };
    // Depth is reported ahead of other faults, and for undeclared arguments too: the first row
    // lacks `id`, yet the error names `x`. In a bridge message the outer object is not counted, so
    // args plus nested(63) makes 64 levels and passes, while nested(64) makes 65.
    const Case cases[] = {
        {"an argument value", "units_get", R"({"x": )" + nested(kDeep) + R"(, "y": 1})", "",
         "invalid args `x` for command `units_get`: " + reason},
        {"a declared argument, of objects", "units_get", R"({"id": )" + nested(kDeep, true) + "}", "",
         "invalid args `id` for command `units_get`: " + reason},
        {"a record field", "units_create", R"({"input": {"name": "Box", "note": )" + nested(kDeep) + "}}", "",
         "invalid args `input` for command `units_create`: " + reason},
        {"the arguments themselves", "units_list", nested(kDeep), "", "invalid args `args` for command `units_list`: " + reason},
        {"a task's argument", "trade_request_link", R"({"computerId": )" + nested(kDeep) + "}", "",
         "invalid args `computerId` for command `trade_request_link`: " + reason},
        {"an unknown command's body", "no_such_command", R"({"x": )" + nested(kDeep) + "}", "", std::nullopt},
        {"a bridge message", "greet",
         R"({"kind": "command", "args": {"name": )" + nested(kDeep, true) + R"(}, "name": "greet"})", "args",
         "invalid args `name` for command `greet`: " + reason},
        // The limit counts the argument object as the first level: 64 in all is read, 65 is not.
        {"64 levels", "greet", R"({"name": "Asha", "x": )" + nested(63) + "}", "",
         "Hello, Asha! The Ferovanta backend is alive."},
        {"65 levels", "greet", R"({"name": "Asha", "x": )" + nested(64) + "}", "",
         "invalid args `x` for command `greet`: " + reason},
        {"64 levels in a bridge message", "greet",
         R"({"kind": "command", "name": "greet", "args": {"name": "Ravi", "x": )" + nested(63, true) + "}}", "args",
         "Hello, Ravi! The Ferovanta backend is alive."},
        {"65 levels in a bridge message", "greet",
         R"({"kind": "command", "name": "greet", "args": {"name": "Ravi", "x": )" + nested(64, true) + "}}", "args",
         "invalid args `x` for command `greet`: " + reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::FakeHost host;
        const auto got = send_text(host, c.command, c.text, c.member);
        // Both sides must agree on whether there is an answer, which is what makes reading
        // `c.answer` after the `continue` valid.
        ASSERT_EQ(got.has_value(), c.answer.has_value());
        if (!got) continue;
        // rfind with position 0 tests for a prefix: the rows that expect a greeting must succeed,
        // the others must fail.
        EXPECT_EQ(got->ok, c.answer->rfind("Hello", 0) == 0);
        EXPECT_EQ(got->value, *c.answer);
    }
}

// What lies around a refused value is still read: the bridge finds the command's name after it.
TEST(CommandDispatch, TextAroundADeepValueIsStillRead) {
    const auto parsed = parse_args_text(
        R"({"kind": "command", "args": {"x": )" + nested(100000) + R"(, "y": 2}, "name": "units_list"})", "args");
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.too_deep, "x");
    EXPECT_EQ(parsed.args, json::object());  // refused whole: nothing of it is handed on
    // The envelope holds the members beside `args`, including `name`, which comes after the
    // refused value in the text.
    EXPECT_EQ(parsed.envelope, (json{{"kind", "command"}, {"name", "units_list"}}));

    // Depth outside the arguments is reported as `args`, not under its own key `junk`, and the
    // name after it is still found.
    const auto deep_outside = parse_args_text(R"({"junk": )" + nested(100000) + R"(, "name": "greet"})", "args");
    EXPECT_EQ(deep_outside.too_deep, "args");
    EXPECT_EQ(deep_outside.envelope.value("name", ""), "greet");
    // Skipping a deep value does not relax the syntax: one closing bracket too many still fails
    // the parse.
    EXPECT_FALSE(parse_args_text(nested(100000) + "]").ok);
}
