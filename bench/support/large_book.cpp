/*
 * Builds a large SQLite book in two stages and keeps both on disk: rows written in bulk over a raw
 * connection, then a copy of them whose stock is costed by the stock rebuild. Each stage ends by
 * creating an empty marker file, and a later run that finds the marker takes the book as it is. A
 * run that stops midway leaves no marker, so that stage starts again from nothing. The order of
 * the inserts matters, because sale lines, stock movements and allocations are selected from
 * tables filled before them. Copies take the main database file alone, so each stage first empties
 * its write-ahead log into it.
 */
#include "support/large_book.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/stock/rebuild.hpp"

namespace fs = std::filesystem;

namespace ferovanta::bench {

namespace {

// Ends the process with abort, so callers need no error path and no marker is written for the
// stage that failed.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "large book: %s\n", what.c_str());
    std::abort();
}

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// message is not freed because it is set only on failure, and that path never returns.
void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(err ? err : "?");
}

std::string n(int v) { return std::to_string(v); }

// Rows 1..count of a recursive series named `n(i)`.
std::string series(int count) {
    // The text ends in a space so that an INSERT can follow it directly. Row 1 comes from the seed
    // SELECT before the limit is tested, so a count below 1 still gives one row.
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n(count) + ") ";
}

// The business date of row i of `count`, rows entered in date order over the book's two years.
std::string date_of(const std::string& i, int count) {
    // Multiplies before the integer division so that the days spread evenly, from 0 to kDays - 1.
    // With 200,000 rows, row 1 gives day 0 (2024-04-01), row 100,001 gives day 365 (2025-04-01)
    // and row 200,000 gives day 729 (2026-03-31).
    return "date('2024-04-01', '+' || (((" + i + ") - 1) * " + n(kDays) + " / " + n(count) + ") || ' days')";
}

// An SQL fragment that reads a column `i`, so it fits only in a SELECT over series().
constexpr const char* kModes = "CASE i % 5 WHEN 0 THEN 'cash' WHEN 1 THEN 'upi' WHEN 2 THEN 'card' "
                               "WHEN 3 THEN 'cheque' ELSE 'bank' END";

void touch(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) die("cannot write " + file.string());
    std::fclose(f);
}

