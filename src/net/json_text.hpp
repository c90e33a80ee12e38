// The strict reader of JSON text that comes from outside the program (a fetched manifest, its
// stored copy, a Google token reply, a partner's invoice payload). Fields are then taken with
// services::masters::json_fields, as the command arguments are.
//
//   auto read = net::read_json_text(body);
//   if (auto* why = std::get_if<std::string>(&read)) …   // "trailing characters at line 1 column 19"
//   const net::JsonDocument& doc = std::get<net::JsonDocument>(read);
//   if (auto dup = doc.repeated_field("", {"version", "released"})) …  // "duplicate field `version` at …"
//   json_fields::read_struct(doc.value, "Manifest", {...});
//
// Whitespace may surround the value; anything else after it is refused. A repeated key is kept
// (the last value wins in `value`) and listed, so each record decides which of its fields may not
// repeat, as a typed reader would: an unknown key that repeats is no fault. Positions are the
// line and column of the last character read, lines from 1, columns counting bytes from 1
// (column 0: nothing read on that line yet).
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferovanta::net {

// Deeper values are refused while the text is read (their destruction would recurse that deep).
inline constexpr int kMaxJsonDepth = 128;

struct JsonDocument {
    struct Repeat {
        std::string object;  // JSON pointer of the object holding the key ("" for the root)
        std::string key;
        std::string where;  // " at line L column C"
        std::size_t read = 0;  // the bytes read when it was found
    };
    nlohmann::ordered_json value;
    std::vector<Repeat> repeats;
    // How many bytes had been read when each value ended, by JSON pointer ("" for the whole), so
    // that a record reader can say where a value that does not fit it ends.
    std::map<std::string, std::size_t> ends;

    // "duplicate field `k` at line L column C" for the first of `fields` repeated in the object at
    // `pointer`, or none.
    std::optional<std::string> repeated_field(std::string_view pointer,
                                              std::initializer_list<std::string_view> fields) const;
    // The same for any key of that object.
    std::optional<std::string> repeated_key(std::string_view pointer) const;
};

// The document, or the reason it is unreadable with its position. Every fault of the text is a
// reason, never an exception: a number no double can hold ("1e400", even under a key nobody
// reads) is "number out of range".
std::variant<JsonDocument, std::string> read_json_text(std::string_view text);

// The lenient reading of a service's reply: its JSON value, or null when the text does not parse
// or nests deeper than kMaxJsonDepth. A key named twice keeps its last value.
nlohmann::ordered_json lenient_json(const std::string& text);

// The member `key` of an object when it is a JSON string; none for anything else.
std::optional<std::string> string_member(const nlohmann::ordered_json& value, std::string_view key);

// " at line L column C" for the first `read` bytes of `text`.
std::string json_position(std::string_view text, std::size_t read);

}  // namespace ferovanta::net
