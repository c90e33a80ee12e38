/*
 * Generates the benchmarks' SQLite books from arithmetic on row numbers and keeps them on disk, so
 * that repeated runs read the same rows. A request goes through book(), which makes the file or
 * finds it by its completion marker, has its statistics gathered, brings it to the current schema
 * and remembers the path for the rest of the process. Making a book means a migrated and seeded
 * schema first, then one fill function from the table inside a single transaction; the large book
 * has a second stage, a copy whose stock is rebuilt. Markers are written last, so an interrupted
 * book is made again, and a failed database step aborts the process.
 */
#include "support/books.hpp"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/stock/rebuild.hpp"
#include "support/large_book.hpp"

namespace fs = std::filesystem;

namespace ferovanta::bench {

namespace {

// Being noreturn lets entry() and reports_book_name() end in a call to it without a return value.
// Aborting in the middle of a book leaves its completion marker unwritten, which is what makes the
// next run start it again.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench book: %s\n", what.c_str());
    std::abort();
}

// Runs every statement in `sql` and stops at the first that fails. SQLite's error text is not
// freed because the process ends with it; on success none is allocated.
void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(err ? err : "?");
}

// Used while the SQL text is put together in C++; it has nothing to do with the series table that
// is also called n inside that text.
std::string n(long v) { return std::to_string(v); }

// Rows 1..count of a recursive series named `n(i)`.
std::string series(long count) {
    // The text ends in a space so that an INSERT can follow directly and read FROM n. The first
    // row does not depend on the bound, so `count` must be at least 1: a count of 0 would still
    // give row 1.
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n(count) + ") ";
}

// The business date of row `i` of `count`, rows entered in date order over `days` days from `from`.
std::string date_of(const std::string& i, long count, long days, const std::string& from) {
    // Multiplies before the integer division, since dividing first would give 0 for every row.
    // With 50,000 rows over 700 days, row 1 gets offset 0 and row 50,000 gets 49,999 * 700 /
    // 50,000 = 699, the last day. The outer brackets are needed because || binds tighter than *
    // and / in SQLite, and `i` is bracketed because it may be a whole expression.
    return "date('" + from + "', '+' || (((" + i + ") - 1) * " + n(days) + " / " + n(count) + ") || ' days')";
}

// Reads the column i of the enclosing SELECT, so it fits only statements that select from a series
// named n(i). Multiples of five are cash, which also makes the bills paid in full below cash ones.
constexpr const char* kModes = "CASE i % 5 WHEN 0 THEN 'cash' WHEN 1 THEN 'upi' WHEN 2 THEN 'card' "
                               "WHEN 3 THEN 'cheque' ELSE 'bank' END";

// The steady clock keeps the reported duration right when the system time is changed during a long
// generation.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Creates an empty file, or empties an existing one. Markers carry no content: their existence
// alone is tested, so this has to come after the work they vouch for.
void touch(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) die("cannot write " + file.string());
    std::fclose(f);
}

