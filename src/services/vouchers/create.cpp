/*
 * Gathers what a voucher needs from the database before its own rows are written. The shop's
 * settings come from the company profile, each line's product is fetched and its unit checked, and
 * an entered quantity is turned into base units by plain arithmetic. The readers run on the
 * caller's transaction, and the first failure ends a read.
 */
#include "services/vouchers/create.hpp"

#include <fmt/format.h>

#include "services/billing.hpp"
#include "services/masters/company.hpp"

namespace ferovanta::services::vouchers {

using database::Tx;

Result<Shop> read_shop(Tx& tx) {
    FV_ASSIGN(const auto profile, masters::get_company_profile(tx));
    Shop shop;
    if (!profile) return shop;
    shop.state_code = profile->state_code;
    // The profile refuses a month outside 1 to 12; numbering refuses one again if it ever slips in.
    const std::int64_t m = profile->financial_year_start_month;
    // Zero stands for an unusable month, so 13 becomes 0 rather than falling back to April.
    shop.start_month = (m >= 1 && m <= 12) ? static_cast<int>(m) : 0;
    shop.regular = profile->gst_registration == "regular";
    return shop;
}

namespace {

// The product reader's WHERE with only the columns a line uses: the whole product row, with its
// category, brand, unit and stock joined, cost more than the rest of the line's reads together.
constexpr std::string_view kLineProductSql =
    "SELECT p.id, p.name, p.base_unit_id, p.secondary_unit_id, p.conversion_factor, t.rate AS tax_rate, p.mrp, "
    "p.is_service FROM products p LEFT JOIN tax_rates t ON t.id = p.tax_rate_id "
    "WHERE p.id = ?1 AND p.deleted_at IS NULL";

// Columns are taken by position, so the order here must match the SELECT list above.
LineProduct line_product_row(const database::Row& r) {
    LineProduct p;
    p.id = r.get<std::int64_t>(0);
    p.name = r.get<std::string>(1);
    p.base_unit_id = r.get<std::int64_t>(2);
    p.secondary_unit_id = r.get<std::optional<std::int64_t>>(3);
    p.conversion_factor = r.get<std::optional<std::int64_t>>(4);
    p.tax_rate = r.get<std::optional<std::int64_t>>(5);
    p.mrp = r.get<std::optional<std::int64_t>>(6);
    p.is_service = r.get<bool>(7);
    return p;
}

}  // namespace

// One query runs per line, so a product on two lines is read twice and keeps both places in the
// result. Line numbers in messages start at 1.
Result<std::vector<LineProduct>> read_products(Tx& tx, const std::vector<LineInput>& items) {
    std::vector<LineProduct> products;
    products.reserve(items.size());
    std::size_t number = 0;
    for (const LineInput& line : items) {
        ++number;
        FV_ASSIGN(auto product, tx.query_optional(kLineProductSql, {line.product_id}, line_product_row));
        if (!product) return AppError::message("Product not found");
        const bool known_unit = line.unit_id == product->base_unit_id ||
                                (product->secondary_unit_id && line.unit_id == *product->secondary_unit_id);
        FV_CHECK(error::ensure(known_unit, fmt::format("Line {}: choose one of the product's units", number)));
        products.push_back(std::move(*product));
    }
    return products;
}

Result<std::int64_t> base_quantity(std::int64_t quantity, std::int64_t unit_id,
                                   std::optional<std::int64_t> secondary_unit_id,
                                   std::optional<std::int64_t> conversion_factor) {
    // A quantity already in the base unit, or one without a conversion factor, passes through
    // unchanged.
    if (!secondary_unit_id || unit_id != *secondary_unit_id || !conversion_factor) return quantity;
    // Both figures are in thousandths, so one factor of 1000 is divided out: 2500 at a factor of
    // 12000 gives 30000. The product is taken in 128 bits because it can pass 64 before the
    // division.
    const __int128 base = static_cast<__int128>(quantity) * *conversion_factor / 1000;
    if (base > INT64_MAX || base < INT64_MIN) return AppError::message(std::string(billing::kBillTooLarge));
    return static_cast<std::int64_t>(base);
}

}  // namespace ferovanta::services::vouchers
