/*
 * Tests the unit commands (list, get, create, update, delete) by sending them to Books with JSON
 * arguments and comparing replies, refusal texts and, in places, the rows themselves through SQL.
 * Deletion is soft: the row stays with deleted_at set, disappears from list and get, and gives up
 * its name. Names are unique among live units with only ASCII case ignored, while symbols may
 * repeat. Tests that need an exact list start from EmptyUnits; the deletion guard test needs the
 * seeded units, since its SQL refers to unit 1.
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

const std::string kTaken = "A unit with this name already exists";

json unit(const char* name, const char* symbol) { return {{"input", {{"name", name}, {"symbol", symbol}}}}; }

std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    return out;
}

// Books whose seeded units are all deleted, so lists show only what a test creates.
struct EmptyUnits : Books {
    // Runs after the Books constructor has filled the table. Marking the rows deleted is enough,
    // because lists and the duplicate test skip them, so a test can create "Box" or "Dozen"
    // whatever was seeded.
    EmptyUnits() { exec("UPDATE units SET deleted_at = 1"); }
};

}  // namespace

TEST(UnitsCreate, TrimsAndAnswersTheSavedRow) {
    EmptyUnits b;
    const json u = b.ok("units_create", unit("  Box ", " Bx"));
    EXPECT_EQ(keys_of(u), (std::vector<std::string>{"id", "uuid", "name", "symbol", "created_at", "updated_at"}));
    EXPECT_EQ(u["name"], "Box");
    EXPECT_EQ(u["symbol"], "Bx");
    EXPECT_EQ(u["created_at"], u["updated_at"]);
    const std::string uuid = u["uuid"];
    // In the 36-character form of 8-4-4-4-12 digits, index 14 opens the third group (8+1+4+1),
    // where the version digit stands, so '4' means a random uuid. The next check demands
    // lower-case hex.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(uuid.find_first_of("ABCDEF"), std::string::npos);
    // Reading the unit back must give exactly the create reply, so that reply matches what was
    // stored.
    EXPECT_EQ(b.ok("units_get", {{"id", u["id"]}}), u);
}

TEST(UnitsCreate, RefusalsInOrder) {
    struct Case {
        const char* command;
        json args;  // "id" -1 is replaced by the id of the live unit "Box"
        std::string expected;
    };
    // Id 999 names no unit. With a valid input it gives "Unit not found", but with an empty name
    // the name rule answers first, so validation also comes before the row lookup. The -1 cases
    // try to rename Box to the name of the other live unit, in the same and in a different case.
    const Case cases[] = {
        {"units_create", unit("", ""), "Name is required"},
        {"units_create", unit(" \t\n", "Bx"), "Name is required"},
        {"units_create", unit("Crate", " "), "Symbol is required"},
        {"units_create", unit("Box", "B"), kTaken},
        {"units_create", unit("BOX", "B"), kTaken},
        {"units_create", unit(" box ", "B"), kTaken},
        // Validation refuses before the duplicate test.
        {"units_create", unit("Box", ""), "Symbol is required"},
        {"units_update", {{"id", 999}, {"input", {{"name", "Crate"}, {"symbol", "Cr"}}}}, "Unit not found"},
        {"units_update", {{"id", 999}, {"input", {{"name", ""}, {"symbol", "Cr"}}}}, "Name is required"},
        {"units_update", {{"id", -1}, {"input", {{"name", "Dozen"}, {"symbol", "D"}}}}, kTaken},
        {"units_update", {{"id", -1}, {"input", {{"name", "dozen"}, {"symbol", "D"}}}}, kTaken},
    };
    for (const auto& c : cases) {
        // Each case starts with just Box and Dozen, and the list afterwards must still hold
        // exactly those two, so a refused command leaves no new or renamed unit behind.
        EmptyUnits b;
        const std::int64_t box = b.ok("units_create", unit("Box", "Bx"))["id"];
        b.ok("units_create", unit("Dozen", "Dz"));
        json args = c.args;
        // The table is built before any unit exists, so the real id can only be filled in here.
        if (args.contains("id") && args["id"] == -1) args["id"] = box;
        EXPECT_EQ(b.refusal(c.command, args), c.expected) << c.command << " " << args.dump();
        EXPECT_EQ(names(b.ok("units_list")), (std::vector<std::string>{"Box", "Dozen"})) << args.dump();
    }
}

TEST(UnitsCreate, InputReaderWordsMismatches) {
    Books b;
    const std::string head = "invalid args `input` for command `units_create`: ";
    struct Case {
        json input;
        std::string reason;
    };
    // Fields are looked for in the order name, symbol: an empty object is reported as lacking
    // `name`. An empty reason marks input that must be accepted, here one with an unknown extra
    // key, which is ignored.
    const Case cases[] = {
        {"Box", "invalid type: string \"Box\", expected struct UnitInput"},
        {nullptr, "invalid type: null, expected struct UnitInput"},
        {json::object(), "missing field `name`"},
        {{{"name", "Box"}}, "missing field `symbol`"},
        {{{"symbol", "Bx"}}, "missing field `name`"},
        {{{"name", "Box"}, {"symbol", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"name", nullptr}, {"symbol", "Bx"}}, "invalid type: null, expected a string"},
        {{{"name", "Crate"}, {"symbol", "Cr"}, {"extra", 1}}, ""},
    };
    for (const auto& c : cases) {
        const commands::Reply r = b.call("units_create", {{"input", c.input}});
        if (c.reason.empty()) {
            EXPECT_TRUE(r.ok) << r.value.dump();
        } else {
            // On refusal the reply's value is the message itself, compared here in full with its
            // prefix.
            EXPECT_EQ(r.value, head + c.reason) << c.input.dump();
        }
    }
}

TEST(UnitsCreate, DuplicateTestIgnoresOnlyAsciiCaseAndDeletedRows) {
    EmptyUnits b;
    b.ok("units_create", unit("\xC3\x89tui", "E"));                // Étui
    // Both names are live together, so É and é count as different letters here. Tax rate search,
    // in contrast, folds them.
    EXPECT_TRUE(b.call("units_create", unit("\xC3\xA9tui", "e")).ok);  // étui: not an ASCII letter
    const std::int64_t box = b.ok("units_create", unit("Box", "Bx"))["id"];
    b.ok("units_delete", {{"id", box}});
    const json again = b.ok("units_create", unit("Box", "Bx"));
    // Reusing a deleted unit's name makes a new row rather than reviving the old one, hence a
    // different id and a single live "Box".
    EXPECT_NE(again["id"], box);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM units WHERE name = 'Box' AND deleted_at IS NULL"), 1);
    // Symbols may repeat.
    EXPECT_TRUE(b.call("units_create", unit("Carton", "Bx")).ok);
}

TEST(UnitsUpdate, KeepsIdentityAndLeavesItselfOutOfTheDuplicateTest) {
    EmptyUnits b;
    const json box = b.ok("units_create", unit("box", "b"));
    // "box" and "Box" are equal once ASCII case is ignored, so this rename would be refused if the
    // unit were compared with itself.
    const json up = b.ok("units_update", {{"id", box["id"]}, {"input", {{"name", " Box "}, {"symbol", "Bx"}}}});
    EXPECT_EQ(up["name"], "Box");
    EXPECT_EQ(up["symbol"], "Bx");
    EXPECT_EQ(up["uuid"], box["uuid"]);
    EXPECT_EQ(up["created_at"], box["created_at"]);
    // Not strictly greater, because both calls may fall on the same clock reading.
    EXPECT_GE(up["updated_at"].get<std::int64_t>(), box["updated_at"].get<std::int64_t>());
    // Same name, new symbol.
    EXPECT_EQ(b.ok("units_update", {{"id", box["id"]}, {"input", {{"name", "Box"}, {"symbol", "BX"}}}})["symbol"],
              "BX");

    b.ok("units_delete", {{"id", box["id"]}});
    EXPECT_EQ(b.refusal("units_update", {{"id", box["id"]}, {"input", {{"name", "Box"}, {"symbol", "B"}}}}),
              "Unit not found");
    EXPECT_EQ(b.ok("units_get", {{"id", box["id"]}}), nullptr);
    EXPECT_EQ(b.ok("units_get", {{"id", 424242}}), nullptr);
}

TEST(UnitsList, SearchIsAnUntrimmedLikePatternAndSortIgnoresAsciiCase) {
    EmptyUnits b;
    b.ok("units_create", unit("kg", "k"));
    b.ok("units_create", unit("Dozen", "Dz"));
    b.ok("units_create", unit("box", "Bx"));
    b.ok("units_create", unit("Kilogram", "Kgm"));
    b.ok("units_create", unit("Weight", "Kg"));
    b.ok("units_create", unit("50%_off", "p"));
    const json deleted = b.ok("units_create", unit("Kgx", "x"));
    b.ok("units_delete", {{"id", deleted["id"]}});

    // The order ignores case: "box" comes before "Dozen", where a plain byte sort would put the
    // capitals first. "kg" precedes "Kilogram" because g sorts before i. The deleted "Kgx" must
    // never show up.
    const std::vector<std::string> all{"50%_off", "box", "Dozen", "kg", "Kilogram", "Weight"};
    struct Case {
        json args;
        std::vector<std::string> expected;
    };
    // The text is matched anywhere in the name or symbol, as a LIKE pattern. "kg" finds "Kilogram"
    // through its symbol "Kgm" and "Weight" through "Kg". "_" needs just one character of any
    // kind, so it matches every unit, and in "lo_r" it stands for the g of "Kilogram".
    const Case cases[] = {
        {json::object(), all},
        {{{"search", nullptr}}, all},
        {{{"search", ""}}, all},
        {{{"search", "_"}}, all},
        {{{"search", "%"}}, all},
        // Name or symbol, any ASCII case.
        {{{"search", "kg"}}, {"kg", "Kilogram", "Weight"}},
        {{{"search", "KG"}}, {"kg", "Kilogram", "Weight"}},
        // Wildcards typed by the user stay wildcards.
        {{{"search", "lo_r"}}, {"Kilogram"}},
        {{{"search", "d%n"}}, {"Dozen"}},
        {{{"search", "0%_"}}, {"50%_off"}},
        // Not trimmed: a blank is part of the pattern.
        {{{"search", " kg"}}, {}},
        {{{"search", "zz"}}, {}},
    };
    for (const auto& c : cases) {
        const json got = b.ok("units_list", c.args);
        // Checked first because looping over a JSON null yields no names, so a null reply would
        // otherwise pass the cases that expect an empty list.
        ASSERT_TRUE(got.is_array());
        EXPECT_EQ(names(got), c.expected) << c.args.dump();
    }
}

TEST(UnitsDelete, GuardCountsLiveProductsAndEveryVoucherLine) {
    const std::string refused = "Items or bills are measured in this unit, so it can't be deleted.";
    struct Case {
        const char* what;
        const char* sql;  // ?U is the unit's id
        // True if the rows added by `sql` must stop the deletion.
        bool blocks;
    };
    // Where a case isn't about the base unit, the product is measured in unit 1, so the tested
    // unit is referenced only through the column in question. The cancelled sale has both its
    // product and the sale marked deleted, yet its line still blocks: products count only while
    // live, voucher lines whatever the state of their voucher.
    const Case cases[] = {
        {"nothing", "", false},
        {"a live product's base unit",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) VALUES ('p', 'Tap', ?U, 1, 1)", true},
        {"a live product's second unit",
         "INSERT INTO products (uuid, name, base_unit_id, secondary_unit_id, created_at, updated_at) "
         "VALUES ('p', 'Tap', 1, ?U, 1, 1)",
         true},
        {"a deleted product",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at, deleted_at) "
         "VALUES ('p', 'Tap', ?U, 1, 1, 2)",
         false},
        {"a line of a cancelled sale",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at, deleted_at) "
         "VALUES ('p', 'Tap', 1, 1, 1, 2);"
         "INSERT INTO sales (uuid, doc_date, status, created_at, updated_at, deleted_at) "
         "VALUES ('s', '2026-04-01', 'cancelled', 1, 1, 3);"
         "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, created_at) "
         "VALUES ('si', 1, 1, ?U, 1000, 1000, 100, 1)",
         true},
        {"a purchase line",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) VALUES ('p', 'Tap', 1, 1, 1);"
         "INSERT INTO purchases (uuid, doc_date, created_at, updated_at) VALUES ('pu', '2026-04-01', 1, 1);"
         "INSERT INTO purchase_items (uuid, purchase_id, product_id, unit_id, quantity, base_quantity, rate, "
         "created_at) VALUES ('pi', 1, 1, ?U, 1000, 1000, 100, 1)",
         true},
    };
    for (const auto& c : cases) {
        // New Books for each case let the SQL refer to the product, sale or purchase it has just
        // inserted as id 1.
        Books b;
        const std::int64_t id = b.ok("units_create", unit("Crate", "Cr"))["id"];
        std::string sql = c.sql;
        // Replaces each ?U in turn, searching again from the start. The loop ends because the
        // digits put in can't form another ?U.
        for (auto pos = sql.find("?U"); pos != std::string::npos; pos = sql.find("?U"))
            sql.replace(pos, 2, std::to_string(id));
        if (!sql.empty()) b.exec(sql);
        if (c.blocks) {
            EXPECT_EQ(b.refusal("units_delete", {{"id", id}}), refused) << c.what;
            // A refused delete must leave the unit readable; after a successful one, get answers
            // null.
            EXPECT_NE(b.ok("units_get", {{"id", id}}), nullptr) << c.what;
        } else {
            EXPECT_EQ(b.ok("units_delete", {{"id", id}}), nullptr) << c.what;
            EXPECT_EQ(b.ok("units_get", {{"id", id}}), nullptr) << c.what;
        }
    }
}

TEST(UnitsDelete, IsIdempotentAndIgnoresUnknownIds) {
    Books b;
    const std::int64_t live_before = b.count("SELECT COUNT(*) FROM units WHERE deleted_at IS NULL");
    EXPECT_EQ(b.ok("units_delete", {{"id", 987654}}), nullptr);
    // An unknown id succeeds without touching any live unit, so the count must not move.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM units WHERE deleted_at IS NULL"), live_before);

    const std::int64_t id = b.ok("units_create", unit("Crate", "Cr"))["id"];
    EXPECT_EQ(b.ok("units_delete", {{"id", id}}), nullptr);
    EXPECT_EQ(b.ok("units_delete", {{"id", id}}), nullptr);
    // After two deletes the row is still in the table, with deleted_at and updated_at holding the
    // same time.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM units WHERE id = " + std::to_string(id) +
                      " AND deleted_at IS NOT NULL AND deleted_at = updated_at"),
              1);
}
