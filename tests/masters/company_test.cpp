/*
 * Drives the company profile commands through a Books fixture and checks both the stored values
 * and the exact refusal texts. Most tests wrap their fields with input(), which supplies a valid
 * name so that a case lists just what it is about, send them through ok() or refusal(), and read
 * the row back with company_get. States such as a missing row or a cancelled sale are set up with
 * SQL through exec(). The last test goes below the commands and calls the service inside an open
 * transaction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db.hpp"
#include "services/masters/company.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using test_support::Books;
using test_support::keys_of;

namespace {

// One message covers a wrong shape, a day that does not exist and a year before 2000, so the cases
// below can't tell these causes apart by text.
const std::string kBadDate = "Enter a real date (YYYY-MM-DD) from the year 2000 on";

// Lays the given fields over a default name and wraps the result as command arguments.
// input({{"pincode", "1"}}) gives {"input": {"name": "Sharma Hardware", "pincode": "1"}}; a case
// that passes its own name replaces the default, and an empty object sends the name alone. The
// argument has to be an object, since it.key() throws for the elements of an array.
json input(json fields) {
    json in = {{"name", "Sharma Hardware"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
    return {{"input", in}};
}

}  // namespace

// Compares the keys as a sequence, so moving a field in the answer fails the test as surely as
// dropping one. This works because json here is ordered_json, which keeps insertion order.
TEST(CompanyProfile, GetAnswersTheSeededRowWithItsKeysInOrder) {
    Books b;
    const json p = b.ok("company_get");
    EXPECT_EQ(keys_of(p),
              (std::vector<std::string>{"id", "uuid", "name", "legal_name", "gstin", "state_code", "address_line1",
                                        "address_line2", "city", "state", "pincode", "phone", "email", "logo_path",
                                        "invoice_terms", "bank_name", "bank_account", "bank_ifsc", "upi_id",
                                        "signature_path", "financial_year_start_month", "gst_registration",
                                        "books_locked_until", "created_at", "updated_at"}));
    EXPECT_EQ(p["id"], 1);
    EXPECT_EQ(p["name"], "My Hardware Store");
    EXPECT_EQ(p["financial_year_start_month"], 4);
    EXPECT_EQ(p["gst_registration"], "regular");
    EXPECT_EQ(p["gstin"], nullptr);
    // The usual text form of a UUID is 32 hex digits and 4 hyphens.
    EXPECT_EQ(p["uuid"].get<std::string>().size(), 36u);
}

// Many cases carry two faults at once, and the expected text shows which check runs first. Chained
// together they pin the order: name, then GSTIN, then PIN code, e-mail, year start, registration
// and books lock. The state checks also come before the PIN code. Moving a check in the service
// changes the message for one of these pairs.
TEST(CompanyProfile, RefusalsComeInValidationOrder) {
    // The escapes are the UTF-8 bytes of a long dash. The space after \x94 also ends the escape,
    // which would otherwise swallow any hex digit that followed.
    const std::string typo = "GSTIN has a typo \xE2\x80\x94 its last character does not match";
    struct Case {
        json fields;
        std::string expected;
    };
    // Several values sit just outside a rule. "33ABCDE1234F1Z" has 14 characters, and the same
    // text ending in 8 fails where 7 is accepted further down. State "0" is padded to "00" before
    // the lookup. PIN "068200" has six digits but starts with zero. Registration is neither
    // trimmed nor case-folded. "2024-1-001" is ten characters long, so a length test alone would
    // let it through, and 2023 has no 29 February.
    const Case cases[] = {
        {{{"name", " \t "}, {"gstin", "bad"}}, "Company name is required"},
        {{{"name", "\xE3\x80\x80"}}, "Company name is required"},
        {{{"gstin", "33ABCDE1234F1Z"}, {"pincode", "1"}}, "GSTIN must be exactly 15 characters"},
        {{{"gstin", "33ABCDE1234F1Z8"}, {"pincode", "1"}}, typo},
        {{{"gstin", "32AAACR5055K1ZG"}, {"state_code", "33"}, {"pincode", "1"}},
         "The GSTIN is registered in Kerala (32), but the state is Tamil Nadu (33)"},
        {{{"state_code", "0"}, {"pincode", "1"}}, "'00' is not a GST state code"},
        // PIN code before e-mail for the company.
        {{{"pincode", "068200"}, {"email", "x"}}, "PIN code must be 6 digits"},
        {{{"email", "owner@shop"}, {"financial_year_start_month", 13}}, "Enter a valid email address"},
        {{{"financial_year_start_month", 0}, {"gst_registration", "x"}},
         "Financial year start must be a month from 1 to 12"},
        {{{"financial_year_start_month", 13}}, "Financial year start must be a month from 1 to 12"},
        {{{"financial_year_start_month", -1}}, "Financial year start must be a month from 1 to 12"},
        {{{"gst_registration", "Regular"}, {"books_locked_until", "x"}},
         "GST registration must be regular, composition or unregistered"},
        {{{"gst_registration", " regular"}}, "GST registration must be regular, composition or unregistered"},
        {{{"gst_registration", "regular "}}, "GST registration must be regular, composition or unregistered"},
        {{{"gst_registration", ""}}, "GST registration must be regular, composition or unregistered"},
        // The books lock must be a real date.
        {{{"books_locked_until", "2024-2-1"}}, kBadDate},
        {{{"books_locked_until", "01-02-2024"}}, kBadDate},
        {{{"books_locked_until", "2023-02-29"}}, kBadDate},
        {{{"books_locked_until", "1999-12-31"}}, kBadDate},
        {{{"books_locked_until", "2024-1-001"}}, kBadDate},
        {{{"books_locked_until", "２０２４-01-01"}}, kBadDate},
    };
    for (const auto& c : cases) {
        // A fresh Books for each case keeps one that is wrongly accepted from spoiling the
        // comparison in the next.
        Books b;
        const json before = b.ok("company_get");
        EXPECT_EQ(b.refusal("company_update", input(c.fields)), c.expected) << c.fields.dump();
        // Compares the whole row, updated_at included, so a refusal may not even touch the
        // timestamp.
        EXPECT_EQ(b.ok("company_get"), before) << "a refused update changed the row: " << c.fields.dump();
    }
}

// Covers values of the wrong JSON type, which are refused while the arguments are being read,
// before any rule about their content. The answer names the command and argument first, then the
// reason, so each case holds the reason alone.
TEST(CompanyProfile, InputReaderWordsMismatches) {
    const std::string head = "invalid args `input` for command `company_update`: ";
    struct Case {
        json args;
        std::string reason;
    };
    // A null differs from an absent key here: leaving out financial_year_start_month gives the
    // default, while sending null is refused. 18446744073709551615 is 2^64 - 1, a whole number too
    // large for a signed 64-bit field, hence "invalid value" and not "invalid type". The last case
    // depends on ordered_json: a type that sorts keys would meet name before upi_id and complain
    // about integer `3`.
    const Case cases[] = {
        {json::object(), "command company_update missing required key input"},
        {{{"input", "x"}}, "invalid type: string \"x\", expected struct CompanyInput"},
        {{{"input", json::array()}}, "invalid type: a sequence, expected struct CompanyInput"},
        {{{"input", json::object()}}, "missing field `name`"},
        {{{"input", {{"legal_name", "x"}}}}, "missing field `name`"},
        {{{"input", {{"name", nullptr}}}}, "invalid type: null, expected a string"},
        {{{"input", {{"name", 5}}}}, "invalid type: integer `5`, expected a string"},
        {{{"input", {{"name", "A"}, {"financial_year_start_month", 4.5}}}},
         "invalid type: floating point `4.5`, expected i64"},
        {{{"input", {{"name", "A"}, {"financial_year_start_month", "4"}}}},
         "invalid type: string \"4\", expected i64"},
        {{{"input", {{"name", "A"}, {"financial_year_start_month", nullptr}}}}, "invalid type: null, expected i64"},
        {{{"input", {{"name", "A"}, {"financial_year_start_month", 18446744073709551615ULL}}}},
         "invalid value: integer `18446744073709551615`, expected i64"},
        {{{"input", {{"name", "A"}, {"gst_registration", nullptr}}}}, "invalid type: null, expected a string"},
        {{{"input", {{"name", "A"}, {"bank_name", true}}}}, "invalid type: boolean `true`, expected a string"},
        // A mismatch is found in the order the keys were sent, and before a missing field.
        {{{"input", {{"city", 1}, {"legal_name", 2}}}}, "invalid type: integer `1`, expected a string"},
        {{{"input", {{"upi_id", {{"a", 1}}}, {"name", 3}}}}, "invalid type: a map, expected a string"},
    };
    // One Books serves all the cases, because none of them gets as far as storing anything.
    Books b;
    for (const auto& c : cases) EXPECT_EQ(b.refusal("company_update", c.args), head + c.reason) << c.args.dump();
}

TEST(CompanyProfile, UpdateNormalisesAndStoresEveryColumn) {
    Books b;
    // Both paths need a value beforehand; otherwise the checks that an update leaves them alone
    // would pass on null.
    b.exec("UPDATE company_profile SET logo_path = 'logo.png', signature_path = 'sign.png'");
    const json before = b.ok("company_get");
    // Nearly every value is padded or oddly cased, to show which fields are cleaned and which are
    // stored as sent. No state_code is given, so the one in the answer must come from the GSTIN.
    const json saved = b.ok("company_update",
                            {{"input",
                              {{"name", "  Sharma Hardware \n"},
                               {"legal_name", "  Sharma Traders LLP "},
                               {"gstin", " 33abcde 1234f1z7 "},
                               {"state", "Madras"},
                               {"address_line1", " 12 Anna Salai "},
                               {"city", "   "},
                               {"pincode", " 600 002 "},
                               {"phone", " 98400 12345 "},
                               {"email", " Owner@Sharma.IN "},
                               {"invoice_terms", "\n\n  Goods once sold are not taken back. "},
                               {"bank_name", ""},
                               {"bank_account", " 0012 "},
                               {"upi_id", nullptr},
                               {"financial_year_start_month", 1},
                               {"gst_registration", "composition"},
                               {"books_locked_until", " 2024-03-31 "},
                               {"unknown_key", "ignored"}}}});
    EXPECT_EQ(saved["name"], "Sharma Hardware");
    EXPECT_EQ(saved["legal_name"], "Sharma Traders LLP");
    // Inner spaces go as well as outer ones, and letters become capitals. The first two digits
    // then supply state code 33, whose official name replaces the "Madras" that was sent.
    EXPECT_EQ(saved["gstin"], "33ABCDE1234F1Z7");
    EXPECT_EQ(saved["state_code"], "33");
    EXPECT_EQ(saved["state"], "Tamil Nadu");
    EXPECT_EQ(saved["address_line1"], "12 Anna Salai");
    // A blank address field becomes null, whereas the empty bank_name below stays an empty string.
    EXPECT_EQ(saved["city"], nullptr);
    EXPECT_EQ(saved["pincode"], "600002");
    // The phone number loses just its outer spaces, unlike the PIN code, which loses the inner one
    // too.
    EXPECT_EQ(saved["phone"], "98400 12345");
    EXPECT_EQ(saved["email"], "Owner@Sharma.IN");
    // Printed texts are kept exactly as typed.
    EXPECT_EQ(saved["invoice_terms"], "\n\n  Goods once sold are not taken back. ");
    EXPECT_EQ(saved["bank_name"], "");
    EXPECT_EQ(saved["bank_account"], " 0012 ");
    EXPECT_EQ(saved["upi_id"], nullptr);
    EXPECT_EQ(saved["financial_year_start_month"], 1);
    EXPECT_EQ(saved["gst_registration"], "composition");
    EXPECT_EQ(saved["books_locked_until"], "2024-03-31");
    // What the input does not carry stays.
    EXPECT_EQ(saved["logo_path"], "logo.png");
    EXPECT_EQ(saved["signature_path"], "sign.png");
    EXPECT_EQ(saved["uuid"], before["uuid"]);
    EXPECT_EQ(saved["created_at"], before["created_at"]);
    // Not a strict comparison, because both writes can fall within the same tick of the clock.
    EXPECT_GE(saved["updated_at"].get<std::int64_t>(), before["updated_at"].get<std::int64_t>());
    // The reply to an update must equal a later read, so callers can use it without fetching the
    // row again.
    EXPECT_EQ(b.ok("company_get"), saved);

    // The whole profile is sent each time: a name alone clears the rest and takes the defaults.
    const json bare = b.ok("company_update", input(json::object()));
    // logo_path and signature_path are left out of this list because an update never clears them;
    // they are checked separately below.
    for (const char* k : {"legal_name", "gstin", "state_code", "address_line1", "city", "state", "pincode", "phone",
                          "email", "invoice_terms", "bank_name", "bank_account", "books_locked_until"})
        EXPECT_EQ(bare[k], nullptr) << k;
    EXPECT_EQ(bare["financial_year_start_month"], 4);
    EXPECT_EQ(bare["gst_registration"], "regular");
    EXPECT_EQ(bare["logo_path"], "logo.png");
    EXPECT_EQ(bare["signature_path"], "sign.png");
}

// All cases write to the same row in turn. The first blank value follows a stored 2025-03-31, so
// its null proves that the lock was cleared and not merely never set. 2000-01-01 is the earliest
// date accepted, one day after the 1999-12-31 refused above.
TEST(CompanyProfile, BooksLockDates) {
    Books b;
    struct Case {
        json value;
        json stored;
    };
    const Case cases[] = {
        {"2024-02-29", "2024-02-29"},
        {"2000-01-01", "2000-01-01"},
        {"2099-12-31", "2099-12-31"},  // a lock in the future is allowed
        {" 2025-03-31\t", "2025-03-31"},
        {"   ", nullptr},  // blank clears the lock
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const json saved = b.ok("company_update", input({{"books_locked_until", c.value}}));
        EXPECT_EQ(saved["books_locked_until"], c.stored) << c.value.dump();
    }
}

// One row in sales, purchases, payments or expenses is enough to fix the month, whatever its
// status: cancelled and deleted rows count too. Each case enters a single kind in its own
// database, so every table is shown to matter by itself.
TEST(CompanyProfile, FinancialYearIsFixedOnceVouchersExist) {
    const std::string refused = "The financial year can't be moved once bills, payments or expenses have been entered";
    struct Case {
        const char* what;
        const char* sql;
    };
    // The payment needs a customer to point at, so its SQL holds two statements and relies on the
    // first customer of a new database getting id 1.
    const Case cases[] = {
        {"a live sale",
         "INSERT INTO sales (uuid, doc_date, created_at, updated_at) VALUES ('s1', '2026-04-02', 1, 1)"},
        {"a cancelled sale",
         "INSERT INTO sales (uuid, doc_date, status, created_at, updated_at) "
         "VALUES ('s1', '2026-04-02', 'cancelled', 1, 1)"},
        {"a deleted sale",
         "INSERT INTO sales (uuid, doc_date, created_at, updated_at, deleted_at) VALUES ('s1', '2026-04-02', 1, 1, 2)"},
        {"a purchase",
         "INSERT INTO purchases (uuid, doc_date, created_at, updated_at) VALUES ('p1', '2026-04-02', 1, 1)"},
        {"a payment",
         "INSERT INTO customers (uuid, name, created_at, updated_at) VALUES ('c1', 'Ravi', 1, 1);"
         "INSERT INTO payments (uuid, direction, customer_id, doc_date, amount, created_at, updated_at) "
         "VALUES ('pay1', 'in', 1, '2026-04-02', 100, 1, 1)"},
        {"an expense",
         "INSERT INTO expenses (uuid, doc_date, amount, created_at, updated_at, deleted_at) "
         "VALUES ('e1', '2026-04-02', 100, 1, 1, 5)"},
    };
    for (const auto& c : cases) {
        Books b;
        // With nothing entered the month moves at will.
        EXPECT_EQ(b.ok("company_update", input({{"financial_year_start_month", 1}}))["financial_year_start_month"], 1);
        // The month must be back at 4 before the row goes in. The final update sends no month and
        // so takes the default of 4; had 1 been stored, that call would count as a move and be
        // refused.
        EXPECT_EQ(b.ok("company_update", input({{"financial_year_start_month", 4}}))["financial_year_start_month"], 4);
        b.exec(c.sql);
        // The new name is valid by itself, so finding the old one afterwards shows that the
        // refusal stopped the whole update and not just the month.
        EXPECT_EQ(b.refusal("company_update", input({{"name", "Renamed"}, {"financial_year_start_month", 1}})),
                  refused)
            << c.what;
        // The refusal rolled everything back, the name included.
        EXPECT_EQ(b.ok("company_get")["name"], "Sharma Hardware") << c.what;
        // Resending the same month is fine.
        EXPECT_EQ(b.ok("company_update", input({{"name", "Renamed"}}))["name"], "Renamed") << c.what;
    }
}

// An update does not create the row when it is gone, as the count of 0 confirms. Reading the logo
// is more lenient and answers null where the other two commands refuse.
TEST(CompanyProfile, MissingRowIsNotFound) {
    Books b;
    b.exec("DELETE FROM company_profile");
    EXPECT_EQ(b.refusal("company_get"), "Company profile not found");
    EXPECT_EQ(b.refusal("company_update", input(json::object())), "Company profile not found");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM company_profile"), 0);
    EXPECT_EQ(b.ok("company_logo"), nullptr);
}

// get_company_profile takes the caller's Tx, so another service can read the profile within its
// own write transaction. Result carries a database failure and the optional inside it a missing
// row, which is why both are asserted before the value is used.
TEST(CompanyProfile, SharedReadWorksInsideACallersTransaction) {
    Books b;
    b.ok("company_update", input({{"gstin", "27AAPFU0939F1ZV"}, {"books_locked_until", "2025-03-31"}}));
    auto got = b.db->write([](database::Tx& tx) -> Result<std::optional<services::masters::CompanyProfile>> {
        return services::masters::get_company_profile(tx);
    });
    ASSERT_TRUE(got.ok()) << got.error().display();
    ASSERT_TRUE(got.value().has_value());
    // No state_code was sent; 27 is the start of the GSTIN.
    EXPECT_EQ(got.value()->state_code, std::optional<std::string>("27"));
    EXPECT_EQ(got.value()->books_locked_until, std::optional<std::string>("2025-03-31"));
    EXPECT_EQ(got.value()->gst_registration, "regular");
}
