/*
 * Answers the commands of the master lists by passing their arguments to the masters services and
 * turning the outcome into JSON. Creates and updates answer with the saved row, lists with an
 * array, single reads with the row or null, and deletes with null. The small templates at the top
 * do that shaping for each record type. Customers and suppliers run through one shared set of
 * helpers, told apart by the `PartyKind` passed along. Nothing is kept here between calls.
 */
#include "commands/masters.hpp"

#include "database/db.hpp"

namespace ferovanta::commands {

namespace masters = services::masters;
using json = nlohmann::ordered_json;
using masters::PartyKind;

namespace {

// Starting from `json::array()` makes an empty list come out as `[]`; a default-built JSON value
// would be null. The call to `to_json` is qualified, so argument-dependent lookup plays no part:
// the overload for a new row type has to be declared in a header included above.
template <class T>
json array_of(const std::vector<T>& rows) {
    json out = json::array();
    for (const auto& r : rows) out.push_back(masters::to_json(r));
    return out;
}

// A missing record is a normal answer, null, and not an error. The page can so tell "no such row"
// from a failed read.
template <class T>
json record_or_null(const std::optional<T>& row) {
    return row ? masters::to_json(*row) : json(nullptr);
}

// Turns the result of a write into the command's answer. The result is taken by value so that its
// error can be moved on, and `ok()` is checked before `value()` is touched.
template <class T>
Result<json> answer(Result<T> saved) {
    if (!saved.ok()) return saved.take_error();
    return masters::to_json(saved.value());
}

// For writes that have no row to show afterwards: success is a plain null, and a failure passes
// its error on.
Result<json> null_on_success(Status done) {
    if (!done.ok()) return done.take_error();
    return json(nullptr);
}

// ---------------------------------------------------------------- parties, by kind

Result<json> party_list(const Call& call, PartyKind kind) {
    FV_ASSIGN(const auto rows, masters::list_parties(call.args.db(), kind, call.args.opt_text("search")));
    return array_of(rows);
}

// The id is taken from the arguments before `read` is entered, so the work done with the
// connection is the lookup alone. The other single reads below follow the same order.
Result<json> party_get(const Call& call, PartyKind kind) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto row, call.args.db().read([&](database::Conn& c) { return masters::get_party(c, kind, id); }));
    return record_or_null(row);
}

// The party record goes to the service as it was read; unlike the other lists here, no
// `validate()` is called at this level. The same holds for `party_update`.
Result<json> party_create(const Call& call, PartyKind kind) {
    return answer(masters::insert_party(call.args.db(), kind, call.args.record<masters::PartyInput>("input")));
}

Result<json> party_update(const Call& call, PartyKind kind) {
    return answer(masters::update_party(call.args.db(), kind, call.args.integer("id"),
                                        call.args.record<masters::PartyInput>("input")));
}

Result<json> party_delete(const Call& call, PartyKind kind) {
    return null_on_success(masters::delete_party(call.args.db(), kind, call.args.integer("id")));
}

}  // namespace

// ---------------------------------------------------------------- units

Result<json> units_list(const Call& call) {
    FV_ASSIGN(const auto rows, masters::list_units(call.args.db(), call.args.opt_text("search")));
    return array_of(rows);
}

Result<json> units_get(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto row, call.args.db().read([&](database::Conn& c) { return masters::get_unit(c, id); }));
    return record_or_null(row);
}

// `in` is the record that `validate()` returned, not the raw argument, and only its fields go to
// the service. Input that fails validation ends the command before anything is written.
Result<json> units_create(const Call& call) {
    FV_ASSIGN(const masters::UnitInput in, call.args.record<masters::UnitInput>("input").validate());
    return answer(masters::create_unit(call.args.db(), in.name, in.symbol));
}

// Validation comes ahead of the id, so when the input is rejected the update service is never
// called.
Result<json> units_update(const Call& call) {
    FV_ASSIGN(const masters::UnitInput in, call.args.record<masters::UnitInput>("input").validate());
    return answer(masters::update_unit(call.args.db(), call.args.integer("id"), in.name, in.symbol));
}

Result<json> units_delete(const Call& call) {
    return null_on_success(masters::delete_unit(call.args.db(), call.args.integer("id")));
}

// ---------------------------------------------------------------- categories

Result<json> categories_list(const Call& call) {
    FV_ASSIGN(const auto rows, masters::list_categories(call.args.db(), call.args.opt_text("search")));
    return array_of(rows);
}

