// Replies written, not built: a list of a hundred thousand records costs far more as a JSON tree
// (a node and a key string per field) than as the text the page receives. A record describes its
// fields once, in reply order, to a writer:
//
//   template <class Out>
//   void fields(Out& out, const Row& r) {
//       out.field("id", r.id);
//       out.field("name", r.name);         // std::string / std::string_view
//       out.field("sku", r.sku);           // std::optional<...>: null when absent
//       out.field("steps", some_json);     // a small nested piece, as a tree
//   }
//
// `JsonTree` builds the ordered_json object (single records, and whoever needs the tree);
// `JsonWriter` appends the same object as text. Both give the text that
// `ordered_json::dump(-1, ' ', false, error_handler_t::replace)` gives for the tree, byte for
// byte: compact, keys in the order given, UTF-8 kept as it is, control characters escaped as
// nlohmann does, an invalid UTF-8 byte replaced by U+FFFD.
#pragma once

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferovanta::util {

// A field name spelled in the code. Whether it needs anything escaped is settled when the program
// is built, so the writer puts a plain one out as it is instead of looking at each of its bytes
// again for every row of a long list; one that needs escaping is escaped like any other text.
class JsonKey {
public:
    template <std::size_t N>
    consteval JsonKey(const char (&k)[N]) : text_(k, N - 1), plain_(true) {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const auto c = static_cast<unsigned char>(k[i]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') plain_ = false;
        }
    }
    constexpr std::string_view text() const { return text_; }
    constexpr bool plain() const { return plain_; }

private:
    std::string_view text_;
    bool plain_;
};

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }

    void key(std::string_view k) {
        separate();
        string(k);
        out_ += ':';
        after_key_ = true;
    }
    void key(JsonKey k) {
        if (!k.plain()) return key(k.text());
        separate();
        out_ += '"';
        out_.append(k.text());
        out_.append("\":", 2);
        after_key_ = true;
    }

    void value(std::nullptr_t) { scalar("null"); }
    void value(bool b) { scalar(b ? "true" : "false"); }
    void value(std::int64_t v);
    void value(std::string_view s) {
        separate();
        string(s);
    }
    void value(const std::string& s) { value(std::string_view(s)); }
    void value(const char* s) { value(std::string_view(s)); }
    // A small nested piece built as a tree.
    void value(const nlohmann::ordered_json& j);
    template <class T>
    void value(const std::optional<T>& v) {
        if (v)
            value(*v);
        else
            value(nullptr);
    }

    // A name spelled in the code (a string literal)…
    template <class T>
    [[gnu::always_inline]] void field(JsonKey k, const T& v) {
        if (!k.plain() || k.text().size() > kShortKey) {
            key(k);
            value(v);
            return;
        }
        // A long list writes millions of fields: the separator, the key and the value go out in
        // one append where the value is a number, a null or a short plain text. Inlined where the
        // key is spelled, its length is known there and the key is copied without a loop.
        char buf[kShortKey + kShortValue + 8];
        std::size_t n = field_start(buf, k);
        if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::optional<std::int64_t>> ||
                      std::is_same_v<T, bool>) {
            n += scalar_into(buf + n, v);
            out_.append(buf, n);
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
            text_after_key(buf, n, v);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                             std::is_same_v<T, std::optional<std::string_view>>) {
            if (v) {
                text_after_key(buf, n, *v);
            } else {
                std::memcpy(buf + n, "null", 4);
                out_.append(buf, n + 4);
            }
        } else {
            out_.append(buf, n);
            after_key_ = true;
            value(v);
        }
    }
    // …or one made at run time, always looked at for escapes.
    template <class K, class T>
        requires(!std::is_array_v<K> && std::is_convertible_v<const K&, std::string_view>)
    void field(const K& k, const T& v) {
        key(std::string_view(k));
        value(v);
    }

