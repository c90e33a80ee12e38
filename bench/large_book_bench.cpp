// The commands a busy shop leans on, on the large book (support/large_book.hpp), each set against
// the least plain SQLite could do with the same rows:
//   - `sales_create` of a 10-line and a 200-line invoice through the dispatcher, every voucher
//     rolled back (a commit hook turns its COMMIT into a rollback), against the same rows written
//     with plain prepared statements in one transaction, also rolled back; the median per voucher
//     is the `median_ms` counter;
//   - `sales_list` of the 200,000 invoices, `stock_ledger` of the product with 100,000 movements,
//     `stock_summary` of the 20,001 products and `payments_history` of one month, each through the
//     dispatcher with the reply as the page receives its text, against their plain SELECT (every
//     column stepped) and, where the command reads records, the rows read into records;
//   - one `greet` over loopback HTTP to the test server's command route, on one client.
// Run it from the build folder (the book is kept in ./bench-data) with few repetitions.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "database/db.hpp"
#include "invoke_server.hpp"
#include "services/payments/history.hpp"
#include "services/sales/detail.hpp"
#include "services/stock/ledger.hpp"
#include "support/large_book.hpp"
#include "support/plain_rows.hpp"
#include "util/reply_buffers.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "large book bench: %s\n", what.c_str());
    std::abort();
}

template <class T>
T must(Result<T> r, const char* what) {
    if (!r.ok()) die(std::string(what) + ": " + r.error().display());
    return std::move(r).value();
}

class BenchHost : public commands::Host {
public:
    explicit BenchHost(std::shared_ptr<database::Db> db) : db_(std::move(db)) {}
    std::shared_ptr<database::Db> db() override { return db_; }
    Result<std::string> app_data_dir() override { return bench::data_dir().string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }

private:
    std::shared_ptr<database::Db> db_;
};

// The one handle on the book for the whole run, as the program has.
std::shared_ptr<database::Db> book() {
    static std::shared_ptr<database::Db> db = must(database::Db::open(bench::large_book()), "open");
    return db;
}

BenchHost& host() {
    static BenchHost h(book());
    return h;
}

// The reply of a synchronous command, as the page receives its text.
commands::Reply invoke(const std::string& name, json args) {
    commands::Reply got{false, "no answer"};
    commands::invoke_handler(host(),
                             commands::Request{name, std::move(args), "main", [&](commands::Reply r) { got = std::move(r); }});
    return got;
}

std::string answer(const std::string& name, json args) {
    commands::Reply r = invoke(name, std::move(args));
    const bool ok = r.ok;
    std::string text = commands::answer_text(std::move(r));
    if (!ok) die(name + ": " + text);
    return text;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---------------------------------------------------------------- sales_create

constexpr const char* kSaleDate = "2026-04-01";  // after every movement of products 1..200: never back-dated

json sale_input(std::int64_t lines) {
    json items = json::array();
    for (std::int64_t p = 1; p <= lines; ++p)
        items.push_back({{"product_id", p}, {"unit_id", 1}, {"quantity", 1000 + p}, {"rate", 10000 + p}});
    return {{"customer_id", 1}, {"doc_date", kSaleDate}, {"payment_mode", "credit"}, {"items", items}};
}

int refuse_commit(void*) { return 1; }

void BM_SalesCreate(benchmark::State& state) {
    auto db = book();
    const json args = {{"input", sale_input(state.range(0))}};
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), refuse_commit, nullptr);
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        commands::Reply r = invoke("sales_create", args);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // The whole voucher ran up to its COMMIT, which the hook turned into a rollback.
        const std::string text = commands::answer_text(r);
        if (r.ok || text.find("constraint failed") == std::string::npos) {
            state.SkipWithError(text.c_str());
            break;
        }
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
    }
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), nullptr, nullptr);
    }
    state.counters["median_ms"] = median(ms);
}

// How many distinct statements the busiest writes run (what the statement cache must hold so that
// none is prepared again), and how many each prepared when it ran warm. Every one is rolled back.
int collect_sql(unsigned, void* seen, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    const std::string text = sql != nullptr ? sql : "";
    for (const char* own : {"BEGIN", "COMMIT", "ROLLBACK"})
        if (text.rfind(own, 0) == 0) return 0;
    static_cast<std::set<std::string>*>(seen)->insert(text);
    return 0;
}

