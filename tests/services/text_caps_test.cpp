// Every text a record keeps is held to the longest the pages allow (or the cap stated where no
// page sets one): one character more is refused with its field's message and the books are not
// touched; exactly the cap is stored.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "backup/secrets.hpp"
#include "services/validation.hpp"
#include "test_support/books.hpp"
#include "test_support/memory_key_store.hpp"

namespace ferovanta {
namespace {

using json = nlohmann::ordered_json;
using test_support::Books;

// `n` characters of three bytes each, so a cap counted in bytes would be caught.
std::string chars(std::size_t n) {
    std::string out;
    // Each pass adds one character but three bytes, so chars(50) is 150 bytes long.
    for (std::size_t i = 0; i < n; ++i) out += "\xE0\xA4\xA8";  // न
    return out;
}

// An address of exactly `n` characters that the loose e-mail check takes.
std::string email(std::size_t n) { return chars(n - 6) + "@ex.in"; }

// Rows the connection has written since it opened: unchanged means nothing was stored.
std::int64_t writes(Books& b) { return b.count("SELECT total_changes()"); }

// Row ids the cases refer to. The test fills them in before it runs the table, and the argument
// builders read them only when called, so cases() itself needs no books.
struct Fixture {
    std::int64_t unit = 0, product = 0, customer = 0, supplier = 0, sale = 0, purchase = 0;
};

// One text field of one command. The test uses each case twice: first with cap + 1 characters,
// which must be refused, then with exactly cap, which must be stored.
struct Case {
    std::string command;
    std::size_t cap;
    // Compared whole with the refusal, so a changed label or number in the wording fails the case.
    std::string message;
    // The arguments carrying `text` in the field under test; `n` tells each call apart where a
    // record must be unique.
    std::function<json(const Fixture&, const std::string& text, int n)> args;
    // Builds a text of the asked length. E-mail rows replace it with email, because plain chars
    // has no @ and would be refused for its form, not its length. email needs a length of at least
    // 6, or its subtraction wraps round.
    std::function<std::string(std::size_t)> make = chars;
};

// Puts the text into an otherwise acceptable input and wraps it under "input". Commands that take
// their arguments at the top level, such as set_setting and sales_cancel, build their own object
// instead.
json with(json input, const std::string& key, const std::string& text) {
    // Set after the base fields, so a key already there is replaced and a new one is added.
    input[key] = text;
    return json{{"input", std::move(input)}};
}

// The item list shared by sales and purchases. It needs the product and unit ids to be filled in
// already; json::array keeps the single line inside a list.
json sale_line(const Fixture& f) {
    return json::array({json{{"product_id", f.product}, {"unit_id", f.unit}, {"quantity", 1000}, {"rate", 100}}});
}

// Builds the table. The helpers below take a field's key and return an argument builder that fills
// in the other fields the command needs, so the length of the text is the one fault in the
// over-long call.
std::vector<Case> cases() {
    const auto named = [](std::string command, std::string key) {
        // Captured by value, because the builder is called long after the helper's own parameters
        // are gone.
        return [command, key](const Fixture&, const std::string& text, int n) {
            // The number keeps names apart: the categories description row sends "categories7"
            // over the cap and "categories8" at it.
            json input = {{"name", command + std::to_string(n)}};
            return with(input, key, text);
        };
    };
    // Serves customers and suppliers alike, as both accept a name plus the field under test.
    const auto party = [](std::string key) {
        return [key](const Fixture&, const std::string& text, int n) {
            return with(json{{"name", "Party " + std::to_string(n)}}, key, text);
        };
    };
    const auto product = [](std::string key) {
        // Unlike the party builder, this one reads the fixture, since a product is sent with a
        // base unit.
        return [key](const Fixture& f, const std::string& text, int n) {
            return with(json{{"name", "Item " + std::to_string(n)}, {"base_unit_id", f.unit}}, key, text);
        };
    };
    const auto company = [](std::string key) {
        // The call updates the company instead of adding a record, so the name can stay the same
        // and the number goes unused.
        return [key](const Fixture&, const std::string& text, int) { return with(json{{"name", "Asha Hardware"}}, key, text); };
    };
    const auto sale = [](std::string key) {
        // Sales are not told apart by a name here, so the call number is ignored. The same holds
        // for purchases, payments and expenses below.
        return [key](const Fixture& f, const std::string& text, int) {
            return with(json{{"customer_id", f.customer}, {"doc_date", "2026-05-10"}, {"items", sale_line(f)}}, key, text);
        };
    };
    const auto purchase = [](std::string key) {
        return [key](const Fixture& f, const std::string& text, int) {
            return with(json{{"supplier_id", f.supplier}, {"doc_date", "2026-05-10"}, {"items", sale_line(f)}}, key, text);
        };
    };
    const auto payment = [](std::string key) {
        return [key](const Fixture& f, const std::string& text, int) {
            // An incoming payment is tied to the fixture's customer; the field under test is added
            // last.
            return with(json{{"direction", "in"}, {"customer_id", f.customer}, {"doc_date", "2026-05-10"},
                             {"amount", 100}, {"mode", "cash"}},
                        key, text);
        };
    };
    const auto expense = [](std::string key) {
        return [key](const Fixture&, const std::string& text, int) {
            return with(json{{"doc_date", "2026-05-10"}, {"amount", 100}, {"mode", "cash"}}, key, text);
        };
    };
    // Builds the expected refusal: longer("Symbol", 12) gives "Symbol can't be longer than 12
    // characters".
    const auto longer = [](std::string label, std::size_t cap) {
        return label + " can't be longer than " + std::to_string(cap) + " characters";
    };
    // Each row states its cap twice, once for the length of the text and once for the message, and
    // both must change together. Rows that test a name send it without a number: the over-long one
    // is refused, so only one record with that name is stored.
    std::vector<Case> out = {
        {"units_create", 50, longer("Name", 50),
         [](const Fixture&, const std::string& text, int) { return with(json{{"symbol", "u"}}, "name", text); }},
        {"units_create", 12, longer("Symbol", 12),
         [](const Fixture&, const std::string& text, int n) {
             // The symbol is under test here, so the name carries the call number to stay unique.
             return with(json{{"name", "Unit " + std::to_string(n)}}, "symbol", text);
         }},
        {"categories_create", 80, longer("Name", 80),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"categories_create", 300, longer("Description", 300), named("categories", "description")},
        {"brands_create", 80, longer("Name", 80),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"brands_create", 300, longer("Description", 300), named("brands", "description")},
        {"expense_categories_create", 80, longer("Name", 80),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"tax_rates_create", 40, longer("Name", 40),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}, {"rate", 1234}}}}; }},
        {"customers_create", 120, longer("Name", 120),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"customers_create", 120, longer("Company name", 120), party("company_name")},
        {"customers_create", 40, longer("Phone", 40), party("phone")},
        {"customers_create", 254, longer("Email", 254), party("email"), email},
        {"customers_create", 150, longer("Address line 1", 150), party("address_line1")},
        {"customers_create", 150, longer("Address line 2", 150), party("address_line2")},
        {"customers_create", 60, longer("City", 60), party("city")},
        {"customers_create", 60, longer("State", 60), party("state")},
        {"customers_create", 10, longer("Opening balance date", 10), party("opening_balance_date")},
        {"customers_create", 500, longer("Notes", 500), party("notes")},
        {"suppliers_create", 120, longer("Name", 120),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"suppliers_create", 500, longer("Notes", 500), party("notes")},
        {"products_create", 150, longer("Name", 150),
         [](const Fixture& f, const std::string& text, int) {
             return json{{"input", {{"name", text}, {"base_unit_id", f.unit}}}};
         }},
        {"products_create", 50, longer("SKU", 50), product("sku")},
        {"products_create", 50, longer("Barcode", 50), product("barcode")},
        {"products_create", 30, longer("Rack", 30), product("rack")},
        {"products_create", 500, longer("Notes", 500), product("notes")},
        {"company_update", 120, longer("Company name", 120),
         [](const Fixture&, const std::string& text, int) { return json{{"input", {{"name", text}}}}; }},
        {"company_update", 120, longer("Legal name", 120), company("legal_name")},
        {"company_update", 150, longer("Address line 1", 150), company("address_line1")},
        {"company_update", 150, longer("Address line 2", 150), company("address_line2")},
        {"company_update", 60, longer("City", 60), company("city")},
        {"company_update", 60, longer("State", 60), company("state")},
        {"company_update", 40, longer("Phone", 40), company("phone")},
        {"company_update", 254, longer("Email", 254), company("email"), email},
        {"company_update", 1000, longer("Invoice terms", 1000), company("invoice_terms")},
        {"company_update", 80, longer("Bank name", 80), company("bank_name")},
        {"company_update", 20, longer("Account number", 20), company("bank_account")},
        {"company_update", 11, longer("IFSC", 11), company("bank_ifsc")},
        {"company_update", 321, longer("UPI ID", 321), company("upi_id")},
        {"set_setting", 100, longer("Setting key", 100),
         [](const Fixture&, const std::string& text, int) { return json{{"key", text}, {"value", "1"}}; }},
        {"set_setting", 4096, longer("Setting value", 4096),
         [](const Fixture&, const std::string& text, int) { return json{{"key", "print_note"}, {"value", text}}; }},
        {"sales_create", 500, longer("Notes", 500), sale("notes")},
        {"sales_create", 20, longer("Payment mode", 20), sale("payment_mode")},
        {"purchases_create", 50, longer("Supplier bill no.", 50), purchase("supplier_invoice_no")},
        {"purchases_create", 500, longer("Notes", 500), purchase("notes")},
        {"purchases_create", 20, longer("Payment mode", 20), purchase("payment_mode")},
        {"payments_record", 50, longer("Reference", 50), payment("reference_no")},
        {"payments_record", 200, longer("Notes", 200), payment("notes")},
        {"expenses_create", 100, longer("Payee", 100), expense("payee")},
        {"expenses_create", 50, longer("Reference", 50), expense("reference_no")},
        {"expenses_create", 500, longer("Notes", 500), expense("notes")},
        {"stock_adjust", 200, longer("Reason", 200),
         [](const Fixture& f, const std::string& text, int) {
             // The field is sent as "notes", yet the refusal calls it "Reason"; the label in a row
             // follows the message, not the key.
             return with(json{{"product_id", f.product}, {"doc_date", "2026-05-10"}, {"direction", "in"}, {"quantity", 1000}},
                         "notes", text);
         }},
        {"sales_cancel", 200, longer("Reason", 200),
         [](const Fixture& f, const std::string& text, int) { return json{{"id", f.sale}, {"reason", text}}; }},
        {"purchases_cancel", 200, longer("Reason", 200),
         [](const Fixture& f, const std::string& text, int) { return json{{"id", f.purchase}, {"reason", text}}; }},
    };
    return out;
}

