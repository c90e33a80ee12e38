#include "services/format.hpp"

namespace ferovanta::format {

namespace {

// The magnitude as unsigned, so that the most negative value has one too.
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

// `digits` decimal digits of `v`, zero-padded on the left.
std::string padded(std::uint64_t v, int digits) {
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
    if (const std::uint64_t rest = m % 1000; rest != 0) {
        std::string fraction = padded(rest, 3);
        while (fraction.back() == '0') fraction.pop_back();
        out += '.';
        out += fraction;
    }
    return out;
}

}  // namespace ferovanta::format
