// Purchase vouchers on a large book, each measured voucher rolled back so every run starts from
// the same book:
//   - `purchases_create` of a 10-line paid bill with a supplier bill number, from the supplier
//     with 5,000 numbered bills, through the dispatcher (a commit hook turns its COMMIT into a
//     rollback), interleaved round by round with the same rows written by plain prepared
//     statements on the program's own connection (its pragmas, foreign keys enforced), also
//     rolled back; the medians per voucher and their ratio are counters, in elapsed time and in
//     the thread's own CPU time (which a busy machine's waits for a core do not inflate), and
//     the median of each round's own ratio;
//   - the same bill through the services alone, and a 10-line debit note against a bill;
//   - a one-line bill on the product with 100,000 movements, dated before all of them (every later
//     movement re-costed), and its cancellation, against a back-dated post_movement there;
//   - purchases_list whole (50,000 headers) as a tree then dumped, as the command writes it
//     while stepping, and the plain SELECT.
//
// The book: 20,000 products and one more with a long ledger, 200 suppliers, 50,000 purchases
// (the first 5,000 from supplier 1, numbered), 1,000,000 movements in all (45 for each product,
// 100,000 for the long one).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "book.hpp"
#include "commands/dispatch.hpp"
#include "services/purchases/cancel.hpp"
#include "services/purchases/create.hpp"
#include "services/purchases/detail.hpp"
#include "services/stock/posting.hpp"
#include "support/plain_rows.hpp"

using namespace ferovanta;
namespace purchases = services::purchases;
using json = nlohmann::ordered_json;
using bench::die;
using bench::exec;
using bench::series;

namespace {

constexpr long kLongProduct = 20'001;  // the book's product with the long ledger
constexpr std::int64_t kUnit = 1;      // the seeded base unit, Pieces

std::shared_ptr<database::Db> book() {
    static std::shared_ptr<database::Db> db = bench::open_book("purchases");
    return db;
}

purchases::PurchaseItemInput item(std::int64_t product, std::int64_t quantity, std::int64_t rate) {
    return purchases::PurchaseItemInput{product, kUnit, quantity, rate, services::DiscountKind::Percent, 500, 0};
}

purchases::PurchaseInput ten_line_bill() {
    purchases::PurchaseInput in;
    in.supplier_id = 1;
    in.doc_date = "2026-03-20";
    in.supplier_invoice_no = "SB-BENCH";
    in.paid_amount = 100000;
    in.payment_mode = "upi";
    for (std::int64_t p = 101; p <= 110; ++p) in.items.push_back(item(p, 4000, 7300 + p));
    return in;
}

// The bill a debit note goes against, committed once into the book.
std::int64_t note_base_bill() {
    static const std::int64_t id = [] {
        auto db = book();
        auto found = db->read([](database::Conn& c) {
            return c.query_optional_value<std::int64_t>(
                "SELECT id FROM purchases WHERE supplier_invoice_no = 'NOTE-BASE' AND deleted_at IS NULL");
        });
        if (!found.ok()) die(found.error().display());
        if (found.value()) return *found.value();
        purchases::PurchaseInput in = ten_line_bill();
        in.supplier_invoice_no = "NOTE-BASE";
        in.doc_date = "2026-03-10";
        auto made = db->write([&](database::Tx& tx) { return purchases::create_purchase(tx, in, false, {}); });
        if (!made.ok()) die(made.error().display());
        return made.value().header.id;
    }();
    return id;
}


// Runs `work` in a write transaction that is always rolled back.
template <class F>
void rolled_back(benchmark::State& state, database::Db& db, F&& work) {
    Status s = db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(work(tx));
        return AppError::message("rolled back");
    });
    if (s.ok()) {
        state.SkipWithError("committed");
    } else if (s.error().display() != "rolled back") {
        state.SkipWithError(s.error().display().c_str());
    }
}

void BM_CreateTenLinePaidBill(benchmark::State& state) {
    auto db = book();
    const purchases::PurchaseInput in = ten_line_bill();
    for (auto _ : state) {
        rolled_back(state, *db, [&](database::Tx& tx) -> Status {
            FV_CHECK(purchases::validate_purchase_input(in));
            FV_ASSIGN(const auto saved, purchases::create_purchase(tx, in, false, {}));
            benchmark::DoNotOptimize(saved.header.id);
            return {};
        });
    }
}

