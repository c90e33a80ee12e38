/*
 * Takes the product commands through reading the input, validation, opening stock, lookup, update
 * and delete, with a Books of its own for each test. product_input() builds an input that passes
 * and lays a test's changes over it, create() sends it and hands back the stored record, and
 * id_of() takes the id for the calls that follow. Refusals come in stages: first type errors from
 * reading the JSON, then the field rules, then whatever depends on stored rows, such as duplicate
 * codes and history. SQL supplies what the product commands don't make here: categories, brands,
 * bills, extra barcodes and the lock date.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "services/dates.hpp"
#include "services/masters/products.hpp"
#include "test_support/books.hpp"

using namespace ferovanta;
using test_support::Books;
using test_support::keys_of;
using json = nlohmann::ordered_json;

namespace {

// The largest accepted price, in hundredths of a rupee: 99'999'999'900 is worded as
// ₹99,99,99,999.00 in the refusals. One more is refused.
constexpr std::int64_t kMaxMoney = 99'999'999'900;
// The largest accepted quantity or conversion factor, in thousandths: 9'999'999'000 is worded as
// 99,99,999.000.
constexpr std::int64_t kMaxQuantity = 9'999'999'000;

// Two different unit ids to test with. The member names are labels only, as the ids are picked by
// position and not by unit name.
struct Units {
    std::int64_t piece, box;
};

// Takes the lowest id in the units table and the next one above it, so a new Books must already
// hold at least two units. Reading them keeps the tests free of fixed ids.
Units units(Books& b) {
    return {b.count("SELECT MIN(id) FROM units"), b.count("SELECT MIN(id) FROM units WHERE id > (SELECT MIN(id) FROM units)")};
}

// A valid product with `extra` laid over it (a null in `extra` sends null).
json product_input(Books& b, const json& extra = json::object()) {
    // Name and base unit are the two fields the reader insists on. A key in extra overwrites the
    // value here but keeps its place, and new keys are appended, so the order in which the reader
    // meets them is known.
    json in = {{"name", "Hex bolt M8"}, {"base_unit_id", units(b).piece}};
    for (auto it = extra.begin(); it != extra.end(); ++it) in[it.key()] = it.value();
    return in;
}

// Goes through b.ok, so it suits inputs that are expected to succeed. Refusals are tested with
// b.refusal or b.call instead.
json create(Books& b, const json& extra = json::object()) {
    return b.ok("products_create", {{"input", product_input(b, extra)}});
}

// Gives 0 for an object without an id. On a null answer value() throws, so a lookup that may find
// nothing has to be tested for null first.
std::int64_t id_of(const json& product) { return product.value("id", std::int64_t{0}); }

std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["name"].get<std::string>());
    return out;
}

// The date in this text belongs to the books_locked_until value that the opening stock test sets,
// so the two have to change together.
const std::string kLockMessage =
    "The books are locked up to 31 Mar 2025. Change the lock in Settings to add or change anything dated on or "
    "before it.";
const std::string kHistoryMessage =
    "This item has stock history or appears on bills, so it can't be deleted. Untick Active to hide it from new "
    "bills.";

}  // namespace

TEST(ProductsInput, ReaderNamesTheFirstMismatch) {
    Books b;
    const std::int64_t unit = units(b).piece;
    struct Case {
        json input;
        std::string reason;  // "" when the input reads
    };
    // With both required fields absent, name is the one reported. Null counts as not given for
    // optional texts, prices and the opening stock, but not for the two flags. A whole number
    // written as 1.0 is still a floating point value and is refused as an id. Unknown keys are
    // skipped and case matters: "Name" with the number 5 does no harm beside a proper "name".
    const Case cases[] = {
        {json::object(), "missing field `name`"},
        {{{"name", "A"}}, "missing field `base_unit_id`"},
        {{{"base_unit_id", unit}}, "missing field `name`"},
        {{{"name", nullptr}, {"base_unit_id", unit}}, "invalid type: null, expected a string"},
        {{{"name", 5}, {"base_unit_id", unit}}, "invalid type: integer `5`, expected a string"},
        {{{"name", "A"}, {"base_unit_id", nullptr}}, "invalid type: null, expected i64"},
        {{{"name", "A"}, {"base_unit_id", "1"}}, "invalid type: string \"1\", expected i64"},
        {{{"name", "A"}, {"base_unit_id", 1.0}}, "invalid type: floating point `1.0`, expected i64"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"mrp", 9223372036854775808ULL}},
         "invalid value: integer `9223372036854775808`, expected i64"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"opening_stock", 2.5}},
         "invalid type: floating point `2.5`, expected i64"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"is_service", nullptr}}, "invalid type: null, expected a boolean"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"is_active", "yes"}},
         "invalid type: string \"yes\", expected a boolean"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"sku", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"opening_stock_date", json::array()}},
         "invalid type: a sequence, expected a string"},
        // Keys are read in the order sent: a bad value comes before a field found missing at the end.
        {{{"sku", false}}, "invalid type: boolean `false`, expected a string"},
        {"x", "invalid type: string \"x\", expected struct ProductInput"},
        {json::array(), "invalid type: a sequence, expected struct ProductInput"},
        {nullptr, "invalid type: null, expected struct ProductInput"},
        {{{"name", "A"}, {"base_unit_id", unit}, {"Name", 5}, {"colour", {1, 2}}}, ""},
        {{{"name", "A"}, {"base_unit_id", unit}, {"sku", nullptr}, {"mrp", nullptr}, {"opening_stock", nullptr}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const commands::Reply created = b.call("products_create", {{"input", c.input}});
        // Id 1 need not exist for the rows with a reason, because the input is read before a
        // product is looked up. For inputs that read well, this reply is not checked.
        const commands::Reply updated = b.call("products_update", {{"id", 1}, {"input", c.input}});
        if (c.reason.empty()) {
            EXPECT_TRUE(created.ok) << created.value.dump();
            continue;
        }
        EXPECT_FALSE(created.ok);
        // A reading error answers a bare string. Failures further on answer an object with a code
        // and a message, as the foreign key test shows.
        EXPECT_EQ(created.value, "invalid args `input` for command `products_create`: " + c.reason);
        EXPECT_EQ(updated.value, "invalid args `input` for command `products_update`: " + c.reason);
    }
}

TEST(ProductsValidation, RefusalsInOrder) {
    Books b;
    const Units u = units(b);
    struct Case {
        json extra;
        std::string message;
    };
    // As with two faults in one row the earlier rule wins, the pairs pin the order: name, base
    // unit, HSN code, negative prices, the MRP as ceiling, reorder level, opening stock, secondary
    // unit and factor, then the caps. For example, an opening rate of -1 is reported before a sale
    // price of 11 over an MRP of 10. The last row sends a quantity whose product with the rate
    // would not fit in 64 bits, and the quantity cap answers it.
    const Case cases[] = {
        {{{"name", "   "}, {"base_unit_id", 0}}, "Name is required"},
        {{{"name", "\xE3\x80\x80\t"}}, "Name is required"},
        {{{"base_unit_id", 0}}, "Base unit is required"},
        {{{"base_unit_id", -3}, {"hsn_code", "x"}}, "Base unit is required"},
        {{{"hsn_code", "12345"}}, "HSN / SAC code must be 4, 6 or 8 digits"},
        {{{"hsn_code", "12a456"}}, "HSN / SAC code must be 4, 6 or 8 digits"},
        {{{"hsn_code", "123456789"}}, "HSN / SAC code must be 4, 6 or 8 digits"},
        {{{"hsn_code", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94"}}, "HSN / SAC code must be 4, 6 or 8 digits"},
        {{{"hsn_code", "84-71"}, {"mrp", -1}}, "HSN / SAC code must be 4, 6 or 8 digits"},
        {{{"mrp", -1}, {"purchase_price", -1}}, "MRP can't be negative"},
        {{{"purchase_price", -1}, {"sale_price", -1}}, "Purchase price can't be negative"},
        {{{"sale_price", -1}}, "Sale price can't be negative"},
        {{{"wholesale_price", -1}}, "Wholesale price can't be negative"},
        {{{"opening_stock_rate", -1}, {"mrp", 10}, {"sale_price", 11}}, "Opening rate can't be negative"},
        {{{"mrp", 50000}, {"sale_price", 50001}, {"wholesale_price", 50001}}, "Sale price can't be more than the MRP"},
        {{{"mrp", 50000}, {"wholesale_price", 50001}, {"reorder_level", -1}},
         "Wholesale price can't be more than the MRP"},
        {{{"reorder_level", -1}, {"opening_stock", -1}}, "Reorder level can't be negative"},
        {{{"opening_stock", -1}, {"secondary_unit_id", u.piece}}, "Opening stock can't be negative"},
        {{{"secondary_unit_id", u.piece}, {"conversion_factor", 12000}},
         "The secondary unit must differ from the base unit"},
        {{{"secondary_unit_id", u.box}}, "Enter how many base units make one secondary unit"},
        {{{"secondary_unit_id", u.box}, {"conversion_factor", 0}}, "Enter how many base units make one secondary unit"},
        {{{"secondary_unit_id", u.box}, {"conversion_factor", -12000}},
         "Enter how many base units make one secondary unit"},
        // The caps come after every other rule, in field order.
        {{{"mrp", kMaxMoney + 1}, {"purchase_price", -1}}, "Purchase price can't be negative"},
        {{{"mrp", kMaxMoney + 1}, {"purchase_price", kMaxMoney + 1}}, "MRP can't be more than ₹99,99,99,999.00"},
        {{{"purchase_price", kMaxMoney + 1}}, "Purchase price can't be more than ₹99,99,99,999.00"},
        {{{"sale_price", INT64_MAX}}, "Sale price can't be more than ₹99,99,99,999.00"},
        {{{"wholesale_price", kMaxMoney + 1}}, "Wholesale price can't be more than ₹99,99,99,999.00"},
        {{{"opening_stock_rate", kMaxMoney + 1}, {"opening_stock", INT64_MAX}},
         "Opening rate can't be more than ₹99,99,99,999.00"},
        {{{"reorder_level", kMaxQuantity + 1}, {"opening_stock", kMaxQuantity + 1}},
         "Reorder level can't be more than 99,99,999.000"},
        {{{"secondary_unit_id", u.box}, {"conversion_factor", kMaxQuantity + 1}},
         "Conversion factor can't be more than 99,99,999.000"},
        {{{"opening_stock", kMaxQuantity + 1}}, "Opening stock can't be more than 99,99,999.000"},
        {{{"opening_stock", INT64_MAX}, {"opening_stock_rate", kMaxMoney}, {"opening_stock_date", "2025-04-01"}},
         "Opening stock can't be more than 99,99,999.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        EXPECT_EQ(b.refusal("products_create", {{"input", product_input(b, c.extra)}}), c.message);
        // The update runs the same checks before it looks for the product.
        EXPECT_EQ(b.refusal("products_update", {{"id", 999}, {"input", product_input(b, c.extra)}}), c.message);
    }
    // No refused create left a row behind. It also confirms that product 999 did not exist, so the
    // updates above were refused for their fields.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM products"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
}

TEST(ProductsValidation, EdgesThatPass) {
    Books b;
    const Units u = units(b);
    // A price equal to the MRP passes, and an MRP of 0 sets no ceiling, so a sale price of 999999
    // goes through beside it. The purchase price is not held to the MRP: 5000 over 100 is
    // accepted. A blank HSN code counts as none, and the last row shows that the caps themselves
    // are allowed.
    const json cases[] = {
        {{"mrp", 50000}, {"sale_price", 50000}, {"wholesale_price", 50000}},
        {{"mrp", 0}, {"sale_price", 999999}, {"wholesale_price", 999999}},
        {{"mrp", 100}, {"purchase_price", 5000}},
        {{"hsn_code", "   "}},
        {{"mrp", kMaxMoney}, {"purchase_price", kMaxMoney}, {"sale_price", kMaxMoney}, {"wholesale_price", kMaxMoney},
         {"reorder_level", kMaxQuantity}, {"secondary_unit_id", u.box}, {"conversion_factor", kMaxQuantity}},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra.dump());
        json in = product_input(b, extra);
        // Each row stores a product, so the count grows and gives SKU-0, SKU-1 and so on. The
        // products share one name, which is allowed.
        in["sku"] = "SKU-" + std::to_string(b.count("SELECT COUNT(*) FROM products"));
        const commands::Reply r = b.call("products_create", {{"input", in}});
        EXPECT_TRUE(r.ok) << r.value.dump();
    }
    // A factor without a secondary unit is dropped, not refused.
    const json p = create(b, {{"conversion_factor", 12000}});
    EXPECT_TRUE(p["conversion_factor"].is_null());
    EXPECT_TRUE(p["hsn_code"].is_null());
}

TEST(ProductsCreate, NormalisesAndAnswersTheWholeRecord) {
    Books b;
    const Units u = units(b);
    // Written straight to the tables, with the ids then read back through the fixed uuids.
    b.exec("INSERT INTO categories (uuid, name, created_at, updated_at) VALUES ('c1', 'Fasteners', 0, 0)");
    b.exec("INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('b1', 'Unbrako', 0, 0)");
    const std::int64_t category = b.count("SELECT id FROM categories WHERE uuid = 'c1'");
    const std::int64_t brand = b.count("SELECT id FROM brands WHERE uuid = 'b1'");
    const std::int64_t tax = b.count("SELECT MIN(id) FROM tax_rates");
    // The padding includes the no-break space (C2 A0 in UTF-8), after the name and inside the HSN
    // code, so trimming has to know more than ASCII blanks. The HSN literal is split in two
    // because a hex escape takes in every hex digit after it: \xA0 followed directly by 15 would
    // be read as one escape.
    const json p = create(b, {{"name", "  Hex bolt M8 \xC2\xA0"},
                              {"sku", " HB-8 "},
                              {"barcode", "\t"},
                              {"hsn_code", " 7318\xC2\xA0" "15 "},
                              {"category_id", category},
                              {"brand_id", brand},
                              {"secondary_unit_id", u.box},
                              {"conversion_factor", 100000},
                              {"tax_rate_id", tax},
                              {"mrp", 1200},
                              {"purchase_price", 700},
                              {"sale_price", 1000},
                              {"wholesale_price", 900},
                              {"rack", "  A-3 "},
                              {"notes", "   "}});
    // Fixes the whole answer and its order, including the names joined from other tables and the
    // stock figures that are not part of the input.
    EXPECT_EQ(keys_of(p),
              (std::vector<std::string>{"id", "uuid", "name", "sku", "barcode", "hsn_code", "category_id",
                                        "category_name", "brand_id", "brand_name", "base_unit_id", "base_unit_name",
                                        "base_unit_symbol", "secondary_unit_id", "conversion_factor", "tax_rate_id",
                                        "tax_rate", "tax_rate_name", "mrp", "purchase_price", "sale_price",
                                        "wholesale_price", "reorder_level", "rack", "is_service", "is_active",
                                        "image_path", "notes", "quantity_on_hand", "average_cost", "stock_value",
                                        "created_at", "updated_at"}));
    EXPECT_EQ(p["name"], "Hex bolt M8");
    EXPECT_EQ(p["sku"], "HB-8");
    EXPECT_TRUE(p["barcode"].is_null());
    // The HSN code loses its inner no-break space as well as the outer ones, so what is stored is
    // six plain digits.
    EXPECT_EQ(p["hsn_code"], "731815");
    EXPECT_EQ(p["category_name"], "Fasteners");
    EXPECT_EQ(p["brand_name"], "Unbrako");
    EXPECT_EQ(p["base_unit_id"], u.piece);
    // The unit rows come with the Books, so the expected name is read from the table and not
    // written into the test.
    EXPECT_EQ(p["base_unit_name"], b.db->read([&](database::Conn& c) {
        return c.query_value<std::string>("SELECT name FROM units WHERE id = ?1", {u.piece});
    }).value());
    EXPECT_TRUE(p["base_unit_symbol"].is_string());
    EXPECT_EQ(p["conversion_factor"], 100000);
    EXPECT_EQ(p["tax_rate"], b.count(fmt::format("SELECT rate FROM tax_rates WHERE id = {}", tax)));
    EXPECT_TRUE(p["tax_rate_name"].is_string());
    // A reorder level that was not sent is 0, not null, unlike the optional texts.
    EXPECT_EQ(p["reorder_level"], 0);
    EXPECT_EQ(p["rack"], "A-3");
    EXPECT_TRUE(p["notes"].is_null());
    EXPECT_EQ(p["is_service"], false);
    EXPECT_EQ(p["is_active"], true);
    EXPECT_TRUE(p["image_path"].is_null());
    // Without opening stock the three stock figures are still present as 0, so a reader of the
    // record need not handle null here.
    EXPECT_EQ(p["quantity_on_hand"], 0);
    EXPECT_EQ(p["average_cost"], 0);
    EXPECT_EQ(p["stock_value"], 0);
    EXPECT_EQ(p["created_at"], p["updated_at"]);
    EXPECT_EQ(p["uuid"].get<std::string>().size(), 36u);
    EXPECT_EQ(b.ok("products_get", {{"id", id_of(p)}}), p);

    // A deleted category or brand still gives its name.
    b.exec("UPDATE categories SET deleted_at = 1");
    b.exec("UPDATE brands SET deleted_at = 1");
    // Read again after the category and brand are marked deleted: the product keeps its link and
    // both names, so an old product still shows where it belonged.
    const json again = b.ok("products_get", {{"id", id_of(p)}});
    EXPECT_EQ(again["category_id"], category);
    EXPECT_EQ(again["category_name"], "Fasteners");
    EXPECT_EQ(again["brand_name"], "Unbrako");
}

TEST(ProductsCreate, OpeningStockIsPostedWithTheProduct) {
    Books b;
    struct Case {
        json extra;
        // The number of movements expected, then the quantity and rate written to the movement,
        // then the average cost and stock value in the product's answer.
        std::int64_t movements, quantity, rate, average, value;
    };
    // The rate is the opening rate if given, else the purchase price, else 0. Value is quantity
    // times rate over 1000: 10000 (10.000 units) at 2500 (25.00) gives 25000, or 250.00, and 1 at
    // 999 truncates to 0. At both caps the product before the division is about 10^21, beyond 64
    // bits, yet the result 999'999'899'000'000'100 fits, so the step between needs a wider type. A
    // service posts nothing, whatever quantity is sent.
    const Case cases[] = {
        {{{"opening_stock", 10000}, {"purchase_price", 2500}, {"opening_stock_date", " 2025-04-01 "}}, 1, 10000, 2500,
         2500, 25000},
        {{{"opening_stock", 10000}, {"opening_stock_rate", 3000}, {"purchase_price", 2500},
          {"opening_stock_date", "2025-04-01"}},
         1, 10000, 3000, 3000, 30000},
        {{{"opening_stock", 10000}, {"opening_stock_date", "2025-04-01"}}, 1, 10000, 0, 0, 0},
        // One thousandth at 9.99 is worth nothing once truncated, so it adds nothing to the average.
        {{{"opening_stock", 1}, {"opening_stock_rate", 999}, {"opening_stock_date", "2025-04-01"}}, 1, 1, 999, 0, 0},
        {{{"opening_stock", kMaxQuantity}, {"opening_stock_rate", kMaxMoney}, {"opening_stock_date", "2025-04-01"}},
         1, kMaxQuantity, kMaxMoney, kMaxMoney, 999'999'899'000'000'100},
        // Nothing to post: the date is never looked at.
        {{{"is_service", true}, {"opening_stock", 10000}, {"opening_stock_date", "2025-04-01"}}, 0, 0, 0, 0, 0},
        {{{"is_service", true}, {"opening_stock", 10000}}, 0, 0, 0, 0, 0},
        {{{"opening_stock", 0}, {"opening_stock_rate", 500}, {"opening_stock_date", "someday"}}, 0, 0, 0, 0, 0},
        {{{"opening_stock_date", "1999-01-01"}}, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        const json p = create(b, c.extra);
        const std::int64_t id = id_of(p);
        // The products pile up in one Books, so the count is narrowed to the product just created.
        EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM stock_movements WHERE product_id = {}", id)), c.movements);
        EXPECT_EQ(p["quantity_on_hand"], c.quantity);
        EXPECT_EQ(p["average_cost"], c.average);
        EXPECT_EQ(p["stock_value"], c.value);
        if (c.movements == 1) {
            // One row has to meet every condition at once. The movement points back to its own
            // product as its reference, which is why {0} appears twice. The date is compared in
            // its trimmed form, though the first case sends it padded.
            EXPECT_EQ(b.count(fmt::format("SELECT COUNT(*) FROM stock_movements WHERE product_id = {0} AND "
                                          "movement_type = 'opening' AND costing = 'fixed' AND quantity_in = {1} AND "
                                          "quantity_out = 0 AND rate = {2} AND doc_date = '2025-04-01' AND "
                                          "reference_table = 'products' AND reference_id = {0} AND "
                                          "reference_item_id IS NULL AND notes IS NULL",
                                          id, c.quantity, c.rate)),
                      1);
        }
    }
}

TEST(ProductsCreate, RefusedOpeningStockLeavesNoProduct) {
    Books b;
    // Locks the books by SQL up to and including this day.
    b.exec("UPDATE company_profile SET books_locked_until = '2025-03-31' WHERE id = 1");
    const std::string invalid(services::validation::kInvalidDateMessage);
    // The date is checked for presence, then for form and range, then against the lock. 2025-02-29
    // is refused because 2025 is not a leap year, and 1999-12-31 although it is a real day. The
    // lock day itself, 2025-03-31, is still closed.
    const std::pair<json, std::string> cases[] = {
        {{{"opening_stock", 10000}}, "Opening stock date is required"},
        {{{"opening_stock", 10000}, {"opening_stock_date", nullptr}}, "Opening stock date is required"},
        {{{"opening_stock", 10000}, {"opening_stock_date", " \t "}}, "Opening stock date is required"},
        {{{"opening_stock", 10000}, {"opening_stock_date", "2025-4-1"}}, invalid},
        {{{"opening_stock", 10000}, {"opening_stock_date", "1999-12-31"}}, invalid},
        {{{"opening_stock", 10000}, {"opening_stock_date", "2025-02-29"}}, invalid},
        {{{"opening_stock", 10000}, {"opening_stock_date", "01/04/2025"}}, invalid},
        {{{"opening_stock", 10000}, {"opening_stock_date", "2025-03-31"}}, kLockMessage},
        {{{"opening_stock", 10000}, {"opening_stock_date", "2024-01-01"}}, kLockMessage},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(extra.dump());
        EXPECT_EQ(b.refusal("products_create", {{"input", product_input(b, extra)}}), message);
    }
    // The product and its opening stock are stored together or not at all: after the refusals
    // there is no product, no movement and no stock row.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM products"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM product_stock"), 0);

    // The day after the lock is open.
    const json p = create(b, {{"opening_stock", 10000}, {"opening_stock_date", "2025-04-01"}});
    EXPECT_EQ(p["quantity_on_hand"], 10000);
}

TEST(ProductsCreate, DuplicateCodesAmongLiveProducts) {
    Books b;
    const json first = create(b, {{"sku", "HB-8"}, {"barcode", "8901234567890"}});
    // Codes are compared after trimming and without regard to ASCII case, so "hb-8" and " HB-8 "
    // both clash with "HB-8". When both codes clash, the SKU is the one reported.
    const std::pair<json, std::string> cases[] = {
        {{{"sku", "hb-8"}}, "A product with this SKU already exists"},
        {{{"sku", " HB-8 "}}, "A product with this SKU already exists"},
        {{{"barcode", "8901234567890"}}, "A product with this barcode already exists"},
        {{{"sku", "HB-8"}, {"barcode", "8901234567890"}}, "A product with this SKU already exists"},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(extra.dump());
        EXPECT_EQ(b.refusal("products_create", {{"input", product_input(b, extra)}}), message);
    }
    // NOCASE folds ASCII letters only.
    create(b, {{"sku", "ÄB-1"}});
    EXPECT_TRUE(b.call("products_create", {{"input", product_input(b, {{"sku", "äB-1"}})}}).ok);

    // The product itself is left out of its own test; another product's code is not.
    const json second = create(b, {{"sku", "WS-8"}});
    EXPECT_TRUE(b.call("products_update", {{"id", id_of(first)},
                                           {"input", product_input(b, {{"sku", "hb-8"}, {"barcode", "8901234567890"}})}})
                    .ok);
    // The second product exists already, so this shows that an update is held to the same rule as
    // a create.
    EXPECT_EQ(b.refusal("products_update", {{"id", id_of(second)}, {"input", product_input(b, {{"sku", "HB-8"}})}}),
              "A product with this SKU already exists");

    // A deleted product's codes are free again.
    EXPECT_TRUE(b.call("products_delete", {{"id", id_of(first)}}).ok);
    EXPECT_TRUE(b.call("products_create", {{"input", product_input(b, {{"sku", "HB-8"}, {"barcode", "8901234567890"}})}})
                    .ok);
}

TEST(ProductsCreate, UnknownReferencesFailInTheDatabase) {
    Books b;
    // The ids are not checked beforehand. The foreign key in the database refuses the insert, so
    // the user gets the general database message and not one about the field. For base_unit_id the
    // value replaces the valid default from product_input().
    for (const char* key : {"base_unit_id", "category_id", "tax_rate_id"}) {
        const commands::Reply r = b.call("products_create", {{"input", product_input(b, {{key, 99999}})}});
        ASSERT_FALSE(r.ok) << key;
        EXPECT_EQ(r.value["code"], "DATABASE") << key;
        EXPECT_EQ(r.value["message"], "Database error: FOREIGN KEY constraint failed") << key;
    }
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM products"), 0);
}

TEST(ProductsList, SearchLimitAndActiveOnly) {
    Books b;
    create(b, {{"name", "Hex BOLT M8"}, {"sku", "HB-8"}});
    // Its name has no "bolt", but its SKU does, so it shows that the search looks at the SKU too.
    create(b, {{"name", "anchor screw"}, {"sku", "XBOLTX"}});
    create(b, {{"name", "Cable tie"}, {"is_active", false}, {"barcode", "CT_100"}});
    create(b, {{"name", "Washer"}, {"sku", "W-1"}});
    const json gone = create(b, {{"name", "Bolt (old)"}});
    b.ok("products_delete", {{"id", id_of(gone)}});

    struct Case {
        json args;
        std::vector<std::string> want;
    };
    // The search covers name, SKU and barcode and ignores case. It is not trimmed: " bolt" fits
    // "Hex BOLT M8" but not "XBOLTX". The limit cuts the sorted list, so 2 gives the first two
    // names and not the first two created. A limit of 0 gives an empty list, while a negative one,
    // like null, means no limit. Inactive products are listed unless activeOnly is true.
    const Case cases[] = {
        {json::object(), {"anchor screw", "Cable tie", "Hex BOLT M8", "Washer"}},
        {{{"search", nullptr}, {"limit", nullptr}, {"activeOnly", nullptr}},
         {"anchor screw", "Cable tie", "Hex BOLT M8", "Washer"}},
        {{{"search", "bol"}}, {"anchor screw", "Hex BOLT M8"}},
        {{{"search", " bolt"}}, {"Hex BOLT M8"}},
        {{{"search", "ct_1"}}, {"Cable tie"}},
        {{{"search", "_"}}, {"anchor screw", "Cable tie", "Hex BOLT M8", "Washer"}},
        {{{"search", "w-1"}}, {"Washer"}},
        {{{"search", "nothing like it"}}, {}},
        {{{"limit", 2}}, {"anchor screw", "Cable tie"}},
        {{{"limit", 0}}, {}},
        {{{"limit", -5}}, {"anchor screw", "Cable tie", "Hex BOLT M8", "Washer"}},
        {{{"activeOnly", true}}, {"anchor screw", "Hex BOLT M8", "Washer"}},
        {{{"activeOnly", false}, {"search", "e"}}, {"anchor screw", "Cable tie", "Hex BOLT M8", "Washer"}},
        {{{"activeOnly", true}, {"limit", 1}, {"search", "E"}}, {"anchor screw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(names(b.ok("products_list", c.args)), c.want);
    }
}

TEST(ProductsByBarcode, FindsLiveProductsByEitherCode) {
    Books b;
    const json bolt = create(b, {{"name", "Hex bolt"}, {"barcode", "ABC123"}});
    const json tie = create(b, {{"name", "Cable tie"}, {"barcode", "TIE-1"}, {"is_active", false}});
    // Its own code is also given to the bolt below, so a lookup of NUT-9 has two candidates to
    // choose from.
    const json nut = create(b, {{"name", "Nut"}, {"barcode", "NUT-9"}});
    const json old = create(b, {{"name", "Old washer"}, {"barcode", "OLD-1"}});
    b.ok("products_delete", {{"id", id_of(old)}});
    // An extra barcode wins over another product's own code.
    b.exec(fmt::format("INSERT INTO product_barcodes (product_id, barcode, created_at) VALUES ({}, 'box-of-bolts', 0), "
                       "({}, 'NUT-9', 0)",
                       id_of(bolt), id_of(bolt)));

    // An expected id of 0 stands for a null answer. Codes are trimmed and compared without case,
    // on the product and among its extra barcodes alike, but must match in full: "ABC12" does not
    // find ABC123. An inactive product is still found, a deleted one is not, and a blank code
    // finds nothing.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"abc123", id_of(bolt)}, {"  ABC123\t", id_of(bolt)}, {"TIE-1", id_of(tie)}, {"BOX-OF-BOLTS", id_of(bolt)},
        {"NUT-9", id_of(bolt)},  {"OLD-1", 0},                {"   ", 0},          {"", 0},
        {"ABC12", 0},
    };
    for (const auto& [code, want] : cases) {
        const json found = b.ok("products_by_barcode", {{"code", code}});
        if (want == 0) {
            EXPECT_TRUE(found.is_null()) << code;
        } else {
            EXPECT_EQ(id_of(found), want) << code;
        }
    }
    (void)nut;
}

TEST(ProductsGet, LiveProductsOnly) {
    Books b;
    // Inactive and deleted are separate states: an inactive product can still be read by id, and
    // only the delete below takes it out of reach.
    const json inactive = create(b, {{"is_active", false}});
    EXPECT_EQ(b.ok("products_get", {{"id", id_of(inactive)}}), inactive);
    EXPECT_TRUE(b.ok("products_get", {{"id", 424242}}).is_null());
    b.ok("products_delete", {{"id", id_of(inactive)}});
    EXPECT_TRUE(b.ok("products_get", {{"id", id_of(inactive)}}).is_null());
}

TEST(ProductsUpdate, ReplacesTheEditableRecord) {
    Books b;
    const json before = create(b, {{"sku", "HB-8"},
                                   {"mrp", 1200},
                                   {"reorder_level", 5000},
                                   {"is_active", false},
                                   {"opening_stock", 10000},
                                   {"opening_stock_rate", 700},
                                   {"opening_stock_date", "2025-04-01"}});
    // Sku, mrp, reorder_level and is_active are left out on purpose, to see what becomes of their
    // stored values.
    const json after = b.ok("products_update", {{"id", id_of(before)},
                                                {"input",
                                                 {{"name", " Hex bolt M8 zinc "},
                                                  {"base_unit_id", before["base_unit_id"]},
                                                  {"opening_stock", 99000},
                                                  {"opening_stock_rate", 1},
                                                  {"opening_stock_date", "2025-04-01"}}}});
    EXPECT_EQ(after["name"], "Hex bolt M8 zinc");
    EXPECT_TRUE(after["sku"].is_null());
    EXPECT_TRUE(after["mrp"].is_null());
    EXPECT_EQ(after["reorder_level"], 0);
    // The product was inactive. A missing flag means the default true, so an update that leaves it
    // out makes the product active again.
    EXPECT_EQ(after["is_active"], true);
    EXPECT_EQ(after["uuid"], before["uuid"]);
    EXPECT_EQ(after["created_at"], before["created_at"]);
    // Not strictly greater, because both commands may run within one tick of the clock.
    EXPECT_GE(after["updated_at"].get<std::int64_t>(), before["updated_at"].get<std::int64_t>());
    // The opening-stock keys are not for an update.
    EXPECT_EQ(after["quantity_on_hand"], 10000);
    // Still the first posting, 10000 at 700. The 99000 at 1 sent with the update changes neither
    // the stock figures nor the movements, which stay at one.
    EXPECT_EQ(after["average_cost"], 700);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM stock_movements"), 1);
    EXPECT_EQ(b.ok("products_get", {{"id", id_of(before)}}), after);
}

TEST(ProductsUpdate, MissingOrDeletedProduct) {
    Books b;
    const json p = create(b);
    EXPECT_EQ(b.refusal("products_update", {{"id", 424242}, {"input", product_input(b)}}), "Product not found");
    b.ok("products_delete", {{"id", id_of(p)}});
    EXPECT_EQ(b.refusal("products_update", {{"id", id_of(p)}, {"input", product_input(b)}}), "Product not found");
}

TEST(ProductsUpdate, StoredQuantitiesKeepTheirUnit) {
    Books b;
    const Units u = units(b);
    // The starting point for each product in this test: 12000 thousandths, so 12 base units make
    // one box.
    const json with_box = {{"secondary_unit_id", u.box}, {"conversion_factor", 12000}};
    struct Change {
        const char* what;
        json extra;
        std::string message;
    };
    // Each change touches something that stored quantities depend on. The first also clears the
    // secondary unit, since base and secondary must differ and the box would otherwise be both.
    // That changes the conversion too, and the expected text shows that the base unit is tested
    // before it.
    const Change changes[] = {
        {"base unit", {{"base_unit_id", u.box}, {"secondary_unit_id", nullptr}}, std::string(services::masters::kBaseUnitLockedMessage)},
        {"factor", {{"secondary_unit_id", u.box}, {"conversion_factor", 10000}},
         std::string(services::masters::kConversionLockedMessage)},
        {"secondary unit removed", {{"secondary_unit_id", nullptr}},
         std::string(services::masters::kConversionLockedMessage)},
        {"to a service", {{"secondary_unit_id", u.box}, {"conversion_factor", 12000}, {"is_service", true}},
         std::string(services::masters::kServiceLockedMessage)},
    };
    // How the product came to have history: its opening stock, a sale line or a purchase line.
    const std::string histories[] = {"opening", "sale", "purchase", "none"};
    for (const auto& history : histories) {
        for (const auto& c : changes) {
            SCOPED_TRACE(history + ": " + c.what);
            json extra = with_box;
            if (history == "opening") {
                extra["opening_stock"] = 1000;
                extra["opening_stock_date"] = "2025-04-01";
            }
            const json p = create(b, extra);
            const std::int64_t id = id_of(p);
            if (history == "sale") {
                // A cancelled sale still counts as history. The product id in the uuids keeps them
                // apart between passes, and last_insert_rowid() ties the line to the sale inserted
                // just before it, so the two statements must stay in this order. One box, 1000, is
                // stored as 12000 base thousandths, which another factor would make wrong.
                b.exec(fmt::format("INSERT INTO sales (uuid, doc_date, status, created_at, updated_at) VALUES "
                                   "('s{0}', '2025-04-01', 'cancelled', 0, 0); "
                                   "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, "
                                   "base_quantity, rate, created_at) VALUES ('si{0}', last_insert_rowid(), {0}, {1}, "
                                   "1000, 12000, 100, 0)",
                                   id, u.box));
            } else if (history == "purchase") {
                // The purchase is already marked deleted, and its line still fixes the units of
                // the product.
                b.exec(fmt::format("INSERT INTO purchases (uuid, doc_date, created_at, updated_at, deleted_at) VALUES "
                                   "('p{0}', '2025-04-01', 0, 0, 1); "
                                   "INSERT INTO purchase_items (uuid, purchase_id, product_id, unit_id, quantity, "
                                   "base_quantity, rate, created_at) VALUES ('pi{0}', last_insert_rowid(), {0}, {1}, "
                                   "1000, 1000, 100, 0)",
                                   id, u.piece));
            }
            // Starts from the stored units and lays the change over them, so that only the fields
            // named in the change differ from the product. A null in the change removes the
            // secondary unit.
            json change = with_box;
            for (auto it = c.extra.begin(); it != c.extra.end(); ++it) change[it.key()] = it.value();
            const commands::Reply r = b.call("products_update", {{"id", id}, {"input", product_input(b, change)}});
            if (history == "none") {
                EXPECT_TRUE(r.ok) << r.value.dump();
                continue;
            }
            ASSERT_FALSE(r.ok);
            EXPECT_EQ(r.value["message"], c.message);
            // The refused update left the record as it was, with its stock figures and updated_at.
            EXPECT_EQ(b.ok("products_get", {{"id", id}}), p);
            // Everything else about the product may still change.
            json other = with_box;
            other["name"] = "Renamed";
            other["sale_price"] = 4242;
            other["is_active"] = false;
            // The units and the factor are sent again with the values they already have. That does
            // not count as a change, so a form that posts the full record still works.
            const json renamed = b.ok("products_update", {{"id", id}, {"input", product_input(b, other)}});
            EXPECT_EQ(renamed["name"], "Renamed");
            EXPECT_EQ(renamed["sale_price"], 4242);
        }
    }
}

TEST(ProductsDelete, OnlyWithoutHistory) {
    Books b;
    const json stocked = create(b, {{"opening_stock", 1000}, {"opening_stock_date", "2025-04-01"}});
    EXPECT_EQ(b.refusal("products_delete", {{"id", id_of(stocked)}}), kHistoryMessage);
    const json billed = create(b, {{"name", "Billed"}});
    // The sale itself is marked deleted, yet its line holds the product back. Customers and
    // suppliers differ here: a deleted bill does not stop their deletion.
    b.exec(fmt::format("INSERT INTO sales (uuid, doc_date, created_at, updated_at, deleted_at) VALUES "
                       "('s', '2025-04-01', 0, 0, 5); "
                       "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                       "created_at) VALUES ('si', last_insert_rowid(), {}, {}, 1000, 1000, 100, 0)",
                       id_of(billed), billed["base_unit_id"].get<std::int64_t>()));
    EXPECT_EQ(b.refusal("products_delete", {{"id", id_of(billed)}}), kHistoryMessage);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM products WHERE deleted_at IS NOT NULL"), 0);

    const json unused = create(b, {{"name", "Unused"}, {"barcode", "UN-1"}});
    EXPECT_TRUE(b.ok("products_delete", {{"id", id_of(unused)}}).is_null());
    EXPECT_TRUE(b.ok("products_get", {{"id", id_of(unused)}}).is_null());
    EXPECT_TRUE(b.ok("products_by_barcode", {{"code", "UN-1"}}).is_null());
    // The two products that were refused deletion are still listed, in name order, and the unused
    // one is gone.
    EXPECT_EQ(names(b.ok("products_list")), (std::vector<std::string>{"Billed", "Hex bolt M8"}));
    const std::int64_t first_stamp =
        b.count(fmt::format("SELECT deleted_at FROM products WHERE id = {}", id_of(unused)));
    EXPECT_GT(first_stamp, 0);

    // Again, and for an id that never existed: null, and nothing else changes.
    EXPECT_TRUE(b.ok("products_delete", {{"id", id_of(unused)}}).is_null());
    // The stamp may stay or move forward on a repeat, but must not go back or be cleared.
    EXPECT_GE(b.count(fmt::format("SELECT deleted_at FROM products WHERE id = {}", id_of(unused))), first_stamp);
    EXPECT_TRUE(b.ok("products_delete", {{"id", 424242}}).is_null());
    // A delete only marks the row, so the unused product still counts beside the stocked and the
    // billed one.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM products"), 3);
}
