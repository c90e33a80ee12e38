#include "util/text.hpp"

#include <charconv>

namespace ferovanta::util {

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when it is not valid.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

}  // namespace

std::string trim_ws(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode(text, start, cp);
        if (len == 0 || !is_white_space(cp)) break;
        start += len;
    }
    // Scan forward remembering where the last non-space sequence ends; UTF-8 cannot be walked
    // backwards safely without that.
    std::size_t end = start;
    std::size_t i = start;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = decode(text, i, cp);
        if (len == 0) {
            len = 1;
            end = i + 1;
        } else if (!is_white_space(cp)) {
            end = i + len;
        }
        i += len;
    }
    return std::string(text.substr(start, end - start));
}

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
    const std::string t = trim_ws(text);
    std::string_view s = t;
    // from_chars takes a "-" itself but not a "+"; strip the "+" so "+-5" stays refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    const std::string_view digits = s.front() == '-' ? s.substr(1) : s;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::string> trim_optional(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string t = trim_ws(*value);
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace ferovanta::util
