// Stock posting on a long ledger: a movement that is not back-dated must cost the same whatever
// the product's history (the cache holds the running figures), and a back-dated one must grow with
// the movements after it only. Each is set against plain prepared INSERTs of the same rows in one
// transaction, the least any posting could cost.
//
// The book: one product with 1,000 movements and one with 100,000 (ten a day from 2001-01-01,
// purchases and sales, every sale on a voucher with a line), posted through post_movement itself.
// Every measured transaction is rolled back, so each benchmark starts from the same book.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/stock/posting.hpp"

namespace fs = std::filesystem;
using namespace ferovanta;
using namespace ferovanta::services::stock;

namespace {

// Turns a movement's index into a day number: movement 25 falls on day 2, and 100,000 movements
// span days 0 to 9,999. The benchmarks divide by it too when they look for a ledger's last day, so
// the book and the measured dates change together.
constexpr int kPerDay = 10;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "post_movement bench: %s\n", what.c_str());
    std::abort();
}

// Takes the Result by value so that its content can be moved out to the caller. A failure ends the
// process through die, which suits set-up; a failed post_movement inside a timed loop goes to
// SkipWithError instead.
template <class T>
T must(Result<T> r, const char* what) {
    if (!r.ok()) die(std::string(what) + ": " + r.error().display());
    return std::move(r).value();
}
void must(Status s, const char* what) {
    if (!s.ok()) die(std::string(what) + ": " + s.error().display());
}

