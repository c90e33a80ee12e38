/*
 * Tests the category and brand commands, which share the same set of verbs and nearly the same
 * rules. Most tests loop over the two Master entries and build command names with cmd(), so one
 * body checks both. Where the rules differ, separate tests apply: categories may share a name,
 * while a brand name must be unique among live brands. Deleted rows vanish from lists and lookups,
 * yet products keep the ids that refer to them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support/books.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using test_support::Books;
using test_support::keys_of;

namespace {

// Without a second argument the description key is absent altogether, not null. An explicit null
// is written out in the tests that need one.
json named(const char* name, std::optional<json> description = std::nullopt) {
    json in = {{"name", name}};
    if (description) in["description"] = *description;
    return {{"input", in}};
}

json only_name(const char* name) { return {{"input", {{"name", name}}}}; }

// Keeps the order of the reply, so comparing the result checks sorting as well as content.
std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["name"]);
    return out;
}

// What differs between the two masters in these tests.
struct Master {
    const char* res;
    // The type name that the argument reader quotes when the input is not an object.
    const char* record;
    const char* not_found;
};
constexpr Master kCategories{"categories", "CategoryInput", "Category not found"};
constexpr Master kBrands{"brands", "BrandInput", "Brand not found"};

// For example, cmd(kBrands, "list") gives "brands_list".
std::string cmd(const Master& m, const char* verb) { return std::string(m.res) + "_" + verb; }

}  // namespace

// The second create repeats the trimmed name and must get a new id, since categories have no
// duplicate test.
TEST(CategoriesCreate, AllowsTwinsAndNormalisesTheDescription) {
    Books b;
    const json first = b.ok("categories_create", named(" Pipes ", "  PVC and CPVC  "));
    EXPECT_EQ(keys_of(first),
              (std::vector<std::string>{"id", "uuid", "name", "description", "created_at", "updated_at"}));
    EXPECT_EQ(first["name"], "Pipes");
    EXPECT_EQ(first["description"], "PVC and CPVC");
    EXPECT_EQ(first["created_at"], first["updated_at"]);
    const json twin = b.ok("categories_create", named("Pipes", " \t "));
    EXPECT_NE(twin["id"], first["id"]);
    EXPECT_EQ(twin["description"], nullptr);
    // The first row has a description, so exactly one NULL shows that the blank one was stored as
    // NULL and not as an empty string.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM categories WHERE description IS NULL"), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM categories WHERE parent_id IS NOT NULL"), 0);
    EXPECT_EQ(names(b.ok("categories_list")), (std::vector<std::string>{"Pipes", "Pipes"}));
}

// Names are trimmed, then compared without regard to the case of ASCII letters. Deleted brands
// don't take part in the comparison.
TEST(BrandsCreate, RefusesALiveNameInAnyAsciiCase) {
    const std::string taken = "A brand with this name already exists";
    Books b;
    const json supreme = b.ok("brands_create", only_name("Supreme"));
    struct Case {
        json args;
        std::string expected;  // "" accepted
    };
    // The cases share one Books, and accepted brands stay in it. That makes the order matter: the
    // capital É name is already live when the small é one arrives, so accepting the second proves
    // that accented letters are not folded.
    const Case cases[] = {
        {only_name("Supreme"), taken},
        {only_name("SUPREME"), taken},
        {only_name("  supreme\t"), taken},
        {only_name(" "), "Name is required"},  // before the duplicate test
        {only_name("\xC3\x89lite"), ""},        // Élite
        {only_name("\xC3\xA9lite"), ""},        // élite: not an ASCII letter, so a different name
    };
    for (const auto& c : cases) {
        // call() returns the reply whether or not it succeeded, which suits a table that mixes
        // accepted and refused names.
        const commands::Reply r = b.call("brands_create", c.args);
        if (c.expected.empty()) {
            EXPECT_TRUE(r.ok) << c.args.dump() << " " << r.value.dump();
        } else {
            EXPECT_EQ(r.value["message"], c.expected) << c.args.dump();
        }
    }
    // A deleted brand's name is free again.
    b.ok("brands_delete", {{"id", supreme["id"]}});
    EXPECT_TRUE(b.call("brands_create", only_name("supreme")).ok);
}

// Changing "astral" to "Astral" matches the brand's own row once case is ignored, so without
// leaving out its own id every such correction would be refused. A name held by another brand is
// still refused.
TEST(BrandsUpdate, LeavesItselfOutOfTheDuplicateTest) {
    Books b;
    // Starts with a description so that the update, which sends none, has something to clear.
    const json astral = b.ok("brands_create", named("astral", "pipes"));
    b.ok("brands_create", only_name("Finolex"));
    const json up = b.ok("brands_update", {{"id", astral["id"]}, {"input", {{"name", "Astral"}}}});
    EXPECT_EQ(up["name"], "Astral");
    EXPECT_EQ(up["description"], nullptr);  // absent clears
    EXPECT_EQ(up["uuid"], astral["uuid"]);
    EXPECT_EQ(up["created_at"], astral["created_at"]);
    EXPECT_EQ(b.refusal("brands_update", {{"id", astral["id"]}, {"input", {{"name", "FINOLEX"}}}}),
              "A brand with this name already exists");
    EXPECT_EQ(b.ok("brands_get", {{"id", astral["id"]}})["name"], "Astral");
}

// Runs for both masters. After a delete, update answers not found, as it does for an id that never
// existed, whereas get succeeds with null. Callers of get must therefore test for null.
TEST(CategoriesUpdate, RefusalsAndDescriptionRules) {
    for (const Master& m : {kCategories, kBrands}) {
        SCOPED_TRACE(m.res);
        Books b;
        const json row = b.ok(cmd(m, "create"), named("Fittings", "Elbows"));
        const json id = row["id"];
        EXPECT_EQ(b.refusal(cmd(m, "update"), {{"id", id}, {"input", {{"name", "  "}}}}), "Name is required");
        EXPECT_EQ(b.refusal(cmd(m, "update"), {{"id", 4040}, {"input", {{"name", "X"}}}}), m.not_found);
        // A null description clears, a padded one is trimmed.
        EXPECT_EQ(b.ok(cmd(m, "update"), {{"id", id}, {"input", {{"name", "Fittings"}, {"description", " Tees "}}}})
                      ["description"],
                  "Tees");
        EXPECT_EQ(b.ok(cmd(m, "update"), {{"id", id}, {"input", {{"name", "Fittings"}, {"description", nullptr}}}})
                      ["description"],
                  nullptr);
        b.ok(cmd(m, "delete"), {{"id", id}});
        EXPECT_EQ(b.refusal(cmd(m, "update"), {{"id", id}, {"input", {{"name", "Fittings"}}}}), m.not_found);
        EXPECT_EQ(b.ok(cmd(m, "get"), {{"id", id}}), nullptr);
    }
}

TEST(CategoriesCreate, InputReaderWordsMismatches) {
    Books b;
    // The masters share one Books here, because none of these inputs is ever stored.
    for (const Master& m : {kCategories, kBrands}) {
        const std::string head = "invalid args `input` for command `" + cmd(m, "create") + "`: ";
        struct Case {
            json input;
            std::string reason;
        };
        // The last case has two wrong types. The description was sent first, so it is the one
        // reported.
        const Case cases[] = {
            {5, "invalid type: integer `5`, expected struct " + std::string(m.record)},
            {json::object(), "missing field `name`"},
            {{{"description", "x"}}, "missing field `name`"},
            {{{"name", "A"}, {"description", 1.5}}, "invalid type: floating point `1.5`, expected a string"},
            {{{"description", false}, {"name", 1}}, "invalid type: boolean `false`, expected a string"},
        };
        for (const auto& c : cases) EXPECT_EQ(b.refusal(cmd(m, "create"), {{"input", c.input}}), head + c.reason);
    }
}

// The search text acts as an SQL LIKE pattern that may match anywhere in the name: _ stands for
// one character and % for any run. So "t_p" finds "taps", and "0%C" finds "100% Copper" by way of
// the 0, the text between and the C. The text is not trimmed, which is why "taps " finds nothing.
TEST(CategoriesList, SearchesNamesOnlyWithWildcardsAndSortsByName) {
    for (const Master& m : {kCategories, kBrands}) {
        SCOPED_TRACE(m.res);
        Books b;
        b.ok(cmd(m, "create"), named("taps", "bathroom fittings"));
        b.ok(cmd(m, "create"), named("Bolts", "fasteners"));
        b.ok(cmd(m, "create"), named("adhesives"));
        b.ok(cmd(m, "create"), named("100% Copper"));
        // "Tapes" would match "TAP", "t_p" and "%", so its absence from those results shows that
        // deleted rows are skipped in searches too.
        const json gone = b.ok(cmd(m, "create"), named("Tapes"));
        b.ok(cmd(m, "delete"), {{"id", gone["id"]}});

        // Sorting ignores case: by byte value "Bolts" would come before "adhesives".
        const std::vector<std::string> all{"100% Copper", "adhesives", "Bolts", "taps"};
        struct Case {
            json args;
            std::vector<std::string> expected;
        };
        const Case cases[] = {
            {json::object(), all},
            {{{"search", nullptr}}, all},
            {{{"search", ""}}, all},
            {{{"search", "TAP"}}, {"taps"}},
            {{{"search", "fitting"}}, {}},  // descriptions are not searched
            {{{"search", "t_p"}}, {"taps"}},
            {{{"search", "%"}}, all},
            {{{"search", "0%C"}}, {"100% Copper"}},
            {{{"search", "taps "}}, {}},
        };
        for (const auto& c : cases) EXPECT_EQ(names(b.ok(cmd(m, "list"), c.args)), c.expected) << c.args.dump();
    }
}

// A category or brand can be deleted while a product uses it. Deleting it again, or deleting an id
// that never existed, also succeeds with null, so a repeated request does no harm.
TEST(CategoriesDelete, HasNoGuardAndIsIdempotent) {
    for (const Master& m : {kCategories, kBrands}) {
        SCOPED_TRACE(m.res);
        Books b;
        const std::int64_t id = b.ok(cmd(m, "create"), named("Valves"))["id"];
        // The two masters are linked from different columns of products.
        const std::string column = std::string(m.res) == "categories" ? "category_id" : "brand_id";
        b.exec("INSERT INTO products (uuid, name, base_unit_id, " + column +
               ", created_at, updated_at) VALUES ('p', 'Ball valve', 1, " + std::to_string(id) + ", 1, 1)");
        EXPECT_EQ(b.ok(cmd(m, "delete"), {{"id", id}}), nullptr);
        EXPECT_EQ(b.ok(cmd(m, "delete"), {{"id", id}}), nullptr);
        EXPECT_EQ(b.ok(cmd(m, "delete"), {{"id", 99999}}), nullptr);
        // count() returns the single number a query yields, so here it reads back the stored id
        // and not a number of rows.
        EXPECT_EQ(b.count("SELECT " + column + " FROM products WHERE uuid = 'p'"), id);  // the product keeps it
        EXPECT_EQ(b.ok(cmd(m, "list")).size(), 0u);
    }
}
