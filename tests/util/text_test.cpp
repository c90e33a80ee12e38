#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/text.hpp"

namespace {

using ferovanta::util::utf8_lossy;

TEST(Utf8Lossy, ValidTextStaysAndEachIllFormedPartBecomesOneReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain /path", "plain /path"},
        {"\xE0\xA4\xA8\xE2\x82\xB9\xF0\x9F\x99\x82", "\xE0\xA4\xA8\xE2\x82\xB9\xF0\x9F\x99\x82"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC3(", r + "("},                     // a lead byte without its continuation
        {"\xE2\x82", r},                         // cut short at the end: one replacement
        {"\xE2\x82(", r + "("},
        {"\xC0\xAF", r + r},                     // overlong: neither byte can start a character
        {"\xED\xA0\x80", r + r + r},             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},     // past U+10FFFF
        {"\x80\x80", r + r},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

}  // namespace