// "YYYY-MM-DD" of the day `n` days after 2001-01-01 (days-to-civil, Howard Hinnant's algorithm).
std::string date_of(int n) {
    long z = 11323 + n + 719468;  // 11323: 2001-01-01 in days since 1970-01-01
    // For n = 0, z is 730791, era 5, doe 306, yoe 0, doy 306 and mp 10, which gives day 1, month
    // 1, year 2001. Plain division is enough while z is not negative, as with every day passed
    // here.
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // The arithmetic starts its years on 1 March, so that a leap day comes last; January and
    // February therefore need one added to reach the calendar year.
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

// The caller sets the rate, as the costing is Fixed. Every purchase refers to the same id 1,
// because add_product creates vouchers for sales only.
NewMovement purchase(std::int64_t product, std::string date, std::int64_t rate) {
    NewMovement m;
    m.product_id = product;
    m.movement_type = MovementType::Purchase;
    m.costing = CostingKind::Fixed;
    m.quantity_in = 3000;
    m.rate = rate;
    m.doc_date = std::move(date);
    m.reference.reference_table = "purchases";
    m.reference.reference_id = 1;
    return m;
}

// Sets no rate: post_movement returns the cost, which add_product then stores on the sale line.
NewMovement sale(std::int64_t product, std::string date, std::int64_t sale_id) {
    NewMovement m;
    m.product_id = product;
    m.movement_type = MovementType::Sale;
    m.costing = CostingKind::Average;
    m.quantity_out = 2000;
    m.doc_date = std::move(date);
    m.reference.reference_table = "sales";
    m.reference.reference_id = sale_id;
    return m;
}

// The fixture shared by every benchmark here. They post inside transactions they never commit, so
// one build serves them all.
struct Book {
    fs::path dir;
    std::shared_ptr<database::Db> db;
    std::int64_t small = 0;   // 1,000 movements
    std::int64_t large = 0;   // 100,000 movements
    int large_days = 0;

    Book() {
        std::string tmpl = (fs::temp_directory_path() / "fv-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a writable buffer, and
        // dir can be set only afterwards.
        if (mkdtemp(tmpl.data()) == nullptr) die("no temporary folder");
        dir = tmpl;
        db = must(database::Db::open(dir / "ferovanta.db"), "open");
        // Order matters: the tables must exist before the seed, and add_product needs a row in
        // units for its base unit.
        must(database::run_migrations(*db), "migrations");
        must(database::seed::run(*db), "seed");
        small = add_product("Small ledger", 1'000);
        large = add_product("Large ledger", 100'000);
        large_days = 100'000 / kPerDay;
    }
    ~Book() {
        // Lets go of the database before its folder is deleted, so that the files are not removed
        // under an open connection.
        db.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::int64_t add_product(const char* name, int movements) {
        return must(db->write([&](database::Tx& tx) -> Result<std::int64_t> {
                        FV_CHECK(tx.execute("INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) "
                                            "VALUES (?1, ?2, (SELECT MIN(id) FROM units), 0, 0)",
                                            {std::string("bench-") + name, name}));
                        // Read at once, since the next INSERT on this connection would replace the
                        // last rowid.
                        const std::int64_t product = tx.last_insert_rowid();
                        for (int i = 0; i < movements; ++i) {
                            const std::string date = date_of(i / kPerDay);
                            // Two purchases, then a sale: each round adds 3000 + 3000 - 2000 =
                            // 4000, so the stock never falls below zero.
                            if (i % 3 == 2) {
                                FV_CHECK(tx.execute("INSERT INTO sales (uuid, doc_date, created_at, updated_at) "
                                                    "VALUES (?1, ?2, 0, 0)",
                                                    {fmt::format("s-{}-{}", product, i), date}));
                                const std::int64_t sale_id = tx.last_insert_rowid();
                                // The voucher comes first because the movement refers to its id,
                                // and the line comes last because its cost_price is the cost
                                // returned here.
                                FV_ASSIGN(const std::int64_t cost, post_movement(tx, sale(product, date, sale_id)));
                                FV_CHECK(tx.execute(
                                    "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, "
                                    "base_quantity, rate, cost_price, created_at) VALUES (?1, ?2, ?3, "
                                    "(SELECT MIN(id) FROM units), 2000, 2000, 9000, ?4, 0)",
                                    {fmt::format("si-{}-{}", product, i), sale_id, product, cost}));
                            } else {
                                // Rates cycle through eleven values from 5000 to 5370, so the
                                // average cost keeps moving; movement 25 gets 5000 + 3 * 37 =
                                // 5111.
                                FV_CHECK(post_movement(tx, purchase(product, date, 5000 + (i % 11) * 37)));
                            }
                        }
                        return product;
                    }),
                    "ledger");
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the build is not
// measured.
Book& book() {
    static Book b;
    return b;
}

// A movement dated on the product's last day: after every row, so never back-dated.
void BM_PostNotBackDated(benchmark::State& state) {
    Book& b = book();
    const std::int64_t product = state.range(0) == 1'000 ? b.small : b.large;
    // The argument is also the ledger's length: 1,000 / 10 - 1 gives day 99, the small product's
    // last.
    const std::string last = date_of(static_cast<int>(state.range(0)) / kPerDay - 1);
    database::Guard guard = b.db->lock();
    // Opened once outside the loop, so beginning and rolling back are not timed. Declared after
    // the guard, it is destroyed first, while the lock is still held.
    auto transaction = must(guard.begin(), "begin");
    std::int64_t i = 0;
    for (auto _ : state) {
        // Starts with a purchase, and each pair adds a net 1000, so the sales never run short
        // however many iterations are run.
        const NewMovement m = (i++ % 2 == 0) ? purchase(product, last, 5100) : sale(product, last, 1);
        auto rate = post_movement(transaction.tx(), m);
        if (!rate.ok()) {
            state.SkipWithError(rate.error().display().c_str());
            break;
        }
        benchmark::DoNotOptimize(rate.value());
    }
    state.counters["history"] = static_cast<double>(state.range(0));
}

// The floor: the same seventeen columns through one prepared INSERT, bound and stepped.
void plain_inserts(benchmark::State& state, std::int64_t product, std::int64_t rows_per_iteration) {
    Book& b = book();
    database::Guard guard = b.db->lock();
    auto transaction = must(guard.begin(), "begin");
    // The raw statement runs on the transaction's own connection, so its rows are rolled back with
    // it.
    sqlite3* h = transaction.tx().handle();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(h,
                           "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, "
                           "reference_id, reference_item_id, doc_date, quantity_in, quantity_out, balance_quantity, "
                           "rate, value_in, value_out, average_cost_after, costing, notes, created_at) VALUES (?1, ?2, "
                           "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
                           -1, &stmt, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(h));
    const std::string date = date_of(b.large_days - 1);
    std::int64_t n = 0;
    for (auto _ : state) {
        for (std::int64_t k = 0; k < rows_per_iteration; ++k, ++n) {
            // n keeps counting across iterations, so no uuid repeats within a run. Six characters
            // and thirty digits make 36, the length of a usual text UUID.
            const std::string uuid = fmt::format("plain-{:030}", n);
            sqlite3_bind_text(stmt, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 2, product);
            sqlite3_bind_text(stmt, 3, "purchase", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 4, "purchases", -1, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 5, 1);
            sqlite3_bind_null(stmt, 6);
            sqlite3_bind_text(stmt, 7, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 8, 3000);
            sqlite3_bind_int64(stmt, 9, 0);
            sqlite3_bind_int64(stmt, 10, 3000 + n);
            sqlite3_bind_int64(stmt, 11, 5100);
            // Matches the quantity and rate bound above: 3000 * 5100 / 1000 = 15300.
            sqlite3_bind_int64(stmt, 12, 15300);
            sqlite3_bind_int64(stmt, 13, 0);
            sqlite3_bind_int64(stmt, 14, 5100);
            sqlite3_bind_text(stmt, 15, "fixed", -1, SQLITE_STATIC);
            sqlite3_bind_null(stmt, 16);
            sqlite3_bind_int64(stmt, 17, 0);
            if (sqlite3_step(stmt) != SQLITE_DONE) die(sqlite3_errmsg(h));
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = static_cast<double>(rows_per_iteration);
}

void BM_PlainInsertOneRow(benchmark::State& state) { plain_inserts(state, book().large, 1); }
void BM_PlainInsertRows(benchmark::State& state) { plain_inserts(state, book().large, state.range(0)); }

// A purchase at a new rate dated so that about `later` movements follow it: every later average,
// value and sale-line cost changes, the most a back-dated posting can have to rewrite.
void BM_PostBackDated(benchmark::State& state) {
    Book& b = book();
    const std::int64_t later = state.range(0);
    // For 1,000 later movements this is day 10000 - 100 - 1 = 9899, leaving days 9900 to 9999. For
    // 100,000 it is -1, so the next line picks a date before the whole ledger.
    const int day = b.large_days - static_cast<int>(later / kPerDay) - 1;
    const std::string date = day < 0 ? "2000-06-01" : date_of(day);
    std::int64_t after = 0;
    {
        // Counts the rows really dated later, before the lock is taken. ISO dates compare
        // correctly as text, and the measured purchases share the date itself, so the count stays
        // true during the loop.
        auto n = b.db->read([&](database::Conn& c) {
            return c.query_value<std::int64_t>(
                "SELECT COUNT(*) FROM stock_movements WHERE product_id = ?1 AND doc_date > ?2", {b.large, date});
        });
        after = must(std::move(n), "count");
    }
    database::Guard guard = b.db->lock();
    auto transaction = must(guard.begin(), "begin");
    std::int64_t i = 0;
    for (auto _ : state) {
        // Both rates, 9000 and 10000, lie well above the ledger's own, so each posting shifts the
        // average that later rows depend on.
        auto rate = post_movement(transaction.tx(), purchase(b.large, date, 9000 + (i++ % 2) * 1000));
        if (!rate.ok()) {
            state.SkipWithError(rate.error().display().c_str());
            break;
        }
        benchmark::DoNotOptimize(rate.value());
    }
    state.counters["later_rows"] = static_cast<double>(after);
}

}  // namespace

// Arguments must equal the two ledger sizes built in Book: any value but 1,000 selects the large
// product, and the value also fixes the date.
BENCHMARK(BM_PostNotBackDated)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainInsertOneRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostBackDated)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
// Same counts as the back-dated runs, so each can be read beside the cost of inserting that many
// rows.
BENCHMARK(BM_PlainInsertRows)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
