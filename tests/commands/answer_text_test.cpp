// What the page receives for each kind of reply, whether the value was built or written.
#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch.hpp"

namespace ferovanta::commands {
namespace {

using json = nlohmann::ordered_json;

TEST(AnswerText, BuiltAndWrittenValuesAnswerAlike) {
    struct Case {
        Reply reply;
        std::string expected;
    };
    const Case cases[] = {
        {Reply::success(json::array({{{"id", 1}, {"name", "ग्राहक \"A\""}}})), R"({"ok":[{"id":1,"name":"ग्राहक \"A\""}]})"},
        {Reply::written(R"([{"id":1,"name":"ग्राहक \"A\""}])"), R"({"ok":[{"id":1,"name":"ग्राहक \"A\""}]})"},
        {Reply::written("[]"), R"({"ok":[]})"},
        {Reply::success(nullptr), R"({"ok":null})"},
        {Reply::failure("Command x not found"), R"({"err":"Command x not found"})"},
        {Reply::failure(json{{"code", "DATABASE"}, {"message", "Database error: database is locked"}}),
         R"({"err":{"code":"DATABASE","message":"Database error: database is locked"}})"},
        // A stray byte in a built value is replaced, never an exception.
        {Reply::success(std::string("bad \xFF byte")), "{\"ok\":\"bad \xEF\xBF\xBD byte\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(answer_text(c.reply), c.expected);
        Reply moved = c.reply;
        EXPECT_EQ(answer_text(std::move(moved)), c.expected);
    }
}

}  // namespace
}  // namespace ferovanta::commands
