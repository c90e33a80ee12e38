#include "services/vouchers/create.hpp"

#include <fmt/format.h>

#include "services/billing.hpp"
#include "services/masters/company.hpp"

namespace ferovanta::services::vouchers {

using database::Tx;
using masters::Product;

Result<Shop> read_shop(Tx& tx) {
    FV_ASSIGN(const auto profile, masters::get_company_profile(tx));
    Shop shop;
    if (!profile) return shop;
    shop.state_code = profile->state_code;
    // The profile refuses a month outside 1 to 12; numbering refuses one again if it ever slips in.
    const std::int64_t m = profile->financial_year_start_month;
    shop.start_month = (m >= 1 && m <= 12) ? static_cast<int>(m) : 0;
    shop.regular = profile->gst_registration == "regular";
    return shop;
}

Result<std::vector<Product>> read_products(Tx& tx, const std::vector<LineInput>& items) {
    std::vector<Product> products;
    products.reserve(items.size());
    std::size_t number = 0;
    for (const LineInput& line : items) {
        ++number;
        FV_ASSIGN(auto product, masters::get_product(tx, line.product_id));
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
    if (!secondary_unit_id || unit_id != *secondary_unit_id || !conversion_factor) return quantity;
    const __int128 base = static_cast<__int128>(quantity) * *conversion_factor / 1000;
    if (base > INT64_MAX || base < INT64_MIN) return AppError::message(std::string(billing::kBillTooLarge));
    return static_cast<std::int64_t>(base);
}

}  // namespace ferovanta::services::vouchers
