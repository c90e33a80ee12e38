/*
 * Turns scaled integers, stored dates and state codes into plain text. The three number writers
 * share one path: the sign comes from the input, and its unsigned magnitude is split by division
 * into whole part and remainder, so no floating point rounds a figure. The date and state writers
 * report no errors; what they cannot read or find goes out as it came in.
 */
#include "services/format.hpp"

#include <array>

#include "services/validation.hpp"

namespace ferovanta::format {

namespace {

// The magnitude as unsigned, so that the most negative value has one too.
std::uint64_t magnitude(std::int64_t v) {
    // Unsigned negation wraps by definition, where -v would overflow for the lowest value; that
    // one gives 2^63 here.
    return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

// `digits` decimal digits of `v`, zero-padded on the left.
std::string padded(std::uint64_t v, int digits) {
    // Digits beyond the width are dropped, so callers pass a remainder that fits.
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return out;
}

}  // namespace

std::string paise(std::int64_t amount) {
    const std::uint64_t m = magnitude(amount);
    std::string out = amount < 0 ? "-" : "";
    out += std::to_string(m / 100);
    out += '.';
    out += padded(m % 100, 2);
    return out;
}

std::string quantity_milli(std::int64_t quantity) {
    const std::uint64_t m = magnitude(quantity);
    std::string out = quantity < 0 ? "-" : "";
    out += std::to_string(m / 1000);
    // 1050 leaves 50, padded to "050" and trimmed to "05", giving 1.05; a nonzero remainder
    // ensures the trimming stops at a digit.
    if (const std::uint64_t rest = m % 1000; rest != 0) {
        std::string fraction = padded(rest, 3);
        while (fraction.back() == '0') fraction.pop_back();
        out += '.';
        out += fraction;
    }
    return out;
}

std::string percent_bp(std::int64_t rate) {
    const std::uint64_t m = magnitude(rate);
    std::string out = rate < 0 ? "-" : "";
    out += std::to_string(m / 100);
    const std::uint64_t rest = m % 100;
    if (rest == 0) return out;
    out += '.';
    // 1250 leaves 50, written as 5; 1205 leaves 5, written as 05.
    out += rest % 10 == 0 ? padded(rest / 10, 1) : padded(rest, 2);
    return out;
}

namespace {

// Whether byte `i` starts a character (or is the end) of UTF-8 text.
bool at_boundary(std::string_view s, std::size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string gst_date(std::string_view date) {
    if (date.size() < 10) return std::string(date);
    // A cut inside a character would write broken UTF-8; position 10 may also be the end of the
    // text.
    for (std::size_t i : {4, 5, 7, 8, 10}) {
        if (!at_boundary(date, i)) return std::string(date);
    }
    if (!ascii_digit(date[5]) || !ascii_digit(date[6])) return std::string(date);
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    if (month < 1 || month > 12) return std::string(date);
    std::string out(date.substr(8, 2));
    out += '-';
    out += kMonths[static_cast<std::size_t>(month - 1)];
    out += '-';
    out += date.substr(0, 4);
    return out;
}

std::string place_of_supply(const std::optional<std::string>& code) {
    if (!code) return {};
    if (auto name = services::gst::state_name(*code)) return *code + "-" + std::string(*name);
    return *code;
}

}  // namespace ferovanta::format
