// What the page receives for each kind of reply, whether the value was built or written.
#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch.hpp"
#include "util/reply_buffers.hpp"

namespace ferovanta::commands {
namespace {

using json = nlohmann::ordered_json;

// A long list as its command writes it: into the answer's own buffer, after the envelope.
Reply answer_reply(std::string_view value) {
    std::string out = answer_start();
    out += value;
    Written w = answer_end(std::move(out));
    return Reply::written(std::move(w.text), w.enveloped);
}

TEST(AnswerText, BuiltAndWrittenValuesAnswerAlike) {
    struct Case {
        Reply reply;
        std::string expected;
    };
    const Case cases[] = {
        {Reply::success(json::array({{{"id", 1}, {"name", "ग्राहक \"A\""}}})), R"({"ok":[{"id":1,"name":"ग्राहक \"A\""}]})"},
        {Reply::written(R"([{"id":1,"name":"ग्राहक \"A\""}])"), R"({"ok":[{"id":1,"name":"ग्राहक \"A\""}]})"},
        {Reply::written("[]"), R"({"ok":[]})"},
        // Written after its envelope: answered as it stands.
        {Reply::written(R"({"ok":[{"id":2,"name":"\"x\""}]})", true), R"({"ok":[{"id":2,"name":"\"x\""}]})"},
        {answer_reply(R"([{"id":3}])"), R"({"ok":[{"id":3}]})"},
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

// What a written value reads back as, with or without the envelope around it.
TEST(AnswerText, AWrittenValueIsItsTextWithoutTheEnvelope) {
    EXPECT_EQ(Reply::written("[1,2]").written_value(), "[1,2]");
    EXPECT_EQ(Reply::written(R"({"ok":[1,2]})", true).written_value(), "[1,2]");
    EXPECT_EQ(answer_reply("[]").written_value(), "[]");
    EXPECT_EQ(answer_reply(R"({"ok":1})").written_value(), R"({"ok":1})");
    EXPECT_EQ(Reply::success(json::array()).written_value(), "");
}

// A long list is written into the buffer the last long answer left behind: whatever that answer
// held is gone, and the new one begins with its envelope.
TEST(AnswerBuffer, StartsWithTheEnvelopeInTheKeptBufferWhateverItHeld) {
    util::drop_reply_buffer();
    std::string old(util::kKeptReplyBufferMin + 1, 'x');
    const void* const data = old.data();
    util::give_reply_buffer(std::move(old));

    std::string out = answer_start();
    EXPECT_EQ(out, R"({"ok":)");
    EXPECT_EQ(static_cast<const void*>(out.data()), data);  // the same memory, not a new buffer
    // Taken: the next one starts from nothing.
    EXPECT_LT(util::take_reply_buffer().capacity(), util::kKeptReplyBufferMin);
}

TEST(AnswerBuffer, OnlyTheLargestBufferIsKeptAndNoSmallOne) {
    util::drop_reply_buffer();
    const std::size_t large = util::kKeptReplyBufferMin * 2;
    std::string a;
    a.reserve(large);
    const void* const large_data = a.data();
    util::give_reply_buffer(std::move(a));
    std::string smaller;
    smaller.reserve(util::kKeptReplyBufferMin);
    util::give_reply_buffer(std::move(smaller));
    std::string tiny = "[1,2,3]";
    util::give_reply_buffer(std::move(tiny));
    std::string taken = util::take_reply_buffer();
    EXPECT_EQ(static_cast<const void*>(taken.data()), large_data);
    EXPECT_TRUE(taken.empty());

    std::string small_only;
    small_only.reserve(util::kKeptReplyBufferMin / 2);
    util::give_reply_buffer(std::move(small_only));
    EXPECT_LT(util::take_reply_buffer().capacity(), util::kKeptReplyBufferMin);
    util::drop_reply_buffer();
}

}  // namespace
}  // namespace ferovanta::commands