// The -wal and -shm files go with the database, because a log left from an earlier file must not
// lie beside a new one of the same name. Files that do not exist are passed over without an error.
void remove_db(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// ------------------------------------------------------------------------------------- the large book

// See support/large_book.hpp. Sale i: two in five to a customer on credit, the rest walk-in and
// paid in full; one in ninety-seven cancelled; one in fifty with a note that needs escaping.
void fill_large(sqlite3* db) {
    // Hides the function of the same name, hence the qualified call: unqualified, the name would
    // mean this lambda itself.
    const auto date_of = [](const std::string& i, long count) {
        return bench::date_of(i, count, kDays, "2024-04-01");
    };
    // Both are scalar subqueries pasted into the statements, so the units and tax rates must
    // already be seeded; without a match they would yield NULL. A rate of 1800 is 18 percent, the
    // two halves of 9 percent computed below.
    const std::string unit = "(SELECT MIN(id) FROM units)";
    const std::string gst18 = "(SELECT id FROM tax_rates WHERE rate = 1800)";
    // Puts the company in the state that the sales give as place of supply, which suits their tax
    // being split into CGST and SGST. An UPDATE adds no row, so the seeding has to have made row
    // 1.
    exec(db, "UPDATE company_profile SET state_code = '27' WHERE id = 1;");

    // Ids are given explicitly so that later statements can compute product references by
    // arithmetic. The one row beyond kProducts is left out by the sale lines and receipts, which
    // cycle through 1..kProducts, and so stays free for the long ledger.
    exec(db, series(kProducts + 1) +
                 "INSERT INTO products (id, uuid, name, sku, hsn_code, base_unit_id, tax_rate_id, mrp, sale_price, "
                 "reorder_level, created_at, updated_at) "
                 "SELECT i, printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU' || i, '7318', " +
                 unit + ", " + gst18 + ", 12000, 9000, (i % 7) * 1000, 1700000000000, 1700000000000 FROM n;");
    // Every tenth name is in Devanagari, so that reads of customers also meet multi-byte text.
    exec(db, series(kCustomers) +
                 "INSERT INTO customers (id, uuid, name, opening_balance, created_at, updated_at) "
                 "SELECT i, printf('10000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 10 = 0 THEN 'ग्राहक ' || i ELSE 'Customer ' || i END, (i % 7) * 10000, "
                 "1700000000000, 1700000000000 FROM n;");
    exec(db, series(kSuppliers) +
                 "INSERT INTO suppliers (id, uuid, name, created_at, updated_at) "
                 "SELECT i, printf('11000000-0000-4000-8000-%012d', i), 'Supplier ' || i, 1700000000000, "
                 "1700000000000 FROM n;");

    // These SQL fragments are bracketed so that they keep their meaning wherever they are pasted.
    // Half the tax is rounded down before it is doubled, so subtotal, CGST and SGST add up to the
    // total exactly: for i = 1, taxable is 10137, each half 912 and the total 11961.
    const std::string taxable = "(10000 + (i % 97) * 137)";
    const std::string half_tax = "(" + taxable + " * 9 / 100)";
    const std::string total = "(" + taxable + " + 2 * " + half_tax + ")";
    // One condition decides the customer, the paid amount and the payment mode of a sale, so the
    // three cannot disagree. It holds for i % 5 of 0 or 1, and the payment allocations at the end
    // rely on the 1.
    const std::string credit = "(i % 5 < 2)";
    // A CASE without ELSE gives NULL, so walk-in sales have no customer and uncancelled ones no
    // reason. The number in the middle of the invoice number is 24 for the first half of the sales
    // and 25 for the second: with 200,000 sales, (i - 1) * 2 / 200,000 turns to 1 at i = 100,001.
    // The note holds double quotes and a backslash, both of which JSON must escape; SQL takes the
    // backslash literally.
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
    // Built from the sales just written, one line each with the sale's own id, so line and header
    // amounts are equal. Two units are sold (2000 thousandths), hence a rate of half the subtotal,
    // rounded down: 10137 gives 5068. Products repeat in turn, so with 20,000 of them sale 20,001
    // sells product 1 again.
    exec(db, "INSERT INTO sale_items (id, uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, mrp, "
             "taxable_value, tax_rate, cgst_amount, sgst_amount, line_total, created_at) "
             "SELECT id, printf('30000000-0000-4000-8000-%012d', id), id, 1 + (id - 1) % " + n(kProducts) + ", " +
             unit + ", 2000, 2000, subtotal / 2, 12000, subtotal, 1800, cgst_amount, sgst_amount, total, "
             "created_at FROM sales;");
    // Every fifth bill has no supplier and is paid in full; the others are wholly unpaid although
    // they carry a payment mode too. The total is the subtotal of 50000 plus 18 percent.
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
    // Taken as a difference because each sale has one line and so one movement: sales and receipts
    // together then come to kMovements whatever kSales is. The long ledger is on top of that.
    const int receipts = kMovements - kSales;
    // Receipts carry their own rate and are marked 'fixed', while the sale movements above have no
    // rate and are marked 'average'. Balances, values and average costs are left out here and come
    // from the stock rebuild in make_large(). Receipts i, i + kProducts, i + 2 * kProducts and so
    // on go to the same product, which spreads its dates over the whole period.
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

    // Exactly one of customer and supplier is set: every fourth payment goes out to a supplier,
    // the rest come in from customers. Ids are left to SQLite, which counts from 1 in an empty
    // table, and the allocations below pick the first half by them.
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
}

// ------------------------------------------------------------------------------------- the reports books

// One year (or `years`) of books; the last year always from 2025-04-01, so the same periods and
// dates are measured whatever the length. Sales: one in three walk-in, one in ten a credit note,
// one in ninety-seven cancelled; four lines a sale, one line in eight nil-rated; purchases: one in
// five without a supplier, one in ten a debit note.
void fill_reports(sqlite3* db, int years) {
    // These hide the constants of the same names that fill_large() uses, so changing a size here
    // leaves the large book as it is.
    constexpr int kCustomers = 5'000;
    constexpr int kSuppliers = 200;
    constexpr int kProducts = 20'000;
    const int kSales = 250'000 * years;
    constexpr int kLinesPerSale = 4;
    const int kPurchases = 30'000 * years;
    const int kPayments = 100'000 * years;
    const int kExpenses = 10'000 * years;
    const int kDays = 365 * years;
    // One year gives 2025-04-01 and three give 2023-04-01. Three years are 1,095 days with offsets
    // 0 to 1,094, so with the leap day of 2024 in between the last documents fall on 2026-03-30;
    // for one year they fall on 2026-03-31.
    const std::string kFirstDay = std::to_string(2026 - years) + "-04-01";
    const auto date_of = [&](long count) { return bench::date_of("i", count, kDays, kFirstDay); };
    exec(db, "UPDATE company_profile SET state_code = '27' WHERE id = 1;");
    // Ids are not given in this book, so references such as 1 + i % kCustomers count on empty
    // tables, whose rows SQLite numbers from 1 in order of insertion. The first two digits of the
    // GSTIN repeat the test used for state_code, so the two agree: customer 12 is in state 24 and
    // gets 24AAACR0012K1Z5.
    exec(db, series(kCustomers) +
                 "INSERT INTO customers (uuid, name, gstin, state_code, phone, opening_balance, created_at, "
                 "updated_at) SELECT printf('10000000-0000-4000-8000-%012d', i), 'Customer ' || i, "
                 "CASE WHEN i % 3 = 0 THEN printf('%sAAACR%04dK1Z5', CASE WHEN i % 4 = 0 THEN '24' ELSE '27' END, "
                 "i % 10000) END, CASE WHEN i % 4 = 0 THEN '24' ELSE '27' END, '98' || printf('%08d', i), "
                 "(i % 7) * 10000, 0, 0 FROM n;");
    exec(db, series(kSuppliers) +
                 "INSERT INTO suppliers (uuid, name, gstin, state_code, created_at, updated_at) "
                 "SELECT printf('11000000-0000-4000-8000-%012d', i), 'Supplier ' || i, "
                 "CASE WHEN i % 2 = 0 THEN printf('27AAACS%04dK1Z5', i) END, '27', 0, 0 FROM n;");
    exec(db, series(kProducts) +
                 "INSERT INTO products (uuid, name, base_unit_id, reorder_level, created_at, updated_at) "
                 "SELECT printf('12000000-0000-4000-8000-%012d', i), 'Product ' || i, "
                 "(SELECT MIN(id) FROM units), CASE WHEN i % 10 = 0 THEN 50000 ELSE 0 END, 0, 0 FROM n;");
    // Stock figures are written directly, since this book has no movements and no rebuild. In each
    // hundred ids five products are below zero, one is at zero and the rest are in stock: id 7 has
    // 2000 thousandths at 5007, worth 2 * 5007 = 10014. Together with the reorder level of 50000
    // on every tenth product, this puts some products below their level and some above.
    exec(db, "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, updated_at) "
             "SELECT id, (id % 100 - 5) * 1000, 5000 + id % 1000, (id % 100 - 5) * (5000 + id % 1000), 0 "
             "FROM products;");
    // The fixed header amounts fit the lines written next: four lines of 10000 make the subtotal,
    // and 3150 is the mean of each tax half. With every eighth line nil-rated, odd sales have four
    // taxed lines (3600) and even ones three (2700). A change to the lines per sale or the
    // nil-rated share needs new figures here.
    exec(db, series(kSales) +
                 "INSERT INTO sales (uuid, doc_type, customer_id, invoice_no, doc_date, is_interstate, subtotal, "
                 "cgst_amount, sgst_amount, igst_amount, total, paid_amount, payment_mode, status, created_at, "
                 "updated_at) SELECT printf('20000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 10 = 0 THEN 'sale_return' ELSE 'sale' END, "
                 "CASE WHEN i % 3 = 0 THEN NULL ELSE 1 + i % " + std::to_string(kCustomers) + " END, "
                 "CASE WHEN i % 10 = 0 THEN 'CRN/' ELSE 'INV/' END || i, " + date_of(kSales) +
                 ", 0, 40000, 3150, 3150, 0, 46300, CASE WHEN i % 3 = 0 THEN 46300 ELSE 0 END, " + kModes +
                 ", CASE WHEN i % 97 = 0 THEN 'cancelled' ELSE 'confirmed' END, 1700000000000 + i, "
                 "1700000000000 + i FROM n;");
    exec(db, series(kSales * kLinesPerSale) +
                 "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                 "cost_price, taxable_value, tax_rate, cgst_amount, sgst_amount, igst_amount, line_total, "
                 "created_at) SELECT printf('21000000-0000-4000-8000-%012d', i), 1 + (i - 1) / " +
                 std::to_string(kLinesPerSale) + ", 1 + i % " + std::to_string(kProducts) +
                 ", (SELECT MIN(id) FROM units), 1000 + i % 3 * 500, 1000 + i % 3 * 500, 10000, 6000 + i % 777, "
                 "10000, CASE WHEN i % 8 = 0 THEN 0 ELSE 1800 END, CASE WHEN i % 8 = 0 THEN 0 ELSE 900 END, "
                 "CASE WHEN i % 8 = 0 THEN 0 ELSE 900 END, 0, 11800, 0 FROM n;");
    // Since every multiple of ten is also one of five, all the debit notes are among the purchases
    // without a supplier and paid in full. The tax is stored as two halves of 4500 on 50000.
    exec(db, series(kPurchases) +
                 "INSERT INTO purchases (uuid, doc_type, supplier_id, voucher_no, doc_date, subtotal, cgst_amount, "
                 "sgst_amount, total, paid_amount, payment_mode, created_at, updated_at) "
                 "SELECT printf('30000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 10 = 0 THEN 'purchase_return' ELSE 'purchase' END, "
                 "CASE WHEN i % 5 = 0 THEN NULL ELSE 1 + i % " + std::to_string(kSuppliers) + " END, "
                 "CASE WHEN i % 10 = 0 THEN 'DBN/' ELSE 'PUR/' END || i, " + date_of(kPurchases) +
                 ", 50000, 4500, 4500, 59000, CASE WHEN i % 5 = 0 THEN 59000 ELSE 0 END, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    // The added test on 17 makes some outgoing payments go to customers: payment 17 is paid out to
    // a customer, payment 4 to a supplier. Payment 68 meets both tests and goes to a supplier,
    // because the party depends on the test on 4 alone.
    exec(db, series(kPayments) +
                 "INSERT INTO payments (uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode, "
                 "created_at, updated_at) SELECT printf('40000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i % 4 = 0 OR i % 17 = 0 THEN 'out' ELSE 'in' END, "
                 "CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % " + std::to_string(kCustomers) + " END, "
                 "CASE WHEN i % 4 = 0 THEN 1 + i % " + std::to_string(kSuppliers) + " ELSE NULL END, "
                 "'V/' || i, " + date_of(kPayments) + ", 5000 + i % 100000, " + kModes +
                 ", 1700000000000 + i, 1700000000000 + i FROM n;");
    // The tax repeats the amount's expression and takes 18 percent of it, rounded down: for i = 1,
    // 10001 gives 1800.
    exec(db, series(kExpenses) +
                 "INSERT INTO expenses (uuid, doc_date, voucher_no, payee, amount, tax_amount, mode, created_at, "
                 "updated_at) SELECT printf('50000000-0000-4000-8000-%012d', i), " + date_of(kExpenses) +
                 ", 'EXP/' || i, CASE WHEN i % 2 = 0 THEN 'Payee ' || i % 50 END, 10000 + i % 5000, "
                 "(10000 + i % 5000) * 18 / 100, " + kModes + ", 1700000000000 + i, 1700000000000 + i FROM n;");
}

// ------------------------------------------------------------------------------------- the purchases book

// 20,000 products and one more with a long ledger, 200 suppliers, 50,000 purchases (the first
// 5,000 from supplier 1, numbered), 1,000,000 movements in all (45 for each product, 100,000 for
// the long one).
void fill_purchases(sqlite3* db) {
    // These sizes belong together: 20,000 products with 45 movements each plus the long ledger of
    // 100,000 make the million. They too hide the large book's constants of the same names.
    constexpr long kProducts = 20'000;
    constexpr long kLongProduct = kProducts + 1;
    constexpr long kLongLedger = 100'000;
    constexpr long kPerProduct = 45;
    constexpr long kSuppliers = 200;
    constexpr long kPurchases = 50'000;
    constexpr long kNumberedBills = 5'000;
    constexpr std::int64_t kUnit = 1;  // the seeded base unit, Pieces
    const auto spread_date = [](long count, long days) { return bench::date_of("i", count, days, "2024-04-01"); };
    exec(db, series(kLongProduct) +
                 "INSERT INTO products (id, uuid, name, sku, base_unit_id, tax_rate_id, created_at, updated_at) "
                 "SELECT i, printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU' || i, " +
                 std::to_string(kUnit) + ", (SELECT id FROM tax_rates WHERE rate = 1800), 0, 0 FROM n;");
    exec(db, series(kSuppliers) +
                 "INSERT INTO suppliers (id, uuid, name, state_code, created_at, updated_at) "
                 "SELECT i, printf('11000000-0000-4000-8000-%012d', i), 'Supplier ' || i, '27', 0, 0 FROM n;");
    // Supplier 1 has the numbered bills and no others, because the rest are shared out over
    // suppliers 2 to 200: bill 5,001 gives 2 + 5001 % 199 = 28. The invoice key is the invoice
    // number in small letters. As dates rise with i, the numbered bills all fall within the first
    // 70 of the 700 days.
    exec(db, series(kPurchases) +
                 "INSERT INTO purchases (uuid, supplier_id, voucher_no, supplier_invoice_no, supplier_invoice_key, "
                 "doc_date, subtotal, cgst_amount, sgst_amount, total, paid_amount, payment_mode, status, created_at, "
                 "updated_at) "
                 "SELECT printf('30000000-0000-4000-8000-%012d', i), "
                 "CASE WHEN i <= " + std::to_string(kNumberedBills) + " THEN 1 ELSE 2 + i % " +
                 std::to_string(kSuppliers - 1) + " END, 'PUR/' || i, "
                 "CASE WHEN i <= " + std::to_string(kNumberedBills) + " THEN 'SB-' || i END, "
                 "CASE WHEN i <= " + std::to_string(kNumberedBills) + " THEN 'sb-' || i END, " +
                 spread_date(kPurchases, 700) +
                 ", 50000, 4500, 4500, 59000, 0, 'cash', CASE WHEN i % 97 = 0 THEN 'cancelled' ELSE 'confirmed' "
                 "END, 1700000000000 + i, 1700000000000 + i FROM n;");
    // Movement i (0-based) is the k-th purchase of product 1 + i % 20,000, fifteen days apart; every
    // purchase brings in one unit at ₹5.00, so the figures stored are the costed ones.
    const std::string k = "(i / " + std::to_string(kProducts) + ")";
    // Balances and costs are written along with the rows, since no rebuild follows for this book;
    // a change to quantity or rate must be carried into them by hand. Row 20,000 has k = 1, so it
    // is product 1's second receipt, dated 2024-04-16 with a balance of 2000. The bound is one
    // less than the number of rows because the series starts at 0.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kProducts * kPerProduct - 1) +
                 ") INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, balance_quantity, rate, value_in, average_cost_after, costing, created_at) "
                 "SELECT printf('10000000-0000-4000-8000-%012d', i), 1 + i % " + std::to_string(kProducts) +
                 ", 'purchase', 'purchases', 1 + i % " + std::to_string(kPurchases) +
                 ", date('2024-04-01', '+' || (" + k + " * 15) || ' days'), 1000, 1000 * (" + k +
                 " + 1), 500, 500, 500, 'fixed', 0 FROM n;");
    // The long ledger: ten a day from 2001-01-01.
    exec(db, "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < " +
                 std::to_string(kLongLedger - 1) +
                 ") INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                 "doc_date, quantity_in, balance_quantity, rate, value_in, average_cost_after, costing, created_at) "
                 "SELECT printf('40000000-0000-4000-8000-%012d', j), " + std::to_string(kLongProduct) +
                 ", 'purchase', 'purchases', 1, date('2001-01-01', '+' || (j / 10) || ' days'), 1000, "
                 "1000 * (j + 1), 500, 500, 500, 'fixed', 0 FROM n;");
    // Has to follow both movement inserts, whose quantities it adds up. The division by 1000 turns
    // thousandths into units and comes after the multiplication to keep precision: 45 receipts
    // make 45000, worth 22500.
    exec(db, "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, last_movement_at, "
             "updated_at) SELECT product_id, SUM(quantity_in), 500, SUM(quantity_in) * 500 / 1000, 0, 0 "
             "FROM stock_movements GROUP BY product_id;");
}