void BM_StatementsPerCommand(benchmark::State& state) {
    auto db = book();
    json paid = sale_input(10);
    paid["paid_amount"] = 10000;
    paid["payment_mode"] = "upi";
    // Sale 1 of the book: a credit sale of product 1 to customer 2.
    const json credit_note = {{"customer_id", 2}, {"original_id", 1}, {"doc_date", kSaleDate},
                              {"items", json::array({{{"product_id", 1}, {"unit_id", 1}, {"quantity", 1000}, {"rate", 5000}}})}};
    const std::pair<const char*, json> commands[] = {
        {"sales_create", {{"input", paid}}},
        {"sale_returns_create", {{"input", credit_note}}},
        {"sales_revise", {{"id", 1}, {"input", paid}}},
        {"sales_cancel", {{"id", 1}, {"reason", "wrong rate"}}},
    };
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), refuse_commit, nullptr);
    }
    for (auto _ : state) {
        for (const auto& [name, args] : commands) {
            std::set<std::string> seen;
            {
                auto guard = db->lock();
                sqlite3_trace_v2(guard->handle(), SQLITE_TRACE_STMT, collect_sql, &seen);
            }
            invoke(name, args);
            std::uint64_t before = 0, after = 0;
            {
                auto guard = db->lock();
                sqlite3_trace_v2(guard->handle(), 0, nullptr, nullptr);
                before = guard->statements_prepared();
            }
            const std::string text = commands::answer_text(invoke(name, args));
            if (text.find("constraint failed") == std::string::npos) state.SkipWithError((name + std::string(": ") + text).c_str());
            {
                auto guard = db->lock();
                after = guard->statements_prepared();
            }
            state.counters[std::string(name) + "_statements"] = static_cast<double>(seen.size());
            state.counters[std::string(name) + "_prepared_warm"] = static_cast<double>(after - before);
        }
    }
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), nullptr, nullptr);
    }
}

using bench::Prepared;

// The rows `sales_create` leaves for the credit invoice of sale_input(n), every column as the
// voucher writes it, with plain prepared statements on the program's own connection (its pragmas,
// foreign keys enforced) and nothing computed: the number taken, the header, per line the product
// and its stock read, the movement, the stock cache and the line, then the totals; rolled back. Its
// transaction is opened and ended by statements prepared once, as the program's are. The voucher's UUIDs are random, so each lands at its own place in a unique index of a million
// keys; with `random_uuids` the baseline's are random too (drawn before its clock starts), else
// they follow one another and share a page.
class PlainSale {
public:
    PlainSale(sqlite3* h, std::int64_t lines, bool random_uuids)
        : h_(h),
          lines_(lines),
          random_(random_uuids),
          begin_(h, "BEGIN IMMEDIATE"),
          rollback_(h, "ROLLBACK"),
          number_(h, "INSERT INTO document_sequences (doc_type, fin_year, prefix, next_number, updated_at) "
                     "VALUES ('sale', '2026-27', 'INV/26-27/', 2, ?1) ON CONFLICT (doc_type, fin_year) "
                     "DO UPDATE SET next_number = next_number + 1 RETURNING next_number"),
          header_(h, "INSERT INTO sales (uuid, doc_type, original_sale_id, customer_id, invoice_no, doc_date, "
                     "is_interstate, price_tier, payment_mode, status, notes, created_at, updated_at, "
                     "place_of_supply_state, buyer_gstin) VALUES (?1, 'sale', NULL, 1, ?2, ?3, 0, 'retail', "
                     "'credit', 'confirmed', NULL, ?4, ?4, '27', '')"),
          product_(h, "SELECT p.id, p.name, p.hsn_code, p.base_unit_id, p.secondary_unit_id, p.conversion_factor, "
                      "p.mrp, p.is_service, t.rate FROM products p LEFT JOIN tax_rates t ON t.id = p.tax_rate_id "
                      "WHERE p.id = ?1 AND p.deleted_at IS NULL"),
          stock_(h, "SELECT quantity_on_hand, average_cost FROM product_stock WHERE product_id = ?1"),
          movement_(h, "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, "
                       "reference_id, reference_item_id, doc_date, quantity_in, quantity_out, balance_quantity, "
                       "rate, value_in, value_out, average_cost_after, costing, notes, created_at) VALUES (?1, ?2, "
                       "'sale', 'sales', ?3, NULL, ?4, 0, ?5, ?6, ?7, 0, ?8, ?7, 'average', NULL, ?9)"),
          cache_(h, "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, "
                    "last_movement_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (product_id) DO "
                    "UPDATE SET quantity_on_hand = ?2, average_cost = ?3, stock_value = ?4, last_movement_at = ?5, "
                    "updated_at = ?5"),
          item_(h, "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, mrp, "
                   "cost_price, discount_kind, discount_percent, discount_amount, bill_discount_amount, "
                   "taxable_value, tax_rate, cgst_amount, sgst_amount, igst_amount, line_total, created_at) "
                   "VALUES (?1, ?2, ?3, 1, ?4, ?4, ?5, ?6, ?7, 'percent', 0, 0, 0, ?8, ?9, ?10, ?10, 0, ?11, ?12)"),
          totals_(h, "UPDATE sales SET subtotal = ?2, discount_amount = 0, cgst_amount = ?3, sgst_amount = ?3, "
                     "igst_amount = 0, round_off = ?4, total = ?5, paid_amount = 0, updated_at = ?6, "
                     "bill_discount_kind = 'percent', bill_discount_percent = 0, bill_discount_amount = 0, "
                     "bill_discount_extra = NULL WHERE id = ?1") {}