// ---------------------------------------------------------------- purchases_create

class BenchHost : public commands::Host {
public:
    std::shared_ptr<database::Db> db() override { return book(); }
    Result<std::string> app_data_dir() override { return bench::book_dir("purchases").string(); }
    void request_restart() override {}
    commands::WindowMaterialStatus apply_window_material(std::string_view, bool) override { return {}; }
};

commands::Reply invoke(const std::string& name, json args) {
    static BenchHost host;
    commands::Reply got{false, "no answer"};
    commands::invoke_handler(host, commands::Request{name, std::move(args), "main",
                                                     [&](commands::Reply r) { got = std::move(r); }});
    return got;
}

// The bill as the purchase page sends it.
json ten_line_bill_args() {
    const purchases::PurchaseInput in = ten_line_bill();
    json items = json::array();
    for (const auto& l : in.items) {
        items.push_back({{"product_id", l.product_id}, {"unit_id", l.unit_id}, {"quantity", l.quantity},
                         {"rate", l.rate}, {"discount_kind", "percent"}, {"discount_percent", l.discount_percent}});
    }
    return {{"input",
             {{"supplier_id", *in.supplier_id},
              {"doc_date", in.doc_date},
              {"supplier_invoice_no", *in.supplier_invoice_no},
              {"paid_amount", in.paid_amount}, {"payment_mode", *in.payment_mode}, {"items", items}}}};
}

int refuse_commit(void*) { return 1; }

// Turns every COMMIT on the program's connection into a rollback while it lives.
struct CommitsRolledBack {
    CommitsRolledBack() { sqlite3_commit_hook(book()->lock()->handle(), refuse_commit, nullptr); }
    ~CommitsRolledBack() { sqlite3_commit_hook(book()->lock()->handle(), nullptr, nullptr); }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One purchases_create of the bill, up to its COMMIT (which the hook refuses); its time in ms, or
// a negative value with the answer in `why` when it did not run that far.
double timed_purchases_create(const json& args, std::string& why) {
    const auto start = Clock::now();
    commands::Reply r = invoke("purchases_create", args);
    const double took = ms_since(start);
    why = commands::answer_text(std::move(r));
    return !r.ok && why.find("constraint failed") != std::string::npos ? took : -1;
}

using bench::Prepared;

// The rows a 10-line paid bill leaves, with plain prepared statements on the program's own
// connection (its pragmas, foreign keys enforced) and nothing computed, as the sales baseline
// writes an invoice's: the bill's number taken, the header, per line the product and its stock
// read, the line, the movement and the stock cache, the totals, then the payment's number, the
// payment and its allocation; rolled back. Its transaction is opened and ended by statements
// prepared once, as the program's are.
class PlainBill {
public:
    explicit PlainBill(sqlite3* h)
        : h_(h),
          begin_(h, "BEGIN IMMEDIATE"),
          rollback_(h, "ROLLBACK"),
          number_(h, "INSERT INTO document_sequences (doc_type, fin_year, next_number, updated_at) "
                     "VALUES (?1, '2025-26', 2, ?2) ON CONFLICT (doc_type, fin_year) "
                     "DO UPDATE SET next_number = next_number + 1 RETURNING next_number"),
          header_(h, "INSERT INTO purchases (uuid, doc_type, supplier_id, voucher_no, supplier_invoice_no, doc_date, "
                     "is_interstate, status, payment_mode, created_at, updated_at) VALUES (?1, 'purchase', 1, ?2, "
                     "'SB-BENCH', '2026-03-20', 0, 'confirmed', 'upi', ?3, ?3)"),
          product_(h, "SELECT p.id, p.name, p.base_unit_id, p.secondary_unit_id, p.conversion_factor, t.rate "
                      "FROM products p LEFT JOIN tax_rates t ON t.id = p.tax_rate_id "
                      "WHERE p.id = ?1 AND p.deleted_at IS NULL"),
          stock_(h, "SELECT quantity_on_hand, average_cost, stock_value FROM product_stock WHERE product_id = ?1"),
          line_(h, "INSERT INTO purchase_items (uuid, purchase_id, product_id, unit_id, quantity, base_quantity, "
                   "rate, discount_kind, discount_percent, discount_amount, bill_discount_amount, taxable_value, "
                   "tax_rate, cgst_amount, sgst_amount, igst_amount, line_total, created_at) "
                   "VALUES (?1, ?2, ?3, 1, 4000, 4000, ?4, 'percent', 500, ?5, 0, ?6, 1800, ?7, ?7, 0, ?8, ?9)"),
          movement_(h, "INSERT INTO stock_movements (uuid, product_id, movement_type, reference_table, reference_id, "
                       "reference_item_id, doc_date, quantity_in, balance_quantity, rate, value_in, "
                       "average_cost_after, costing, created_at) VALUES (?1, ?2, 'purchase', 'purchases', ?3, ?4, "
                       "'2026-03-20', 4000, ?5, ?6, ?7, ?6, 'fixed', ?8)"),
          cache_(h, "INSERT INTO product_stock (product_id, quantity_on_hand, average_cost, stock_value, "
                    "last_movement_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (product_id) DO "
                    "UPDATE SET quantity_on_hand = ?2, average_cost = ?3, stock_value = ?4, last_movement_at = ?5, "
                    "updated_at = ?5"),
          totals_(h, "UPDATE purchases SET subtotal = ?2, discount_amount = ?3, cgst_amount = ?4, sgst_amount = ?4, "
                     "total = ?5, paid_amount = 100000, updated_at = ?6 WHERE id = ?1"),
          payment_(h, "INSERT INTO payments (uuid, direction, supplier_id, voucher_no, doc_date, amount, mode, "
                      "created_at, updated_at) VALUES (?1, 'out', 1, ?2, '2026-03-20', 100000, 'upi', ?3, ?3)"),
          allocation_(h, "INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, "
                         "created_at) VALUES (?1, 'purchases', ?2, 100000, ?3)") {}

