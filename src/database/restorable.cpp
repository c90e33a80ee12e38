#include "database/restorable.hpp"

#include <sqlite3.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "util/files.hpp"

namespace ferovanta::database {

namespace fs = std::filesystem;

namespace {

// The tables of the first schema; every later one keeps them.
constexpr std::array<std::string_view, 22> kBookTables{
    "schema_migrations", "settings",       "company_profile",  "document_sequences", "units",
    "categories",        "brands",         "tax_rates",        "products",           "product_barcodes",
    "product_stock",     "suppliers",      "customers",        "purchases",          "purchase_items",
    "sales",             "sale_items",     "stock_movements",  "payments",           "payment_allocations",
    "expense_categories", "expenses"};

}  // namespace

std::string not_a_book(sqlite3* conn) {
    sqlite3_stmt* st = nullptr;
    std::int64_t version = 0;
    if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(conn);
    if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (version < 1) return "it is not a Ferovanta book (schema version " + std::to_string(version) + ")";

    std::set<std::string, std::less<>> tables;
    if (sqlite3_prepare_v2(conn, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(conn);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (name != nullptr) tables.emplace(name);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return sqlite3_errmsg(conn);
    for (std::string_view table : kBookTables) {
        if (tables.find(table) == tables.end())
            return "it is not a Ferovanta book (it has no table " + std::string(table) + ")";
    }
    return {};
}

std::string check_restorable(const fs::path& file) {
    sqlite3* conn = nullptr;
    // Immutable: a plain read-only open of a file in WAL mode makes its "-wal" and "-shm" files,
    // which would then be left lying next to the staged file.
    const std::string uri = util::file_uri(file) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        std::string why = conn ? sqlite3_errmsg(conn) : "cannot open";
        sqlite3_close(conn);
        return why;
    }
    std::string result;
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        result = sqlite3_errmsg(conn);
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (rows++ == 0 && (text == nullptr || std::string(text) != "ok")) result = text ? text : "integrity check failed";
        }
        if (rc != SQLITE_DONE && result.empty()) result = sqlite3_errmsg(conn);
        if (rows == 0 && result.empty()) result = "integrity check gave no answer";
    }
    sqlite3_finalize(st);
    if (result.empty()) {
        if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto version = sqlite3_column_int64(st, 0);
            if (version > kNewestSchema)
                result = "its schema version " + std::to_string(version) + " is newer than this program knows";
        } else {
            result = sqlite3_errmsg(conn);
        }
        sqlite3_finalize(st);
    }
    if (result.empty()) result = not_a_book(conn);
    sqlite3_close(conn);
    return result;
}

}  // namespace ferovanta::database
