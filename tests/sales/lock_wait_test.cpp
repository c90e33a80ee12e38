// Another program on the same file (a second copy of the shop's program, a backup tool, the
// sqlite3 shell) may hold the write lock for a while. A voucher saved meanwhile waits for it,
// up to the busy timeout, instead of failing at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "sales/support.hpp"

namespace ferovanta::sales_test {
namespace {

// Holds the write lock of the book from another connection, writes, and commits after `hold`.
class OtherWriter {
public:
    OtherWriter(const std::filesystem::path& file, std::chrono::milliseconds hold) {
        std::promise<void> locked;
        auto ready = locked.get_future();
        thread_ = std::thread([this, file, hold, locked = std::move(locked)]() mutable {
            sqlite3* db = nullptr;
            ok_ = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO settings (key, value, updated_at) "
                                   "VALUES ('other_writer', '1', 0);",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
            locked.set_value();
            std::this_thread::sleep_for(hold);
            ok_ = ok_ && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(db);
        });
        ready.wait();
    }
    ~OtherWriter() { join(); }
    // Whether it took the lock and committed its own write.
    bool join() {
        if (thread_.joinable()) thread_.join();
        return ok_;
    }

private:
    bool ok_ = false;
    std::thread thread_;
};

TEST(SalesLockWait, AVoucherWaitsForAnotherProgramsWriteLock) {
    Books b;
    const std::int64_t p = new_product(b, "Hinge", {{"opening_stock", 10000}});
    const std::int64_t customer = new_customer(b, "Asha");
    // A read before the write: the voucher's transaction must not start on a snapshot that the
    // other program's commit then makes stale.
    b.ok("sales_list", {{"search", nullptr}});

    OtherWriter other(b.dir.db_path(), std::chrono::milliseconds(2000));
    json input = sale(json::array({line(p, base_unit(b), 2000, 15000)}));
    input["customer_id"] = customer;
    input["paid_amount"] = 5000;
    const json saved = b.ok("sales_create", {{"input", input}});
    EXPECT_TRUE(other.join());
    EXPECT_EQ(saved.value("invoice_no", ""), "INV/26-27/0001");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sales"), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM settings WHERE key = 'other_writer'"), 1);
}

TEST(SalesLockWait, ALockHeldPastTheTimeoutIsADatabaseErrorAndLeavesNothing) {
    Books b;
    const std::int64_t p = new_product(b, "Hinge", {{"opening_stock", 10000}});
    const Trail before = trail(b);
    {
        OtherWriter other(b.dir.db_path(), std::chrono::milliseconds(6500));
        const commands::Reply r = b.call("sales_create", {{"input", sale(json::array({line(p, base_unit(b), 1000, 100)}))}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, (json{{"code", "DATABASE"}, {"message", "Database error: database is locked"}}));
    }
    EXPECT_EQ(trail(b), before);
}

}  // namespace
}  // namespace ferovanta::sales_test
