// Long answers cross to the page in pieces; put back together as the page does, they must be the
// answer exactly, whatever the text holds where it is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/held_replies.hpp"
#include "util/reply_buffers.hpp"

namespace ferovanta::commands {
namespace {

using json = nlohmann::ordered_json;

std::vector<std::string> all_pieces(HeldReplies& store, const HeldReplies::Held& held) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < held.count; ++i) {
        EXPECT_TRUE(store.take_piece(held.id, i, [&](std::string_view p) { pieces.emplace_back(p); })) << i;
    }
    return pieces;
}

struct Crossed {
    bool held = false;
    bool rows = false;
    std::vector<std::string> pieces;
};

// The answer held in pieces of at most `piece_bytes` (as cut), and every piece taken in order.
Crossed cross(const std::string& answer, std::size_t piece_bytes) {
    HeldReplies store(piece_bytes);
    std::string text = answer;
    const auto held = store.hold(text);
    if (!held) return {};
    return {true, held->rows, all_pieces(store, *held)};
}

// What the page does with row pieces: each parsed as a list, the lists joined.
json rows_of(const std::vector<std::string>& pieces) {
    json rows = json::array();
    for (const auto& p : pieces) {
        for (auto& row : json::parse(p)) rows.push_back(std::move(row));
    }
    return json{{"ok", std::move(rows)}};
}

std::string joined_text(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& p : pieces) text += p;
    return text;
}

// The page's fallback when a row piece does not parse: the answer's text put back together.
std::string rows_text(const std::vector<std::string>& pieces) {
    std::string text = "{\"ok\":[";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text += ',';
        text += pieces[i].substr(1, pieces[i].size() - 2);
    }
    return text + "]}";
}

json row(int id) {
    return json{{"id", id},
                {"invoice_no", "INV/26-27/" + std::to_string(id)},
                {"customer_name", id % 3 == 0 ? json(nullptr) : json(id % 3 == 1 ? "मेहता हार्डवेयर 🔩" : "Quote \"},{\\\"id\\\":\" here")},
                {"bill_discount_steps", id % 4 == 0 ? json::array({{{"id", 1}}, {{"id", 2}}}) : json::array()},
                {"total", id % 2 == 0 ? INT64_MAX : INT64_MIN}};
}

std::string list_answer(int rows) {
    json list = json::array();
    for (int i = 1; i <= rows; ++i) list.push_back(row(i));
    return json{{"ok", list}}.dump();
}

TEST(HeldReplies, AShortAnswerIsNotHeld) {
    HeldReplies store(64);
    std::string text = R"({"ok":[{"id":1}]})";
    EXPECT_FALSE(store.hold(text).has_value());
    EXPECT_EQ(text, R"({"ok":[{"id":1}]})");
    EXPECT_EQ(store.held_count(), 0u);
}

TEST(HeldReplies, ListAnswersComeBackRowForRowAtEveryPieceSize) {
    const std::string answer = list_answer(60);
    const json expected = json::parse(answer);
    for (std::size_t piece_bytes : {1u, 7u, 64u, 100u, 333u, 1000u}) {
        SCOPED_TRACE(piece_bytes);
        const auto [held, rows, pieces] = cross(answer, piece_bytes);
        ASSERT_TRUE(held);
        EXPECT_TRUE(rows);
        // A cut inside a nested list of objects that begin with the same key makes pieces that
        // do not parse: the page then reads the text put back together, which must be the answer.
        EXPECT_EQ(rows_text(pieces), answer);
        bool every_piece_parses = true;
        for (const auto& p : pieces) every_piece_parses = every_piece_parses && json::accept(p);
        if (every_piece_parses) {
            EXPECT_EQ(rows_of(pieces), expected);
        }
    }
}

TEST(HeldReplies, RowsWithoutNestedListsAreCutOnlyBetweenRows) {
    json list = json::array();
    for (int i = 1; i <= 200; ++i) list.push_back(json{{"id", i}, {"name", "Row \"},{\\\"id\\\":\" " + std::to_string(i)}});
    const std::string answer = json{{"ok", list}}.dump();
    const auto [held, rows, pieces] = cross(answer, 256);
    ASSERT_TRUE(held && rows);
    EXPECT_GT(pieces.size(), 10u);
    for (const auto& p : pieces) EXPECT_TRUE(json::accept(p)) << p;
    EXPECT_EQ(rows_of(pieces), json::parse(answer));
}