    void run() {
        const std::int64_t now = 1780000000000;
        begin_.run();
        const std::int64_t no = number_.bind(1, std::string("purchase")).bind(2, now).run();
        header_.bind(1, "80000000-0000-4000-8000-000000000001")
            .bind(2, "PUR/25-26/" + std::to_string(no))
            .bind(3, now)
            .run();
        const std::int64_t bill = sqlite3_last_insert_rowid(h_);
        std::int64_t subtotal = 0, discounts = 0, tax = 0;
        for (std::int64_t p = 101; p <= 110; ++p) {
            product_.bind(1, p).run();
            stock_.bind(1, p).run();
            const std::int64_t rate = 7300 + p, gross = 4 * rate, discount = gross * 500 / 10000,
                               taxable = gross - discount, half = taxable * 9 / 100;
            line_.bind(1, "81000000-0000-4000-8000-" + std::to_string(100000000000 + p))
                .bind(2, bill)
                .bind(3, p)
                .bind(4, rate)
                .bind(5, discount)
                .bind(6, taxable)
                .bind(7, half)
                .bind(8, taxable + 2 * half)
                .bind(9, now)
                .run();
            const std::int64_t item = sqlite3_last_insert_rowid(h_);
            movement_.bind(1, "82000000-0000-4000-8000-" + std::to_string(100000000000 + p))
                .bind(2, p)
                .bind(3, bill)
                .bind(4, item)
                .bind(5, 49000)
                .bind(6, taxable * 1000 / 4000)
                .bind(7, taxable)
                .bind(8, now)
                .run();
            cache_.bind(1, p).bind(2, 49000).bind(3, 1000).bind(4, 49000).bind(5, now).run();
            subtotal += taxable;
            discounts += discount;
            tax += half;
        }
        totals_.bind(1, bill)
            .bind(2, subtotal)
            .bind(3, discounts)
            .bind(4, tax)
            .bind(5, subtotal + 2 * tax)
            .bind(6, now)
            .run();
        const std::int64_t pay_no = number_.bind(1, std::string("payment_out")).bind(2, now).run();
        payment_.bind(1, "83000000-0000-4000-8000-000000000001")
            .bind(2, "PAY/25-26/" + std::to_string(pay_no))
            .bind(3, now)
            .run();
        allocation_.bind(1, sqlite3_last_insert_rowid(h_)).bind(2, bill).bind(3, now).run();
        rollback_.run();
    }

private:
    sqlite3* h_;
    Prepared begin_, rollback_, number_, header_, product_, stock_, line_, movement_, cache_, totals_, payment_,
        allocation_;
};

void BM_PurchasesCreate(benchmark::State& state) {
    const json args = ten_line_bill_args();
    CommitsRolledBack hook;
    std::vector<double> ms;
    for (auto _ : state) {
        std::string why;
        const double took = timed_purchases_create(args, why);
        if (took < 0) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    state.counters["median_ms"] = median(ms);
}

void BM_PurchasesCreatePlain(benchmark::State& state) {
    auto db = book();
    auto guard = db->lock();
    PlainBill plain(guard->handle());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        plain.run();
        const double took = ms_since(start);
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    state.counters["median_ms"] = median(ms);
}

// The command and its baseline round by round, so a change in the machine's load meets both.
void BM_PurchasesCreateInterleaved(benchmark::State& state) {
    const json args = ten_line_bill_args();
    CommitsRolledBack hook;
    std::vector<double> command_ms, plain_ms, command_cpu, plain_cpu;
    std::optional<PlainBill> baseline;
    {
        auto guard = book()->lock();
        baseline.emplace(guard->handle());
        baseline->run();  // warms its statements
    }
    for (auto _ : state) {
        std::string why;
        const double cpu_before = thread_cpu_ms();
        const double took = timed_purchases_create(args, why);
        command_cpu.push_back(thread_cpu_ms() - cpu_before);
        if (took < 0) {
            state.SkipWithError(why.c_str());
            break;
        }
        command_ms.push_back(took);
        auto guard = book()->lock();
        const double plain_cpu_before = thread_cpu_ms();
        const auto start = Clock::now();
        baseline->run();
        plain_ms.push_back(ms_since(start));
        plain_cpu.push_back(thread_cpu_ms() - plain_cpu_before);
        state.SetIterationTime((took + plain_ms.back()) / 1000);
    }
    const double command = median(command_ms), plain = median(plain_ms);
    const double command_c = median(command_cpu), plain_c = median(plain_cpu);
    // Each round's own ratio: its two halves met the same load.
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

void BM_CreateTenLineDebitNote(benchmark::State& state) {
    auto db = book();
    purchases::PurchaseInput in = ten_line_bill();
    in.original_id = note_base_bill();
    in.supplier_invoice_no.reset();
    in.paid_amount = 0;
    for (auto& l : in.items) l.quantity = 1000;
    for (auto _ : state) {
        rolled_back(state, *db, [&](database::Tx& tx) -> Status {
            FV_ASSIGN(const auto saved, purchases::create_purchase(tx, in, true, {}));
            benchmark::DoNotOptimize(saved.header.id);
            return {};
        });
    }
}

purchases::PurchaseInput backdated_bill() {
    purchases::PurchaseInput in;
    in.supplier_id = 2;
    in.doc_date = "2000-06-01";
    in.items.push_back(item(kLongProduct, 3000, 6000));
    return in;
}

void BM_CreateBackdatedBillOnLongLedger(benchmark::State& state) {
    auto db = book();
    const purchases::PurchaseInput in = backdated_bill();
    for (auto _ : state) {
        rolled_back(state, *db, [&](database::Tx& tx) -> Status {
            FV_ASSIGN(const auto saved, purchases::create_purchase(tx, in, false, {}));
            benchmark::DoNotOptimize(saved.header.id);
            return {};
        });
    }
}

// Only the cancellation is timed; the bill it cancels is made (untimed) in the same transaction.
void BM_CancelBackdatedBillOnLongLedger(benchmark::State& state) {
    auto db = book();
    const purchases::PurchaseInput in = backdated_bill();
    for (auto _ : state) {
        state.PauseTiming();
        rolled_back(state, *db, [&](database::Tx& tx) -> Status {
            FV_ASSIGN(const auto saved, purchases::create_purchase(tx, in, false, {}));
            state.ResumeTiming();
            FV_ASSIGN(const auto cancelled, purchases::cancel_purchase_in_tx(tx, saved.header.id, std::nullopt));
            benchmark::DoNotOptimize(cancelled.header.id);
            return {};
        });
    }
}

void BM_BackdatedPostMovementOnLongLedger(benchmark::State& state) {
    auto db = book();
    services::stock::NewMovement m;
    m.product_id = kLongProduct;
    m.movement_type = services::stock::MovementType::Purchase;
    m.costing = services::stock::CostingKind::Fixed;
    m.quantity_in = 3000;
    m.rate = 6000;
    m.doc_date = "2000-06-01";
    m.reference.reference_table = "purchases";
    m.reference.reference_id = 1;
    for (auto _ : state) {
        rolled_back(state, *db, [&](database::Tx& tx) -> Status {
            FV_ASSIGN(const std::int64_t rate, services::stock::post_movement(tx, m));
            benchmark::DoNotOptimize(rate);
            return {};
        });
    }
}

void BM_PurchasesListWholeAsJson(benchmark::State& state) {
    auto db = book();
    std::size_t rows = 0, bytes = 0;
    for (auto _ : state) {
        auto listed = db->read([](database::Conn& c) {
            return purchases::list_purchases(c, purchases::kPurchaseDocType, std::nullopt);
        });
        if (!listed.ok()) {
            state.SkipWithError(listed.error().display().c_str());
            return;
        }
        rows = listed.value().size();
        const std::string text = purchases::to_json(listed.value()).dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The list as purchases_list answers it: written as the rows are stepped, no records kept.
void BM_PurchasesListWritten(benchmark::State& state) {
    auto db = book();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = db->read([](database::Conn& c) {
            return purchases::list_purchases_text(c, purchases::kPurchaseDocType, std::nullopt);
        });
        if (!text.ok()) {
            state.SkipWithError(text.error().display().c_str());
            return;
        }
        bytes = text.value().size();
        benchmark::DoNotOptimize(text.value().data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The list's own SELECT stepped through raw SQLite, every column read, nothing built.
void BM_PurchasesListPlainSelect(benchmark::State& state) {
    book();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((bench::book_dir("purchases") / "ferovanta.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        die("open");
    const char* sql =
        "SELECT p.id, p.uuid, p.doc_type, p.supplier_id, s.name AS supplier_name, "
        "p.voucher_no, p.supplier_invoice_no, p.doc_date, p.is_interstate, "
        "p.subtotal, p.discount_amount, p.bill_discount_kind, p.bill_discount_percent, "
        "p.bill_discount_amount, p.bill_discount_extra, p.cgst_amount, p.sgst_amount, p.igst_amount, "
        "p.round_off, p.total, p.paid_amount, p.payment_mode, p.status, p.cancel_reason, p.revised_from_id, "
        "p.original_purchase_id, o.voucher_no AS original_voucher_no, o.doc_date AS original_doc_date, "
        "p.notes, p.created_at, p.updated_at "
        "FROM purchases p LEFT JOIN suppliers s ON s.id = p.supplier_id "
        "LEFT JOIN purchases o ON o.id = p.original_purchase_id "
        "WHERE p.deleted_at IS NULL AND p.doc_type = 'purchase' ORDER BY p.doc_date DESC, p.id DESC";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = static_cast<decltype(rows)>(bench::step_all(stmt, 31));
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace

#define VOUCHER_BENCH(fn, unit) BENCHMARK(fn)->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true)
#define TIMED_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(5)
TIMED_BENCH(BM_PurchasesCreate);
TIMED_BENCH(BM_PurchasesCreatePlain);
TIMED_BENCH(BM_PurchasesCreateInterleaved);
VOUCHER_BENCH(BM_CreateTenLinePaidBill, benchmark::kMicrosecond);
VOUCHER_BENCH(BM_CreateTenLineDebitNote, benchmark::kMicrosecond);
VOUCHER_BENCH(BM_CreateBackdatedBillOnLongLedger, benchmark::kMillisecond);
VOUCHER_BENCH(BM_CancelBackdatedBillOnLongLedger, benchmark::kMillisecond);
VOUCHER_BENCH(BM_BackdatedPostMovementOnLongLedger, benchmark::kMillisecond);
VOUCHER_BENCH(BM_PurchasesListWholeAsJson, benchmark::kMillisecond);
VOUCHER_BENCH(BM_PurchasesListWritten, benchmark::kMillisecond);
VOUCHER_BENCH(BM_PurchasesListPlainSelect, benchmark::kMillisecond);
BENCHMARK_MAIN();