    // The UUIDs of the next run, drawn outside its clock.
    void draw_uuids() {
        uuids_.clear();
        for (std::int64_t i = 0; i < 1 + 2 * lines_; ++i) {
            if (!random_) {
                uuids_.push_back("7" + std::to_string(i % 10) + "000000-0000-4000-8000-" +
                                 std::to_string(100000000000 + i));
                continue;
            }
            std::string u = fmt::format("{:016x}{:016x}", rng_(), rng_());
            u[12] = '4';
            u[16] = "89ab"[u[16] % 4];
            uuids_.push_back(u.substr(0, 8) + "-" + u.substr(8, 4) + "-" + u.substr(12, 4) + "-" + u.substr(16, 4) +
                             "-" + u.substr(20, 12));
        }
    }

    void run() {
        const std::int64_t now = 1780000000000;
        std::size_t next = 0;
        begin_.run();
        const std::int64_t no = number_.bind(1, now).run();
        header_.bind(1, uuids_[next++])
            .bind(2, "INV/26-27/" + std::to_string(no))
            .bind(3, std::string(kSaleDate))
            .bind(4, now)
            .run();
        const std::int64_t sale = sqlite3_last_insert_rowid(h_);
        std::int64_t subtotal = 0, tax = 0;
        for (std::int64_t p = 1; p <= lines_; ++p) {
            product_.bind(1, p).run();
            stock_.bind(1, p).run();
            const std::int64_t qty = 1000 + p, rate = 10000 + p, taxable = qty * rate / 1000, half = taxable * 9 / 100;
            movement_.bind(1, uuids_[next++])
                .bind(2, p)
                .bind(3, sale)
                .bind(4, std::string(kSaleDate))
                .bind(5, qty)
                .bind(6, 100000 - qty)
                .bind(7, 5000)
                .bind(8, qty * 5)
                .bind(9, now)
                .run();
            cache_.bind(1, p).bind(2, 100000 - qty).bind(3, 5000).bind(4, 500000).bind(5, now).run();
            item_.bind(1, uuids_[next++])
                .bind(2, sale)
                .bind(3, p)
                .bind(4, qty)
                .bind(5, rate)
                .bind(6, 12000)
                .bind(7, 5000)
                .bind(8, taxable)
                .bind(9, 1800)
                .bind(10, half)
                .bind(11, taxable + 2 * half)
                .bind(12, now)
                .run();
            subtotal += taxable;
            tax += half;
        }
        totals_.bind(1, sale).bind(2, subtotal).bind(3, tax).bind(4, 0).bind(5, subtotal + 2 * tax).bind(6, now).run();
        rollback_.run();
    }

private:
    sqlite3* h_;
    std::int64_t lines_;
    bool random_;
    std::mt19937_64 rng_{20261214};
    std::vector<std::string> uuids_;
    Prepared begin_, rollback_, number_, header_, product_, stock_, movement_, cache_, item_, totals_;
};