TEST(HeldReplies, OtherAnswersAreCutAsTextOutsideUtf8Sequences) {
    const std::string unicode = "ग्राहक 🔩 ₹ é";
    const std::vector<std::string> answers = {
        json{{"ok", std::string(500, 'x') + unicode + std::string(300, 'y') + unicode}}.dump(),
        json{{"err", {{"code", "MESSAGE"}, {"message", unicode + std::string(400, 'z')}}}}.dump(),
        // A list of plain values, and a list cut off: no rows to cut between.
        json{{"ok", json::array({1, "two", unicode, nullptr})}}.dump() + std::string(300, ' '),
        "{\"ok\":[{\"id\":1}," + std::string(400, 'q'),
    };
    for (const auto& answer : answers) {
        for (std::size_t piece_bytes : {1u, 2u, 3u, 5u, 64u}) {
            SCOPED_TRACE(answer.substr(0, 20) + " / " + std::to_string(piece_bytes));
            const auto [held, rows, pieces] = cross(answer, piece_bytes);
            ASSERT_TRUE(held);
            EXPECT_FALSE(rows);
            EXPECT_EQ(joined_text(pieces), answer);
            for (const auto& p : pieces) {
                ASSERT_FALSE(p.empty());
                EXPECT_NE(static_cast<unsigned char>(p.front()) & 0xC0, 0x80) << "a piece begins inside a character";
            }
        }
    }
}

TEST(HeldReplies, AnAnswerIsLetGoAfterItsLastPieceAndOnlyTheNewestAreKept) {
    HeldReplies store(8, 2);
    std::string a = std::string(20, 'a');
    std::string b = std::string(20, 'b');
    std::string c = std::string(20, 'c');
    const auto held_a = store.hold(a);
    const auto held_b = store.hold(b);
    const auto held_c = store.hold(c);
    ASSERT_TRUE(held_a && held_b && held_c);
    EXPECT_NE(held_a->id, held_b->id);
    EXPECT_EQ(store.held_count(), 2u);
    const auto ignore = [](std::string_view) {};
    // The oldest made way for the third.
    EXPECT_FALSE(store.take_piece(held_a->id, 0, ignore));
    // A piece may be asked for again until the last one has gone out; then the answer is gone.
    EXPECT_TRUE(store.take_piece(held_b->id, 0, ignore));
    EXPECT_TRUE(store.take_piece(held_b->id, 0, ignore));
    EXPECT_FALSE(store.take_piece(held_b->id, held_b->count, ignore));
    EXPECT_TRUE(store.take_piece(held_b->id, held_b->count - 1, ignore));
    EXPECT_FALSE(store.take_piece(held_b->id, 0, ignore));
    EXPECT_EQ(store.held_count(), 1u);
    EXPECT_FALSE(store.take_piece(held_c->id + 1, 0, ignore));
}

// A long answer's buffer serves the next long answer once the page has had all of it, or once it
// made way for newer ones; one still held is not handed out.
TEST(HeldReplies, ALetGoAnswerLeavesItsBufferForTheNextOne) {
    util::drop_reply_buffer();
    const std::size_t size = util::kKeptReplyBufferMin + 16;
    HeldReplies store(size / 4, 1);
    std::string first(size, 'a');
    const void* const first_data = first.data();
    const auto held = store.hold(first);
    ASSERT_TRUE(held);
    EXPECT_LT(util::take_reply_buffer().capacity(), util::kKeptReplyBufferMin);  // still held
    for (std::size_t i = 0; i < held->count; ++i) EXPECT_TRUE(store.take_piece(held->id, i, [](std::string_view) {}));
    EXPECT_EQ(static_cast<const void*>(util::take_reply_buffer().data()), first_data);

    std::string second(size, 'b');
    const void* const second_data = second.data();
    std::string third(size, 'c');
    ASSERT_TRUE(store.hold(second));
    ASSERT_TRUE(store.hold(third));  // the second makes way
    EXPECT_EQ(static_cast<const void*>(util::take_reply_buffer().data()), second_data);
    util::drop_reply_buffer();
}

TEST(HeldReplies, ThePageIsToldWhereToFindTheAnswer) {
    EXPECT_EQ(held_reply_text({7, 35, true}), R"({"pieces":{"id":7,"count":35,"rows":true}})");
    EXPECT_EQ(held_reply_text({8, 2, false}), R"({"pieces":{"id":8,"count":2,"rows":false}})");
}

}  // namespace
}  // namespace ferovanta::commands
