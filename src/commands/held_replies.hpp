#pragma once
// A long answer crosses to the page a piece at a time. Handed over whole, a year of invoices
// (over a hundred megabytes) is copied several times over inside WebKit on the window's main
// thread, and the window stops answering for seconds; in pieces of a few megabytes it answers
// between them, and the page reads each piece while the next one crosses.
//
// The page is told `{"pieces":{"id":<id>,"count":<n>,"rows":<bool>}}` instead of the answer, then
// asks for each piece in turn.
// - A list answer `{"ok":[…]}` is cut between its rows, and each piece is a JSON list of its rows
//   of its own, `[row,…,row]`, that the page parses as it comes; the answer is
//   `{"ok":[` + the pieces without their brackets, joined by commas, + `]}`. The cuts are found by
//   the text between two rows, `},{"<first key>":`; the same text between two objects of a
//   nested list makes a piece that does not parse, so the page then reads the answer whole.
// - Any other answer is cut into pieces of text that, joined, are the answer byte for byte; no
//   piece begins inside a UTF-8 sequence, so each is a text of its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferovanta::commands {

class HeldReplies {
public:
    static constexpr std::size_t kPieceBytes = std::size_t{2} << 20;
    // A page that reloads halfway never asks for the rest; the oldest answers make way.
    static constexpr std::size_t kKept = 4;

    struct Held {
        std::uint64_t id;
        std::size_t count;
        bool rows;
    };

    explicit HeldReplies(std::size_t piece_bytes = kPieceBytes, std::size_t kept = kKept);

    // Keeps `text` when it is longer than one piece (and leaves it untouched otherwise).
    std::optional<Held> hold(std::string& text);

    // Hands piece `index` of answer `id` to `use`; false when that answer or piece is not held.
    // An answer is let go once its last piece has been handed over, and its buffer given back
    // for the next long answer (util/reply_buffers.hpp), as is that of one that makes way.
    bool take_piece(std::uint64_t id, std::size_t index, const std::function<void(std::string_view)>& use);

    std::size_t held_count() const { return held_.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::string text;
        bool rows;
        std::vector<std::pair<std::size_t, std::size_t>> pieces;  // [begin, end) in `text`
    };
    std::size_t piece_bytes_;
    std::size_t kept_;
    std::uint64_t next_id_ = 1;
    std::deque<Entry> held_;
    std::string wrapped_;  // a row piece with its brackets, the same buffer each time
};

// What the page is told in place of a held answer.
std::string held_reply_text(const HeldReplies::Held& held);

}  // namespace ferovanta::commands
