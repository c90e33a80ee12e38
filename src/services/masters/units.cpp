/*
 * Stores the units that products and bill lines are measured in, and answers for them as records
 * and JSON. Input is parsed by read_unit_input and trimmed and checked by UnitInput::validate;
 * create_unit and update_unit take the bare strings and store them as given, so validation has to
 * come first. Deleting only stamps deleted_at, and the lookups here pass over stamped rows. The
 * name check, the write and the reading back of the saved row share one db.write callback.
 */
#include "services/masters/units.hpp"

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/limits.hpp"
#include "services/masters/json_fields.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::masters {

using json = nlohmann::ordered_json;
using database::Conn;
using database::Db;
using database::Row;
using database::Tx;

namespace {

// The column order is what unit_row indexes by; change the two together.
constexpr std::string_view kUnitSelect = "SELECT id, uuid, name, symbol, created_at, updated_at FROM units";

Unit unit_row(const Row& r) {
    return Unit{r.get<std::int64_t>(0), r.get<std::string>(1), r.get<std::string>(2),
                r.get<std::string>(3), r.get<std::int64_t>(4), r.get<std::int64_t>(5)};
}

// Adds the space between the parts, so a tail can start directly with WHERE.
std::string sql(std::string_view head, std::string_view tail) { return std::string(head) + " " + std::string(tail); }

}  // namespace

// Both texts are trimmed before any check, so blanks alone count as missing. The first failed
// check decides the message: with both empty, the name is reported.
Result<UnitInput> UnitInput::validate() const {
    UnitInput out{util::trim_ws(name), util::trim_ws(symbol)};
    FV_CHECK(error::ensure(!out.name.empty(), "Name is required"));
    FV_CHECK(error::ensure(!out.symbol.empty(), "Symbol is required"));
    FV_CHECK(validation::ensure_fits("Name", out.name, limits::text::kUnitName));
    FV_CHECK(validation::ensure_fits("Symbol", out.symbol, limits::text::kUnitSymbol));
    return out;
}

json to_json(const Unit& u) {
    json j = json::object();
    j["id"] = u.id;
    j["uuid"] = u.uuid;
    j["name"] = u.name;
    j["symbol"] = u.symbol;
    j["created_at"] = u.created_at;
    j["updated_at"] = u.updated_at;
    return j;
}

// Holds either a UnitInput inside std::any or the error text. Both keys are required, but an empty
// string is only refused later, by validate.
std::variant<std::any, std::string> read_unit_input(const json& value) {
    UnitInput in;
    if (auto e = json_fields::read_struct(value, "UnitInput",
                                          {json_fields::required("name", &in.name),
                                           json_fields::required("symbol", &in.symbol)}))
        return *e;
    return std::any(std::move(in));
}

Result<std::optional<Unit>> get_unit(Conn& conn, std::int64_t id) {
    static const std::string q = sql(kUnitSelect, "WHERE id = ?1 AND deleted_at IS NULL");
    return conn.query_optional(q, {id}, unit_row);
}

// NOCASE folds only ASCII letters in SQLite, so "Box" and "BOX" clash while "É" and "é" do not.
// `except` leaves out the unit being updated; when empty it binds NULL and all live units are
// compared. Symbols are not compared.
Result<bool> unit_name_taken(Conn& conn, std::string_view name, std::optional<std::int64_t> except) {
    FV_ASSIGN(const std::int64_t n,
              conn.query_value<std::int64_t>("SELECT COUNT(*) FROM units WHERE deleted_at IS NULL AND name = ?1 "
                                             "COLLATE NOCASE AND (?2 IS NULL OR id != ?2)",
                                             {name, except}));
    return n > 0;
}

Result<std::vector<Unit>> list_units(Db& db, const std::optional<std::string>& search) {
    std::optional<std::string> pattern;
    // "kg" becomes "%kg%", which matches anywhere in the name or the symbol. Without a search the
    // pattern stays empty and binds NULL, which switches the filter off through ?1 IS NULL.
    if (search) pattern = "%" + *search + "%";
    static const std::string q = sql(kUnitSelect,
                                     "WHERE deleted_at IS NULL AND (?1 IS NULL OR name LIKE ?1 OR symbol LIKE ?1) "
                                     "ORDER BY name COLLATE NOCASE");
    return db.read([&](Conn& c) { return c.query_all(q, {pattern}, unit_row); });
}

Result<Unit> create_unit(Db& db, const std::string& name, const std::string& symbol) {
    return db.write([&](Tx& tx) -> Result<Unit> {
        // Checked inside the write, together with the insert, so the answer still holds when the
        // row is added.
        FV_ASSIGN(const bool taken, unit_name_taken(tx, name, std::nullopt));
        FV_CHECK(error::ensure(!taken, "A unit with this name already exists"));
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        const std::int64_t now = unix_now_millis();
        FV_CHECK(tx.execute("INSERT INTO units (uuid, name, symbol, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
                            {uuid, name, symbol, now}));
        // last_insert_rowid must be read before any other insert on this connection, or it would
        // point at a different row.
        FV_ASSIGN(std::optional<Unit> saved, get_unit(tx, tx.last_insert_rowid()));
        if (!saved) return AppError::message("Failed to load created unit");
        return std::move(*saved);
    });
}

Result<Unit> update_unit(Db& db, std::int64_t id, const std::string& name, const std::string& symbol) {
    return db.write([&](Tx& tx) -> Result<Unit> {
        // Looked up first so that an unknown or deleted id is answered with "Unit not found"
        // before the name is checked.
        FV_ASSIGN(const std::optional<Unit> current, get_unit(tx, id));
        if (!current) return AppError::message("Unit not found");
        // The unit's own id is left out, so changing only the symbol or the case of the name is
        // not refused.
        FV_ASSIGN(const bool taken, unit_name_taken(tx, name, id));
        FV_CHECK(error::ensure(!taken, "A unit with this name already exists"));
        FV_CHECK(tx.execute("UPDATE units SET name = ?2, symbol = ?3, updated_at = ?4 WHERE id = ?1",
                            {id, name, symbol, unix_now_millis()}));
        FV_ASSIGN(std::optional<Unit> saved, get_unit(tx, id));
        if (!saved) return AppError::message("Failed to load updated unit");
        return std::move(*saved);
    });
}

Status delete_unit(Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        // Every voucher line counts, cancelled and deleted vouchers included: their printed copies
        // still name the unit.
        FV_ASSIGN(const bool used,
                  tx.query_value<bool>("SELECT EXISTS(SELECT 1 FROM products WHERE deleted_at IS NULL AND "
                                       "(base_unit_id = ?1 OR secondary_unit_id = ?1)) "
                                       "OR EXISTS(SELECT 1 FROM sale_items WHERE unit_id = ?1) "
                                       "OR EXISTS(SELECT 1 FROM purchase_items WHERE unit_id = ?1)",
                                       {id}));
        // A product blocks the deletion whether the unit is its base or its secondary one, but a
        // deleted product does not.
        FV_CHECK(error::ensure(!used, "Items or bills are measured in this unit, so it can't be deleted."));
        // One time goes into both columns. The row itself stays, but get_unit no longer finds it
        // and its name is free for a new unit.
        FV_CHECK(tx.execute("UPDATE units SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace ferovanta::services::masters
