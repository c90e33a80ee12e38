// Synchronous commands keep their order when a long list runs off the delivering thread: whatever
// arrives while it runs waits, in order, until it has answered; the window's loop is free meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "test_support/books.hpp"
#include "test_support/fake_host.hpp"

namespace ferovanta::commands {
namespace {

using json = nlohmann::ordered_json;
using test_support::Books;

// A host with a loop of its own: what is delivered later waits here until the test, playing the
// window's main loop, runs it.
class LoopHost : public test_support::FakeHost {
public:
    using FakeHost::FakeHost;
    bool can_deliver_later() const override { return true; }
    void deliver_later(std::function<void()> fn) override {
        std::lock_guard lock(m_);
        queued_.push_back(std::move(fn));
        cv_.notify_all();
    }
    // Runs the next piece of queued work, waiting for it to come (from the list's own thread).
    void run_next() {
        std::unique_lock lock(m_);
        const bool came = cv_.wait_for(lock, std::chrono::seconds(60), [&] { return !queued_.empty(); });
        ASSERT_TRUE(came) << "nothing was delivered back";
        auto fn = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        fn();
    }
    std::size_t queued() {
        std::lock_guard lock(m_);
        return queued_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queued_;
};

struct Answer {
    std::string name;
    Reply reply;
};

struct Lane {
    Books b;
    LoopHost host{b.db, b.dir.path()};
    std::vector<Answer> answers;

    void send(const std::string& name, json args = json::object()) {
        ASSERT_TRUE(invoke_handler(host, Request{name, std::move(args), "main", [this, name](Reply r) {
                                       answers.push_back({name, std::move(r)});
                                   }}));
    }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const auto& a : answers) names.push_back(a.name);
        return names;
    }
    static json value(const Answer& a) {
        return a.reply.text ? json::parse(a.reply.written_value()) : a.reply.value;
    }
};

json expense(std::int64_t amount) {
    return {{"input", {{"category_id", nullptr}, {"doc_date", "2026-05-10"}, {"amount", amount}, {"mode", "cash"}}}};
}

TEST(SyncLane, CommandsThatArriveWhileAListRunsAsideWaitAndKeepTheirOrder) {
    Lane l;
    l.send("expenses_create", expense(100000));
    ASSERT_EQ(l.order(), std::vector<std::string>{"expenses_create"});  // not a list: answered in place

    l.send("expenses_list");   // runs aside
    l.send("greet", {{"name", "Asha"}});
    l.send("expenses_create", expense(250000));
    l.send("expenses_list");   // aside again, after the write
    l.send("greet", {{"name", "Ravi"}});
    EXPECT_TRUE(sync_lane_busy());
    // Nothing behind the first list has run, though the loop is free.
    EXPECT_EQ(l.answers.size(), 1u);

    l.host.run_next();  // the first list's answer, then what waited up to the second list
    EXPECT_EQ(l.order(), (std::vector<std::string>{"expenses_create", "expenses_list", "greet", "expenses_create"}));
    EXPECT_TRUE(sync_lane_busy());
    l.host.run_next();  // the second list's answer, then the last greeting
    EXPECT_EQ(l.order(), (std::vector<std::string>{"expenses_create", "expenses_list", "greet", "expenses_create",
                                                   "expenses_list", "greet"}));
    EXPECT_FALSE(sync_lane_busy());
    EXPECT_EQ(l.host.queued(), 0u);

    for (const auto& a : l.answers) EXPECT_TRUE(a.reply.ok) << a.name << ": " << a.reply.value.dump();
    // The first list ran before the second expense was written, the second after it.
    EXPECT_EQ(Lane::value(l.answers[1]).size(), 1u);
    EXPECT_EQ(Lane::value(l.answers[4]).size(), 2u);
    EXPECT_EQ(Lane::value(l.answers[2]), "Hello, Asha! The Ferovanta backend is alive.");
}

// A list that fails answers its error and still lets the commands behind it run.
TEST(SyncLane, AFailedListFreesTheLane) {
    Lane l;
    l.b.exec("DROP TABLE expenses");
    l.send("expenses_list");
    l.send("greet", {{"name", "Asha"}});
    EXPECT_TRUE(l.answers.empty());
    l.host.run_next();
    ASSERT_EQ(l.order(), (std::vector<std::string>{"expenses_list", "greet"}));
    EXPECT_FALSE(l.answers[0].reply.ok);
    EXPECT_TRUE(l.answers[1].reply.ok);
    EXPECT_FALSE(sync_lane_busy());
}

// Without a loop to come back to, every synchronous command answers before the call returns.
TEST(SyncLane, AHostWithoutALoopRunsListsInPlace) {
    Books b;
    std::vector<std::string> order;
    for (const char* name : {"expenses_list", "greet"}) {
        json args = std::string(name) == "greet" ? json{{"name", "x"}} : json::object();
        ASSERT_TRUE(invoke_handler(*b.host, Request{name, args, "main", [&](Reply) { order.push_back(name); }}));
        EXPECT_EQ(order.back(), name);
    }
    EXPECT_FALSE(sync_lane_busy());
}

}  // namespace
}  // namespace ferovanta::commands
