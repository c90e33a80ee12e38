/*
 * Checks and normalises GST identities, PIN codes and e-mail addresses, and measures or strips
 * UTF-8 text. The text routines all step through one decoder, so they agree on where a character
 * starts and ends. The validators rewrite the caller's optionals in place and stop at the first
 * failed rule, so a refused value may already have been normalised. Within the GST check the order
 * matters: each step relies on what the earlier ones established.
 */
#include "services/validation.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "util/text.hpp"

namespace ferovanta::services::gst {

// The view returned points into the constant table, so it stays valid after `code` is gone.
std::optional<std::string_view> state_name(std::string_view code) {
    for (const auto& [c, name] : GST_STATE_NAMES) {
        if (c == code) return name;
    }
    return std::nullopt;
}

}  // namespace ferovanta::services::gst

namespace ferovanta::services::validation {

namespace {

// A character's position is its value in the check sum: '0' is 0, 'A' is 10, 'Z' is 35.
constexpr std::string_view kCheckAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Length in bytes of the UTF-8 sequence at `i` and its code point; an ill-formed byte counts as a
// one-byte sequence that is not white space.
std::size_t next_code_point(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; 0 marks a continuation byte or another byte that
    // cannot start a sequence.
    const std::size_t len = b0 < 0x80           ? 1
                            : (b0 >> 5) == 0x6  ? 2
                            : (b0 >> 4) == 0xE  ? 3
                            : (b0 >> 3) == 0x1E ? 4
                                                : 0;
    // Also catches a sequence cut off by the end of the text, so the loop below never reads past
    // it. Advancing by one byte lets the caller resume at the very next byte.
    if (len == 0 || i + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    // Keeps only the payload bits of the lead byte; each continuation byte then adds six more.
    char32_t v = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        // For E2 80 94 the value goes 0x2, 0x80, 0x2014.
        v = (v << 6) | (b & 0x3F);
    }
    cp = v;
    return len;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The GSTIN's 15th character as computed from its first 14 (each already 0-9 or A-Z).
char check_character(std::string_view gstin) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 14; ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(kCheckAlphabet.find(gstin[i]));
        // Every second character counts double, and the product's two base-36 digits are added:
        // 'Z' in second place gives 70, which adds 1 + 34 = 35.
        const std::uint32_t product = value * (i % 2 == 0 ? 1u : 2u);
        sum += product / 36 + product % 36;
    }
    const std::uint32_t rem = sum % 36;
    // Picks the character that brings the sum up to a multiple of 36: a sum of 40 leaves 4, so
    // index 32, 'W'. A remainder of 0 needs its own case because 36 lies outside the alphabet.
    return kCheckAlphabet[rem == 0 ? 0 : 36 - rem];
}

}  // namespace

std::size_t count_characters(std::string_view text) {
    std::size_t n = 0;
    // Counts one per decoded sequence while `i` moves by its bytes.
    for (std::size_t i = 0; i < text.size(); ++n) {
        char32_t cp = 0;
        i += next_code_point(text, i, cp);
    }
    return n;
}

std::string_view first_characters(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        char32_t cp = 0;
        i += next_code_point(text, i, cp);
    }
    // `i` rests on a sequence boundary, or at the end when the text has fewer than `n` characters.
    // The result is a view into `text` and must not outlive it.
    return text.substr(0, i);
}

Status ensure_fits(std::string_view label, std::optional<std::string_view> text, std::size_t cap) {
    // No character is shorter than a byte: most texts are decided without counting.
    if (!text || text->size() <= cap || count_characters(*text) <= cap) return {};
    return AppError::message(fmt::format("{} can't be longer than {} characters", label, cap));
}

bool contains_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = next_code_point(text, i, cp);
        if (util::is_white_space(cp)) return true;
        i += len;
    }
    return false;
}

std::string remove_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = next_code_point(text, i, cp);
        // Copies the original bytes rather than the decoded character, so ill-formed bytes pass
        // through unchanged.
        if (!util::is_white_space(cp)) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string state_label(std::string_view code) {
    if (auto name = gst::state_name(code)) return std::string(*name) + " (" + std::string(code) + ")";
    return std::string(code);
}