// ------------------------------------------------------------------------------------- the trade preview book

void fill_trade_preview(sqlite3* db) {
    constexpr long kProducts = 20'000;
    constexpr int kLines = 500;
    // SKUs are written in capitals here while the invoice below has its codes in small letters, so
    // an exact comparison finds none of them.
    exec(db, series(kProducts) +
                 "INSERT INTO products (id, uuid, name, sku, barcode, base_unit_id, created_at, updated_at) "
                 "SELECT i, printf('00000000-0000-4000-8000-%012d', i), 'Product ' || i, 'SKU-' || i, "
                 "'89' || printf('%010d', i), 1, 0, 0 FROM n;");
    // The document below refers to this partner as id 1, so it has to be the first row of its
    // table.
    exec(db, "INSERT INTO trade_partners (uuid, org_id, name, direction, status, remote_link_id, created_at, updated_at) "
             "VALUES ('p1', 'org-w', 'Wholesale Co', 'supplier', 'active', 'L1', 0, 0);");
    std::string items;
    for (int i = 0; i < kLines; ++i) {
        // Steps through the catalogue so that the lines name products far apart: ids 1, 40, 79 and
        // so on up to 19,462. All 500 differ; and as 39 and 20,000 have no common factor, ids
        // would not repeat before 20,000 lines even once the remainder wraps.
        const long id = 1 + (static_cast<long>(i) * 39) % kProducts;
        if (!items.empty()) items += ',';
        items += "{\"code\":\"sku-" + std::to_string(id) + "\",\"name\":\"Item " + std::to_string(i) +
                 "\",\"qty_milli\":1000,\"unit\":\"Pcs\",\"rate_paise\":12345,\"discount_percent\":0}";
    }
    // The payload is put between single quotes in the SQL without escaping, which works as long as
    // no item name or other text in it contains a single quote.
    const std::string payload = "{\"v\":1,\"invoice_no\":\"W-1\",\"date\":\"2026-05-10\",\"items\":[" + items + "]}";
    exec(db, "INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, payload_json, status, "
             "remote_id, created_at, updated_at) VALUES ('d1', 1, 'inbound', 'invoice', '2026-05-10', '" +
                 payload + "', 'pending', 'r1', 0, 0);");
}