// The plain rows of a credit invoice of n lines alone (PlainSale, its UUIDs following one
// another), each run rolled back.
void BM_SalesCreatePlain(benchmark::State& state) {
    auto db = book();
    auto guard = db->lock();
    PlainSale plain(guard->handle(), state.range(0), false);
    std::vector<double> ms;
    for (auto _ : state) {
        plain.draw_uuids();
        const auto start = std::chrono::steady_clock::now();
        plain.run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000);
    }
    state.counters["median_ms"] = median(ms);
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// `sales_create` and its baseline round by round, so a change in the machine's load meets both.
// Counters: the medians per voucher in elapsed time and in the thread's own CPU time (which waits
// for a core on a busy machine do not inflate), their ratios, and the median of each round's own
// ratio. Arguments: the lines, and whether the baseline's UUIDs are random as the voucher's are.
void BM_SalesCreateInterleaved(benchmark::State& state) {
    auto db = book();
    const json args = {{"input", sale_input(state.range(0))}};
    std::optional<PlainSale> baseline;
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), refuse_commit, nullptr);
        baseline.emplace(guard->handle(), state.range(0), state.range(1) != 0);
        baseline->draw_uuids();
        baseline->run();  // warms its statements
    }
    std::vector<double> command_ms, plain_ms, command_cpu, plain_cpu;
    for (auto _ : state) {
        const double cpu_before = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        commands::Reply r = invoke("sales_create", args);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        command_cpu.push_back(thread_cpu_ms() - cpu_before);
        // The whole voucher ran up to its COMMIT, which the hook turned into a rollback.
        const std::string text = commands::answer_text(r);
        if (r.ok || text.find("constraint failed") == std::string::npos) {
            state.SkipWithError(text.c_str());
            break;
        }
        command_ms.push_back(took.count());
        auto guard = db->lock();
        baseline->draw_uuids();
        const double plain_cpu_before = thread_cpu_ms();
        const auto plain_start = std::chrono::steady_clock::now();
        baseline->run();
        const std::chrono::duration<double, std::milli> plain_took = std::chrono::steady_clock::now() - plain_start;
        plain_cpu.push_back(thread_cpu_ms() - plain_cpu_before);
        plain_ms.push_back(plain_took.count());
        state.SetIterationTime((took.count() + plain_took.count()) / 1000);
    }
    {
        auto guard = db->lock();
        sqlite3_commit_hook(guard->handle(), nullptr, nullptr);
    }
    const double command = median(command_ms), plain = median(plain_ms);
    const double command_c = median(command_cpu), plain_c = median(plain_cpu);
    std::vector<double> rounds;
    for (std::size_t i = 0; i < command_ms.size() && i < plain_ms.size(); ++i)
        if (plain_ms[i] > 0) rounds.push_back(command_ms[i] / plain_ms[i]);
    state.counters["round_ratio"] = median(rounds);
    state.counters["command_ms"] = command;
    state.counters["plain_ms"] = plain;
    state.counters["ratio"] = plain > 0 ? command / plain : 0;
    state.counters["command_cpu_ms"] = command_c;
    state.counters["plain_cpu_ms"] = plain_c;
    state.counters["cpu_ratio"] = plain_c > 0 ? command_c / plain_c : 0;
}

// ---------------------------------------------------------------- lists

void command(benchmark::State& state, const std::string& name, const json& args) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = answer(name, args);
        bytes = text.size();
        // As the window does once the page has the whole reply: the next long one is written there.
        util::give_reply_buffer(std::move(text));
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

// Steps `sql` to its end with `bind` applied, reading every column as SQLite gives it.
template <class Bind>
void plain_select(benchmark::State& state, const std::string& sql, Bind bind) {
    auto db = book();
    auto guard = db->lock();
    sqlite3* h = guard->handle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) die(sqlite3_errmsg(h));
    std::int64_t rows = 0;
    for (auto _ : state) {
        bind(st);
        rows = bench::step_all(st);
    }
    sqlite3_finalize(st);
    state.counters["rows"] = static_cast<double>(rows);
}

