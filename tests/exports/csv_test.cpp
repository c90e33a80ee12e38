/*
 * Checks how cells become CSV text and how a unit's symbol and name become a GSTR-1 unit code.
 * Cells pass through two layers: text is first guarded against being run as a formula, then quoted
 * if its characters require it, while formatted numbers skip the guard. The table renderer joins
 * both kinds into lines ending in CR LF. All the functions are called directly, with no book or
 * disk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "services/exports/csv.hpp"
#include "services/exports/gstr1.hpp"

namespace {

using namespace ferovanta;

TEST(CsvQuote, QuotesOnlyWhereACellNeedsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"  spaces kept\t", "  spaces kept\t"},
        {"semi;colon", "semi;colon"},
        {"Rs \u20b9 \u0928\u092e\u0938\u094d\u0924\u0947", "Rs \u20b9 \u0928\u092e\u0938\u094d\u0924\u0947"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& [cell, written] : cases) EXPECT_EQ(csv::quote_field(cell), written) << cell;
}

// Only the first character decides, so a=b and a leading space pass unchanged. The apostrophe goes
// in before quoting and so ends up inside the quotes.
TEST(CsvQuote, TextThatASpreadsheetWouldRunGetsAnApostrophe) {
    const std::pair<const char*, const char*> cases[] = {
        {"=1+2", "'=1+2"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+91 98100 12345", "'+91 98100 12345"},
        {"-Sharma, \"Best\" Traders", "\"'-Sharma, \"\"Best\"\" Traders\""},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"-150.00", "'-150.00"},  // as text, even a number is guarded
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"", ""},
    };
    for (const auto& [cell, written] : cases) EXPECT_EQ(csv::text_field(cell), written) << cell;
}

TEST(CsvTable, NumbersFromTheFormattersStayAsTheyAre) {
    // The lowest value has no positive counterpart in 64 bits, so a formatter that simply negated
    // it to print the digits would overflow.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::string text = csv::render_table(
        {"Name", "Amount", "Rate", "Qty"},
        {{"=cmd", csv::amount(-15000), csv::rate(-250), csv::quantity(-2500)},
         {csv::text(std::nullopt), csv::amount(kMin), csv::rate(0), csv::quantity(1250)}});
    EXPECT_EQ(text,
              "Name,Amount,Rate,Qty\r\n"
              "'=cmd,-150.00,-2.5,-2.5\r\n"
              ",-92233720368547758.08,0,1.25\r\n");
    EXPECT_EQ(csv::render_table({"Only", "Header"}, {}), "Only,Header\r\n");
}

// Case and outer spaces are ignored, but spelling is not: millilitre is found and milliliter is
// not. The name is tried only when the symbol finds nothing, as with Bx and Boxes.
TEST(Gstr1Uqc, SymbolThenNameAgainstTheExactWords) {
    using O = std::optional<std::string>;
    const std::tuple<O, O, const char*> cases[] = {
        {"Pcs", "Pieces", "PCS-PIECES"},
        {"Bx", "Boxes", "BOX-BOX"},
        {"Nos.", "Numbers", "NOS-NUMBERS"},
        {"Ft", "Feet", "OTH-OTHERS"},
        {"KG ", "Kilogram", "KGS-KILOGRAMS"},
        {" ml", std::nullopt, "MLT-MILILITRE"},
        {"xx", "millilitre", "MLT-MILILITRE"},
        {"xx", "milliliter", "OTH-OTHERS"},
        {"xx", "centimetre", "OTH-OTHERS"},
        {"Sq M", "x", "SQM-SQUARE METERS"},
        {"xx", "square metre", "OTH-OTHERS"},
        {"xx", "Tons", "OTH-OTHERS"},
        {"xx", "kilo", "OTH-OTHERS"},
        {std::nullopt, "Pieces", "OTH-OTHERS"},  // a missing symbol ends the search
        {"xx", std::nullopt, "OTH-OTHERS"},
        {"PKT", "x", "PAC-PACKS"},
        {"Unit", "x", "UNT-UNITS"},
    };
    for (const auto& [symbol, name, code] : cases)
        EXPECT_EQ(services::exports::uqc_for(symbol, name), code) << symbol.value_or("none") << "/" << name.value_or("none");
}

}  // namespace