// Takes the side files too, since a log left from an earlier database must not sit beside a new
// file of the same name. Files that do not exist are passed over.
void remove_db(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

void write_rows(const fs::path& file) {
    // Clears what an interrupted run left, whose fixed ids would collide with the ones inserted
    // below.
    remove_db(file);
    {
        // The schema and seed come first because the inserts look up a unit, the 1800 tax rate and
        // company profile row 1. The block lets go of this handle before the raw connection is
        // opened.
        auto db = database::Db::open(file);
        if (!db.ok() || !database::run_migrations(*db.value()).ok() || !database::seed::run(*db.value()).ok())
            die("cannot prepare the schema");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("cannot open " + file.string());
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");
    const std::string unit = "(SELECT MIN(id) FROM units)";
    const std::string gst18 = "(SELECT id FROM tax_rates WHERE rate = 1800)";
    // The same state as the place of supply on every sale below, which is why their tax is split
    // into CGST and SGST halves.
    exec(db, "UPDATE company_profile SET state_code = '27' WHERE id = 1;");

    // One row more than kProducts, so that kLongProduct exists. Ids are explicit because later
    // statements compute product ids by arithmetic, and each table's UUIDs carry their own prefix
    // before the row number.
    exec(db, series(kProducts + 1) +
                 "INSERT INTO products (id, uuid, name, sku, hsn_code, base_unit_id, tax_rate_id, mrp, sale_price, "
                 "reorder_level, created_at, updated_at) "
                 "SELECT i, printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU' || i, '7318', " +
                 unit + ", " + gst18 + ", 12000, 9000, (i % 7) * 1000, 1700000000000, 1700000000000 FROM n;");
    exec(db, series(kCustomers) +
                 "INSERT INTO customers (id, uuid, name, opening_balance, created_at, updated_at) "
                 "SELECT i, printf('10000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 10 = 0 THEN 'ग्राहक ' || i ELSE 'Customer ' || i END, (i % 7) * 10000, "
                 "1700000000000, 1700000000000 FROM n;");
    exec(db, series(kSuppliers) +
                 "INSERT INTO suppliers (id, uuid, name, created_at, updated_at) "
                 "SELECT i, printf('11000000-0000-4000-8000-%012d', i), 'Supplier ' || i, 1700000000000, "
                 "1700000000000 FROM n;");

    // Sale i: two in five to a customer on credit, the rest walk-in and paid in full; one in
    // ninety-seven cancelled; one in fifty with a note that needs escaping.
    const std::string taxable = "(10000 + (i % 97) * 137)";
    // Truncates, and the total adds this rounded half twice, so subtotal plus both taxes equals
    // the total exactly. Sale 1 has 10137 taxable, 912 for each half and a total of 11961.
    const std::string half_tax = "(" + taxable + " * 9 / 100)";
    const std::string total = "(" + taxable + " + 2 * " + half_tax + ")";
    const std::string credit = "(i % 5 < 2)";
    // The CASE without ELSE leaves customer_id NULL for walk-in sales. The number's prefix is 24
    // for the first half of the sales and 25 for the rest, and it changes at sale 100,001, the
    // first one dated 2025-04-01. Changing kDays or the date formula would pull the two apart.
    exec(db, series(kSales) +
                 "INSERT INTO sales (id, uuid, customer_id, invoice_no, doc_date, place_of_supply_state, subtotal, "
                 "cgst_amount, sgst_amount, total, paid_amount, payment_mode, status, cancel_reason, notes, "
                 "created_at, updated_at) "
                 "SELECT i, printf('20000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN " + credit + " THEN 1 + i % " + n(kCustomers) + " END, "
                 "printf('INV/%d/%06d', 24 + (i - 1) * 2 / " + n(kSales) + ", i), " + date_of("i", kSales) +
                 ", '27', " + taxable + ", " + half_tax + ", " + half_tax + ", " + total + ", CASE WHEN " + credit +
                 " THEN 0 ELSE " + total + " END, CASE WHEN " + credit +
                 " THEN 'credit' WHEN i % 3 = 0 THEN 'upi' ELSE 'cash' END, "
                 "CASE WHEN i % 97 = 0 THEN 'cancelled' ELSE 'confirmed' END, "
                 "CASE WHEN i % 97 = 0 THEN 'wrong rate' END, "
                 "CASE WHEN i % 50 = 0 THEN 'Deliver to \"gate 2\"\\back door' END, "
                 "1700000000000 + i * 1000, 1700000000000 + i * 1000 FROM n;");
    // Each line takes its sale's id and copies its amounts, so line and invoice agree. Products
    // are taken in turn: sales 1 and 20,001 both sell product 1, which gives every ordinary
    // product ten sales.
    exec(db, "INSERT INTO sale_items (id, uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, mrp, "
             "taxable_value, tax_rate, cgst_amount, sgst_amount, line_total, created_at) "
             "SELECT id, printf('30000000-0000-4000-8000-%012d', id), id, 1 + (id - 1) % " + n(kProducts) + ", " +
             unit + ", 2000, 2000, subtotal / 2, 12000, subtotal, 1800, cgst_amount, sgst_amount, total, "
             "created_at FROM sales;");
    // Every fifth purchase has no supplier and is paid in full, and kModes gives those same rows
    // 'cash'. The others are unpaid. As multiples of five are left out, suppliers 1, 6, 11 and so
    // on have no purchase here.
    exec(db, series(kPurchases) +
                 "INSERT INTO purchases (id, uuid, supplier_id, voucher_no, doc_date, subtotal, total, paid_amount, "
                 "payment_mode, created_at, updated_at) "
                 "SELECT i, printf('40000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + i % " + n(kSuppliers) + " END, 'P/' || i, " +
                 date_of("i", kPurchases) + ", 50000, 59000, CASE WHEN i % 5 = 0 THEN 59000 ELSE 0 END, " +
                 kModes + ", 1700000000000 + i, 1700000000000 + i FROM n;");

    // The stock of the 20,000 products: each sale line's movement, and 800,000 receipts (forty a
    // product, spread over the two years) on the purchase bills.
    exec(db, "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
             "reference_item_id, doc_date, quantity_out, costing, created_at) "
             "SELECT printf('50000000-0000-4000-8000-%012d', i.id), i.product_id, 'sale', 'sales', s.id, i.id, "
             "s.doc_date, i.base_quantity, 'average', s.created_at "
             "FROM sale_items i JOIN sales s ON s.id = i.sale_id;");
    // The sale lines have already supplied kSales movements, so the receipts bring the total to
    // kMovements, which must stay above kSales.
    const int receipts = kMovements - kSales;
    // Dates follow the receipt's own number, so a product is restocked about every 18 days, first
    // no later than the day of its first sale. The rate varies from 5000 to 5370, so the average
    // cost moves: product 1 is received at 5037, then at 5111.
    exec(db, series(receipts) +
                 "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, rate, costing, created_at) "
                 "SELECT printf('51000000-0000-4000-8000-%012d', i), 1 + (i - 1) % " + n(kProducts) +
                 ", 'purchase', 'purchases', 1 + (i - 1) % " + n(kPurchases) + ", " + date_of("i", receipts) +
                 ", 3000, 5000 + (i % 11) * 37, 'fixed', 1700000000000 + i FROM n;");
    // The long ledger: ten a day from 2001-01-01; every tenth a manual adjustment with a note.
    exec(db, "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < " + n(kLongLedger - 1) +
                 ") INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, quantity_out, rate, costing, notes, created_at) "
                 "SELECT printf('52000000-0000-4000-8000-%012d', j), " +
                 n(kLongProduct) +
                 ", CASE WHEN j % 10 = 9 THEN 'adjustment' WHEN j % 2 = 0 THEN 'purchase' ELSE 'sale' END, "
                 "CASE WHEN j % 10 = 9 THEN NULL WHEN j % 2 = 0 THEN 'purchases' ELSE 'sales' END, "
                 "CASE WHEN j % 10 = 9 THEN NULL ELSE 5000000 + j END, date('2001-01-01', '+' || (j / 10) || ' days'), "
                 "CASE WHEN j % 2 = 0 THEN 3000 ELSE 0 END, CASE WHEN j % 2 = 0 THEN 0 ELSE 2000 END, "
                 "CASE WHEN j % 2 = 0 THEN 5000 + (j % 13) * 41 ELSE 0 END, "
                 "CASE WHEN j % 2 = 0 THEN 'fixed' ELSE 'average' END, "
                 "CASE WHEN j % 10 = 9 THEN 'recount of bay ' || (j % 40) END, 1600000000000 + j FROM n;");

    // Every payment has exactly one party: each fourth goes out to a supplier, the others come in
    // from a customer. Payment 4 pays 5004 to supplier 5 by 'bank'.
    exec(db, series(kPayments) +
                 "INSERT INTO payments (uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode, "
                 "created_at, updated_at) "
                 "SELECT printf('60000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 4 = 0 THEN 'out' ELSE 'in' END, "
                 "CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % " + n(kCustomers) + " END, "
                 "CASE WHEN i % 4 = 0 THEN 1 + i % " + n(kSuppliers) + " ELSE NULL END, "
                 "'V/' || i, " + date_of("i", kPayments) + ", 5000 + i % 100000, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    // The first half of the receipts were raised with a customer's sale (sale ids 1 + 5k are
    // credit sales).
    exec(db, "INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
             "SELECT id, 'sales', 1 + (id * 5) % " + n(kSales) + ", amount, created_at FROM payments "
             "WHERE customer_id IS NOT NULL AND id <= " + n(kPayments / 2) + ";");
    // ANALYZE comes after the last insert so that it measures full tables. The checkpoint has to
    // wait for COMMIT, and it moves everything into the main file, the only one large_book()
    // copies.
    exec(db, "COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

fs::path data_dir() {
    const char* env = std::getenv("FEROVANTA_BENCH_DATA");
    // An empty variable counts as unset.
    return (env != nullptr && *env != '\0') ? fs::path(env) : fs::current_path() / "bench-data";
}

// The static runs the lambda once per process, and later calls return the same path. Only the
// marker's presence is tested, so after a change to the constants or the SQL both markers must be
// deleted for new rows to reach the large book.
const fs::path& unbuilt_book() {
    static const fs::path file = [] {
        const fs::path dir = data_dir() / "large-book";
        const fs::path f = dir / "unbuilt.db";
        if (fs::exists(dir / "unbuilt.complete")) return f;
        fs::create_directories(dir);
        std::fprintf(stderr, "large book: writing the rows into %s\n", f.c_str());
        const auto start = std::chrono::steady_clock::now();
        write_rows(f);
        touch(dir / "unbuilt.complete");
        std::fprintf(stderr, "large book: rows written in %.1f s\n", seconds_since(start));
        return f;
    }();
    return file;
}

const fs::path& large_book() {
    static const fs::path file = [] {
        const fs::path dir = data_dir() / "large-book";
        const fs::path f = dir / "ferovanta.db";
        // Tested before unbuilt_book() is called, so a finished book is used without looking at
        // the first stage.
        if (fs::exists(dir / "built.complete")) return f;
        const fs::path& rows = unbuilt_book();
        // copy_file fails when the target exists, and a half-costed book may be there.
        remove_db(f);
        fs::copy_file(rows, f);
        std::fprintf(stderr, "large book: costing the stock of %s\n", f.c_str());
        const auto start = std::chrono::steady_clock::now();
        {
            auto db = database::Db::open(f);
            if (!db.ok()) die(db.error().display());
            auto rebuilt = services::stock::rebuild_all(*db.value());
            if (!rebuilt.ok()) die("rebuild: " + rebuilt.error().display());
            // Folds the rebuild's changes into the main file, without which copy_book() could miss
            // them.
            auto folded = db.value()->read(
                [](database::Conn& c) { return c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"); });
            if (!folded.ok()) die(folded.error().display());
        }
        touch(dir / "built.complete");
        std::fprintf(stderr, "large book: stock costed in %.1f s\n", seconds_since(start));
        return f;
    }();
    return file;
}

void copy_book(const fs::path& to) {
    // Fetched before the target is touched, so a failed generation leaves the old file at `to` in
    // place. `to` must not be the large book itself, because it is removed before the copy.
    const fs::path& from = large_book();
    // A bare file name has an empty parent path, which create_directories would reject.
    if (!to.parent_path().empty()) fs::create_directories(to.parent_path());
    remove_db(to);
    fs::copy_file(from, to);
}

}  // namespace ferovanta::bench
