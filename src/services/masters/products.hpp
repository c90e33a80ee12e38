// Products: the catalogue item every voucher line, movement and report points at. The record the
// commands answer with, the input the product form sends, its checks, and the reads and writes
// of the `products` table (opening stock goes through the stock ledger).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
class Row;
class Tx;
}  // namespace ferovanta::database

namespace ferovanta::services::masters {

// The product as the form sends it. Money in paise per base unit, quantities in thousandths of
// the base unit.
struct ProductInput {
    std::string name;
    std::optional<std::string> sku;
    std::optional<std::string> barcode;
    std::optional<std::string> hsn_code;
    std::optional<std::int64_t> category_id;
    std::optional<std::int64_t> brand_id;
    std::int64_t base_unit_id = 0;
    std::optional<std::int64_t> secondary_unit_id;
    std::optional<std::int64_t> conversion_factor;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<std::int64_t> mrp;
    std::optional<std::int64_t> purchase_price;
    std::optional<std::int64_t> sale_price;
    std::optional<std::int64_t> wholesale_price;
    std::optional<std::int64_t> reorder_level;
    std::optional<std::string> rack;
    bool is_service = false;
    bool is_active = true;
    std::optional<std::string> notes;
    // Acted upon only when goods are created.
    std::optional<std::int64_t> opening_stock;
    std::optional<std::int64_t> opening_stock_rate;
    std::optional<std::string> opening_stock_date;

    // The checks every product write runs before the database is touched, in a fixed order; the
    // first failure is the answer. Gives the input with its texts normalised.
    Result<ProductInput> validate() const;

    bool operator==(const ProductInput&) const = default;
};

// The product as every product command answers it: the row, the names it points at, and the
// stock figures from the cache.
struct Product {
    std::int64_t id = 0;
    std::string uuid;
    std::string name;
    std::optional<std::string> sku;
    std::optional<std::string> barcode;
    std::optional<std::string> hsn_code;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> category_name;
    std::optional<std::int64_t> brand_id;
    std::optional<std::string> brand_name;
    std::int64_t base_unit_id = 0;
    std::optional<std::string> base_unit_name;
    std::optional<std::string> base_unit_symbol;
    std::optional<std::int64_t> secondary_unit_id;
    std::optional<std::int64_t> conversion_factor;
    std::optional<std::int64_t> tax_rate_id;
    std::optional<std::int64_t> tax_rate;
    std::optional<std::string> tax_rate_name;
    std::optional<std::int64_t> mrp;
    std::optional<std::int64_t> purchase_price;
    std::optional<std::int64_t> sale_price;
    std::optional<std::int64_t> wholesale_price;
    std::int64_t reorder_level = 0;
    std::optional<std::string> rack;
    bool is_service = false;
    bool is_active = true;
    std::optional<std::string> image_path;
    std::optional<std::string> notes;
    std::int64_t quantity_on_hand = 0;
    std::int64_t average_cost = 0;
    std::int64_t stock_value = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

// Keys in field order, nulls included.
nlohmann::ordered_json to_json(const Product& p);

// The one query every Product is read from; callers append WHERE (and ORDER BY, LIMIT).
extern const std::string_view PRODUCT_SELECT;
Product product_row(const database::Row& row);

// A live product (inactive ones included), or none.
Result<std::optional<Product>> get_product(database::Conn& conn, std::int64_t id);

// Refuses a SKU or barcode that another live product holds, ignoring the case of ASCII letters;
// `exclude` is the product being updated.
Status ensure_unique_product_codes(database::Tx& tx, const ProductInput& input, std::optional<std::int64_t> exclude);

// Whether the product has moved stock or appears on a sale or purchase line (any state).
Result<bool> product_has_history(database::Conn& conn, std::int64_t id);

// The command bodies. `input` has already passed validate().
Result<std::vector<Product>> list_products(database::Db& db, const std::optional<std::string>& search,
                                           std::optional<std::int64_t> limit, bool active_only);
Result<std::optional<Product>> find_product_by_barcode(database::Db& db, std::string_view code);
Result<Product> create_product(database::Db& db, const ProductInput& input);
Result<Product> update_product(database::Db& db, std::int64_t id, const ProductInput& input);
Status delete_product(database::Db& db, std::int64_t id);

// Sentences of the three history guards of an update.
inline constexpr std::string_view kBaseUnitLockedMessage =
    "The base unit cannot be changed after stock has moved or the product was billed: its stored quantities are in "
    "the old unit.";
inline constexpr std::string_view kConversionLockedMessage =
    "The conversion factor cannot be changed after stock has moved or the product was billed: its stored quantities "
    "were converted with the old factor.";
inline constexpr std::string_view kServiceLockedMessage =
    "A product cannot be switched between goods and service after stock has moved or it was billed: its stock "
    "history would no longer match what it is.";

}  // namespace ferovanta::services::masters
