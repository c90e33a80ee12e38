/*
 * Sends the customer and supplier commands to a Books object and checks the JSON they answer, the
 * wording of their refusals and the rows left afterwards. Most tests run one body for two Kind
 * records: cmd() forms the command name and party() the input, so both tables are held to the same
 * rules. A test reads answers through b.ok, refusal texts through b.refusal, and uses b.exec to
 * put in by SQL the bills and payments that the party commands don't make. Where a body loops over
 * kinds or delete cases, each pass makes its own Books, so rows and ids don't carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/books.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using test_support::Books;
using test_support::keys_of;

namespace {

// Starts from a valid name and lays the given fields over it, so a test lists just what it is
// about. A given name replaces the default: {{"name", "cherry"}} sends only cherry. The json type
// keeps keys in insertion order, so name stays first and the other fields follow in the order
// written.
json party(json fields) {
    json in = {{"name", "Ravi Traders"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) in[it.key()] = it.value();
    return {{"input", in}};
}

// Keeps the order of the answer, so comparing the result checks the sorting as well as which
// parties are listed.
std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    return out;
}

// The parts in which the two kinds differ: res is the prefix of the command names, not_found the
// answer to an update without a live row, and refusal the answer to a delete that is held back.
struct Kind {
    const char* res;
    const char* not_found;
    const char* refusal;
};
const Kind kCustomers{"customers", "Customer not found",
                      "This customer has an opening balance, bills or payments, so it can't be deleted. Untick "
                      "Active to hide it from new bills."};
const Kind kSuppliers{"suppliers", "Supplier not found",
                      "This supplier has an opening balance, bills or payments, so it can't be deleted. Untick "
                      "Active to hide it from new bills."};

std::string cmd(const Kind& k, const char* verb) { return std::string(k.res) + "_" + verb; }

}  // namespace

TEST(PartiesCreate, AnswersTheNormalisedRowWithItsKeysInOrder) {
    for (const Kind& k : {kCustomers, kSuppliers}) {
        SCOPED_TRACE(k.res);
        Books b;
        // The input mixes padding, blank texts and a state that disagrees with the GSTIN, so the
        // checks below can tell trimming, clearing and deriving apart.
        const json p = b.ok(cmd(k, "create"), party({{"name", "  Ravi Traders "},
                                                     {"company_name", " \t "},
                                                     {"gstin", " 32aaacr5055k1zg "},
                                                     {"state", "Madras"},
                                                     {"phone", " 98470 12345 "},
                                                     {"email", " ravi@traders.in "},
                                                     {"city", " Kochi "},
                                                     {"pincode", "682 001"},
                                                     {"opening_balance", -250000},
                                                     {"opening_balance_date", " 1.4.2026 "},
                                                     {"credit_limit", 5000000},
                                                     {"notes", "   "},
                                                     {"gst_registration", "composition"}}));
        // The comparison is by position, so a key that is added, dropped or moved in the answer
        // fails here.
        EXPECT_EQ(keys_of(p), (std::vector<std::string>{
                                  "id", "uuid", "name", "company_name", "gstin", "state_code", "phone", "email",
                                  "address_line1", "address_line2", "city", "state", "pincode", "opening_balance",
                                  "opening_balance_date", "credit_limit", "is_active", "notes", "gst_registration",
                                  "created_at", "updated_at"}));
        EXPECT_EQ(p["name"], "Ravi Traders");
        // A text of spaces and tabs is stored as null, not as an empty string; notes below goes
        // the same way.
        EXPECT_EQ(p["company_name"], nullptr);
        EXPECT_EQ(p["gstin"], "32AAACR5055K1ZG");
        // The first two characters of the GSTIN, 32, give the state code, and the code gives the
        // state name. That name replaces the typed "Madras".
        EXPECT_EQ(p["state_code"], "32");
        EXPECT_EQ(p["state"], "Kerala");
        EXPECT_EQ(p["phone"], "98470 12345");
        EXPECT_EQ(p["email"], "ravi@traders.in");
        EXPECT_EQ(p["city"], "Kochi");
        EXPECT_EQ(p["address_line1"], nullptr);
        // The PIN code loses its inner space too, while the phone number above keeps the one
        // between its groups and is only trimmed at the ends.
        EXPECT_EQ(p["pincode"], "682001");
        EXPECT_EQ(p["opening_balance"], -250000);
        EXPECT_EQ(p["opening_balance_date"], "1.4.2026");  // its form is the user's
        EXPECT_EQ(p["credit_limit"], 5000000);
        EXPECT_EQ(p["is_active"], true);
        EXPECT_EQ(p["notes"], nullptr);
        EXPECT_EQ(p["gst_registration"], "composition");
        EXPECT_EQ(p["created_at"], p["updated_at"]);
        // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
        EXPECT_EQ(p["uuid"].get<std::string>().size(), 36u);
        // Create must answer the row as a later read gives it, with the same values and the same
        // key order.
        EXPECT_EQ(b.ok(cmd(k, "get"), {{"id", p["id"]}}), p);

        // Only a name: the defaults.
        const json bare = b.ok(cmd(k, "create"), party(json::object()));
        EXPECT_EQ(bare["opening_balance"], 0);
        EXPECT_EQ(bare["credit_limit"], 0);
        EXPECT_EQ(bare["is_active"], true);
        EXPECT_EQ(bare["gst_registration"], "regular");
        EXPECT_EQ(bare["state"], nullptr);
        // A typed state stays when there is neither GSTIN nor state code; twins are allowed.
        const json typed = b.ok(cmd(k, "create"), party({{"state", " Kerela "}, {"phone", "98470 12345"}}));
        EXPECT_EQ(typed["state"], "Kerela");
        EXPECT_EQ(typed["state_code"], nullptr);
        // A one-digit state code is padded to two digits, so "7" is answered as "07".
        EXPECT_EQ(b.ok(cmd(k, "create"), party({{"state_code", "7"}}))["state_code"], "07");
    }
}

TEST(PartiesCreate, RefusalsInValidationOrder) {
    const std::string typo = "GSTIN has a typo \xE2\x80\x94 its last character does not match";
    const std::string reg = "GST registration must be regular, composition or unregistered";
    struct Case {
        json fields;
        std::string expected;
    };
    // Several rows carry two faults, and the expected text belongs to the one checked first.
    // Together they fix the order: name, GSTIN and state code, e-mail, PIN code, registration,
    // opening balance, credit limit. For example, a 14-character GSTIN sent with the e-mail "x"
    // answers the GSTIN text. The amounts at the end lie one hundredth of a rupee outside the cap
    // or at the ends of the 64-bit range; INT64_MIN has no positive counterpart there, so a check
    // that negated it would overflow.
    const Case cases[] = {
        {{{"name", "   "}, {"gstin", "x"}}, "Name is required"},
        {{{"gstin", "32AAACR5055K1Z"}, {"email", "x"}}, "GSTIN must be exactly 15 characters"},
        {{{"gstin", "3AAAACR5055K1ZG"}}, "GSTIN starts with 2 digits, then letters and digits only"},
        {{{"gstin", "96AAACR5055K1Z2"}}, "GSTIN does not start with a valid GST state code"},
        {{{"gstin", "32AAACR5055K1ZH"}, {"email", "x"}}, typo},
        {{{"state_code", "28"}, {"email", "x"}}, "'28' is not a GST state code"},
        {{{"gstin", "27AAPFU0939F1ZV"}, {"state_code", "96"}},
         "The GSTIN is registered in Maharashtra (27), but the state is Outside India (export) (96)"},
        // E-mail before PIN code for parties.
        {{{"email", "@traders.in"}, {"pincode", "1"}}, "Enter a valid email address"},
        {{{"pincode", "68200"}, {"gst_registration", "x"}}, "PIN code must be 6 digits"},
        {{{"pincode", "68200A"}}, "PIN code must be 6 digits"},
        {{{"gst_registration", "Regular"}, {"opening_balance", 100000000000}}, reg},
        {{{"gst_registration", " regular"}}, reg},
        // Money caps.
        {{{"opening_balance", 99999999901}}, "Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00"},
        {{{"opening_balance", -99999999901}}, "Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00"},
        {{{"opening_balance", INT64_MIN}, {"credit_limit", INT64_MAX}},
         "Opening balance must be between -₹999,999,999.00 and ₹999,999,999.00"},
        {{{"credit_limit", INT64_MAX}}, "Credit limit must be between -₹999,999,999.00 and ₹999,999,999.00"},
        {{{"credit_limit", -99999999901}}, "Credit limit must be between -₹999,999,999.00 and ₹999,999,999.00"},
    };
    for (const Kind& k : {kCustomers, kSuppliers}) {
        Books b;
        // The updates below need a live party to aim at, so that a refusal can be put down to the
        // fields and not to a missing row.
        const std::int64_t id = b.ok(cmd(k, "create"), party(json::object()))["id"];
        const json stored = b.ok(cmd(k, "get"), {{"id", id}});
        for (const auto& c : cases) {
            EXPECT_EQ(b.refusal(cmd(k, "create"), party(c.fields)), c.expected) << k.res << " " << c.fields.dump();
            json upd = party(c.fields);
            upd["id"] = id;
            EXPECT_EQ(b.refusal(cmd(k, "update"), upd), c.expected) << k.res << " update " << c.fields.dump();
        }
        // One row means that none of the refused creates stored anything, and the read after it
        // shows that no refused update touched the stored party, its updated_at included.
        EXPECT_EQ(b.ok(cmd(k, "list")).size(), 1u);
        EXPECT_EQ(b.ok(cmd(k, "get"), {{"id", id}}), stored);
    }
    // The caps themselves are accepted.
    Books b;
    // Amounts are in hundredths of a rupee, so 99999999900 is 999,999,999.00. Both ends of the
    // range are inclusive; one more on either side is refused in the table above.
    const json edge = b.ok("customers_create", party({{"opening_balance", -99999999900}, {"credit_limit", 99999999900}}));
    EXPECT_EQ(edge["opening_balance"], -99999999900);
    EXPECT_EQ(edge["credit_limit"], 99999999900);
}

TEST(PartiesCreate, InputReaderWordsMismatches) {
    Books b;
    // Type errors are worded while the input is read. They start with the argument and command
    // name, which the validation messages don't have.
    const std::string head = "invalid args `input` for command `suppliers_create`: ";
    struct Case {
        json input;
        std::string reason;
    };
    // Null is refused for the name, the amounts, the flag and the registration.
    // 9223372036854775808 is one above the largest signed 64-bit integer, so it is reported as an
    // invalid value and not as an invalid type.
    const Case cases[] = {
        {"Ravi", "invalid type: string \"Ravi\", expected struct PartyInput"},
        {{{"phone", "1"}}, "missing field `name`"},
        {{{"name", nullptr}}, "invalid type: null, expected a string"},
        {{{"name", "R"}, {"opening_balance", nullptr}}, "invalid type: null, expected i64"},
        {{{"name", "R"}, {"opening_balance", 10.5}}, "invalid type: floating point `10.5`, expected i64"},
        {{{"name", "R"}, {"credit_limit", "0"}}, "invalid type: string \"0\", expected i64"},
        {{{"name", "R"}, {"opening_balance", 9223372036854775808ULL}},
         "invalid value: integer `9223372036854775808`, expected i64"},
        {{{"name", "R"}, {"is_active", nullptr}}, "invalid type: null, expected a boolean"},
        {{{"name", "R"}, {"is_active", 1}}, "invalid type: integer `1`, expected a boolean"},
        {{{"name", "R"}, {"gst_registration", nullptr}}, "invalid type: null, expected a string"},
        {{{"name", "R"}, {"gstin", 27}}, "invalid type: integer `27`, expected a string"},
        {{{"notes", json::array()}, {"name", "R"}}, "invalid type: a sequence, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.refusal("suppliers_create", {{"input", c.input}}), head + c.reason) << c.input.dump();
    // Null is none for the optional texts.
    EXPECT_TRUE(b.call("suppliers_create", {{"input", {{"name", "R"}, {"gstin", nullptr}, {"notes", nullptr}}}}).ok);
}

TEST(PartiesUpdate, RewritesEveryFieldAndKeepsIdentity) {
    for (const Kind& k : {kCustomers, kSuppliers}) {
        SCOPED_TRACE(k.res);
        Books b;
        const json p = b.ok(cmd(k, "create"), party({{"phone", "111"}, {"notes", "first"}, {"opening_balance", 100}}));
        // This input is the whole new record, not a patch: phone, notes and the opening balance
        // were set at creation and are left out here.
        const json up = b.ok(cmd(k, "update"), {{"id", p["id"]},
                                                {"input",
                                                 {{"name", "Ravi & Sons"},
                                                  {"is_active", false},
                                                  {"gstin", "29AAGCB7383J1Z4"},
                                                  {"gst_registration", "unregistered"}}}});
        EXPECT_EQ(up["name"], "Ravi & Sons");
        EXPECT_EQ(up["phone"], nullptr);  // absent clears
        EXPECT_EQ(up["notes"], nullptr);
        // The balance goes from 100 back to the default 0 because it was not sent. A caller that
        // wants to keep it must send it again.
        EXPECT_EQ(up["opening_balance"], 0);
        EXPECT_EQ(up["is_active"], false);
        EXPECT_EQ(up["state_code"], "29");
        EXPECT_EQ(up["state"], "Karnataka");
        EXPECT_EQ(up["gst_registration"], "unregistered");
        EXPECT_EQ(up["uuid"], p["uuid"]);
        EXPECT_EQ(up["created_at"], p["created_at"]);
        // Inactive parties are listed and read like active ones.
        EXPECT_EQ(names(b.ok(cmd(k, "list"))), std::vector<std::string>{"Ravi & Sons"});

        // An id without a row and a deleted party get the same refusal from an update. A get
        // answers null for both, with no error.
        EXPECT_EQ(b.refusal(cmd(k, "update"), {{"id", 5555}, {"input", {{"name", "X"}}}}), k.not_found);
        b.ok(cmd(k, "delete"), {{"id", p["id"]}});
        EXPECT_EQ(b.refusal(cmd(k, "update"), {{"id", p["id"]}, {"input", {{"name", "X"}}}}), k.not_found);
        EXPECT_EQ(b.ok(cmd(k, "get"), {{"id", p["id"]}}), nullptr);
        EXPECT_EQ(b.ok(cmd(k, "get"), {{"id", 5555}}), nullptr);
    }
}

TEST(PartiesList, SearchesNameCompanyAndPhoneWithWildcards) {
    for (const Kind& k : {kCustomers, kSuppliers}) {
        SCOPED_TRACE(k.res);
        Books b;
        b.ok(cmd(k, "create"), party({{"name", "banana Stores"}, {"phone", "98470 11111"}}));
        b.ok(cmd(k, "create"), party({{"name", "Apple Hardware"}, {"company_name", "Apple Traders Pvt Ltd"}}));
        b.ok(cmd(k, "create"), party({{"name", "cherry"}, {"phone", "0484 2398000"}, {"is_active", false}}));
        b.ok(cmd(k, "create"), party({{"name", "Dates_and_Co"}, {"notes", "apple supplier"}}));
        // Apricot is deleted again at once and must be missing from the results below, even when
        // no search is given.
        const json gone = b.ok(cmd(k, "create"), party({{"name", "Apricot"}}));
        b.ok(cmd(k, "delete"), {{"id", gone["id"]}});

        // The order ignores case. Sorting by bytes would put "Dates_and_Co" before "banana
        // Stores", since capitals come first there.
        const std::vector<std::string> all{"Apple Hardware", "banana Stores", "cherry", "Dates_and_Co"};
        struct Case {
            json args;
            std::vector<std::string> expected;
        };
        // "98" finds both 98470 11111 and the middle of 0484 2398000. An underscore stands for one
        // character, so "b_n" matches "ban" in banana, and % stands for a run of characters, so
        // "a%e" fits "ate" in Dates. The text is not trimmed, which is why " cherry" finds
        // nothing.
        const Case cases[] = {
            {json::object(), all},
            {{{"search", nullptr}}, all},
            {{{"search", ""}}, all},
            {{{"search", "98"}}, {"banana Stores", "cherry"}},
            {{{"search", "TRADERS"}}, {"Apple Hardware"}},
            {{{"search", "supplier"}}, {}},  // notes are not searched
            {{{"search", "b_n"}}, {"banana Stores"}},
            {{{"search", "a%e"}}, {"Apple Hardware", "banana Stores", "Dates_and_Co"}},
            {{{"search", "_"}}, all},
            {{{"search", " cherry"}}, {}},
        };
        for (const auto& c : cases) EXPECT_EQ(names(b.ok(cmd(k, "list"), c.args)), c.expected) << c.args.dump();
    }
}

TEST(PartiesDelete, GuardsOfEachKind) {
    struct Case {
        const char* what;
        const Kind* kind;
        // Run after the party is created. The id is written into the text in place of ?P, and an
        // empty string means that nothing is added.
        const char* sql;  // ?P is the party's id
        bool blocks;
    };
    // What counts is whether the bill or payment is deleted, not its status: a cancelled sale
    // still blocks, while the same kind of row with deleted_at set does not. In the last case the
    // added customer has to get the supplier's id, which relies on both tables numbering their
    // first row alike.
    const Case cases[] = {
        {"nothing", &kCustomers, "", false},
        {"an opening balance", &kCustomers, "UPDATE customers SET opening_balance = 100 WHERE id = ?P", true},
        {"a negative opening balance", &kSuppliers, "UPDATE suppliers SET opening_balance = -1 WHERE id = ?P", true},
        {"a cancelled sale", &kCustomers,
         "INSERT INTO sales (uuid, customer_id, doc_date, status, created_at, updated_at) "
         "VALUES ('s', ?P, '2026-04-01', 'cancelled', 1, 1)",
         true},
        {"a sales return", &kCustomers,
         "INSERT INTO sales (uuid, doc_type, customer_id, doc_date, created_at, updated_at) "
         "VALUES ('s', 'sale_return', ?P, '2026-04-01', 1, 1)",
         true},
        {"a deleted sale", &kCustomers,
         "INSERT INTO sales (uuid, customer_id, doc_date, created_at, updated_at, deleted_at) "
         "VALUES ('s', ?P, '2026-04-01', 1, 1, 2)",
         false},
        {"a live receipt", &kCustomers,
         "INSERT INTO payments (uuid, direction, customer_id, doc_date, amount, created_at, updated_at) "
         "VALUES ('r', 'in', ?P, '2026-04-01', 100, 1, 1)",
         true},
        {"a deleted receipt", &kCustomers,
         "INSERT INTO payments (uuid, direction, customer_id, doc_date, amount, created_at, updated_at, deleted_at) "
         "VALUES ('r', 'in', ?P, '2026-04-01', 100, 1, 1, 2)",
         false},
        {"a purchase", &kSuppliers,
         "INSERT INTO purchases (uuid, supplier_id, doc_date, status, created_at, updated_at) "
         "VALUES ('p', ?P, '2026-04-01', 'cancelled', 1, 1)",
         true},
        {"a deleted purchase", &kSuppliers,
         "INSERT INTO purchases (uuid, supplier_id, doc_date, created_at, updated_at, deleted_at) "
         "VALUES ('p', ?P, '2026-04-01', 1, 1, 2)",
         false},
        {"a live payment out", &kSuppliers,
         "INSERT INTO payments (uuid, direction, supplier_id, doc_date, amount, created_at, updated_at) "
         "VALUES ('o', 'out', ?P, '2026-04-01', 100, 1, 1)",
         true},
        // A sale of a customer with the same id does not hold a supplier back.
        {"another kind's bill", &kSuppliers,
         "INSERT INTO customers (uuid, name, created_at, updated_at) VALUES ('c', 'C', 1, 1);"
         "INSERT INTO sales (uuid, customer_id, doc_date, created_at, updated_at) VALUES ('s', ?P, '2026-04-01', 1, 1)",
         false},
    };
    for (const auto& c : cases) {
        // With its own Books, a case can reuse fixed uuids such as 's', and a blocking row can't
        // affect the next case.
        Books b;
        const Kind& k = *c.kind;
        const std::int64_t id = b.ok(cmd(k, "create"), party(json::object()))["id"];
        std::string sql = c.sql;
        // The search starts again from the front after each replacement. That ends because the
        // digits of an id can't form another ?P.
        for (auto pos = sql.find("?P"); pos != std::string::npos; pos = sql.find("?P"))
            sql.replace(pos, 2, std::to_string(id));
        if (!sql.empty()) b.exec(sql);
        if (c.blocks) {
            EXPECT_EQ(b.refusal(cmd(k, "delete"), {{"id", id}}), k.refusal) << c.what;
            EXPECT_NE(b.ok(cmd(k, "get"), {{"id", id}}), nullptr) << c.what;
        } else {
            // Null is the whole answer of a successful delete; the get that follows shows that the
            // party can no longer be read.
            EXPECT_EQ(b.ok(cmd(k, "delete"), {{"id", id}}), nullptr) << c.what;
            EXPECT_EQ(b.ok(cmd(k, "get"), {{"id", id}}), nullptr) << c.what;
        }
    }
}

TEST(PartiesDelete, ClearingTheBalanceUnblocksAndRepeatsSucceed) {
    Books b;
    const json p = b.ok("customers_create", party({{"opening_balance", 100}}));
    EXPECT_EQ(b.refusal("customers_delete", {{"id", p["id"]}}), kCustomers.refusal);
    b.ok("customers_update", {{"id", p["id"]}, {"input", {{"name", "Ravi Traders"}, {"opening_balance", 0}}}});
    EXPECT_EQ(b.ok("customers_delete", {{"id", p["id"]}}), nullptr);

    const json s = b.ok("suppliers_create", party(json::object()));
    // Deleting an id that has no row succeeds as well, so a caller need not check first.
    EXPECT_EQ(b.ok("suppliers_delete", {{"id", 123456}}), nullptr);
    EXPECT_EQ(b.ok("suppliers_delete", {{"id", s["id"]}}), nullptr);
    // Sets an old stamp by hand, so that a repeated delete can be seen to write a new one: the
    // value read back must be above 7.
    b.exec("UPDATE suppliers SET deleted_at = 7, updated_at = 7");
    EXPECT_EQ(b.ok("suppliers_delete", {{"id", s["id"]}}), nullptr);
    EXPECT_GT(b.count("SELECT deleted_at FROM suppliers WHERE id = " + std::to_string(s["id"].get<std::int64_t>())), 7);
    // The repeat stamps both columns with the same value. The count is 1 because this Books holds
    // a single supplier.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM suppliers WHERE deleted_at = updated_at"), 1);
}
