/*
 * Stores categories and brands through one set of private functions, each taking a constant table
 * of SQL and messages, so the public functions mostly just pick the table. JSON input is read into
 * a `NamedInput`, and `validate` trims and checks it before it is handed to create or update,
 * which do not validate again. Create and update check, write and read the row back in one
 * transaction, so the caller gets the record as stored. A delete only stamps `deleted_at`, and the
 * lookup, the list and the brand name check skip stamped rows.
 */
#include "services/masters/named.hpp"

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

// What differs between the two masters; everything else is shared.
struct Master {
    // The column order must match `named_row`, which reads by position.
    std::string_view select;      // the record's columns and FROM clause
    std::string_view live_by_id;  // WHERE of the lookup
    std::string_view list_where;  // WHERE and ORDER BY of the list
    // The insert and the update of both masters are bound by the same code, so the parameter
    // numbers must agree: ?2 is the name, ?3 the description and ?4 the time, while ?1 is the uuid
    // here and the id in the update.
    std::string_view insert;
    std::string_view update;
    std::string_view soft_delete;
    std::string_view not_found;
    std::string_view failed_create;
    std::string_view failed_update;
    // Turns on the name check in create and update. That check queries the brands table by name,
    // so it suits no other master as it stands.
    bool unique_name;
};

constexpr Master kCategories{
    "SELECT c.id, c.uuid, c.name, c.description, c.created_at, c.updated_at FROM categories c",
    "WHERE c.id = ?1 AND c.deleted_at IS NULL",
    "WHERE c.deleted_at IS NULL AND (?1 IS NULL OR c.name LIKE ?1) ORDER BY c.name COLLATE NOCASE",
    "INSERT INTO categories (uuid, name, description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
    "UPDATE categories SET name = ?2, description = ?3, updated_at = ?4 WHERE id = ?1",
    "UPDATE categories SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
    "Category not found",
    "Failed to load created category",
    "Failed to load updated category",
    false,
};

constexpr Master kBrands{
    "SELECT id, uuid, name, description, created_at, updated_at FROM brands",
    "WHERE id = ?1 AND deleted_at IS NULL",
    "WHERE deleted_at IS NULL AND (?1 IS NULL OR name LIKE ?1) ORDER BY name COLLATE NOCASE",
    "INSERT INTO brands (uuid, name, description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
    "UPDATE brands SET name = ?2, description = ?3, updated_at = ?4 WHERE id = ?1",
    "UPDATE brands SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
    "Brand not found",
    "Failed to load created brand",
    "Failed to load updated brand",
    true,
};

// Supplies the one space between the fragments, which carry none at their ends.
std::string join(std::string_view a, std::string_view b) { return std::string(a) + " " + std::string(b); }

// Gives an empty optional for an unknown or deleted id. It accepts a transaction as the
// connection, so create and update can read back a row they have not committed yet.
Result<std::optional<NamedRecord>> get_named(const Master& m, Conn& conn, std::int64_t id) {
    return conn.query_optional(join(m.select, m.live_by_id), {id}, named_row);
}

Result<std::vector<NamedRecord>> list_named(const Master& m, Db& db, const std::optional<std::string>& search) {
    std::optional<std::string> pattern;
    // Without a search the pattern stays NULL and the `?1 IS NULL` test lets every live row
    // through. "ab" becomes "%ab%", and an empty search becomes "%%", which matches any name.
    if (search) pattern = "%" + *search + "%";
    const std::string q = join(m.select, m.list_where);
    return db.read([&](Conn& c) { return c.query_all(q, {pattern}, named_row); });
}

Result<NamedRecord> create_named(const Master& m, Db& db, const NamedInput& in) {
    return db.write([&](Tx& tx) -> Result<NamedRecord> {
        if (m.unique_name) {
            // No id is excluded, because the new brand has no row yet. Checking inside the
            // transaction keeps the answer and the insert together.
            FV_ASSIGN(const bool taken, brand_name_taken(tx, in.name, std::nullopt));
            FV_CHECK(error::ensure(!taken, "A brand with this name already exists"));
        }
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        FV_CHECK(tx.execute(m.insert, {uuid, in.name, in.description, unix_now_millis()}));
        // The rowid has to be taken before another insert on this connection replaces it.
        FV_ASSIGN(std::optional<NamedRecord> saved, get_named(m, tx, tx.last_insert_rowid()));
        if (!saved) return AppError::message(std::string(m.failed_create));
        return std::move(*saved);
    });
}

