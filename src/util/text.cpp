#include "util/text.hpp"

#include <algorithm>
#include <cctype>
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

namespace {

// Trims the code points `drop` accepts at both ends of UTF-8 text. A byte that does not start a
// valid sequence ends the trim at the front and is kept at the back.
template <class Drop>
std::string trim_if(std::string_view text, Drop drop) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode(text, start, cp);
        if (len == 0 || !drop(cp)) break;
        start += len;
    }
    // Scan forward remembering where the last kept sequence ends; UTF-8 cannot be walked
    // backwards safely without that.
    std::size_t end = start;
    std::size_t i = start;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = decode(text, i, cp);
        if (len == 0) {
            len = 1;
            end = i + 1;
        } else if (!drop(cp)) {
            end = i + len;
        }
        i += len;
    }
    return std::string(text.substr(start, end - start));
}

// What surrounds a bill number without being part of it: white space, control characters, and
// the invisible marks a copy from a PDF, a chat, a spreadsheet or another program's export brings
// along (direction marks, joiners, soft hyphens, byte-order marks and the rest).
constexpr auto is_bill_number_edge = [](char32_t cp) {
    return is_white_space(cp) || is_control(cp) || is_default_ignorable(cp);
};

}  // namespace

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool is_default_ignorable(char32_t cp) {
    // Unicode's Default_Ignorable_Code_Point, whole (the reserved code points of its blocks
    // included, as the property lists them).
    if (cp < 0x00AD) return false;
    switch (cp) {
        case 0x00AD: case 0x034F: case 0x061C: case 0x115F: case 0x1160: case 0x17B4: case 0x17B5: case 0x3164:
        case 0xFEFF: case 0xFFA0:
            return true;
        default:
            return (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200F) ||
                   (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
                   (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFFF0 && cp <= 0xFFF8) ||
                   (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) ||
                   (cp >= 0xE0000 && cp <= 0xE0FFF);
    }
}

std::string trim_ws(std::string_view text) {
    return trim_if(text, [](char32_t cp) { return is_white_space(cp); });
}

std::string bill_number_key(std::string_view number) {
    std::string key = trim_if(number, is_bill_number_edge);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string bill_number_shown(std::string_view number) {
    std::string visible;
    visible.reserve(number.size());
    std::size_t i = 0;
    while (i < number.size()) {
        char32_t cp = 0;
        const std::size_t len = decode(number, i, cp);
        if (len == 0) {
            visible += number[i++];
            continue;
        }
        if (!is_control(cp)) visible.append(number, i, len);
        i += len;
    }
    // Trimmed after: a mark between a control character and the number is at its edge too.
    return trim_if(visible, is_bill_number_edge);
}

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
    const std::string t = trim_ws(text);
    std::string_view s = t;
    // One sign at most: from_chars takes a "-" itself but not a "+", so the "+" is dropped here
    // and whatever follows it must be a digit ("+-5" and "++5" are refused, not read as -5).
    bool plus = false;
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        plus = true;
    }
    const std::string_view digits = !plus && !s.empty() && s.front() == '-' ? s.substr(1) : s;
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

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // How many bytes follow the lead, and the range of the first of them (which rules out
        // overlong forms, surrogates and code points past U+10FFFF).
        std::size_t follow = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        }
        std::size_t j = i + 1;
        bool whole = follow > 0;
        for (std::size_t k = 0; whole && k < follow; ++k, ++j) {
            const unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
            if (j >= text.size() || byte(j) < lower || byte(j) > upper) whole = false;
            if (!whole) break;
        }
        if (whole) {
            out.append(text.substr(i, j - i));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i = j;
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace ferovanta::util
