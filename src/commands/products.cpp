#include "commands/products.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "database/db.hpp"
#include "services/masters/products.hpp"

namespace ferovanta::commands {

using json = nlohmann::ordered_json;
using services::masters::Product;
using services::masters::ProductInput;

namespace {

// The words of the dispatcher's own argument reader, so a record field reads like an argument.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean `" + v.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "a sequence";
        case json::value_t::object: return "a map";
        default: return "a value";
    }
}

std::string invalid_type(const json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// Each reader stores the value and answers an empty text, or answers the reason.
std::string read_i64(const json& v, std::int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return {};
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return "invalid value: integer `" + v.dump() + "`, expected i64";
        out = static_cast<std::int64_t>(u);
        return {};
    }
    return invalid_type(v, "i64");
}

std::string read_opt_i64(const json& v, std::optional<std::int64_t>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    std::int64_t n = 0;
    auto reason = read_i64(v, n);
    if (reason.empty()) out = n;
    return reason;
}

std::string read_string(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return {};
}

std::string read_opt_string(const json& v, std::optional<std::string>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    std::string s;
    auto reason = read_string(v, s);
    if (reason.empty()) out = std::move(s);
    return reason;
}

std::string read_bool(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}

}  // namespace

std::variant<std::any, std::string> read_product_input(const json& j) {
    if (!j.is_object()) return invalid_type(j, "struct ProductInput");
    ProductInput in;
    bool has_name = false;
    bool has_base_unit = false;
    // Keys are visited in the order they were sent, and the first mismatch is the answer; keys
    // this record does not have are ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        std::string reason;
        if (k == "name") {
            reason = read_string(v, in.name);
            has_name = true;
        } else if (k == "sku") {
            reason = read_opt_string(v, in.sku);
        } else if (k == "barcode") {
            reason = read_opt_string(v, in.barcode);
        } else if (k == "hsn_code") {
            reason = read_opt_string(v, in.hsn_code);
        } else if (k == "category_id") {
            reason = read_opt_i64(v, in.category_id);
        } else if (k == "brand_id") {
            reason = read_opt_i64(v, in.brand_id);
        } else if (k == "base_unit_id") {
            reason = read_i64(v, in.base_unit_id);
            has_base_unit = true;
        } else if (k == "secondary_unit_id") {
            reason = read_opt_i64(v, in.secondary_unit_id);
        } else if (k == "conversion_factor") {
            reason = read_opt_i64(v, in.conversion_factor);
        } else if (k == "tax_rate_id") {
            reason = read_opt_i64(v, in.tax_rate_id);
        } else if (k == "mrp") {
            reason = read_opt_i64(v, in.mrp);
        } else if (k == "purchase_price") {
            reason = read_opt_i64(v, in.purchase_price);
        } else if (k == "sale_price") {
            reason = read_opt_i64(v, in.sale_price);
        } else if (k == "wholesale_price") {
            reason = read_opt_i64(v, in.wholesale_price);
        } else if (k == "reorder_level") {
            reason = read_opt_i64(v, in.reorder_level);
        } else if (k == "rack") {
            reason = read_opt_string(v, in.rack);
        } else if (k == "is_service") {
            reason = read_bool(v, in.is_service);
        } else if (k == "is_active") {
            reason = read_bool(v, in.is_active);
        } else if (k == "notes") {
            reason = read_opt_string(v, in.notes);
        } else if (k == "opening_stock") {
            reason = read_opt_i64(v, in.opening_stock);
        } else if (k == "opening_stock_rate") {
            reason = read_opt_i64(v, in.opening_stock_rate);
        } else if (k == "opening_stock_date") {
            reason = read_opt_string(v, in.opening_stock_date);
        }
        if (!reason.empty()) return reason;
    }
    if (!has_name) return std::string("missing field `name`");
    if (!has_base_unit) return std::string("missing field `base_unit_id`");
    return std::any(std::move(in));
}

namespace {

json list_json(const std::vector<Product>& products) {
    json out = json::array();
    for (const auto& p : products) out.push_back(services::masters::to_json(p));
    return out;
}

json optional_json(const std::optional<Product>& p) {
    if (!p) return nullptr;
    return services::masters::to_json(*p);
}

}  // namespace

Result<json> products_list(const Call& call) {
    const auto& a = call.args;
    FV_ASSIGN(const auto products, services::masters::list_products(a.db(), a.opt_text("search"), a.opt_integer("limit"),
                                                                     a.opt_flag("activeOnly").value_or(false)));
    return list_json(products);
}

Result<json> products_by_barcode(const Call& call) {
    FV_ASSIGN(const auto found, services::masters::find_product_by_barcode(call.args.db(), call.args.text("code")));
    return optional_json(found);
}

Result<json> products_get(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto found,
              call.args.db().read([&](database::Conn& c) { return services::masters::get_product(c, id); }));
    return optional_json(found);
}

Result<json> products_create(const Call& call) {
    FV_ASSIGN(const ProductInput input, call.args.record<ProductInput>("input").validate());
    FV_ASSIGN(const Product created, services::masters::create_product(call.args.db(), input));
    return services::masters::to_json(created);
}

Result<json> products_update(const Call& call) {
    FV_ASSIGN(const ProductInput input, call.args.record<ProductInput>("input").validate());
    FV_ASSIGN(const Product updated,
              services::masters::update_product(call.args.db(), call.args.integer("id"), input));
    return services::masters::to_json(updated);
}

Result<json> products_delete(const Call& call) {
    FV_CHECK(services::masters::delete_product(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

}  // namespace ferovanta::commands