Status validate_gst_identity(std::optional<std::string>& gstin, std::optional<std::string>& state_code,
                             std::optional<std::string>& state) {
    if (gstin) {
        std::string g = remove_white_space(*gstin);
        for (char& c : g) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        gstin = std::move(g);
        const std::string& g15 = *gstin;
        // Comes first because the checks below index up to position 14. The size is in bytes; a
        // non-ASCII character that slips through fails the shape check next.
        FV_CHECK(error::ensure(g15.size() == 15, "GSTIN must be exactly 15 characters"));
        bool shape = is_ascii_digit(g15[0]) && is_ascii_digit(g15[1]);
        for (char c : g15) shape = shape && (is_ascii_digit(c) || is_ascii_upper(c));
        FV_CHECK(error::ensure(shape, "GSTIN starts with 2 digits, then letters and digits only"));
        const std::string_view prefix = std::string_view(g15).substr(0, 2);
        // A shop registered in India never carries the export code; "97" is a real registration.
        FV_CHECK(error::ensure(gst::state_name(prefix).has_value() && prefix != "96",
                               "GSTIN does not start with a valid GST state code"));
        // Must follow the shape check: `check_character` looks each character up in the alphabet
        // and has no answer for one that is not there.
        FV_CHECK(error::ensure(check_character(g15) == g15[14],
                               "GSTIN has a typo \xE2\x80\x94 its last character does not match"));
    }
    // "7" becomes "07" before the look-up, since the table holds only two-digit codes.
    if (state_code && state_code->size() == 1 && is_ascii_digit((*state_code)[0])) {
        state_code = "0" + *state_code;
    }
    if (state_code && !gst::state_name(*state_code)) {
        return AppError::message("'" + *state_code + "' is not a GST state code");
    }
    if (gstin) {
        const std::string gstin_state = gstin->substr(0, 2);
        // The GSTIN's prefix has already been found in the table, so it can be adopted as it is. A
        // state code that was given must equal it; it is never overwritten.
        if (!state_code) {
            state_code = gstin_state;
        } else if (*state_code != gstin_state) {
            return AppError::message("The GSTIN is registered in " + state_label(gstin_state) + ", but the state is " +
                                     state_label(*state_code));
        }
    }
    // The look-up cannot come back empty: the code either passed the check above or came from a
    // verified GSTIN. Any state name passed in is replaced; without a code it is left alone.
    if (state_code) state = std::string(*gst::state_name(*state_code));
    return {};
}

Status validate_pincode(std::optional<std::string>& pincode) {
    if (!pincode) return {};
    pincode = remove_white_space(*pincode);
    const std::string& p = *pincode;
    // The size test short-circuits, so the first character is read only when there are six.
    bool ok = p.size() == 6 && p[0] != '0';
    for (char c : p) ok = ok && is_ascii_digit(c);
    return error::ensure(ok, "PIN code must be 6 digits");
}

Status validate_email(const std::optional<std::string>& email) {
    if (!email) return {};
    const std::string_view e = *email;
    constexpr std::string_view kMessage = "Enter a valid email address";
    const std::size_t at = e.find('@');
    // Must precede the `substr` below: `npos + 1` wraps to 0 and would take the whole text as the
    // domain.
    FV_CHECK(error::ensure(at != std::string_view::npos && at != 0, kMessage));
    FV_CHECK(error::ensure(!contains_white_space(e), kMessage));
    const std::string_view domain = e.substr(at + 1);
    const std::size_t dot = domain.rfind('.');
    // At least two bytes must follow the last dot, and something must precede it: "b.co" passes,
    // while "b.c" and ".com" are refused.
    FV_CHECK(error::ensure(dot != std::string_view::npos && dot != 0 && domain.size() - dot - 1 >= 2, kMessage));
    // The split was at the first '@', so any further one lies in the domain.
    return error::ensure(domain.find('@') == std::string_view::npos, kMessage);
}

}  // namespace ferovanta::services::validation
