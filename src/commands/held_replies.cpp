#include "commands/held_replies.hpp"

#include <algorithm>

#include "util/reply_buffers.hpp"

namespace ferovanta::commands {

namespace {

using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::string_view kListHead = "{\"ok\":[";
constexpr std::string_view kListTail = "]}";

bool continues_sequence(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::size_t npos = std::string_view::npos;

// Where the JSON string that begins at `at` (its opening quote) ends, or npos.
std::size_t string_end(std::string_view s, std::size_t at) {
    for (std::size_t i = at + 1; i < s.size();) {
        i = s.find_first_of("\"\\", i);
        if (i == npos) return npos;
        if (s[i] == '"') return i + 1;
        i += 2;
    }
    return npos;
}

// Where the JSON value that begins at `at` ends, or npos when it does not end in `s`. The writer
// puts no blanks between tokens; a text that is not JSON is caught by the page's parse.
std::size_t value_end(std::string_view s, std::size_t at) {
    if (at >= s.size()) return npos;
    const char c = s[at];
    if (c == '"') return string_end(s, at);
    if (c == '{' || c == '[') {
        std::size_t depth = 0;
        for (std::size_t i = at; i < s.size();) {
            const char d = s[i];
            if (d == '"') {
                i = string_end(s, i);
                if (i == npos) return npos;
                continue;
            }
            if (d == '{' || d == '[') {
                ++depth;
            } else if (d == '}' || d == ']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return npos;
    }
    std::size_t i = at;
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i == at ? npos : i;
}

// Reads the object that begins at `at`, handing each member's key (with its quotes) and value
// text to `member`; where it ends, or npos when it is not a whole object.
template <class Member>
std::size_t object_end(std::string_view s, std::size_t at, Member&& member) {
    if (at >= s.size() || s[at] != '{') return npos;
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '}') return i + 1;
    while (i < s.size()) {
        if (s[i] != '"') return npos;
        const std::size_t key_end = string_end(s, i);
        if (key_end == npos || key_end >= s.size() || s[key_end] != ':') return npos;
        const std::size_t end = value_end(s, key_end + 1);
        if (end == npos || end >= s.size()) return npos;
        member(s.substr(i, key_end - i), s.substr(key_end + 1, end - key_end - 1));
        i = end + 1;
        if (s[end] == '}') return i;
        if (s[end] != ',') return npos;
    }
    return npos;
}

// The keys of the list's first row, each with its quotes; none when it is not a whole object.
std::vector<std::string> first_row_keys(std::string_view text, std::size_t at) {
    std::vector<std::string> keys;
    const std::size_t end = object_end(text, at, [&](std::string_view key, std::string_view) { keys.emplace_back(key); });
    if (end == npos) keys.clear();
    return keys;
}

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
    if (key_end == std::string_view::npos || text.substr(key_begin, key_end - key_begin).find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string boundary = "},{\"" + std::string(text.substr(key_begin, key_end - key_begin)) + "\":";
    const std::size_t end = text.size() - kListTail.size();
    Pieces pieces;
    std::size_t at = kListHead.size();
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

bool append_row_values(std::string_view piece, const std::vector<std::string>& keys, std::string& out) {
    const std::size_t mark = out.size();
    for (std::size_t at = 0; at < piece.size();) {
        if (at > 0) {
            if (piece[at] != ',') break;
            ++at;
            out += ',';
        }
        const std::size_t row_mark = out.size();
        out += '[';
        std::size_t k = 0;
        bool matches = true;
        const std::size_t end = object_end(piece, at, [&](std::string_view key, std::string_view value) {
            if (!matches) return;
            if (k >= keys.size() || key != keys[k]) {
                matches = false;
                return;
            }
            if (k > 0) out += ',';
            out += value;
            ++k;
        });
        if (end == npos) break;
        if (matches && k == keys.size()) {
            out += ']';
        } else {
            out.resize(row_mark);
            out += piece.substr(at, end - at);
        }
        at = end;
        if (at == piece.size()) return true;
    }
    out.resize(mark);
    return false;
}

HeldReplies::HeldReplies(std::size_t piece_bytes, std::size_t kept)
    : piece_bytes_(std::max<std::size_t>(piece_bytes, 1)), kept_(std::max<std::size_t>(kept, 1)) {}

std::optional<HeldReplies::Held> HeldReplies::hold(std::string& text) {
    if (text.size() <= piece_bytes_) return std::nullopt;
    auto rows = row_pieces(text, piece_bytes_);
    const bool by_rows = rows.has_value();
    Pieces pieces = by_rows ? std::move(*rows) : text_pieces(text, piece_bytes_);
    while (held_.size() >= kept_) {
        util::give_reply_buffer(std::move(held_.front().text));
        held_.pop_front();
    }
    Held held{next_id_++, pieces.size(), by_rows};
    std::vector<std::string> keys = by_rows ? first_row_keys(text, kListHead.size()) : std::vector<std::string>{};
    if (!keys.empty()) {
        held.keys = "[";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) held.keys += ',';
            held.keys += keys[i];
        }
        held.keys += ']';
    }
    held_.push_back(Entry{held.id, std::move(text), by_rows, std::move(pieces), std::move(keys)});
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
        wrapped_.clear();
        wrapped_.reserve(piece.size() + 2);
        wrapped_ += '[';
        // Once one piece is not whole rows, the page puts the rest of the answer back together
        // from the texts, so those after it go as text too.
        if (entry->as_text || entry->keys.empty() || !append_row_values(piece, entry->keys, wrapped_)) {
            entry->as_text = entry->as_text || !entry->keys.empty();
            wrapped_ += piece;
        }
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
    std::string text = "{\"pieces\":{\"id\":" + std::to_string(held.id) + ",\"count\":" +
                       std::to_string(held.count) + ",\"rows\":" + (held.rows ? "true" : "false");
    if (!held.keys.empty()) text += ",\"keys\":" + held.keys;
    return text + "}}";
}

}  // namespace ferovanta::commands
