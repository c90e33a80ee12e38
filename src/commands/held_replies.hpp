#pragma once
// A long answer crosses to the page a piece at a time. Handed over whole, a year of invoices
// (over a hundred megabytes) is copied several times over inside WebKit on the window's main
// thread, and the window stops answering for seconds; in pieces of a few megabytes it answers
// between them, and the page reads each piece while the next one crosses.
//
// The page is told `{"pieces":{"id":<id>,"count":<n>,"rows":<bool>[,"keys":[…]]}}` instead of the
// answer, then asks for each piece in turn.
// - A list answer `{"ok":[…]}` is cut between its rows, and each piece is a JSON list of its rows
//   of its own that the page parses as it comes. The cuts are found by the text between two rows,
//   `},{"<first key>":`; the same text between two objects of a nested list makes a piece that
//   does not parse, so the page then reads the rest of the answer put back together.
// - When the first row's keys are told (`keys`), a piece gives each row whose keys are those, in
//   that order, as the list of its values, `[[v,…],…]`: two thirds of a voucher list's text are
//   its keys, repeated on every row, and the page has that much less to take across and to parse.
//   It puts each row back as the object `{key: value, …}` in the same order. A row with other keys
//   comes as its object. A piece that is not whole rows comes as its text, `[` + text + `]`, and so
//   does every piece after it: the answer is then `{"ok":[` + the rows of the pieces before it,
//   written as JSON + those pieces' texts without their brackets, joined by commas, + `]}`.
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
        std::string keys = {};  // the JSON list of the rows' keys, when rows come as their values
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
        std::vector<std::string> keys;  // each with its quotes, as the rows spell them
        bool as_text = false;  // a piece was not whole rows: it and those after it go as text
    };
    std::size_t piece_bytes_;
    std::size_t kept_;
    std::uint64_t next_id_ = 1;
    std::deque<Entry> held_;
    std::string wrapped_;  // a row piece with its brackets, the same buffer each time
};

// What the page is told in place of a held answer.
std::string held_reply_text(const HeldReplies::Held& held);

// The rows of a piece, `{…},…,{…}`, appended to `out` as the lists of their values, `[…],…,[…]`;
// a row whose keys are not `keys` (each with its quotes) in that order is appended as it is.
// False, with `out` as it was, when the piece is not a run of whole objects.
bool append_row_values(std::string_view piece, const std::vector<std::string>& keys, std::string& out);

}  // namespace ferovanta::commands
