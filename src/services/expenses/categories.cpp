/*
 * Reads and changes expense categories as named rows, where a row is live while its deleted_at is
 * null. Each change runs inside one db.write call: it makes its checks first, then writes. Create
 * and update then load the row again through get_expense_category, so the caller receives what the
 * table holds and not an echo of the input. The lookup, the list and the name checks all pass over
 * deleted rows.
 */
#include "services/expenses/categories.hpp"

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "util/time.hpp"

namespace ferovanta::services::masters {

using database::Conn;
using database::Db;
using database::Tx;

namespace {

constexpr std::string_view kAlreadyExists = "This category already exists";

}  // namespace

std::variant<std::any, std::string> read_expense_category_input(const nlohmann::ordered_json& value) {
    return read_named_input(value, "ExpenseCategoryInput");
}

Result<std::optional<NamedRecord>> get_expense_category(Conn& conn, std::int64_t id) {
    return conn.query_optional("SELECT id, uuid, name, description, created_at, updated_at "
                               "FROM expense_categories WHERE id = ?1 AND deleted_at IS NULL",
                               {id}, named_row);
}

Result<std::vector<NamedRecord>> list_expense_categories(Db& db) {
    return db.read([](Conn& c) {
        return c.query_all("SELECT id, uuid, name, description, created_at, updated_at "
                           "FROM expense_categories WHERE deleted_at IS NULL ORDER BY name COLLATE NOCASE",
                           {}, named_row);
    });
}

Result<NamedRecord> create_expense_category(Db& db, const ExpenseCategoryInput& in) {
    return db.write([&](Tx& tx) -> Result<NamedRecord> {
        // Stricter than the unique index (which compares exactly), so the index never refuses.
        FV_ASSIGN(const std::int64_t same,
                  tx.query_value<std::int64_t>(
                      "SELECT COUNT(*) FROM expense_categories WHERE deleted_at IS NULL AND name = ?1 COLLATE NOCASE",
                      {in.name}));
        // With "Rent" live, adding "rent" counts one match and stops here, before a uuid is made
        // or a row inserted.
        FV_CHECK(error::ensure(same == 0, kAlreadyExists));
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        // ?4 is bound once and used twice, so a new category starts with equal created_at and
        // updated_at.
        FV_CHECK(tx.execute("INSERT INTO expense_categories (uuid, name, description, created_at, updated_at) "
                            "VALUES (?1, ?2, ?3, ?4, ?4)",
                            {uuid, in.name, in.description, unix_now_millis()}));
        // The row id must be taken before anything else is inserted on this connection, or it
        // would name another row.
        FV_ASSIGN(std::optional<NamedRecord> saved, get_expense_category(tx, tx.last_insert_rowid()));
        if (!saved) return AppError::message("Failed to load category");
        return std::move(*saved);
    });
}

Result<NamedRecord> update_expense_category(Db& db, std::int64_t id, const std::string& name,
                                            const std::optional<std::string>& description) {
    return db.write([&](Tx& tx) -> Result<NamedRecord> {
        // The UPDATE below is keyed on the id alone, so this lookup is what keeps a deleted or
        // unknown category from being treated as changed.
        FV_ASSIGN(const std::optional<NamedRecord> current, get_expense_category(tx, id));
        if (!current) return AppError::message("Category not found");
        // Leaving out the row's own id lets a category keep its name while its description
        // changes, or change only its case, as from "rent" to "Rent".
        FV_ASSIGN(const bool taken,
                  tx.query_value<bool>("SELECT EXISTS(SELECT 1 FROM expense_categories "
                                       "WHERE deleted_at IS NULL AND name = ?1 COLLATE NOCASE AND id <> ?2)",
                                       {name, id}));
        FV_CHECK(error::ensure(!taken, kAlreadyExists));
        // Name and description are both overwritten each time, so a caller must pass the current
        // description to keep it.
        FV_CHECK(tx.execute("UPDATE expense_categories SET name = ?2, description = ?3, updated_at = ?4 WHERE id = ?1",
                            {id, name, description, unix_now_millis()}));
        FV_ASSIGN(std::optional<NamedRecord> saved, get_expense_category(tx, id));
        if (!saved) return AppError::message("Failed to load category");
        return std::move(*saved);
    });
}

Status delete_expense_category(Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        // Deleted expenses no longer hold their category.
        FV_ASSIGN(const bool in_use,
                  tx.query_value<bool>(
                      "SELECT EXISTS(SELECT 1 FROM expenses WHERE category_id = ?1 AND deleted_at IS NULL)", {id}));
        // This check has to come before the mark below, so that a refused delete leaves the
        // category live.
        FV_CHECK(error::ensure(!in_use, "Expenses are filed under this category, so it can't be deleted. Rename it "
                                        "instead."));
        // The row stays, so deleted expenses still have a category to point to. The name checks
        // above no longer count it, which frees its name for a new category.
        FV_CHECK(tx.execute("UPDATE expense_categories SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
                            {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace ferovanta::services::masters
