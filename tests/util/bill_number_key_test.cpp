#include <gtest/gtest.h>

#include <string>

#include "util/text.hpp"

namespace {

using ferovanta::util::bill_number_key;
using ferovanta::util::bill_number_shown;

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

TEST(BillNumberKey, WhiteSpaceAndInvisibleMarksAtEitherEndAndLetterCaseDoNotCount) {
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
        // The invisible marks go at either end, in any mix with white space; inside they stay.
        {"\u200bSW-500", "sw-500"},
        {"SW-500\ufeff", "sw-500"},
        {"\u2060SW-500\u2060", "sw-500"},
        {" \uFEFF SW-500\u200B ", "sw-500"},
        {"\t\u200b\u00a0\u2060\ufeff\u3000SW-500\u2028\ufeff\n\u200b", "sw-500"},
        {"SW\u200b-500", "sw\u200b-500"},
        // Other format characters are part of the number.
        {"\u200cSW-500\u200d", "\u200csw-500\u200d"},
        {"\u00adSW-500", "\u00adsw-500"},
        {"", ""},
        {" \t\n\u00a0\u3000", ""},
        {"\ufeff \u200b\u2060", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bill_number_key(c.number), c.key) << c.number;
}

TEST(BillNumberKey, EveryWhiteSpaceCodePointIsTrimmed) {
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                              0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                              0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t cp : white) {
        EXPECT_EQ(bill_number_key(utf8(cp) + "Inv-7" + utf8(cp)), "inv-7") << static_cast<unsigned>(cp);
        // Each one between marks, too: the two kinds are trimmed as one set.
        EXPECT_EQ(bill_number_key("\ufeff" + utf8(cp) + "\u200bInv-7\u2060" + utf8(cp) + "\ufeff"), "inv-7")
            << static_cast<unsigned>(cp);
    }
}

TEST(BillNumberShown, TrimmedAsTheKeyWithoutControlCharactersAndInItsOwnCase) {
    const struct {
        std::string number, shown;
    } cases[] = {
        {"SW-500", "SW-500"},
        {" \uFEFF Sw-500\u200B ", "Sw-500"},
        {"\r\nINV-7\t", "INV-7"},
        // Control characters go wherever they stand: C0, DEL and C1 (U+0085 is also white space).
        {"INV\x01-7\x7f", "INV-7"},
        {"INV\t7", "INV7"},
        {"A\u0085B\u009fC\u0080", "ABC"},
        {"\x1b[31mINV-7", "[31mINV-7"},
        // Marks and spaces inside are kept, as the number holds them.
        {"SW 500", "SW 500"},
        {"SW\u200b-500", "SW\u200b-500"},
        {"É-1", "É-1"},
        // A byte that is not UTF-8 is left for the message writer to mend.
        {"INV-7\xff", "INV-7\xff"},
        {"\x01\u200b\x02", ""},
        {"\u200b\x01SW-500\x02\ufeff\x03", "SW-500"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bill_number_shown(c.number), c.shown) << c.number;
}

}  // namespace