private:
    static constexpr std::size_t kShortKey = 48;
    // The longest text copied with its key; a longer one is appended on its own.
    static constexpr std::size_t kShortValue = 64;
    // Where a container's separator stands: nothing written in it yet, something written (a
    // comma is due), or no container open at all.
    enum Place : char { kFirst, kAfterValue, kTopLevel };

    // What goes before a field's value, written into `buf`: the separator, if one is due, and the
    // quoted key with its colon. Answers its length.
    [[gnu::always_inline]] std::size_t field_start(char* buf, JsonKey k) {
        std::size_t n = 0;
        if (after_key_) {
            after_key_ = false;
        } else if (place_ == kAfterValue) {
            buf[n++] = ',';
        } else if (place_ == kFirst) {
            place_ = kAfterValue;
        }
        buf[n++] = '"';
        std::memcpy(buf + n, k.text().data(), k.text().size());
        n += k.text().size();
        buf[n++] = '"';
        buf[n++] = ':';
        return n;
    }
    // A text value after the `n` bytes of `buf` that `field_start` wrote: with them in one append
    // when it is short and goes out as it is, else after them on its own.
    void text_after_key(char* buf, std::size_t n, std::string_view s) {
        if (s.size() <= kShortValue && plain_ascii(s)) {
            buf[n++] = '"';
            std::memcpy(buf + n, s.data(), s.size());
            n += s.size();
            buf[n++] = '"';
            out_.append(buf, n);
            return;
        }
        out_.append(buf, n);
        string(s);
    }
    // A scalar's text written into `buf` (room for 24 bytes); answers its length.
    [[gnu::always_inline]] static std::size_t scalar_into(char* buf, std::int64_t v) {
        return static_cast<std::size_t>(std::to_chars(buf, buf + 24, v).ptr - buf);
    }
    [[gnu::always_inline]] static std::size_t scalar_into(char* buf, bool v) {
        std::memcpy(buf, v ? "true" : "false", v ? 4 : 5);
        return v ? 4 : 5;
    }
    [[gnu::always_inline]] static std::size_t scalar_into(char* buf, const std::optional<std::int64_t>& v) {
        if (v) return scalar_into(buf, *v);
        std::memcpy(buf, "null", 4);
        return 4;
    }

    void separate() {
        if (after_key_) {
            after_key_ = false;
        } else if (place_ == kAfterValue) {
            out_ += ',';
        } else if (place_ == kFirst) {
            place_ = kAfterValue;
        }
    }
    void open(char c) {
        separate();
        out_ += c;
        outer_.push_back(place_);
        place_ = kFirst;
    }
    void close(char c) {
        place_ = outer_.back();
        outer_.pop_back();
        out_ += c;
    }
    void scalar(std::string_view text) {
        separate();
        out_ += text;
    }
    // Whether `s` goes into JSON as it is: printable ASCII without a quote or a backslash.
    static bool plain_ascii(std::string_view s);
    // A JSON string, escaped as nlohmann escapes it.
    void string(std::string_view s);

    std::string& out_;
    Place place_ = kTopLevel;  // in the innermost open container
    std::vector<Place> outer_;  // the places of the containers around it
    bool after_key_ = false;
};

class JsonTree {
public:
    JsonTree() : j_(nlohmann::ordered_json::object()) {}
    template <class T>
    void field(std::string_view k, const T& v) {
        j_[std::string(k)] = convert(v);
    }
    nlohmann::ordered_json take() { return std::move(j_); }

private:
    template <class T>
    static nlohmann::ordered_json convert(const T& v) {
        return nlohmann::ordered_json(v);
    }
    template <class T>
    static nlohmann::ordered_json convert(const std::optional<T>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    }
    static nlohmann::ordered_json convert(std::string_view v) { return nlohmann::ordered_json(std::string(v)); }
    nlohmann::ordered_json j_;
};

// The record as a tree, from its field description `fields(out, record)`.
template <class Record, class Fields>
nlohmann::ordered_json tree_of(const Record& record, Fields fields) {
    JsonTree t;
    fields(t, record);
    return t.take();
}

// Room for a list written as its rows are stepped, so that a long list is not grown (and copied)
// a dozen times on the way: from the number of rows when the caller knows it, at the bytes per row
// the same list took last time (or a first guess), else the length the list had last time, each
// with some to spare.
class ListSizeHint {
public:
    explicit ListSizeHint(std::size_t first_bytes_per_row = 256) : per_row_(first_bytes_per_row) {}
    std::size_t room() const { return last_.load(std::memory_order_relaxed) * 9 / 8 + 64; }
    std::size_t room_for(std::size_t rows) const {
        return rows * per_row_.load(std::memory_order_relaxed) * 17 / 16 + 64;
    }
    // Reserves `room()` (or `room_for(rows)`) in `out`. A long list's buffer is asked for in huge
    // pages, as faulting in a hundred megabytes 4 KiB at a time costs about as much as writing them.
    void reserve(std::string& out) const { reserve_bytes(out, room()); }
    void reserve(std::string& out, std::size_t rows) const { reserve_bytes(out, room_for(rows)); }
    void remember(std::size_t bytes) { last_.store(bytes, std::memory_order_relaxed); }
    void remember(std::size_t bytes, std::size_t rows) {
        remember(bytes);
        if (rows > 0) per_row_.store(bytes / rows + 1, std::memory_order_relaxed);
    }

private:
    static void reserve_bytes(std::string& out, std::size_t bytes);
    std::atomic<std::size_t> last_{1 << 16};
    std::atomic<std::size_t> per_row_;
};

// A JSON array of the records as text, each written by `fields(writer, record)`.
template <class Rows, class Fields>
std::string list_text(const Rows& rows, Fields fields, std::size_t bytes_per_row_hint = 256) {
    std::string out;
    // With room for the few bytes that wrap a reply around the list.
    out.reserve(16 + rows.size() * bytes_per_row_hint);
    JsonWriter w(out);
    w.begin_array();
    for (const auto& r : rows) {
        w.begin_object();
        fields(w, r);
        w.end_object();
    }
    w.end_array();
    return out;
}

}  // namespace ferovanta::util
