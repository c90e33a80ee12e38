/*
 * Reads product records from JSON and runs the product commands on them. `read_product_input`
 * fills a `ProductInput` from the `input` argument; create and update validate that record, pass
 * it to the products service and answer with the product it returns. Lookups by id or barcode
 * answer with the product or null, and the list with an array.
 */
#include "commands/products.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "database/db.hpp"
#include "services/masters/json_fields.hpp"
#include "services/masters/products.hpp"

namespace ferovanta::commands {

using json = nlohmann::ordered_json;
using services::masters::Product;
using services::masters::ProductInput;

// Answers with the filled record inside a `std::any`, or with a text that says why the JSON was
// refused. The commands below ask for the record as `ProductInput`, so the `any` has to hold
// exactly that type.
std::variant<std::any, std::string> read_product_input(const json& j) {
    namespace f = services::masters::json_fields;
    ProductInput in;
    // Each entry pairs a JSON key with the address of the field it fills, so `in` must stay in
    // place until the reading is over. Only `name` and `base_unit_id` are required. A new field of
    // `ProductInput` needs its own entry here to be filled.
    auto reason = f::read_struct(
        j, "ProductInput",
        {f::required("name", &in.name), f::optional("sku", &in.sku), f::optional("barcode", &in.barcode),
         f::optional("hsn_code", &in.hsn_code), f::optional("category_id", &in.category_id),
         f::optional("brand_id", &in.brand_id), f::required("base_unit_id", &in.base_unit_id),
         f::optional("secondary_unit_id", &in.secondary_unit_id),
         f::optional("conversion_factor", &in.conversion_factor), f::optional("tax_rate_id", &in.tax_rate_id),
         f::optional("mrp", &in.mrp), f::optional("purchase_price", &in.purchase_price),
         f::optional("sale_price", &in.sale_price), f::optional("wholesale_price", &in.wholesale_price),
         f::optional("reorder_level", &in.reorder_level), f::optional("rack", &in.rack),
         f::optional("is_service", &in.is_service), f::optional("is_active", &in.is_active),
         f::optional("notes", &in.notes), f::optional("opening_stock", &in.opening_stock),
         f::optional("opening_stock_rate", &in.opening_stock_rate),
         f::optional("opening_stock_date", &in.opening_stock_date)});
    // A refused record may be partly filled by now; it is dropped and only the reason goes back.
    if (reason) return *reason;
    return std::any(std::move(in));
}

namespace {

// No products give `[]`, not null, because the value starts as an array.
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

// `search` and `limit` are passed on even when absent, leaving that case to the service. A missing
// `activeOnly` counts as false.
Result<json> products_list(const Call& call) {
    const auto& a = call.args;
    FV_ASSIGN(const auto products, services::masters::list_products(a.db(), a.opt_text("search"), a.opt_integer("limit"),
                                                                     a.opt_flag("activeOnly").value_or(false)));
    return list_json(products);
}

// A barcode that matches no product answers null, so a failed scan can be told from a failed
// query.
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

// Two steps can end the command early: validation, before the service is called, and the service
// itself. Only after both is there a product to answer with.
Result<json> products_create(const Call& call) {
    FV_ASSIGN(const ProductInput input, call.args.record<ProductInput>("input").validate());
    FV_ASSIGN(const Product created, services::masters::create_product(call.args.db(), input));
    return services::masters::to_json(created);
}

// The id comes from its own argument and is not part of `ProductInput`, so the record alone does
// not say which product changes.
Result<json> products_update(const Call& call) {
    FV_ASSIGN(const ProductInput input, call.args.record<ProductInput>("input").validate());
    FV_ASSIGN(const Product updated,
              services::masters::update_product(call.args.db(), call.args.integer("id"), input));
    return services::masters::to_json(updated);
}

// There is no row left to show, so success is a plain null.
Result<json> products_delete(const Call& call) {
    FV_CHECK(services::masters::delete_product(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

}  // namespace ferovanta::commands
