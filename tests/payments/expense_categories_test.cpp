/*
 * Drives the commands that create, rename, delete and list expense categories, and checks the
 * replies as well as the rows left behind. category() and update() build the arguments the
 * commands take. A fresh Books already holds some categories, Rent and Electricity among them,
 * which the duplicate checks rely on and the list test clears first. Two rules run through the
 * tests: a name is unique among live categories with ASCII case ignored, and a delete marks the
 * row instead of removing it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payments/support.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;

namespace {

// A null description leaves the key out altogether, so the default call shows what a command does
// when the field is absent.
json category(const json& name, const json& description = nullptr) {
    json in = {{"name", name}};
    if (!description.is_null()) in["description"] = description;
    return {{"input", in}};
}

// The id goes beside input, not inside it.
json update(const json& id, const json& name, const json& description = nullptr) {
    json args = category(name, description);
    args["id"] = id;
    return args;
}

std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    return out;
}

std::int64_t live(Books& b) { return b.count("SELECT COUNT(*) FROM expense_categories WHERE deleted_at IS NULL"); }

const std::string kExists = "This category already exists";

}  // namespace

TEST(ExpenseCategoriesCreate, TrimsAndAnswersANamedRecord) {
    Books b;
    const json row = b.ok("expense_categories_create", category("  Fuel  ", "  Diesel for the van "));
    EXPECT_EQ(keys_of(row),
              (std::vector<std::string>{"id", "uuid", "name", "description", "created_at", "updated_at"}));
    EXPECT_EQ(row["name"], "Fuel");
    EXPECT_EQ(row["description"], "Diesel for the van");
    // The usual text form of a UUID: 32 hex digits and 4 dashes.
    EXPECT_EQ(row["uuid"].get<std::string>().size(), 36u);
    EXPECT_EQ(row["created_at"], row["updated_at"]);
    EXPECT_EQ(b.ok("expense_categories_create", category("Tea", "   "))["description"], nullptr);
}

TEST(ExpenseCategoriesCreate, RefusesALiveNameInAnyAsciiCase) {
    Books b;
    const std::int64_t before = live(b);  // the seeded categories, Rent among them
    struct Case {
        json name;
        std::string expected;  // "" accepted
    };
    // Trimming comes before both checks: "  Rent  " meets the live Rent, and a name of blanks, the
    // wide space U+3000 included, counts as empty. ASCII letters fold, so rent and ELECTRICITY
    // collide, while É and é make two names.
    const Case cases[] = {
        {"  Rent  ", kExists},
        {"rent", kExists},
        {"ELECTRICITY", kExists},
        {"", "Name is required"},
        {" \t\u3000", "Name is required"},
        {"\u00c9lan", ""},  // Élan
        {"\u00e9lan", ""},  // élan: only ASCII letters fold
        {"Rent advance", ""},
    };
    for (const auto& c : cases) {
        const commands::Reply r = b.call("expense_categories_create", category(c.name));
        if (c.expected.empty())
            EXPECT_TRUE(r.ok) << c.name.dump() << " " << r.value.dump();
        else
            EXPECT_EQ(r.value["message"], c.expected) << c.name.dump();
    }
    // Three were accepted: the two spellings of Élan and Rent advance.
    EXPECT_EQ(live(b), before + 3);
    // Once the live Rent is deleted its name is free.
    const std::int64_t rent = b.count("SELECT id FROM expense_categories WHERE name = 'Rent'");
    b.ok("expense_categories_delete", {{"id", rent}});
    EXPECT_EQ(b.ok("expense_categories_create", category("rent"))["name"], "rent");
}

TEST(ExpenseCategoriesCreate, UnreadableInputIsAnArgumentError) {
    Books b;
    const std::string pre = "invalid args `input` for command `expense_categories_create`: ";
    EXPECT_EQ(b.refusal("expense_categories_create", {{"input", {{"description", "x"}}}}),
              pre + "missing field `name`");
    // The message names the whole argument `input`, even when the fault lies in its name field.
    EXPECT_EQ(b.refusal("expense_categories_create", {{"input", {{"name", 5}}}}),
              pre + "invalid type: integer `5`, expected a string");
    EXPECT_EQ(b.refusal("expense_categories_create", {{"input", "Fuel"}}),
              pre + "invalid type: string \"Fuel\", expected struct ExpenseCategoryInput");
}

TEST(ExpenseCategoriesUpdate, RenamesAndReplacesTheDescription) {
    Books b;
    const json fuel = b.ok("expense_categories_create", category("Fuel", "Diesel"));
    // Its own name in another case passes; the description is always replaced.
    const json up = b.ok("expense_categories_update", update(fuel["id"], " FUEL "));
    EXPECT_EQ(up["name"], "FUEL");
    EXPECT_EQ(up["description"], nullptr);
    // The rename works on the same row: uuid and created_at stay as they were.
    EXPECT_EQ(up["uuid"], fuel["uuid"]);
    EXPECT_EQ(up["created_at"], fuel["created_at"]);
    // Both writes can fall on the same clock reading, so equal times pass.
    EXPECT_GE(up["updated_at"].get<std::int64_t>(), fuel["updated_at"].get<std::int64_t>());
    EXPECT_EQ(b.ok("expense_categories_update", update(fuel["id"], "Fuel", " Petrol "))["description"], "Petrol");
}

TEST(ExpenseCategoriesUpdate, RefusalsInOrder) {
    Books b;
    const json fuel = b.ok("expense_categories_create", category("Fuel"));
    const json gone = b.ok("expense_categories_create", category("Gone"));
    b.ok("expense_categories_delete", {{"id", gone["id"]}});
    // A blank name with an unknown id shows that the name is checked first. A deleted category is
    // as unknown as id 4040, even when given its own old name, and the live Electricity blocks a
    // rename to its lower-case form.
    const std::pair<json, std::string> cases[] = {
        {update(4040, "  "), "Name is required"},  // before the lookup
        {update(4040, "X"), "Category not found"},
        {update(gone["id"], "Gone"), "Category not found"},
        {update(fuel["id"], "electricity"), kExists},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(b.refusal("expense_categories_update", args), expected) << args.dump();
    // A deleted category's name does not count.
    EXPECT_EQ(b.ok("expense_categories_update", update(fuel["id"], "gone"))["name"], "gone");
}

TEST(ExpenseCategoriesDelete, GuardAndIdOnlyDelete) {
    Books b;
    const json fuel = b.ok("expense_categories_create", category("Fuel"));
    const json tea = b.ok("expense_categories_create", category("Tea"));
    // The same input is filed twice, under Fuel and then under Tea; the second expense is deleted
    // again, leaving Tea with no live expense.
    json in = {{"category_id", fuel["id"]}, {"doc_date", "2026-05-10"}, {"amount", 100}, {"mode", "cash"}};
    const json used = b.ok("expenses_create", {{"input", in}});
    in["category_id"] = tea["id"];
    const json once = b.ok("expenses_create", {{"input", in}});
    b.ok("expenses_delete", {{"id", once["id"]}});
    EXPECT_EQ(b.refusal("expense_categories_delete", {{"id", fuel["id"]}}),
              "Expenses are filed under this category, so it can't be deleted. Rename it instead.");
    // A category held only by deleted expenses goes.
    EXPECT_EQ(b.ok("expense_categories_delete", {{"id", tea["id"]}}), nullptr);
    // With its last live expense gone, Fuel is no longer guarded.
    b.ok("expenses_delete", {{"id", used["id"]}});
    EXPECT_EQ(b.ok("expense_categories_delete", {{"id", fuel["id"]}}), nullptr);
    // An id that names no row answers null and changes nothing.
    const std::int64_t before = b.count("SELECT COUNT(*) FROM expense_categories WHERE deleted_at IS NULL");
    EXPECT_EQ(b.ok("expense_categories_delete", {{"id", 4040}}), nullptr);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expense_categories WHERE deleted_at IS NULL"), before);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expense_categories WHERE id = 4040"), 0);
    // Deleting a deleted category marks it again with the time of the second delete.
    b.exec("UPDATE expense_categories SET deleted_at = 7, updated_at = 7 WHERE id = " + tea["id"].dump());
    EXPECT_EQ(b.ok("expense_categories_delete", {{"id", tea["id"]}}), nullptr);
    // The row was stamped 7 by hand, so a later time shows that the second delete wrote it anew,
    // deleted_at and updated_at together.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expense_categories WHERE id = " + tea["id"].dump() +
                      " AND deleted_at > 7 AND deleted_at = updated_at"),
              1);
}

TEST(ExpenseCategoriesList, LiveByNameIgnoringCaseWhateverTheArguments) {
    Books b;
    // Marks the seeded categories deleted, which also shows that an empty list is answered as []
    // and not null.
    b.exec("UPDATE expense_categories SET deleted_at = 1");
    EXPECT_EQ(b.ok("expense_categories_list"), json::array());
    b.ok("expense_categories_create", category("banana"));
    b.ok("expense_categories_create", category("Apple"));
    b.ok("expense_categories_create", category("cherry"));
    const json gone = b.ok("expense_categories_create", category("Avocado"));
    b.ok("expense_categories_delete", {{"id", gone["id"]}});
    // Created as banana, Apple, cherry, so this isn't the order of writing; the deleted Avocado is
    // left out.
    const std::vector<std::string> expected = {"Apple", "banana", "cherry"};
    EXPECT_EQ(names(b.ok("expense_categories_list")), expected);
    // "zzz" fits none of the names, yet the whole list comes back: the command ignores a search
    // argument.
    EXPECT_EQ(names(b.ok("expense_categories_list", {{"search", "zzz"}})), expected);
}
