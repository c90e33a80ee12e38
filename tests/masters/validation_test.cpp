/*
 * Checks the GST state table and the validators for a party's GSTIN, state code, state name, PIN
 * code, email and dates. The tests walk lists of cases with non-fatal expectations in their loops,
 * so one wrong row does not hide the others. Identity cases go through check(), which hands the
 * validator a copy, lets it rewrite that copy in place, and turns the outcome into a text where ""
 * means accepted. The rewritten fields are compared only after an acceptance; after a refusal the
 * message alone counts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/validation.hpp"

using namespace ferovanta;
namespace v = ferovanta::services::validation;
namespace gst = ferovanta::services::gst;

namespace {

using Opt = std::optional<std::string>;

// The field order is relied on: the case tables fill this by position, as GSTIN, then state code,
// then state name. A field left out is nullopt, which means "not given" and differs from an empty
// string.
struct Identity {
    Opt gstin, state_code, state;
};

// Runs the identity check on copies and gives the refusal text, or "" with `out` rewritten.
std::string check(Identity in, Identity& out) {
    // The validator rewrites its arguments, so it works on `out` and the case in the table keeps
    // its input for the failure label.
    out = in;
    auto r = v::validate_gst_identity(out.gstin, out.state_code, out.state);
    if (r.ok()) return "";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_EQ(r.error().kind(), AppError::Kind::Message);
    return r.error().display();
}

}  // namespace

// 38 is the codes 01 to 38 without 25 and 28, which makes 36, plus 96 and 97. The gap at 25 is why
// index 23 holds "24" but index 24 holds "26".
TEST(GstStateTable, HoldsThe38CodesInOrder) {
    // Fatal, since the fixed indexes below would read past the end of a shorter table.
    ASSERT_EQ(gst::GST_STATE_NAMES.size(), 38u);
    EXPECT_EQ(gst::GST_STATE_NAMES.front().first, "01");
    EXPECT_EQ(gst::GST_STATE_NAMES[23].first, "24");
    EXPECT_EQ(gst::GST_STATE_NAMES[24].first, "26");  // 25 was merged into 26
    EXPECT_EQ(gst::GST_STATE_NAMES.back().first, "97");
    // Strictly less also rules out duplicates. All codes have two digits, so text order is the
    // same as numeric order.
    for (std::size_t i = 1; i < gst::GST_STATE_NAMES.size(); ++i)
        EXPECT_LT(gst::GST_STATE_NAMES[i - 1].first, gst::GST_STATE_NAMES[i].first);

    struct Case {
        const char* code;
        std::optional<std::string_view> name;
    };
    // The lookup takes the exact two characters: it neither pads "7" nor trims " 07". Padding a
    // one-digit code is the identity check's work, tested further down.
    const Case cases[] = {
        {"32", "Kerala"},
        {"26", "Dadra and Nagar Haveli and Daman and Diu"},
        {"38", "Ladakh"},
        {"96", "Outside India (export)"},
        {"97", "Other Territory"},
        {"00", std::nullopt},
        {"25", std::nullopt},
        {"28", std::nullopt},
        {"99", std::nullopt},
        {"7", std::nullopt},
        {"007", std::nullopt},
        {" 07", std::nullopt},
        {"07 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gst::state_name(c.code), c.name) << c.code;

    // The label is the name with the code in brackets. An unknown code gives just the code, so a
    // message can still be built from it.
    EXPECT_EQ(v::state_label("32"), "Kerala (32)");
    EXPECT_EQ(v::state_label("96"), "Outside India (export) (96)");
    EXPECT_EQ(v::state_label("99"), "99");
}

TEST(GstIdentity, GstinChecksInOrder) {
    const std::string length = "GSTIN must be exactly 15 characters";
    const std::string shape = "GSTIN starts with 2 digits, then letters and digits only";
    const std::string prefix = "GSTIN does not start with a valid GST state code";
    // The bytes are an em dash in UTF-8. The space after \x94 ends the escape, which would
    // otherwise take in any hex digit that followed.
    const std::string typo = "GSTIN has a typo \xE2\x80\x94 its last character does not match";
    struct Case {
        const char* gstin;
        std::string expected;  // "" when accepted
        // Null for a refused row, so it may be turned into a string only once `expected` is known
        // to be empty.
        const char* stored;    // the normalised GSTIN when accepted
    };
    // Worked check character for 27AAPFU0939F1Z: digits count 0-9 and letters 10-35, weights
    // alternate 1 and 2, and each product adds its quotient and remainder by 36. The sum is 221,
    // 221 mod 36 is 5, and 36 - 5 = 31 is V. Swapping to 0993 makes it 227, which needs P, so V is
    // refused. White space goes before the length is taken, and the length is in bytes. Some
    // literals are split in two so that a hex escape does not swallow the digit or letter after
    // it.
    const Case cases[] = {
        // Published GSTINs (the GST portal's sample, the e-invoice sandbox's, two listed companies').
        {"27AAPFU0939F1ZV", "", "27AAPFU0939F1ZV"},
        {"29AAGCB7383J1Z4", "", "29AAGCB7383J1Z4"},
        {"27AAACR5055K1Z7", "", "27AAACR5055K1Z7"},
        {"09AAACH7409R1ZZ", "", "09AAACH7409R1ZZ"},
        // Made-up ones with their check characters.
        {"33abcde 1234f1z7", "", "33ABCDE1234F1Z7"},
        {"07AAAAA1234A1ZQ", "", "07AAAAA1234A1ZQ"},
        {" 07aaaaa\t1234a1zq\xC2\xA0", "", "07AAAAA1234A1ZQ"},               // tab and no-break space
        {"07AAA\xE3\x80\x80" "AA1234A1ZQ", "", "07AAAAA1234A1ZQ"},           // ideographic space inside
        {"97AAACR5055K1Z0", "", "97AAACR5055K1Z0"},                          // Other Territory registers
        // The check character.
        {"33ABCDE1234F1Z8", typo, nullptr},
        {"07AAAAA1234A1ZA", typo, nullptr},
        {"27AAPFU0939F1ZW", typo, nullptr},
        {"27AAPFU0993F1ZV", typo, nullptr},  // two digits swapped
        {"29AAGCB7383J1Z5", typo, nullptr},
        // The state prefix, tested with valid check characters so that only the prefix refuses.
        {"96AAACR5055K1Z2", prefix, nullptr},
        {"25AAACR5055K1ZB", prefix, nullptr},
        {"28AAACR5055K1Z5", prefix, nullptr},
        {"00AAACR5055K1Z0", prefix, nullptr},
        {"99AAACR5055K1Z0", prefix, nullptr},
        // Shape before prefix and check.
        {"3AABCDE1234F1Z7", shape, nullptr},
        {"A3ABCDE1234F1Z7", shape, nullptr},
        {"33ABCDE-234F1Z7", shape, nullptr},
        {"96ABCDE_234F1Z7", shape, nullptr},
        // Length before anything else.
        {"33ABCDE1234F1Z", length, nullptr},
        {"33ABCDE1234F1Z77", length, nullptr},
        {"96", length, nullptr},
        {"33ABCD\xC3\x89" "1234F1Z7", length, nullptr},  // 15 characters, 16 bytes
    };
    for (const auto& c : cases) {
        Identity out;
        // Only the GSTIN is given, so no state code can cause the refusal.
        const std::string got = check({c.gstin, std::nullopt, std::nullopt}, out);
        EXPECT_EQ(got, c.expected) << c.gstin;
        if (c.expected.empty()) {
            EXPECT_EQ(out.gstin, Opt(c.stored)) << c.gstin;
        }
    }
}

// The code is padded first, then looked up, then compared with the GSTIN's first two digits. So
// "0" is reported as '00', and "8" is compared with 07 as 08.
TEST(GstIdentity, StateCodeIsPaddedFilledInAndMatched) {
    struct Case {
        Identity in;
        std::string expected;
        // Left empty in refused rows, where it is not compared.
        Identity out;
    };
    // Once a code is known, typed or taken from the GSTIN, the state name comes from the table and
    // replaces whatever was typed: "Bombay" with 27 becomes "Maharashtra".
    const Case cases[] = {
        // Filled in from the GSTIN, and the state name from the table.
        {{"33abcde1234f1z7", std::nullopt, std::nullopt}, "", {"33ABCDE1234F1Z7", "33", "Tamil Nadu"}},
        {{"27AAPFU0939F1ZV", std::nullopt, "Bombay"}, "", {"27AAPFU0939F1ZV", "27", "Maharashtra"}},
        // A one-digit code is padded.
        {{"07AAAAA1234A1ZQ", "7", std::nullopt}, "", {"07AAAAA1234A1ZQ", "07", "Delhi"}},
        {{std::nullopt, "1", std::nullopt}, "", {std::nullopt, "01", "Jammu and Kashmir"}},
        {{std::nullopt, "0", std::nullopt}, "'00' is not a GST state code", {}},
        // Unknown and retired codes.
        {{std::nullopt, "25", std::nullopt}, "'25' is not a GST state code", {}},
        {{std::nullopt, "28", std::nullopt}, "'28' is not a GST state code", {}},
        {{std::nullopt, "007", std::nullopt}, "'007' is not a GST state code", {}},
        {{std::nullopt, "Kerala", std::nullopt}, "'Kerala' is not a GST state code", {}},
        // 96 and 97 are states a party may be in.
        {{std::nullopt, "96", "Dubai"}, "", {std::nullopt, "96", "Outside India (export)"}},
        {{std::nullopt, "97", std::nullopt}, "", {std::nullopt, "97", "Other Territory"}},
        // A contradicting state name is replaced; without GSTIN or code it stays as typed.
        {{std::nullopt, "32", "Tamil Nadu"}, "", {std::nullopt, "32", "Kerala"}},
        {{std::nullopt, std::nullopt, "Kerela"}, "", {std::nullopt, std::nullopt, "Kerela"}},
        // Disagreement.
        {{"32AAACR5055K1ZG", "33", std::nullopt},
         "The GSTIN is registered in Kerala (32), but the state is Tamil Nadu (33)",
         {}},
        {{"27AAPFU0939F1ZV", "96", std::nullopt},
         "The GSTIN is registered in Maharashtra (27), but the state is Outside India (export) (96)",
         {}},
        {{"07AAAAA1234A1ZQ", "8", std::nullopt},
         "The GSTIN is registered in Delhi (07), but the state is Rajasthan (08)",
         {}},
        // The state code is checked before it is compared with the GSTIN.
        {{"27AAPFU0939F1ZV", "99", std::nullopt}, "'99' is not a GST state code", {}},
        // A refused GSTIN is reported before the state code is looked at.
        {{"27AAPFU0939F1ZW", "99", std::nullopt},
         "GSTIN has a typo \xE2\x80\x94 its last character does not match",
         {}},
    };
    for (const auto& c : cases) {
        Identity out;
        const std::string got = check(c.in, out);
        // Names the row by its input; "-" stands for a field that was not given.
        const std::string label = c.in.gstin.value_or("-") + " / " + c.in.state_code.value_or("-");
        EXPECT_EQ(got, c.expected) << label;
        if (c.expected.empty()) {
            EXPECT_EQ(out.gstin, c.out.gstin) << label;
            EXPECT_EQ(out.state_code, c.out.state_code) << label;
            EXPECT_EQ(out.state, c.out.state) << label;
        }
    }
}

// A missing PIN is accepted and stays missing. White space, the no-break space included, is
// removed before the six digits are counted, and the first digit may not be 0.
TEST(GstFieldChecks, PinCode) {
    struct Case {
        Opt in;
        bool ok;
        Opt stored;
    };
    const Case cases[] = {
        {std::nullopt, true, std::nullopt},
        {"682001", true, "682001"},
        {"682 001", true, "682001"},
        {"6\t8\xC2\xA0" "2001", true, "682001"},
        {"082001", false, {}},
        {"68200", false, {}},
        {"6820011", false, {}},
        {"68200A", false, {}},
        {"\xEF\xBC\x96" "82001", false, {}},  // a full-width digit is not an ASCII digit
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, because the validator stores the stripped PIN back into its
        // argument.
        Opt pin = c.in;
        auto r = v::validate_pincode(pin);
        EXPECT_EQ(r.ok(), c.ok) << c.in.value_or("<none>");
        if (c.ok) {
            EXPECT_EQ(pin, c.stored);
        } else {
            EXPECT_EQ(r.error().display(), "PIN code must be 6 digits");
        }
    }
}

TEST(GstFieldChecks, Email) {
    struct Case {
        Opt in;
        bool ok;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"owner@shop.in", true},
        {"Owner.Name+bills@Mail.Example.CO.IN", true},
        {"a@b.c.de", true},
        {"a@b.cd.e", false},  // the last full stop has one byte after it
        {"owner@shop.i", false},
        {"owner@.shop", false},
        {"@shop.in", false},
        {"owner @shop.in", false},
        {"owner@shop.in\xE2\x80\x83", false},  // em space
        {"owner@sh@op.in", false},
        {"owner.shop.in", false},
        {"owner@shopin", false},
    };
    for (const auto& c : cases) {
        auto r = v::validate_email(c.in);
        EXPECT_EQ(r.ok(), c.ok) << c.in.value_or("<none>");
        if (!c.ok) {
            EXPECT_EQ(r.error().display(), "Enter a valid email address");
        }
    }
}

TEST(GstFieldChecks, Dates) {
    // Leap years follow the Gregorian rule: 2024 divides by 4 and 2000 by 400, so both have a 29
    // February. 2100 divides by 100 but not by 400, so below it has none.
    for (const char* good : {"2024-02-29", "2000-02-29", "2000-01-01", "2026-12-31"})
        EXPECT_TRUE(v::is_valid_date(good)) << good;
    // 1999-12-31 is a real date but lies before the accepted range. "+024-01-01" and "2024-+1-01"
    // have the right length and would get through a number parser that allows a sign, so each
    // position has to be a digit.
    for (const char* bad : {"2023-02-29", "2100-02-29", "1999-12-31", "2024-13-01", "2024-04-31", "2024-4-1",
                            "24-04-2024", "2024-00-10", "2024-01-00", "+024-01-01", "2024-+1-01", "2024/01/01",
                            "2024-01-01 ", ""})
        EXPECT_FALSE(v::is_valid_date(bad)) << bad;
}