// ------------------------------------------------------------------------------------- the generator

struct Entry {
    // The name is what callers ask for and also the folder of a book made by make(); the rest of
    // the size tells what the book holds.
    BookSize size;
    // Called inside write_rows()'s open transaction, so it must neither begin nor commit one.
    std::function<void(sqlite3*)> fill;
};

// Built on first use and never changed, so references into it stay valid. For "large" the fill is
// just the first stage. A further entry needs the array size raised here and in book_sizes().
const std::array<Entry, 5>& table() {
    static const std::array<Entry, 5> entries{{
        {{"large", "200,000 sales, 1,000,000 movements, 200,000 payments; stock costed"}, fill_large},
        {{"reports", "one year: 250,000 sales with 1,000,000 lines, 30,000 purchases, 100,000 payments, "
                     "10,000 expenses"},
         [](sqlite3* db) { fill_reports(db, 1); }},
        {{"reports-3y", "three years: 750,000 sales with 3,000,000 lines, 90,000 purchases, 300,000 payments, "
                        "30,000 expenses"},
         [](sqlite3* db) { fill_reports(db, 3); }},
        {{"purchases", "50,000 purchases, the first 5,000 supplier 1's numbered bills; 1,000,000 movements"},
         fill_purchases},
        {{"trade_preview", "20,000 products, one pending 500-line invoice"}, fill_trade_preview},
    }};
    return entries;
}

