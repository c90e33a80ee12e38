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
    std::string keys;
};

// The answer held in pieces of at most `piece_bytes` (as cut), and every piece taken in order.
Crossed cross(const std::string& answer, std::size_t piece_bytes) {
    HeldReplies store(piece_bytes);
    std::string text = answer;
    const auto held = store.hold(text);
    if (!held) return {};
    return {true, held->rows, all_pieces(store, *held), held->keys};
}

// What the page does with row pieces: each parsed as a list, a row given by its values put back
// as the object of the told keys; from a piece that does not parse on, the pieces' texts are
// joined and read as one list.
json rows_of(const std::vector<std::string>& pieces, const std::string& keys_text = "") {
    const json keys = keys_text.empty() ? json::array() : json::parse(keys_text);
    json rows = json::array();
    std::string rest;
    bool as_text = false;
    for (const auto& p : pieces) {
        if (!as_text && json::accept(p)) {
            for (auto& row : json::parse(p)) {
                if (!row.is_array()) {
                    rows.push_back(std::move(row));
                    continue;
                }
                EXPECT_EQ(row.size(), keys.size());
                json object = json::object();
                for (std::size_t i = 0; i < row.size() && i < keys.size(); ++i) object[keys[i].get<std::string>()] = row[i];
                rows.push_back(std::move(object));
            }
            continue;
        }
        as_text = true;
        if (!rest.empty()) rest += ',';
        rest += p.substr(1, p.size() - 2);
    }
    if (as_text) {
        for (auto& row : json::parse("[" + rest + "]")) rows.push_back(std::move(row));
    }
    return json{{"ok", std::move(rows)}};
}

std::string joined_text(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& p : pieces) text += p;
    return text;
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
        const auto [held, rows, pieces, keys] = cross(answer, piece_bytes);
        ASSERT_TRUE(held);
        EXPECT_TRUE(rows);
        EXPECT_EQ(keys, R"(["id","invoice_no","customer_name","bill_discount_steps","total"])");
        // A cut inside a nested list of objects that begin with the same key makes pieces that
        // do not parse: the page then reads the rest from the texts, and must get the answer byte
        // for byte.
        EXPECT_EQ(rows_of(pieces, keys).dump(), answer);
    }
}

TEST(HeldReplies, RowsComeAsTheirValuesAndARowWithOtherKeysAsItsObject) {
    json list = json::array();
    for (int i = 1; i <= 40; ++i) list.push_back(json{{"id", i}, {"name", "Row \"},{\\\"id\\\":\" " + std::to_string(i)}, {"total", -i}});
    list[7] = json{{"id", 8}, {"total", -8}, {"name", "no name first"}};  // other order
    list[20] = json{{"id", 21}, {"name", "short"}};                        // one key fewer
    list[30]["extra"] = json::array({json{{"id", 1}}});                    // one key more
    const std::string answer = json{{"ok", list}}.dump();
    const auto [held, rows, pieces, keys] = cross(answer, 256);
    ASSERT_TRUE(held && rows);
    EXPECT_EQ(keys, R"(["id","name","total"])");
    ASSERT_GT(pieces.size(), 3u);
    EXPECT_TRUE(pieces[0].starts_with(R"([[1,"Row \"},{\\\"id\\\":\" 1",-1],[2,)")) << pieces[0];
    std::string all;
    for (const auto& p : pieces) all += p;
    EXPECT_NE(all.find(R"({"id":8,"total":-8,"name":"no name first"})"), std::string::npos);
    EXPECT_NE(all.find(R"({"id":21,"name":"short"})"), std::string::npos);
    EXPECT_EQ(rows_of(pieces, keys).dump(), answer);
}

TEST(HeldReplies, APieceThatIsNotWholeRowsAndEveryOneAfterItGoAsText) {
    const std::vector<std::string> keys = {R"("id")", R"("total")"};
    struct Case {
        const char* piece;
        bool whole;
        const char* values;
    };
    const Case cases[] = {
        {R"({"id":1,"total":2},{"id":3,"total":{"a":[1,"]}"]}})", true, R"([1,2],[3,{"a":[1,"]}"]}])"},
        {R"({})", true, R"({})"},
        {R"({"id":1,"total":2},{"id":3)", false, ""},
        {R"({"id":1,"total":[{"id":2}],)", false, ""},
        {R"("id":2}],"total":5})", false, ""},
        {R"({"id":1,"total":"cut inside)", false, ""},
        {R"({"id":1,"total":2}]{"id":3,"total":4})", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        std::string out = "[";
        EXPECT_EQ(append_row_values(c.piece, keys, out), c.whole);
        EXPECT_EQ(out, c.whole ? std::string("[") + c.values : std::string("["));
    }

    // Once a piece is sent as its text, so is every later one, whole rows or not.
    json list = json::array();
    for (int i = 1; i <= 30; ++i) {
        list.push_back(json{{"id", i}, {"steps", i == 10 ? json::array({json{{"id", 1}}, json{{"id", 2}}}) : json::array()}});
    }
    const std::string answer = json{{"ok", list}}.dump();
    const std::string inner = answer.substr(7, answer.size() - 9);
    // Cut where the first piece ends inside row 10's own list.
    const std::size_t piece_bytes = inner.find(R"(},{"id":2})") - 1;
    const auto [held, rows, pieces, told] = cross(answer, piece_bytes);
    ASSERT_TRUE(held && rows);
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_FALSE(json::accept(pieces[0]));
    for (const auto& p : pieces) EXPECT_TRUE(p.starts_with("[{")) << p;
    EXPECT_EQ(rows_of(pieces, told).dump(), answer);
}

TEST(HeldReplies, RowsWithoutNestedListsAreCutOnlyBetweenRows) {
    json list = json::array();
    for (int i = 1; i <= 200; ++i) list.push_back(json{{"id", i}, {"name", "Row \"},{\\\"id\\\":\" " + std::to_string(i)}});
    const std::string answer = json{{"ok", list}}.dump();
    const auto [held, rows, pieces, keys] = cross(answer, 256);
    ASSERT_TRUE(held && rows);
    EXPECT_GT(pieces.size(), 10u);
    for (const auto& p : pieces) EXPECT_TRUE(json::accept(p)) << p;
    EXPECT_EQ(rows_of(pieces, keys).dump(), answer);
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
            const auto [held, rows, pieces, keys] = cross(answer, piece_bytes);
            ASSERT_TRUE(held);
            EXPECT_FALSE(rows);
            EXPECT_EQ(keys, "");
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
    EXPECT_EQ(held_reply_text({9, 3, true, R"(["id","total"])"}),
              R"({"pieces":{"id":9,"count":3,"rows":true,"keys":["id","total"]}})");
}

}  // namespace
}  // namespace ferovanta::commands