// Runs the whole table against one set of books, so records stored by earlier rows are still there
// for later ones. A failed EXPECT lets the remaining rows run, which is why each failure prints
// the command and message it belongs to.
TEST(TextCaps, OneCharacterOverTheCapIsRefusedAndNothingIsStoredTheCapItselfIsKept) {
    Books b;
    Fixture f;
    // Relies on newly opened books already holding at least one unit.
    f.unit = b.count("SELECT MIN(id) FROM units");
    // An id missing from the reply reads as 0.
    f.product = b.ok("products_create", {{"input", {{"name", "Paint"}, {"base_unit_id", f.unit}}}}).value("id", 0);
    f.customer = b.ok("customers_create", {{"input", {{"name", "Ravi"}}}}).value("id", 0);
    f.supplier = b.ok("suppliers_create", {{"input", {{"name", "Wholesale Co"}}}}).value("id", 0);
    // Built only now, because it copies the product and unit ids set above.
    const json items = sale_line(f);
    f.sale = b.ok("sales_create", {{"input", {{"doc_date", "2026-05-10"}, {"items", items}}}}).value("id", 0);
    f.purchase = b.ok("purchases_create", {{"input", {{"doc_date", "2026-05-10"}, {"items", items}}}}).value("id", 0);
    // The cancel rows at the end of the table need a real sale and purchase, so the test stops
    // here if either id is 0.
    ASSERT_GT(f.sale, 0);
    ASSERT_GT(f.purchase, 0);

    // Raised once per call, not per case: the first row uses 1 and 2, the second 3 and 4.
    int n = 0;
    for (const Case& c : cases()) {
        const std::string what = c.command + " / " + c.message;
        // Taken before the refused call and used for both checks: the count must be equal after
        // the refusal and higher after the text at the cap is accepted.
        const std::int64_t before = writes(b);
        // For the cancel rows this refusal must also leave the document uncancelled, since the
        // next call cancels the same one.
        EXPECT_EQ(b.refusal(c.command, c.args(f, c.make(c.cap + 1), ++n)), c.message) << what;
        EXPECT_EQ(writes(b), before) << what << ": something was written";

        const std::string at_cap = c.make(c.cap);
        // Confirms that the builder produced exactly the cap by the services' own counting. For an
        // e-mail of 254 that is 248 characters plus the six of "@ex.in".
        ASSERT_EQ(services::validation::count_characters(at_cap), c.cap);
        const commands::Reply kept = b.call(c.command, c.args(f, at_cap, ++n));
        // The reply is cut to 200 bytes to keep a failure readable.
        EXPECT_TRUE(kept.ok) << what << ": " << kept.value.dump().substr(0, 200);
        EXPECT_GT(writes(b), before) << what << ": the text at its cap was not stored";
    }
    // The cancellations at the cap kept their reasons.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sales WHERE status = 'cancelled' AND length(cancel_reason) = 200"), 1);
    // SQLite's length() counts characters in text, so the reason measures 200 although it holds
    // 600 bytes.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM purchases WHERE status = 'cancelled' AND length(cancel_reason) = 200"), 1);
}