const std::string kSalesListSql =
    "SELECT s.id, s.uuid, s.doc_type, s.customer_id, c.name AS customer_name, s.invoice_no, s.doc_date, "
    "s.is_interstate, s.price_tier, s.subtotal, s.discount_amount, s.bill_discount_kind, s.bill_discount_percent, "
    "s.bill_discount_amount, s.bill_discount_extra, s.cgst_amount, s.sgst_amount, s.igst_amount, s.round_off, "
    "s.total, s.paid_amount, s.payment_mode, s.status, s.cancel_reason, s.revised_from_id, s.original_sale_id, "
    "o.invoice_no AS original_invoice_no, o.doc_date AS original_doc_date, s.notes, s.created_at, s.updated_at "
    "FROM sales s LEFT JOIN customers c ON c.id = s.customer_id LEFT JOIN sales o ON o.id = s.original_sale_id "
    "WHERE s.deleted_at IS NULL AND s.doc_type = 'sale' "
    "AND (?1 IS NULL OR s.invoice_no LIKE ?1 OR c.name LIKE ?1) ORDER BY s.doc_date DESC, s.id DESC";

void BM_SalesList(benchmark::State& state) { command(state, "sales_list", {{"search", nullptr}}); }
// The reply as it was made before it was written straight into text: a tree of the records, then
// its dump. Kept to set the two side by side in one run.
template <class Rows>
std::size_t tree_reply(const Rows& rows) {
    json out = json::array();
    for (const auto& r : rows) out.push_back(to_json(r));
    commands::Reply reply = commands::Reply::success(std::move(out));
    return commands::answer_text(reply).size();
}

