/*
 * Checks the functions that turn trade records into text and back, without books or a relay. A
 * requirement is written to an exact string, and an instant in milliseconds becomes a UTC date.
 * The two readers go the other way: they take a JSON value, as an object or as an array in field
 * order, and give either the record or the message that says what is wrong. Their tests run over
 * tables of cases in which a null problem means that the value reads.
 */
#include <gtest/gtest.h>

#include "trade/payload.hpp"
#include "util/time.hpp"

namespace ferovanta::trade {
namespace {

using json = nlohmann::ordered_json;

TEST(RequirementPayload, TheDocumentIsWrittenByteForByte) {
    EXPECT_EQ(requirement_payload_text({RequirementLine{std::nullopt, "Paint", 10000, "L", 1500}}, std::nullopt),
              R"({"items":[{"code":null,"name":"Paint","on_hand_milli":1500,"qty_milli":10000,"unit":"L"}],"note":null,"v":1})");
    // A line with only its required fields, a note kept exactly, and UTF-8 written unescaped.
    EXPECT_EQ(requirement_payload_text({RequirementLine{"SKU-1", "पेंट \"A\"", -5, std::nullopt, std::nullopt}},
                                       std::string("  urgent ")),
              R"({"items":[{"code":"SKU-1","name":"पेंट \"A\"","on_hand_milli":null,"qty_milli":-5,"unit":null}],"note":"  urgent ","v":1})");
    // An empty note is written as "" and a missing one as null, so the reader of the document can
    // tell them apart.
    EXPECT_EQ(requirement_payload_text({RequirementLine{std::nullopt, "x", 1, std::nullopt, std::nullopt}}, std::string()),
              R"({"items":[{"code":null,"name":"x","on_hand_milli":null,"qty_milli":1,"unit":null}],"note":"","v":1})");
}

TEST(RequirementPayload, UtcDateOfAnInstant) {
    // 02:00 on 11 May 2026 in India is 20:30 UTC on 10 May.
    const std::int64_t ist_2am = 1778445000000;  // 2026-05-11 02:00 +05:30
    EXPECT_EQ(utc_date_of_millis(ist_2am), "2026-05-10");
    EXPECT_EQ(utc_date_of_millis(0), "1970-01-01");
    // The first and last milliseconds of 29 February 2000, 86,399,999 apart, must give the same
    // date.
    EXPECT_EQ(utc_date_of_millis(951782400000), "2000-02-29");
    EXPECT_EQ(utc_date_of_millis(951868799999), "2000-02-29");
    // One millisecond before 1970 belongs to the day before. Plain integer division would round -1
    // / 86400000 to 0 and give 1970-01-01, so the division has to round down.
    EXPECT_EQ(utc_date_of_millis(-1), "1969-12-31");
}

struct ReaderCase {
    const char* name;
    json value;
    const char* problem;  // nullptr: reads
};

// A member that the record does not know, such as hsn, does not stop the reading. Fields are
// checked in order, so an empty object is reported for remote_code and not for product_id. The
// array form needs exactly two elements.
TEST(CodeMappingReader, FormsAndMessages) {
    const ReaderCase cases[] = {
        {"object", {{"remote_code", " A1 "}, {"product_id", 7}, {"hsn", [] { return json::array(); }()}}, nullptr},
        {"array form", json::array({"A1", 7}), nullptr},
        {"missing code first", json::object(), "missing field `remote_code`"},
        {"missing product", {{"remote_code", "A1"}}, "missing field `product_id`"},
        {"fraction", {{"remote_code", "A1"}, {"product_id", 7.5}}, "invalid type: floating point `7.5`, expected i64"},
        {"quoted number", {{"remote_code", "A1"}, {"product_id", "7"}}, "invalid type: string \"7\", expected i64"},
        {"null code", {{"remote_code", nullptr}, {"product_id", 7}}, "invalid type: null, expected a string"},
        {"not an object", 5, "invalid type: integer `5`, expected struct CodeMapping"},
        {"short array", json::array({"A1"}), "invalid length 1, expected struct CodeMapping with 2 elements"},
        {"long array", json::array({"A1", 7, 8}), "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto got = parse_code_mapping(c.value);
        if (c.problem == nullptr) {
            // Index 0 holds the record and index 1 the message. std::get<1> would throw on a
            // record, but the text after << is evaluated only when the check fails.
            ASSERT_EQ(got.index(), 0u) << c.name << ": " << std::get<1>(got);
            EXPECT_EQ(std::get<0>(got).product_id, 7) << c.name;
        } else {
            ASSERT_EQ(got.index(), 1u) << c.name;
            EXPECT_EQ(std::get<1>(got), c.problem) << c.name;
        }
    }
}

// In the array form the optional fields at the end may be left out, so three elements read, while
// two lack the quantity and are refused. Zero and negative quantities read as well, since only the
// type is checked here.
TEST(RequirementLineReader, FormsAndMessages) {
    const ReaderCase cases[] = {
        {"required only", {{"name", "Paint"}, {"qty_milli", 0}}, nullptr},
        {"nulls for optionals", {{"code", nullptr}, {"name", "Paint"}, {"qty_milli", -1}, {"unit", nullptr},
                                 {"on_hand_milli", nullptr}, {"extra", 1}}, nullptr},
        {"array form", json::array({nullptr, "Paint", 5}), nullptr},
        {"missing name", {{"qty_milli", 5}}, "missing field `name`"},
        {"missing quantity", {{"name", "Paint"}}, "missing field `qty_milli`"},
        {"text quantity", {{"name", "Paint"}, {"qty_milli", "5"}}, "invalid type: string \"5\", expected i64"},
        {"fraction on hand", {{"name", "Paint"}, {"qty_milli", 5}, {"on_hand_milli", 1.5}},
         "invalid type: floating point `1.5`, expected i64"},
        {"short array", json::array({nullptr, "Paint"}), "invalid length 2, expected struct RequirementLine with 5 elements"},
    };
    for (const auto& c : cases) {
        auto got = parse_requirement_line(c.value);
        if (c.problem == nullptr) {
            ASSERT_EQ(got.index(), 0u) << c.name << ": " << std::get<1>(got);
            EXPECT_EQ(std::get<0>(got).name, "Paint") << c.name;
        } else {
            ASSERT_EQ(got.index(), 1u) << c.name;
            EXPECT_EQ(std::get<1>(got), c.problem) << c.name;
        }
    }
}

}  // namespace
}  // namespace ferovanta::trade
