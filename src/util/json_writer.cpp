#include "util/json_writer.hpp"

#include <sys/mman.h>

#include <charconv>
#include <cstring>
#include <cstdint>

namespace ferovanta::util {

namespace {

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// exactly what nlohmann passes through unchanged.
bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i <= extra; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace

// Most texts of a list go out as they are; eight bytes are looked at a time.
bool JsonWriter::plain_ascii(std::string_view s) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* p = s.data();
    std::size_t n = s.size();
    // Each test sets a byte's high bit where that byte is what it looks for (exactly, when any
    // byte is; the bytes above 0x7F are caught on their own).
    const auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
        const std::uint64_t quote = has_zero(w ^ (kOnes * '"'));
        const std::uint64_t backslash = has_zero(w ^ (kOnes * '\\'));
        if ((control | quote | backslash | (w & kHighs)) != 0) return false;
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

void ListSizeHint::reserve_bytes(std::string& out, std::size_t bytes) {
    out.reserve(bytes);
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (out.capacity() < 4 * kHuge) return;
    const auto start = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + out.capacity()) & ~(kHuge - 1);
    // Only advice: where the kernel gives no huge pages the buffer works as it is.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void JsonWriter::value(std::int64_t v) {
    separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::value(const nlohmann::ordered_json& j) {
    separate();
    // Most records carry an empty list here; a serializer per row would cost more than the row.
    if (j.empty() && (j.is_array() || j.is_object())) {
        out_ += j.is_array() ? "[]" : "{}";
        return;
    }
    out_ += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonWriter::string(std::string_view s) {
    if (plain_ascii(s)) {
        out_ += '"';
        out_ += s;
        out_ += '"';
        return;
    }
    bool plain = true;
    bool ascii = true;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
        if (c >= 0x80) ascii = false;
    }
    if (plain && (ascii || valid_utf8(s))) {
        out_ += '"';
        out_ += s;
        out_ += '"';
        return;
    }
    // Escapes and broken bytes are rare: nlohmann's own writer keeps them exactly as the tree has them.
    out_ += nlohmann::ordered_json(std::string(s)).dump(-1, ' ', false,
                                                        nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ferovanta::util
