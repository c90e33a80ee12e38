/*
 * Cuts long answers into pieces and hands them out one at a time. `hold` first tries to cut
 * between the rows of a list and falls back to plain text cuts, then queues the text with its cut
 * offsets, oldest first. `take_piece` finds an answer by its id and drops it once the last index
 * has been served, so the last piece has to be asked for after all the others.
 */
#include "commands/held_replies.hpp"

#include <algorithm>

#include "util/reply_buffers.hpp"

namespace ferovanta::commands {

namespace {

using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::string_view kListHead = "{\"ok\":[";
constexpr std::string_view kListTail = "]}";

// UTF-8 continuation bytes have the form 10xxxxxx; a cut in front of one would split a character.
bool continues_sequence(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves each cut back to the start of a character. With 2-byte pieces, one ASCII letter followed
// by a two-byte character gives [0,1) and [1,3).
Pieces text_pieces(std::string_view text, std::size_t piece_bytes) {
    Pieces pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.size(), at + piece_bytes);
        std::size_t cut = end;
        while (cut > at && cut < text.size() && continues_sequence(text[cut])) --cut;
        // A piece smaller than the character it begins with grows to hold all of it.
        if (cut == at) {
            cut = end;
            while (cut < text.size() && continues_sequence(text[cut])) ++cut;
        }
        pieces.emplace_back(at, cut);
        at = cut;
    }
    return pieces;
}

// The pieces of a list answer, cut between rows; nothing when the text is not a list of objects.
std::optional<Pieces> row_pieces(std::string_view text, std::size_t piece_bytes) {
    if (!text.starts_with(kListHead) || !text.ends_with(kListTail) ||
        text.size() < kListHead.size() + kListTail.size() + 2 || text.substr(kListHead.size(), 2) != "{\"") {
        return std::nullopt;
    }
    const std::size_t key_begin = kListHead.size() + 2;
    const std::size_t key_end = text.find('"', key_begin);
    // A key with a backslash is refused, since the quote found above may then be an escaped one
    // and not the end of the key.
    if (key_end == std::string_view::npos || text.substr(key_begin, key_end - key_begin).find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string boundary = "},{\"" + std::string(text.substr(key_begin, key_end - key_begin)) + "\":";
    const std::size_t end = text.size() - kListTail.size();
    Pieces pieces;
    std::size_t at = kListHead.size();
    // The search starts `piece_bytes` into the piece, so a piece runs on to the end of a row and
    // may be longer than that. For `{"ok":[{"a":1},{"a":2}]}` and 4 bytes the boundary is found at
    // 13, which gives [7,14) and [15,22).
    while (end - at > piece_bytes) {
        const std::size_t found = text.substr(0, end).find(boundary, at + piece_bytes);
        if (found == std::string_view::npos) break;
        // The piece keeps the closing brace of its last row; the comma after it is dropped.
        pieces.emplace_back(at, found + 1);
        at = found + 2;
    }
    pieces.emplace_back(at, end);
    return pieces;
}

}  // namespace

HeldReplies::HeldReplies(std::size_t piece_bytes, std::size_t kept)
    : piece_bytes_(std::max<std::size_t>(piece_bytes, 1)), kept_(std::max<std::size_t>(kept, 1)) {}

std::optional<HeldReplies::Held> HeldReplies::hold(std::string& text) {
    if (text.size() <= piece_bytes_) return std::nullopt;
    auto rows = row_pieces(text, piece_bytes_);
    const bool by_rows = rows.has_value();
    Pieces pieces = by_rows ? std::move(*rows) : text_pieces(text, piece_bytes_);
    // Room is made before the new entry goes in, so no more than `kept_` answers are ever held.
    while (held_.size() >= kept_) {
        util::give_reply_buffer(std::move(held_.front().text));
        held_.pop_front();
    }
    const Held held{next_id_++, pieces.size(), by_rows};
    // The pieces are offsets and not views, so they still fit once the text has moved into the
    // entry.
    held_.push_back(Entry{held.id, std::move(text), by_rows, std::move(pieces)});
    text.clear();
    return held;
}

bool HeldReplies::take_piece(std::uint64_t id, std::size_t index,
                             const std::function<void(std::string_view)>& use) {
    const auto entry = std::find_if(held_.begin(), held_.end(), [id](const Entry& e) { return e.id == id; });
    if (entry == held_.end() || index >= entry->pieces.size()) return false;
    const auto [begin, end] = entry->pieces[index];
    const std::string_view piece = std::string_view(entry->text).substr(begin, end - begin);
    if (entry->rows) {
        // The view handed to `use` points into `wrapped_`, which the next row piece overwrites, so
        // `use` has to finish with it before returning.
        wrapped_.clear();
        wrapped_.reserve(piece.size() + 2);
        wrapped_ += '[';
        wrapped_ += piece;
        wrapped_ += ']';
        use(wrapped_);
    } else {
        use(piece);
    }
    // `use` may not reach back into this store, so the entry is still where it was.
    if (index + 1 == entry->pieces.size()) {
        // Its buffer serves the next long answer.
        util::give_reply_buffer(std::move(entry->text));
        held_.erase(entry);
    }
    return true;
}

std::string held_reply_text(const HeldReplies::Held& held) {
    return "{\"pieces\":{\"id\":" + std::to_string(held.id) + ",\"count\":" + std::to_string(held.count) +
           ",\"rows\":" + (held.rows ? "true" : "false") + "}}";
}

}  // namespace ferovanta::commands
