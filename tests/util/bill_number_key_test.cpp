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
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(BillNumberKey, WhiteSpaceControlsAndInvisibleMarksAtEitherEndAndLetterCaseDoNotCount) {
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
        // So do control characters and the other default-ignorable marks, in any mix.
        {"SW-500\x07", "sw-500"},
        {"\u200cSW-500\u200d", "sw-500"},
        {"\u00adSW-500", "sw-500"},
        {"\u2066\u200eSW-500\u202c\u2069\x07", "sw-500"},
        {"\x07 \u200e\u00a0SW-500 \u00ad\x1b\u0085", "sw-500"},
        {"SW\x07-500\u200e", "sw\x07-500"},
        {"SW\u00ad500", "sw\u00ad500"},
        {"\x07\u200f\u180e", ""},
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

// The edges of each range of Unicode's Default_Ignorable_Code_Point and of the control
// characters are trimmed; the code points just beside them (that are neither white space nor
// ignorable) are part of the number.
TEST(BillNumberKey, ControlCharactersAndDefaultIgnorablesAreTrimmedTheirNeighboursKept) {
    const char32_t trimmed[] = {
        0x00,    0x01,    0x07,    0x1B,    0x1F,    0x7F,    0x80,    0x9F,    0xAD,    0x34F,   0x61C,
        0x115F,  0x1160,  0x17B4,  0x17B5,  0x180B,  0x180E,  0x180F,  0x200B,  0x200C,  0x200D,  0x200E,
        0x200F,  0x202A,  0x202C,  0x202E,  0x2060,  0x2065,  0x2066,  0x2069,  0x206F,  0x3164,  0xFE00,
        0xFE0F,  0xFEFF,  0xFFA0,  0xFFF0,  0xFFF8,  0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A, 0xE0000, 0xE0001,
        0xE007F, 0xE0100, 0xE01EF, 0xE0FFF};
    for (char32_t cp : trimmed) {
        EXPECT_EQ(bill_number_key(utf8(cp) + "Inv-7"), "inv-7") << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(bill_number_key("Inv-7" + utf8(cp)), "inv-7") << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(bill_number_key(" " + utf8(cp) + "\u200e" + utf8(cp) + "Inv-7" + utf8(cp) + "\t" + utf8(cp)), "inv-7")
            << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(bill_number_key("I" + utf8(cp) + "7"), "i" + utf8(cp) + "7") << std::hex << static_cast<unsigned>(cp);
    }
    const char32_t kept[] = {0x21,   0x7E,   0xA1,    0xAC,    0xAE,    0x34E,   0x350,   0x61B,   0x61D,
                             0x115E, 0x1161, 0x17B3,  0x17B6,  0x180A,  0x1810,  0x2010,  0x2027,  0x2030,
                             0x205E, 0x2070, 0x3163,  0x3165,  0xFDFF,  0xFE10,  0xFEFE,  0xFF00,  0xFF9F,
                             0xFFA1, 0xFFEF, 0xFFF9,  0xFFFD,  0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xDFFFF,
                             0xE1000};
    for (char32_t cp : kept) {
        EXPECT_EQ(bill_number_key(utf8(cp) + "7" + utf8(cp)), utf8(cp) + "7" + utf8(cp))
            << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(bill_number_key("\u200e" + utf8(cp) + "\x07"), utf8(cp)) << std::hex << static_cast<unsigned>(cp);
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
        {"\u2066\u200eSW-9\u202c\u00ad\x07", "SW-9"},
        {"\u180eSW\u200d-9\u200f", "SW\u200d-9"},
        {"\u200b\x01SW-500\x02\ufeff\x03", "SW-500"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bill_number_shown(c.number), c.shown) << c.number;
}

}  // namespace
