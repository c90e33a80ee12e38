#include "net/json_text.hpp"

#include <algorithm>
#include <iterator>

namespace ferovanta::net {

using json = nlohmann::ordered_json;

namespace {

// Walks the text for the parser and notes how far it has read, so a fault found in a parser
// callback (a repeated key) can say where it is.
class CountingIter {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIter() = default;
    CountingIter(const char* at, const char* base, std::size_t* furthest) : at_(at), base_(base), furthest_(furthest) {}
    reference operator*() const {
        const auto read = static_cast<std::size_t>(at_ - base_) + 1;
        if (*furthest_ < read) *furthest_ = read;
        return *at_;
    }
    CountingIter& operator++() {
        ++at_;
        return *this;
    }
    CountingIter operator++(int) {
        CountingIter before = *this;
        ++at_;
        return before;
    }
    bool operator==(const CountingIter& other) const { return at_ == other.at_; }

private:
    const char* at_ = nullptr;
    const char* base_ = nullptr;
    std::size_t* furthest_ = nullptr;
};

struct TooDeep {
    std::size_t read;
};

struct Frame {
    bool object;
    std::string pointer;
    std::string key;  // objects: the key being read
    long index = -1;  // arrays: the element being read
    std::vector<std::string> seen;
};

std::string escape_pointer_token(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string syntax_reason(std::string_view what) {
    // "unexpected end of input" holds "expected end of input": a text cut off must be told first.
    if (what.find("unexpected end of input") != std::string_view::npos || what.find("empty input") != std::string_view::npos)
        return "EOF while parsing a value";
    if (what.find("expected end of input") != std::string_view::npos) return "trailing characters";
    constexpr std::string_view marker = " - ";
    if (const auto at = what.find(marker); at != std::string_view::npos) {
        return "syntax error: " + std::string(what.substr(at + marker.size()));
    }
    return "expected value";
}

}  // namespace

std::optional<std::string> string_member(const nlohmann::ordered_json& value, std::string_view key) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string json_position(std::string_view text, std::size_t read) {
    read = std::min(read, text.size());
    const std::string_view done = text.substr(0, read);
    const auto lines = static_cast<std::size_t>(std::count(done.begin(), done.end(), '\n'));
    const auto last_newline = done.rfind('\n');
    const std::size_t column = last_newline == std::string_view::npos ? read : read - last_newline - 1;
    return " at line " + std::to_string(lines + 1) + " column " + std::to_string(column);
}

std::optional<std::string> JsonDocument::repeated_field(std::string_view pointer,
                                                        std::initializer_list<std::string_view> fields) const {
    for (const auto& r : repeats) {
        if (r.object != pointer) continue;
        if (std::find(fields.begin(), fields.end(), r.key) == fields.end()) continue;
        return "duplicate field `" + r.key + "`" + r.where;
    }
    return std::nullopt;
}

std::optional<std::string> JsonDocument::repeated_key(std::string_view pointer) const {
    for (const auto& r : repeats) {
        if (r.object == pointer) return "duplicate field `" + r.key + "`" + r.where;
    }
    return std::nullopt;
}

std::variant<JsonDocument, std::string> read_json_text(std::string_view text) {
    JsonDocument doc;
    std::size_t furthest = 0;
    // How much had been read when the outermost value ended, to place text after it.
    std::optional<std::size_t> value_end;
    std::vector<Frame> frames;

    auto child_pointer = [&]() -> std::string {
        if (frames.empty()) return {};
        const Frame& parent = frames.back();
        return parent.pointer + "/" + (parent.object ? escape_pointer_token(parent.key) : std::to_string(parent.index));
    };
    auto element_begins = [&] {
        if (!frames.empty() && !frames.back().object) ++frames.back().index;
    };

    auto callback = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                if (depth >= kMaxJsonDepth) throw TooDeep{furthest};
                element_begins();
                std::string pointer = child_pointer();
                frames.push_back(Frame{event == json::parse_event_t::object_start, std::move(pointer), {}, -1, {}});
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!frames.empty()) {
                    doc.ends[frames.back().pointer] = furthest;
                    frames.pop_back();
                }
                if (depth == 0) value_end = furthest;
                break;
            case json::parse_event_t::key: {
                if (frames.empty()) break;
                Frame& f = frames.back();
                f.key = parsed.get<std::string>();
                if (std::find(f.seen.begin(), f.seen.end(), f.key) != f.seen.end()) {
                    doc.repeats.push_back({f.pointer, f.key, json_position(text, furthest), furthest});
                } else {
                    f.seen.push_back(f.key);
                }
                break;
            }
            case json::parse_event_t::value:
                element_begins();
                doc.ends[child_pointer()] = furthest;
                // A number at the top ends where the lexer saw the character after it.
                if (depth == 0) value_end = parsed.is_number() ? furthest - 1 : furthest;
                break;
        }
        return true;
    };

    const CountingIter first(text.data(), text.data(), &furthest);
    const CountingIter last(text.data() + text.size(), text.data(), &furthest);
    try {
        doc.value = json::parse(first, last, callback, true, false);
    } catch (const json::parse_error& e) {
        const std::string reason = syntax_reason(e.what());
        if (reason == "trailing characters" && value_end) {
            // Placed at the first character after the value, not where the lexer gave up on it.
            const auto at = text.find_first_not_of(" \t\r\n", *value_end);
            if (at != std::string_view::npos) return reason + json_position(text, at + 1);
        }
        return reason + json_position(text, e.byte);
    } catch (const TooDeep& deep) {
        return "recursion limit exceeded" + json_position(text, deep.read);
    } catch (const json::exception& e) {
        // A number beyond a double ("1e400", four hundred digits) is the text's fault like any
        // other: the caller answers that the reply could not be read. It is placed at its last
        // character, not at the one the lexer looked at after it.
        std::size_t at = std::min(furthest, text.size());
        if (at > 0 && (text[at - 1] < '0' || text[at - 1] > '9')) --at;
        return std::string(e.id == 406 ? "number out of range" : "invalid value") + json_position(text, at);
    }
    return doc;
}

nlohmann::ordered_json lenient_json(const std::string& text) {
    using json = nlohmann::ordered_json;
    struct TooDeep {};
    try {
        json value = json::parse(
            text,
            [](int depth, json::parse_event_t, json&) {
                if (depth > kMaxJsonDepth) throw TooDeep{};
                return true;
            },
            false);
        return value.is_discarded() ? json(nullptr) : value;
    } catch (const TooDeep&) {
        return nullptr;
    }
}

}  // namespace ferovanta::net