// Names must match exactly. An unknown one ends the process, so callers need no check on the
// result.
const Entry& entry(std::string_view name) {
    for (const Entry& e : table()) {
        if (e.size.name == name) return e;
    }
    die("no book named " + std::string(name) + " in the table");
}

// Statistics as a book in use has them; once per file, also for a book made before they were.
void analyze(const fs::path& file) {
    // The marker belongs to one particular file: whoever writes that file anew deletes it first,
    // or the new rows would be left without statistics.
    const fs::path marker = file.string() + ".analyzed";
    if (fs::exists(marker)) return;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("cannot open " + file.string());
    // The checkpoint moves the statistics into the main file and empties the log, because copies
    // of a book take the main file alone.
    exec(db, "ANALYZE; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    // Written after the connection is closed, so an ANALYZE that was cut short is run again next
    // time.
    touch(marker);
}

// A migrated, seeded book at `file`, then `fill` inside one transaction on a raw connection with
// the journal off the disk's critical path.
void write_rows(const fs::path& file, const std::function<void(sqlite3*)>& fill) {
    // Clears what an interrupted attempt left, so that the ids and unique values of the new rows
    // do not meet old ones.
    remove_db(file);
    fs::remove(file.string() + ".analyzed");
    {
        // The order matters: seeding needs the migrated tables, and the fill functions need the
        // seeded units, tax rates and company row. The inner block lets go of this handle before
        // the raw connection below is opened.
        auto db = database::Db::open(file);
        if (!db.ok() || !database::run_migrations(*db.value()).ok() || !database::seed::run(*db.value()).ok())
            die("cannot prepare the schema");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("cannot open " + file.string());
    // With synchronous off, SQLite does not wait for the disk, so a power failure could spoil the
    // file. That is acceptable because the caller's marker is still missing then and the book is
    // made from scratch. The single transaction spares a commit for each statement.
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;");
    fill(db);
    // Brings all the rows into the main file, which is what make_large() and copy_book() copy.
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
}

fs::path make(std::string_view name) {
    const Entry& e = entry(name);
    const fs::path dir = data_dir() / std::string(name);
    const fs::path file = dir / "ferovanta.db";
    // A missing marker means that the book was never made or was cut short, so the whole folder is
    // dropped instead of being continued.
    if (!fs::exists(dir / "complete")) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::fprintf(stderr, "bench book: making %s (%s) in %s\n", std::string(name).c_str(),
                     std::string(e.size.holds).c_str(), dir.c_str());
        const auto start = std::chrono::steady_clock::now();
        write_rows(file, e.fill);
        touch(dir / "complete");
        std::fprintf(stderr, "bench book: %s made in %.1f s\n", std::string(name).c_str(), seconds_since(start));
    }
    // Outside the condition, so that kept books without statistics get them as well.
    analyze(file);
    return file;
}

// The large book in two stages, both kept: the rows as written, every derived stock figure 0 and
// no cache rows, as an old version or a damaged book leaves them; then a copy of it after one
// stock rebuild.
fs::path make_unbuilt_large() {
    const fs::path dir = data_dir() / "large-book";
    const fs::path file = dir / "unbuilt.db";
    // The folder is not emptied as in make(), because the finished large book lives in it too.
    // Each stage has its own marker: making the rows again does not renew a built copy whose
    // marker still exists.
    if (!fs::exists(dir / "unbuilt.complete")) {
        fs::create_directories(dir);
        std::fprintf(stderr, "large book: writing the rows into %s\n", file.c_str());
        const auto start = std::chrono::steady_clock::now();
        write_rows(file, entry("large").fill);
        touch(dir / "unbuilt.complete");
        std::fprintf(stderr, "large book: rows written in %.1f s\n", seconds_since(start));
    }
    analyze(file);
    return file;
}

fs::path make_large() {
    const fs::path dir = data_dir() / "large-book";
    const fs::path file = dir / "ferovanta.db";
    if (!fs::exists(dir / "built.complete")) {
        // Asked for inside the condition, so a finished book does not cause the first stage to be
        // written again when its rows have been deleted.
        const fs::path& rows = unbuilt_book();
        // copy_file throws when the target exists, so the remains of an interrupted attempt have
        // to go first, along with their statistics marker.
        remove_db(file);
        fs::remove(file.string() + ".analyzed");
        fs::copy_file(rows, file);
        std::fprintf(stderr, "large book: costing the stock of %s\n", file.c_str());
        const auto start = std::chrono::steady_clock::now();
        {
            // The block closes the book before the marker is written and before analyze() opens a
            // connection of its own.
            auto db = database::Db::open(file);
            if (!db.ok()) die(db.error().display());
            auto rebuilt = services::stock::rebuild_all(*db.value());
            if (!rebuilt.ok()) die("rebuild: " + rebuilt.error().display());
            // Folds the rebuilt figures back into the main file; left in the log, they would be
            // missing from a copy of that file.
            auto folded = db.value()->read(
                [](database::Conn& c) { return c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"); });
            if (!folded.ok()) die(folded.error().display());
        }
        touch(dir / "built.complete");
        std::fprintf(stderr, "large book: stock costed in %.1f s\n", seconds_since(start));
    }
    analyze(file);
    return file;
}

// A book written by an older program (kept, so that two builds read the same rows) is brought to
// this schema, as the program does when it opens one; nothing happens to a book already there.
void upgrade(const fs::path& file) {
    // book() calls this once for each book and process, before handing out the path. The rows from
    // unbuilt_book() do not pass through here.
    auto db = database::Db::open(file);
    if (!db.ok()) die(db.error().display());
    if (auto migrated = database::run_migrations(*db.value()); !migrated.ok()) die(migrated.error().display());
}

}  // namespace

// Copies the sizes out of the table once, in its order, into static storage, so the span stays
// valid. The length must not exceed the table's, as the loop indexes both by it.
std::span<const BookSize> book_sizes() {
    static const std::array<BookSize, 5> sizes = [] {
        std::array<BookSize, 5> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = table()[i].size;
        return out;
    }();
    return sizes;
}

// A variable that is set but empty counts as unset. The fallback depends on the working directory,
// so starting from another folder makes a second set of books.
fs::path data_dir() {
    const char* env = std::getenv("FEROVANTA_BENCH_DATA");
    return (env != nullptr && *env != '\0') ? fs::path(env) : fs::current_path() / "bench-data";
}

// The lock is held while a book is being made, so two threads cannot write the same file; it gives
// no protection between processes. It is not recursive, so nothing called from here may call
// book() again, which is why make_large() uses unbuilt_book(). The returned reference stays valid
// because map entries do not move and none are erased.
const fs::path& book(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, fs::path, std::less<>> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end()) return it->second;
    fs::path file = name == "large" ? make_large() : make(name);
    upgrade(file);
    return made.emplace(std::string(name), std::move(file)).first->second;
}

// Opens the kept file itself, so whatever is written through it remains for later runs. A
// benchmark that changes data should work on a copy from copy_book().
std::shared_ptr<database::Db> open_book(std::string_view name) {
    auto opened = database::Db::open(book(name));
    if (!opened.ok()) die(opened.error().display());
    return opened.value();
}

void copy_book(std::string_view name, const fs::path& to) {
    const fs::path& from = book(name);
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (!to.parent_path().empty()) fs::create_directories(to.parent_path());
    // Removes an earlier copy with its log, both because copy_file refuses an existing target and
    // because an old log must not be paired with the new file.
    remove_db(to);
    fs::copy_file(from, to);
}

std::string reports_book_name() {
    const char* v = std::getenv("FEROVANTA_BENCH_YEARS");
    // Unset means one year. Text that is not a number becomes 0 through atoi and so ends in the
    // message below, like any other unsupported length.
    const int years = v != nullptr && *v != '\0' ? std::atoi(v) : 1;
    if (years == 1) return "reports";
    if (years == 3) return "reports-3y";
    die("FEROVANTA_BENCH_YEARS is 1 or 3: the table has a reports book of one year and one of three");
}

// ------------------------------------------------------------------------------------- large_book.hpp

const fs::path& unbuilt_book() {
    // The static makes the rows once per process, even with several threads, and independently of
    // book()'s map and lock.
    static const fs::path file = make_unbuilt_large();
    return file;
}

// Goes through book(), so this and a request for "large" by name share one file, one entry and one
// upgrade.
const fs::path& large_book() { return book("large"); }

void copy_book(const fs::path& to) { copy_book("large", to); }

}  // namespace ferovanta::bench
