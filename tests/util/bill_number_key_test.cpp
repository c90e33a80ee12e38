#include <gtest/gtest.h>

#include <string>

#include "util/text.hpp"

namespace {

using ferovanta::util::bill_number_key;

// UTF-8 of one code point.
std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(BillNumberKey, WhiteSpaceAtEitherEndAndLetterCaseDoNotCount) {
    const struct {
        std::string number, key;
    } cases[] = {
        {"SW-500", "sw-500"},
        {"SW-500\t", "sw-500"},
        {"SW-500\n", "sw-500"},
        {"\r\nSW-500\r", "sw-500"},
        {"\u00a0SW-500", "sw-500"},
        {"\u3000Sw-500\u3000", "sw-500"},
        {" \t\u2003sW-500\u202f\u205f ", "sw-500"},
        // Inside the number white space is part of it.
        {"SW 500", "sw 500"},
        {"SW\u00a0500", "sw\u00a0500"},
        // Only ASCII letters fold, as SQLite's NOCASE does.
        {"ÉCU-1", "Écu-1"},
        {"\u200bSW-500", "\u200bsw-500"},  // a zero-width space is not white space
        {"", ""},
        {" \t\n\u00a0\u3000", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bill_number_key(c.number), c.key) << c.number;
}

TEST(BillNumberKey, EveryWhiteSpaceCodePointIsTrimmed) {
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                              0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                              0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t cp : white) {
        EXPECT_EQ(bill_number_key(utf8(cp) + "Inv-7" + utf8(cp)), "inv-7") << static_cast<unsigned>(cp);
    }
}

}  // namespace