Result<NamedRecord> update_named(const Master& m, Db& db, std::int64_t id, const std::string& name,
                                 const std::optional<std::string>& description) {
    return db.write([&](Tx& tx) -> Result<NamedRecord> {
        // The UPDATE goes by id alone, so this lookup is what keeps a deleted row from being
        // edited and an unknown id from passing as a success.
        FV_ASSIGN(const std::optional<NamedRecord> current, get_named(m, tx, id));
        if (!current) return AppError::message(std::string(m.not_found));
        if (m.unique_name) {
            // Leaving out the brand's own id lets it keep its name or change only the case, as
            // from "acme" to "Acme".
            FV_ASSIGN(const bool taken, brand_name_taken(tx, name, id));
            FV_CHECK(error::ensure(!taken, "A brand with this name already exists"));
        }
        FV_CHECK(tx.execute(m.update, {id, name, description, unix_now_millis()}));
        FV_ASSIGN(std::optional<NamedRecord> saved, get_named(m, tx, id));
        if (!saved) return AppError::message(std::string(m.failed_update));
        return std::move(*saved);
    });
}

Status delete_named(const Master& m, Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        // There is no lookup first: an unknown id changes nothing and still succeeds, and a
        // deleted row gets a new stamp.
        FV_CHECK(tx.execute(m.soft_delete, {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace

Result<NamedInput> NamedInput::validate() const {
    NamedInput out{util::trim_ws(name), util::trim_optional(description)};
    FV_CHECK(error::ensure(!out.name.empty(), "Name is required"));
    // The lengths are measured on the trimmed text, so outer spaces do not count against the
    // limit.
    FV_CHECK(validation::ensure_fits("Name", out.name, limits::text::kNamedName));
    FV_CHECK(validation::ensure_fits("Description", out.description, limits::text::kNamedDescription));
    return out;
}

json to_json(const NamedRecord& r) {
    // An ordered object keeps insertion order, so the order of these assignments is the key order
    // of the answer.
    json j = json::object();
    j["id"] = r.id;
    j["uuid"] = r.uuid;
    j["name"] = r.name;
    j["description"] = r.description ? json(*r.description) : json(nullptr);
    j["created_at"] = r.created_at;
    j["updated_at"] = r.updated_at;
    return j;
}

NamedRecord named_row(const Row& r) {
    return NamedRecord{r.get<std::int64_t>(0), r.get<std::string>(1), r.get<std::string>(2),
                       r.get<std::optional<std::string>>(3), r.get<std::int64_t>(4), r.get<std::int64_t>(5)};
}

std::variant<std::any, std::string> read_named_input(const json& value, std::string_view type) {
    NamedInput in;
    // The reader fills `in` through the pointers and gives back a message on a mismatch. The
    // caller tells the outcomes apart by the variant: a string is the error, an `any` holds the
    // `NamedInput`.
    if (auto e = json_fields::read_struct(value, type,
                                          {json_fields::required("name", &in.name),
                                           json_fields::optional("description", &in.description)}))
        return *e;
    return std::any(std::move(in));
}

std::variant<std::any, std::string> read_category_input(const json& value) {
    return read_named_input(value, "CategoryInput");
}

std::variant<std::any, std::string> read_brand_input(const json& value) {
    return read_named_input(value, "BrandInput");
}

Result<std::optional<NamedRecord>> get_category(Conn& conn, std::int64_t id) { return get_named(kCategories, conn, id); }
Result<std::optional<NamedRecord>> get_brand(Conn& conn, std::int64_t id) { return get_named(kBrands, conn, id); }

Result<bool> brand_name_taken(Conn& conn, std::string_view name, std::optional<std::int64_t> except) {
    // NOCASE folds ASCII letters only. The `?2 IS NULL` test is needed because `id != NULL` is
    // never true and would hide every row. With brand 5 named "Acme", "acme" counts 1 without an
    // exclusion and 0 when 5 is excluded.
    FV_ASSIGN(const std::int64_t n,
              conn.query_value<std::int64_t>("SELECT COUNT(*) FROM brands WHERE deleted_at IS NULL AND name = ?1 "
                                             "COLLATE NOCASE AND (?2 IS NULL OR id != ?2)",
                                             {name, except}));
    return n > 0;
}

Result<std::vector<NamedRecord>> list_categories(Db& db, const std::optional<std::string>& search) {
    return list_named(kCategories, db, search);
}
Result<std::vector<NamedRecord>> list_brands(Db& db, const std::optional<std::string>& search) {
    return list_named(kBrands, db, search);
}

Result<NamedRecord> create_category(Db& db, const NamedInput& input) { return create_named(kCategories, db, input); }
Result<NamedRecord> create_brand(Db& db, const NamedInput& input) { return create_named(kBrands, db, input); }

Result<NamedRecord> update_category(Db& db, std::int64_t id, const std::string& name,
                                    const std::optional<std::string>& description) {
    return update_named(kCategories, db, id, name, description);
}
Result<NamedRecord> update_brand(Db& db, std::int64_t id, const std::string& name,
                                 const std::optional<std::string>& description) {
    return update_named(kBrands, db, id, name, description);
}

Status delete_category(Db& db, std::int64_t id) { return delete_named(kCategories, db, id); }
Status delete_brand(Db& db, std::int64_t id) { return delete_named(kBrands, db, id); }

}  // namespace ferovanta::services::masters