Result<json> categories_get(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto row, call.args.db().read([&](database::Conn& c) { return masters::get_category(c, id); }));
    return record_or_null(row);
}

// Categories and brands both save a `NamedRecord`, so their creates and updates answer through
// `resolve_named_record`.
Result<json> categories_create(const Call& call) {
    FV_ASSIGN(const masters::CategoryInput in, call.args.record<masters::CategoryInput>("input").validate());
    return resolve_named_record(masters::create_category(call.args.db(), in));
}

// The create takes the whole input record, while the update takes the name and description one by
// one. A field added to `CategoryInput` therefore has to be added to this call as well.
Result<json> categories_update(const Call& call) {
    FV_ASSIGN(const masters::CategoryInput in, call.args.record<masters::CategoryInput>("input").validate());
    return resolve_named_record(masters::update_category(call.args.db(), call.args.integer("id"), in.name, in.description));
}

Result<json> categories_delete(const Call& call) {
    return null_on_success(masters::delete_category(call.args.db(), call.args.integer("id")));
}

// ---------------------------------------------------------------- brands

Result<json> brands_list(const Call& call) {
    FV_ASSIGN(const auto rows, masters::list_brands(call.args.db(), call.args.opt_text("search")));
    return array_of(rows);
}

Result<json> brands_get(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto row, call.args.db().read([&](database::Conn& c) { return masters::get_brand(c, id); }));
    return record_or_null(row);
}

Result<json> brands_create(const Call& call) {
    FV_ASSIGN(const masters::BrandInput in, call.args.record<masters::BrandInput>("input").validate());
    return resolve_named_record(masters::create_brand(call.args.db(), in));
}

// As with categories, the fields are passed singly, so a new field of `BrandInput` does not reach
// the service by itself.
Result<json> brands_update(const Call& call) {
    FV_ASSIGN(const masters::BrandInput in, call.args.record<masters::BrandInput>("input").validate());
    return resolve_named_record(masters::update_brand(call.args.db(), call.args.integer("id"), in.name, in.description));
}

Result<json> brands_delete(const Call& call) {
    return null_on_success(masters::delete_brand(call.args.db(), call.args.integer("id")));
}

// ---------------------------------------------------------------- tax rates

Result<json> tax_rates_list(const Call& call) {
    FV_ASSIGN(const auto rows, masters::list_tax_rates(call.args.db(), call.args.opt_text("search")));
    return array_of(rows);
}

Result<json> tax_rates_create(const Call& call) {
    FV_ASSIGN(const masters::TaxRateInput in, call.args.record<masters::TaxRateInput>("input").validate());
    return answer(masters::create_tax_rate(call.args.db(), in));
}

// Both tax rate writes pass the whole validated record, so a new field needs no change in these
// two commands.
Result<json> tax_rates_update(const Call& call) {
    FV_ASSIGN(const masters::TaxRateInput in, call.args.record<masters::TaxRateInput>("input").validate());
    return answer(masters::update_tax_rate(call.args.db(), call.args.integer("id"), in));
}

Result<json> tax_rates_delete(const Call& call) {
    return null_on_success(masters::delete_tax_rate(call.args.db(), call.args.integer("id")));
}

// ---------------------------------------------------------------- customers and suppliers

Result<json> customers_list(const Call& call) { return party_list(call, PartyKind::Customer); }
Result<json> customers_get(const Call& call) { return party_get(call, PartyKind::Customer); }
Result<json> customers_create(const Call& call) { return party_create(call, PartyKind::Customer); }
Result<json> customers_update(const Call& call) { return party_update(call, PartyKind::Customer); }
Result<json> customers_delete(const Call& call) { return party_delete(call, PartyKind::Customer); }

Result<json> suppliers_list(const Call& call) { return party_list(call, PartyKind::Supplier); }
Result<json> suppliers_get(const Call& call) { return party_get(call, PartyKind::Supplier); }
Result<json> suppliers_create(const Call& call) { return party_create(call, PartyKind::Supplier); }
Result<json> suppliers_update(const Call& call) { return party_update(call, PartyKind::Supplier); }
Result<json> suppliers_delete(const Call& call) { return party_delete(call, PartyKind::Supplier); }

// Has a name outside the unnamed namespace because the header offers it to other code, which
// cannot reach `answer`. The move is needed to hand the result on without copying its record or
// error.
Result<json> resolve_named_record(Result<masters::NamedRecord> record) { return answer(std::move(record)); }

}  // namespace ferovanta::commands