// Text is counted after the trimming a field already does, and white space inside counts.
TEST(TextCaps, TrimmedFieldsAreCountedAsStored) {
    Books b;
    // 55 characters in all: three in front, 50 kept and two behind. Counting before trimming would
    // refuse it.
    const std::string padded = "  \t" + chars(50) + "\xE3\x80\x80 ";  // an ideographic space at the end
    EXPECT_TRUE(b.call("units_create", {{"input", {{"name", padded}, {"symbol", "u"}}}}).ok);
    // The pattern matches only a name ending in the repeated character, so white space left at the
    // end would find no row; a length of 50 shows that none was left in front either.
    EXPECT_EQ(b.count("SELECT length(name) FROM units WHERE name LIKE '%\xE0\xA4\xA8'"), 50);
    // 25 + 1 + 25 makes 51, one over, because the inner space is kept and counted.
    EXPECT_EQ(b.refusal("units_create", {{"input", {{"name", chars(25) + " " + chars(25)}, {"symbol", "u"}}}}),
              "Name can't be longer than 50 characters");
}

// Other faults are still reported first, in the words they always had.
TEST(TextCaps, EarlierRefusalsKeepTheirPlace) {
    Books b;
    // Each input in this test has two faults. Here the name is one over its cap of 50, but the
    // blank symbol is what gets reported.
    EXPECT_EQ(b.refusal("units_create", {{"input", {{"name", chars(51)}, {"symbol", " "}}}}), "Symbol is required");
    EXPECT_EQ(b.refusal("customers_create", {{"input", {{"name", chars(121)}, {"email", "no-at-sign"}}}}),
              "Enter a valid email address");
    // The name is one over its cap of 40, and the rate's range is still reported first.
    EXPECT_EQ(b.refusal("tax_rates_create", {{"input", {{"name", chars(41)}, {"rate", 10'001}}}}),
              "Rate must be between 0 and 100%");
}

TEST(TextCaps, APassphraseOverTheValueCapIsNotKept) {
    // Declared before the books, so it is in place when they open and is destroyed after them.
    test_support::ScopedMemoryKeyring keyring;
    Books b;
    EXPECT_EQ(b.refusal("set_setting", {{"key", "backup_passphrase"}, {"value", std::string(4097, 'p')}}),
              "Setting value can't be longer than 4096 characters");
    // The settings show a flag for the passphrase; it must still be "0" after the refusal.
    EXPECT_EQ(b.ok("get_settings")["backup_passphrase_set"], "0");
    EXPECT_TRUE(b.call("set_setting", {{"key", "backup_passphrase"}, {"value", std::string(4096, 'p')}}).ok);
    // The flag turning to "1" shows that the earlier "0" came from the refusal and is not a fixed
    // answer.
    EXPECT_EQ(b.ok("get_settings")["backup_passphrase_set"], "1");
}

TEST(TextCaps, CountingAndCutting) {
    using services::validation::count_characters;
    using services::validation::first_characters;
    EXPECT_EQ(count_characters(""), 0u);
    EXPECT_EQ(count_characters("abc"), 3u);
    // The literal is split because a hex escape takes in any hex digits that follow, and "5" would
    // become part of it. The "b" two lines down is split off for the same reason.
    EXPECT_EQ(count_characters("\xE2\x82\xB9" "5"), 2u);        // ₹5
    EXPECT_EQ(count_characters("\xF0\x9F\x99\x82"), 1u);        // one emoji, four bytes
    EXPECT_EQ(count_characters("a\xFF" "b"), 3u);              // an ill-formed byte is one
    // Two characters are six bytes here; the cut falls between characters, never inside one.
    EXPECT_EQ(first_characters("\xE2\x82\xB9\xE2\x82\xB9" "5", 2), "\xE2\x82\xB9\xE2\x82\xB9");
    // A limit beyond the end returns the whole text.
    EXPECT_EQ(first_characters("ab", 5), "ab");
    EXPECT_EQ(first_characters("ab", 0), "");
    // An absent optional passes even with a cap of 0, as there is no text to measure.
    EXPECT_EQ(services::validation::ensure_fits("Name", std::optional<std::string>(), 0).ok(), true);
}

}  // namespace
}  // namespace ferovanta