void BM_SalesListAsTree(benchmark::State& state) {
    auto db = book();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto rows = must(
            db->read([](database::Conn& c) { return services::sales::list_sales(c, "sale", std::nullopt); }), "list");
        bytes = tree_reply(rows);
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_StockLedgerAsTree(benchmark::State& state) {
    auto db = book();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = tree_reply(
            must(services::stock::ledger_rows(*db, bench::kLongProduct, std::nullopt, std::nullopt), "ledger"));
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

// The text alone, from records in hand.
void BM_SalesListWriteOnly(benchmark::State& state) {
    auto db = book();
    const auto rows =
        must(db->read([](database::Conn& c) { return services::sales::list_sales(c, "sale", std::nullopt); }), "list");
    std::size_t bytes = 0;
    for (auto _ : state) bytes = services::sales::list_json_text(rows).size();
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
// The command and its plain SELECT in turns, so that a busy machine weighs on both alike; the
// medians and their ratio are the counters. `bind` readies the statement before each plain run.
template <class Bind>
void interleave_with_select(benchmark::State& state, database::Db& db, const std::string& sql, const char* command,
                            const json& args, Bind bind) {
    sqlite3_stmt* st = nullptr;
    {
        auto guard = db.lock();
        if (sqlite3_prepare_v2(guard->handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(guard->handle()));
    }
    std::vector<double> command_ms, plain_ms, command_cpu, plain_cpu;
    for (auto _ : state) {
        double cpu = thread_cpu_ms();
        auto start = std::chrono::steady_clock::now();
        util::give_reply_buffer(answer(command, args));
        command_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        command_cpu.push_back(thread_cpu_ms() - cpu);
        auto guard = db.lock();
        cpu = thread_cpu_ms();
        start = std::chrono::steady_clock::now();
        bind(st);
        benchmark::DoNotOptimize(bench::step_all(st));
        plain_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        plain_cpu.push_back(thread_cpu_ms() - cpu);
    }
    sqlite3_finalize(st);
    const double command_median = median(command_ms), plain = median(plain_ms);
    state.counters["command_ms"] = command_median;
    state.counters["plain_ms"] = plain;
    state.counters["ratio"] = command_median / plain;
    state.counters["cpu_ratio"] = median(command_cpu) / median(plain_cpu);
}
void BM_SalesListInterleaved(benchmark::State& state) {
    auto db = book();
    interleave_with_select(state, *db, kSalesListSql, "sales_list", json{{"search", nullptr}}, [](sqlite3_stmt*) {});
}
void BM_SalesListPlainSelect(benchmark::State& state) { plain_select(state, kSalesListSql, [](sqlite3_stmt*) {}); }
void BM_SalesListRecords(benchmark::State& state) {
    auto db = book();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = must(db->read([](database::Conn& c) { return services::sales::list_sales(c, "sale", std::nullopt); }),
                    "list")
                   .size();
    state.counters["rows"] = static_cast<double>(rows);
}

json whole_long_ledger() { return {{"product_id", bench::kLongProduct}, {"from", nullptr}, {"to", nullptr}}; }

void BM_StockLedger(benchmark::State& state) { command(state, "stock_ledger", whole_long_ledger()); }
void BM_StockLedgerPlainSelect(benchmark::State& state) {
    plain_select(state,
                 "SELECT m.id, m.product_id, p.name AS product_name, m.movement_type, m.reference_table, "
                 "m.reference_id, m.doc_date, m.quantity_in, m.quantity_out, m.balance_quantity, m.rate, m.value_in, "
                 "m.value_out, m.average_cost_after, m.notes, (m.movement_type = 'adjustment' AND "
                 "m.reference_table IS NULL AND NOT EXISTS (SELECT 1 FROM stock_movements r WHERE "
                 "r.reference_table = 'stock_movements' AND r.reference_id = m.id)) AS reversible, m.created_at "
                 "FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id WHERE m.product_id = ?1 "
                 "AND (?2 IS NULL OR m.doc_date >= ?2) AND (?3 IS NULL OR m.doc_date <= ?3) ORDER BY m.doc_date, m.id",
                 [](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, bench::kLongProduct); });
}
void BM_StockLedgerRecords(benchmark::State& state) {
    auto db = book();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = must(services::stock::ledger_rows(*db, bench::kLongProduct, std::nullopt, std::nullopt), "ledger").size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_StockSummary(benchmark::State& state) { command(state, "stock_summary", {{"search", nullptr}}); }
void BM_StockSummaryPlainSelect(benchmark::State& state) {
    plain_select(state,
                 "SELECT p.id AS product_id, p.name, p.sku, u.symbol AS unit_symbol, COALESCE(s.quantity_on_hand, 0), "
                 "COALESCE(s.average_cost, 0), COALESCE(s.stock_value, 0), p.reorder_level, p.is_service, "
                 "(CASE WHEN p.is_service = 0 AND COALESCE(s.quantity_on_hand, 0) < p.reorder_level THEN 1 ELSE 0 "
                 "END) AS is_low FROM products p LEFT JOIN units u ON u.id = p.base_unit_id LEFT JOIN product_stock s "
                 "ON s.product_id = p.id WHERE p.deleted_at IS NULL AND (?1 IS NULL OR p.name LIKE ?1 OR p.sku LIKE "
                 "?1) ORDER BY p.name COLLATE NOCASE",
                 [](sqlite3_stmt*) {});
}

void BM_PaymentsHistory(benchmark::State& state) {
    command(state, "payments_history", {{"filter", {{"from", bench::kMonthFrom}, {"to", bench::kMonthTo}}}});
}
void BM_PaymentsHistoryPlainSelect(benchmark::State& state) {
    plain_select(state, std::string(services::payments::PAYMENT_HISTORY_SQL), [](sqlite3_stmt* st) {
        sqlite3_bind_text(st, 1, bench::kMonthFrom, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, bench::kMonthTo, -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 6, 0);
    });
}

// The command and its plain SELECT run by turns; counters as for `sales_list`.
void BM_PaymentsHistoryInterleaved(benchmark::State& state) {
    auto db = book();
    const json args = {{"filter", {{"from", bench::kMonthFrom}, {"to", bench::kMonthTo}}}};
    interleave_with_select(state, *db, std::string(services::payments::PAYMENT_HISTORY_SQL), "payments_history", args,
                           [](sqlite3_stmt* st) {
                               sqlite3_bind_text(st, 1, bench::kMonthFrom, -1, SQLITE_STATIC);
                               sqlite3_bind_text(st, 2, bench::kMonthTo, -1, SQLITE_STATIC);
                               sqlite3_bind_int64(st, 6, 0);
                           });
}

// The reply as the command writes it while stepping, against the records written out after the
// lock, the way it was made before: a run that differs stops with an error instead of a figure.
void BM_PaymentsHistorySameText(benchmark::State& state) {
    services::payments::PaymentHistoryFilter filter;
    filter.from = bench::kMonthFrom;
    filter.to = bench::kMonthTo;
    for (auto _ : state) {
        const auto rows = must(book()->read([&](database::Conn& c) { return services::payments::payment_history(c, filter); }),
                               "history");
        const std::string records = "{\"ok\":" + services::payments::list_json_text(rows) + "}";
        const std::string written = answer("payments_history", {{"filter", {{"from", bench::kMonthFrom}, {"to", bench::kMonthTo}}}});
        if (written != records) state.SkipWithError("the written reply differs from the records' text");
        state.counters["rows"] = static_cast<double>(rows.size());
        state.counters["reply_MB"] = static_cast<double>(written.size()) / 1e6;
    }
}

// ---------------------------------------------------------------- the test server

void BM_TestServerGreet(benchmark::State& state) {
    httplib::Server server;
    testserver::InvokeServer route(server, host(), "bench-token");
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) die("cannot bind 127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers headers{{"X-Ferovanta-Token", "bench-token"}};
        for (auto _ : state) {
            auto res = client.Post("/invoke/greet", headers, R"({"name":"Asha"})", "application/json");
            if (!res || res->status != 200) {
                state.SkipWithError("greet failed");
                break;
            }
        }
    }
    server.stop();
    serving.join();
}

// A client that writes a request's head and its body separately, as Node's fetch does (the
// end-to-end tests and scripts): the case where Nagle's algorithm on one side and the delayed
// acknowledgement on the other stall every request.
class SplitWriteClient {
public:
    explicit SplitWriteClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("connect");
        // As Node's client does: what the client writes goes out at once.
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~SplitWriteClient() { close(fd_); }
    // One request on the kept connection; false when the server closed it or answered badly.
    bool post(const std::string& path, const std::string& body) {
        const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                                 "X-Ferovanta-Token: bench-token\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        if (!send_all(head) || !send_all(body)) return false;
        // The head of the answer, then its body by Content-Length.
        std::size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return false;
        const std::string answer_head = buffer_.substr(0, end);
        const auto at = answer_head.find("Content-Length: ");
        if (answer_head.rfind("HTTP/1.1 200", 0) != 0 || at == std::string::npos) return false;
        const std::size_t length = std::stoul(answer_head.substr(at + 16));
        while (buffer_.size() < end + 4 + length)
            if (!fill()) return false;
        buffer_.erase(0, end + 4 + length);
        return answer_head.find("Connection: close") == std::string::npos;
    }

private:
    bool send_all(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    bool fill() {
        char chunk[4096];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
    int fd_;
    std::string buffer_;
};

// Arg 1: the route with cpp-httplib's defaults put back (Nagle's algorithm on, a connection
// closed every five requests), to show what the route's own settings save.
void BM_TestServerGreetSplitWrites(benchmark::State& state) {
    httplib::Server server;
    testserver::InvokeServer route(server, host(), "bench-token");
    if (state.range(0) == 1) server.set_tcp_nodelay(false).set_keep_alive_max_count(5);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) die("cannot bind 127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        auto client = std::make_unique<SplitWriteClient>(port);
        std::int64_t connections = 1;
        for (auto _ : state) {
            // A connection the server ended is replaced, as a client's pool would.
            if (!client->post("/invoke/greet", R"({"name":"Asha"})")) {
                client = std::make_unique<SplitWriteClient>(port);
                ++connections;
            }
        }
        state.counters["connections"] = static_cast<double>(connections);
    }
    server.stop();
    serving.join();
}

}  // namespace

BENCHMARK(BM_SalesCreate)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StatementsPerCommand)->Iterations(1);
BENCHMARK(BM_SalesCreatePlain)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SalesCreateInterleaved)
    ->Args({10, 1})
    ->Args({10, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->Repetitions(5);
BENCHMARK(BM_SalesList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesListAsTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesListRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesListWriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesListPlainSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesListInterleaved)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_StockLedger)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockLedgerAsTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockLedgerRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockLedgerPlainSelect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockSummaryPlainSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsHistoryPlainSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentsHistoryInterleaved)->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_PaymentsHistorySameText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TestServerGreet)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TestServerGreetSplitWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
