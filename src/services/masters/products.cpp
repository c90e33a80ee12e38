/*
 * Validates, stores, lists and finds products, and guards the changes that would upset figures
 * already recorded. `validate` cleans the input first; create and update take it as given, check
 * the codes, write the row and read it back, all in one transaction. Create also posts any opening
 * quantity as a stock movement instead of storing it on the product, and update refuses to change
 * the base unit, the conversion factor or the goods/service choice once the product has history.
 * Every read goes through one shared SELECT whose column order the row mapper follows.
 */
#include "services/masters/products.hpp"

#include <fmt/format.h>

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/books_lock.hpp"
#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/stock/posting.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::masters {

namespace {

using database::Row;
using database::Tx;

// Removes every White_Space character anywhere in UTF-8 text (an HSN code typed in groups).
std::string without_white_space(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the character: 0xxxxxxx is 1 byte, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. Anything else, such as a stray continuation byte, gives
        // 0 and counts as invalid.
        std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        // Keeps only the payload bits of the lead byte. A length of 0 also lands in the last arm,
        // but its value is never used.
        char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // A sequence cut off by the end of the text is invalid too, which keeps the loop below
        // from reading past the end.
        bool valid = len != 0 && i + len <= s.size();
        // Each continuation byte must look like 10xxxxxx and adds six bits. The no-break space C2
        // A0 starts as 0x02, then 0x02 << 6 | 0x20 gives 0xA0.
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // A broken byte is taken alone and kept in the output, so the digit check refuses it
        // later. Without this a length of 0 would never advance and the loop would not end.
        if (!valid) len = 1;
        if (!valid || !util::is_white_space(cp)) out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

bool is_hsn(const std::string& code) {
    // The size is in bytes, and the loop accepts ASCII digits only, so digits of other scripts
    // fail. "100630" passes; "10063" has five digits and is refused.
    if (code.size() != 4 && code.size() != 6 && code.size() != 8) return false;
    for (char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The largest figures, written as the pages show them (Indian digit grouping).
constexpr std::string_view kMaxMoneyText = "₹99,99,99,999.00";
// Both texts are fixed and not derived from the caps in `limits`, so a change to a cap needs the
// matching text changed here.
constexpr std::string_view kMaxQuantityText = "99,99,999.000";

// A value not given passes. `validate` has already refused negative amounts when it calls this, so
// the message speaks only of the upper end.
Status within_money_cap(const std::optional<std::int64_t>& v, std::string_view label) {
    if (!v || limits::money_in_range(*v)) return {};
    return AppError::message(fmt::format("{} can't be more than {}", label, kMaxMoneyText));
}

Status within_quantity_cap(const std::optional<std::int64_t>& v, std::string_view label) {
    if (!v || limits::quantity_in_range(*v)) return {};
    return AppError::message(fmt::format("{} can't be more than {}", label, kMaxQuantityText));
}

}  // namespace

// ---------------------------------------------------------------- validation

Result<ProductInput> ProductInput::validate() const {
    // A copy, so that fields without a rule here, such as the category and brand ids, pass through
    // unchanged.
    ProductInput in = *this;
    in.name = util::trim_ws(name);
    FV_CHECK(error::ensure(!in.name.empty(), "Name is required"));
    // Only rules out zero and negative ids; whether the unit exists is not looked up here.
    FV_CHECK(error::ensure(in.base_unit_id > 0, "Base unit is required"));
    in.sku = util::trim_optional(sku);
    in.barcode = util::trim_optional(barcode);
    in.hsn_code = util::trim_optional(hsn_code);
    // White space inside the code is dropped before the digits are counted, so "10 06 30" is
    // checked and stored as "100630".
    if (in.hsn_code) {
        in.hsn_code = without_white_space(*in.hsn_code);
        FV_CHECK(error::ensure(is_hsn(*in.hsn_code), "HSN / SAC code must be 4, 6 or 8 digits"));
    }
    in.rack = util::trim_optional(rack);
    in.notes = util::trim_optional(notes);
    in.opening_stock_date = util::trim_optional(opening_stock_date);

    // The entries point at the fields of `in`, so both loops over them see its current values: the
    // first refuses negative amounts, the later one applies the cap.
    const std::pair<const std::optional<std::int64_t>*, std::string_view> amounts[] = {
        {&in.mrp, "MRP"},
        {&in.purchase_price, "Purchase price"},
        {&in.sale_price, "Sale price"},
        {&in.wholesale_price, "Wholesale price"},
        {&in.opening_stock_rate, "Opening rate"},
    };
    for (const auto& [value, label] : amounts) {
        // The outer test lets an amount that was not given pass. Zero is accepted.
        FV_CHECK(error::ensure(!*value || **value >= 0, fmt::format("{} can't be negative", label)));
    }
    // An MRP that is absent or zero sets no ceiling. With an MRP of 10000, a sale price of 10000
    // passes and 10001 is refused.
    if (in.mrp && *in.mrp > 0) {
        FV_CHECK(error::ensure(!in.sale_price || *in.sale_price <= *in.mrp, "Sale price can't be more than the MRP"));
        FV_CHECK(error::ensure(!in.wholesale_price || *in.wholesale_price <= *in.mrp,
                               "Wholesale price can't be more than the MRP"));
    }
    FV_CHECK(error::ensure(!in.reorder_level || *in.reorder_level >= 0, "Reorder level can't be negative"));
    FV_CHECK(error::ensure(!in.opening_stock || *in.opening_stock >= 0, "Opening stock can't be negative"));
    // A factor means nothing without a secondary unit, so it is cleared, not refused. This happens
    // before the caps, so an oversized leftover factor causes no error, and it keeps a leftover
    // from looking like a change in `ensure_history_kept`.
    if (!in.secondary_unit_id) {
        in.conversion_factor = std::nullopt;
    } else {
        // A unit can't be converted into itself. Once the units differ, a factor above zero is
        // required.
        FV_CHECK(error::ensure(*in.secondary_unit_id != in.base_unit_id,
                               "The secondary unit must differ from the base unit"));
        FV_CHECK(error::ensure(in.conversion_factor && *in.conversion_factor > 0,
                               "Enter how many base units make one secondary unit"));
    }
    // Caps come last so that every refusal above keeps its place in the order. Within them, a
    // quantity times a rate stays far inside 64 bits.
    for (const auto& [value, label] : amounts) FV_CHECK(within_money_cap(*value, label));
    FV_CHECK(within_quantity_cap(in.reorder_level, "Reorder level"));
    FV_CHECK(within_quantity_cap(in.conversion_factor, "Conversion factor"));
    FV_CHECK(within_quantity_cap(in.opening_stock, "Opening stock"));
    // The HSN code needs no length check, as it is at most 8 digits by now.
    FV_CHECK(validation::ensure_fits("Name", in.name, limits::text::kProductName));
    FV_CHECK(validation::ensure_fits("SKU", in.sku, limits::text::kSku));
    FV_CHECK(validation::ensure_fits("Barcode", in.barcode, limits::text::kBarcode));
    FV_CHECK(validation::ensure_fits("Rack", in.rack, limits::text::kRack));
    FV_CHECK(validation::ensure_fits("Notes", in.notes, limits::text::kProductNotes));
    return in;
}

// ---------------------------------------------------------------- reading

const std::string_view PRODUCT_SELECT =
    "SELECT p.id, p.uuid, p.name, p.sku, p.barcode, p.hsn_code, p.category_id, c.name AS category_name, "
    "p.brand_id, b.name AS brand_name, p.base_unit_id, u.name AS base_unit_name, u.symbol AS base_unit_symbol, "
    "p.secondary_unit_id, p.conversion_factor, p.tax_rate_id, t.rate AS tax_rate, t.name AS tax_rate_name, "
    "p.mrp, p.purchase_price, p.sale_price, p.wholesale_price, p.reorder_level, p.rack, p.is_service, "
    "p.is_active, p.image_path, p.notes, COALESCE(s.quantity_on_hand, 0) AS quantity_on_hand, "
    "COALESCE(s.average_cost, 0) AS average_cost, COALESCE(s.stock_value, 0) AS stock_value, p.created_at, "
    "p.updated_at "
    "FROM products p "
    "LEFT JOIN categories c ON c.id = p.category_id "
    "LEFT JOIN brands b ON b.id = p.brand_id "
    "LEFT JOIN units u ON u.id = p.base_unit_id "
    "LEFT JOIN tax_rates t ON t.id = p.tax_rate_id "
    "LEFT JOIN product_stock s ON s.product_id = p.id";

Product product_row(const Row& r) {
    // The indexes 0 to 32 follow the columns of `PRODUCT_SELECT`. A column added there anywhere
    // but at the end moves all the later indexes.
    Product p;
    p.id = r.get<std::int64_t>(0);
    p.uuid = r.get<std::string>(1);
    p.name = r.get<std::string>(2);
    p.sku = r.get<std::optional<std::string>>(3);
    p.barcode = r.get<std::optional<std::string>>(4);
    p.hsn_code = r.get<std::optional<std::string>>(5);
    p.category_id = r.get<std::optional<std::int64_t>>(6);
    // Names from joined tables are optional because a LEFT JOIN gives NULL when nothing matches.
    // That holds for the base unit's name and symbol as well, although its id is required.
    p.category_name = r.get<std::optional<std::string>>(7);
    p.brand_id = r.get<std::optional<std::int64_t>>(8);
    p.brand_name = r.get<std::optional<std::string>>(9);
    p.base_unit_id = r.get<std::int64_t>(10);
    p.base_unit_name = r.get<std::optional<std::string>>(11);
    p.base_unit_symbol = r.get<std::optional<std::string>>(12);
    p.secondary_unit_id = r.get<std::optional<std::int64_t>>(13);
    p.conversion_factor = r.get<std::optional<std::int64_t>>(14);
    p.tax_rate_id = r.get<std::optional<std::int64_t>>(15);
    p.tax_rate = r.get<std::optional<std::int64_t>>(16);
    p.tax_rate_name = r.get<std::optional<std::string>>(17);
    p.mrp = r.get<std::optional<std::int64_t>>(18);
    p.purchase_price = r.get<std::optional<std::int64_t>>(19);
    p.sale_price = r.get<std::optional<std::int64_t>>(20);
    p.wholesale_price = r.get<std::optional<std::int64_t>>(21);
    p.reorder_level = r.get<std::int64_t>(22);
    p.rack = r.get<std::optional<std::string>>(23);
    p.is_service = r.get<bool>(24);
    p.is_active = r.get<bool>(25);
    p.image_path = r.get<std::optional<std::string>>(26);
    p.notes = r.get<std::optional<std::string>>(27);
    // These three can be read as plain integers because the SELECT turns a missing stock row into
    // zeros.
    p.quantity_on_hand = r.get<std::int64_t>(28);
    p.average_cost = r.get<std::int64_t>(29);
    p.stock_value = r.get<std::int64_t>(30);
    p.created_at = r.get<std::int64_t>(31);
    p.updated_at = r.get<std::int64_t>(32);
    return p;
}

nlohmann::ordered_json to_json(const Product& p) {
    // Generic over the held type, so the same helper serves texts and integers. An absent value
    // becomes null and its key stays in the answer.
    auto opt = [](const auto& v) -> nlohmann::ordered_json {
        if (v) return *v;
        return nullptr;
    };
    nlohmann::ordered_json j;
    j["id"] = p.id;
    j["uuid"] = p.uuid;
    j["name"] = p.name;
    j["sku"] = opt(p.sku);
    j["barcode"] = opt(p.barcode);
    j["hsn_code"] = opt(p.hsn_code);
    j["category_id"] = opt(p.category_id);
    j["category_name"] = opt(p.category_name);
    j["brand_id"] = opt(p.brand_id);
    j["brand_name"] = opt(p.brand_name);
    j["base_unit_id"] = p.base_unit_id;
    j["base_unit_name"] = opt(p.base_unit_name);
    j["base_unit_symbol"] = opt(p.base_unit_symbol);
    j["secondary_unit_id"] = opt(p.secondary_unit_id);
    j["conversion_factor"] = opt(p.conversion_factor);
    j["tax_rate_id"] = opt(p.tax_rate_id);
    j["tax_rate"] = opt(p.tax_rate);
    j["tax_rate_name"] = opt(p.tax_rate_name);
    j["mrp"] = opt(p.mrp);
    j["purchase_price"] = opt(p.purchase_price);
    j["sale_price"] = opt(p.sale_price);
    j["wholesale_price"] = opt(p.wholesale_price);
    j["reorder_level"] = p.reorder_level;
    j["rack"] = opt(p.rack);
    j["is_service"] = p.is_service;
    j["is_active"] = p.is_active;
    j["image_path"] = opt(p.image_path);
    j["notes"] = opt(p.notes);
    j["quantity_on_hand"] = p.quantity_on_hand;
    j["average_cost"] = p.average_cost;
    j["stock_value"] = p.stock_value;
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    return j;
}

namespace {

// `rest` follows the last LEFT JOIN, so it may begin with a further JOIN as well as with WHERE.
std::string select_where(std::string_view rest) { return std::string(PRODUCT_SELECT) + " " + std::string(rest); }

const std::string& kGetProduct() {
    // Built once, on the first call, and reused by every later lookup.
    static const std::string sql = select_where("WHERE p.id = ?1 AND p.deleted_at IS NULL");
    return sql;
}

}  // namespace

Result<std::optional<Product>> get_product(database::Conn& conn, std::int64_t id) {
    return conn.query_optional(kGetProduct(), {id}, product_row);
}

Status ensure_unique_product_codes(Tx& tx, const ProductInput& input, std::optional<std::int64_t> exclude) {
    // The column name is put in by formatting, as it can't be bound; only the literals "sku" and
    // "barcode" are passed. NOCASE makes "ab-1" clash with "AB-1", and deleted products do not
    // hold on to their codes.
    constexpr std::string_view kCount =
        "SELECT COUNT(*) FROM products WHERE deleted_at IS NULL AND {} = ?1 COLLATE NOCASE AND (?2 IS NULL OR id != ?2)";
    // A code that was not given is not compared, so any number of products may go without one.
    if (input.sku) {
        // With product 7 holding the SKU, excluding 7 gives a count of 0 and the update goes on; a
        // create excludes nothing, gets 1 and is refused.
        FV_ASSIGN(const std::int64_t n, tx.query_value<std::int64_t>(fmt::format(fmt::runtime(kCount), "sku"),
                                                                     {*input.sku, exclude}));
        FV_CHECK(error::ensure(n == 0, "A product with this SKU already exists"));
    }
    if (input.barcode) {
        FV_ASSIGN(const std::int64_t n, tx.query_value<std::int64_t>(fmt::format(fmt::runtime(kCount), "barcode"),
                                                                     {*input.barcode, exclude}));
        FV_CHECK(error::ensure(n == 0, "A product with this barcode already exists"));
    }
    return {};
}

Result<bool> product_has_history(database::Conn& conn, std::int64_t id) {
    // The bill lines are matched without looking at whether their bill is deleted, so a product
    // that was only on deleted bills still has history while those lines exist.
    return conn.query_value<bool>(
        "SELECT EXISTS(SELECT 1 FROM stock_movements WHERE product_id = ?1) "
        "OR EXISTS(SELECT 1 FROM sale_items WHERE product_id = ?1) "
        "OR EXISTS(SELECT 1 FROM purchase_items WHERE product_id = ?1)",
        {id});
}

// ---------------------------------------------------------------- commands

Result<std::vector<Product>> list_products(database::Db& db, const std::optional<std::string>& search,
                                           std::optional<std::int64_t> limit, bool active_only) {
    // ?3 switches the active filter: 0 lets inactive products through, 1 keeps only active ones.
    // The sort comes before the limit, so a limited list holds the first names in alphabetical
    // order.
    static const std::string sql = select_where(
        "WHERE p.deleted_at IS NULL AND (?3 = 0 OR p.is_active = 1) "
        "AND (?1 IS NULL OR p.name LIKE ?1 OR p.sku LIKE ?1 OR p.barcode LIKE ?1) "
        "ORDER BY p.name COLLATE NOCASE LIMIT ?2");
    // The search text is taken as given: not trimmed, and "%" or "_" inside it are wildcards.
    std::optional<std::string> pattern;
    if (search) pattern = "%" + *search + "%";
    return db.read([&](database::Conn& c) {
        // SQLite takes a negative LIMIT as no limit, so -1 stands for a limit that was not given.
        // A limit of 0 gives an empty list.
        return c.query_all(sql, {pattern, limit.value_or(-1), active_only ? 1 : 0}, product_row);
    });
}

Result<std::optional<Product>> find_product_by_barcode(database::Db& db, std::string_view code) {
    const std::string trimmed = util::trim_ws(code);
    // A blank code answers "not found" without running a query.
    if (trimmed.empty()) return std::optional<Product>();
    // The plain JOIN narrows the result to products that have this code among their rows in
    // `product_barcodes`.
    static const std::string extra = select_where(
        "JOIN product_barcodes pb ON pb.product_id = p.id "
        "WHERE pb.barcode = ?1 COLLATE NOCASE AND p.deleted_at IS NULL LIMIT 1");
    static const std::string own =
        select_where("WHERE p.barcode = ?1 COLLATE NOCASE AND p.deleted_at IS NULL LIMIT 1");
    return db.read([&](database::Conn& c) -> Result<std::optional<Product>> {
        // The codes in `product_barcodes` win: the product's own barcode column is tried only when
        // they give nothing. Both lookups share one read.
        FV_ASSIGN(auto found, c.query_optional(extra, {trimmed}, product_row));
        if (found) return found;
        return c.query_optional(own, {trimmed}, product_row);
    });
}

namespace {

// The parameters ?2 to ?20 of the insert and the update, in column order.
std::vector<database::Value> editable_columns(const ProductInput& in) {
    // Turns an absent value into SQL NULL, so on an update it clears what was stored.
    auto v = [](const auto& o) -> database::Value {
        if (!o) return nullptr;
        return *o;
    };
    // The 19 values must stay in the order of ?2 to ?20 in both statements. A missing reorder
    // level is stored as 0, not NULL. The opening stock fields are left out because they become a
    // stock movement, not columns.
    return {in.name,
            v(in.sku),
            v(in.barcode),
            v(in.hsn_code),
            v(in.category_id),
            v(in.brand_id),
            in.base_unit_id,
            v(in.secondary_unit_id),
            v(in.conversion_factor),
            v(in.tax_rate_id),
            v(in.mrp),
            v(in.purchase_price),
            v(in.sale_price),
            v(in.wholesale_price),
            in.reorder_level.value_or(0),
            v(in.rack),
            std::int64_t{in.is_service ? 1 : 0},
            std::int64_t{in.is_active ? 1 : 0},
            v(in.notes)};
}

Status post_opening_stock(Tx& tx, std::int64_t product_id, const ProductInput& in) {
    // The date is required only here, since `validate` lets it be absent when no opening stock is
    // posted. The caller must have made sure that `opening_stock` holds a value, as it is read
    // below without a test.
    FV_CHECK(error::ensure(in.opening_stock_date.has_value(), "Opening stock date is required"));
    const std::string& date = *in.opening_stock_date;
    // The date's form is checked before the books lock is asked about it.
    FV_CHECK(error::ensure(validation::is_valid_date(date), validation::kInvalidDateMessage));
    FV_CHECK(books_lock::ensure_open(tx, date));
    stock::NewMovement m;
    m.product_id = product_id;
    m.movement_type = stock::MovementType::Opening;
    m.costing = stock::CostingKind::Fixed;
    m.quantity_in = *in.opening_stock;
    m.quantity_out = 0;
    // The opening rate comes first, then the purchase price, then 0. With no opening rate and a
    // purchase price of 4500 the rate is 4500; an opening rate given as 0 stays 0.
    m.rate = in.opening_stock_rate.value_or(in.purchase_price.value_or(0));
    m.doc_date = date;
    // There is no bill behind an opening quantity, so the movement refers to the product's own
    // row.
    m.reference.reference_table = "products";
    m.reference.reference_id = product_id;
    FV_CHECK(stock::post_movement(tx, m));
    return {};
}

// Quantities already stored for the product are in its base unit and, for lines in the secondary
// unit, were converted with its factor; goods and services differ in whether they carry stock.
Status ensure_history_kept(Tx& tx, const Product& current, const ProductInput& in) {
    const bool unit = in.base_unit_id != current.base_unit_id;
    // Two absent factors are equal, while absent against 12 is a change, so adding or dropping the
    // factor counts as well as altering it.
    const bool factor = in.conversion_factor != current.conversion_factor;
    const bool kind = in.is_service != current.is_service;
    // Most fields can be edited freely, so the history query runs only when one of these three has
    // changed.
    if (!unit && !factor && !kind) return {};
    FV_ASSIGN(const bool history, product_has_history(tx, current.id));
    if (!history) return {};
    // When several have changed, only the first is reported: the base unit, then the factor, then
    // the goods/service choice.
    if (unit) return AppError::message(std::string(kBaseUnitLockedMessage));
    if (factor) return AppError::message(std::string(kConversionLockedMessage));
    return AppError::message(std::string(kServiceLockedMessage));
}

}  // namespace

Result<Product> create_product(database::Db& db, const ProductInput& in) {
    return db.write([&](Tx& tx) -> Result<Product> {
        // Runs before the insert with nothing excluded, as the product has no id yet.
        FV_CHECK(ensure_unique_product_codes(tx, in, std::nullopt));
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        const std::int64_t now = unix_now_millis();
        // Built in parameter order: the uuid is ?1, the editable columns are ?2 to ?20 and the
        // time is ?21. The time fills both the creation and the update column, so 21 values cover
        // 22 columns.
        std::vector<database::Value> params{uuid};
        for (auto& v : editable_columns(in)) params.push_back(std::move(v));
        params.emplace_back(now);
        FV_CHECK(tx.execute(
            "INSERT INTO products (uuid, name, sku, barcode, hsn_code, category_id, brand_id, base_unit_id, "
            "secondary_unit_id, conversion_factor, tax_rate_id, mrp, purchase_price, sale_price, wholesale_price, "
            "reorder_level, rack, is_service, is_active, notes, created_at, updated_at) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?21)",
            params));
        // Saved before the opening stock is posted, because an insert made there would change the
        // last rowid.
        const std::int64_t id = tx.last_insert_rowid();
        // A service carries no stock; goods without an opening quantity start at nothing, and any
        // opening rate or date sent with them is dropped.
        if (!in.is_service && in.opening_stock && *in.opening_stock >= 1) FV_CHECK(post_opening_stock(tx, id, in));
        // Loaded after the posting, so the stock figures in the answer are read once the movement
        // is in.
        FV_ASSIGN(auto loaded, get_product(tx, id));
        if (!loaded) return AppError::message("Failed to load created product");
        return std::move(*loaded);
    });
}

Result<Product> update_product(database::Db& db, std::int64_t id, const ProductInput& in) {
    return db.write([&](Tx& tx) -> Result<Product> {
        // Refuses an unknown or deleted id, and supplies the stored values that the history check
        // compares with the input.
        FV_ASSIGN(const auto current, get_product(tx, id));
        if (!current) return AppError::message("Product not found");
        FV_CHECK(ensure_unique_product_codes(tx, in, id));
        // Must come before the UPDATE, while the stored unit, factor and kind are still the old
        // ones.
        FV_CHECK(ensure_history_kept(tx, *current, in));
        // Here ?1 is the id; the rest keeps the numbering of the insert. Opening stock sent with
        // an update has no effect, and the image path is not among the columns written.
        std::vector<database::Value> params{id};
        for (auto& v : editable_columns(in)) params.push_back(std::move(v));
        params.emplace_back(unix_now_millis());
        FV_CHECK(tx.execute(
            "UPDATE products SET name = ?2, sku = ?3, barcode = ?4, hsn_code = ?5, category_id = ?6, brand_id = ?7, "
            "base_unit_id = ?8, secondary_unit_id = ?9, conversion_factor = ?10, tax_rate_id = ?11, mrp = ?12, "
            "purchase_price = ?13, sale_price = ?14, wholesale_price = ?15, reorder_level = ?16, rack = ?17, "
            "is_service = ?18, is_active = ?19, notes = ?20, updated_at = ?21 WHERE id = ?1",
            params));
        FV_ASSIGN(auto loaded, get_product(tx, id));
        if (!loaded) return AppError::message("Failed to load updated product");
        return std::move(*loaded);
    });
}

Status delete_product(database::Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        // Checked in the same transaction as the stamp. A product whose opening stock was posted
        // as a movement counts as having history, even if it was never on a bill.
        FV_ASSIGN(const bool history, product_has_history(tx, id));
        FV_CHECK(error::ensure(!history,
                               "This item has stock history or appears on bills, so it can't be deleted. Untick "
                               "Active to hide it from new bills."));
        // Goes by id alone: an unknown id changes nothing, a deleted one is stamped again.
        const std::int64_t now = unix_now_millis();
        FV_CHECK(tx.execute("UPDATE products SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {id, now}));
        return {};
    });
}

}  // namespace ferovanta::services::masters
