// The fake Google of tests/fakes behind the test origin, an in-memory keyring, and the fake
// browser, for the sign-in, Drive client and Drive command tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "drive/token.hpp"
#include "fake_server.hpp"
#include "net/origin.hpp"
#include "platform/opener.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::test_support {

// The fakes serve Google; the program's Google client is the fakes' one while this lives.
struct FakeGoogle {
    ScopedMemoryKeyring keyring;
    fakes::FakeServer fake;

    FakeGoogle() { net::testing::set_test_origin(fake.origin()); }
    ~FakeGoogle() { net::testing::set_test_origin(std::nullopt); }

    // A refresh token the fake honours, as a finished sign-in would have left it.
    std::string grant() {
        httplib::Client c("127.0.0.1", fake.port());
        auto r = c.Post("/_fake/google/refresh_token");
        EXPECT_TRUE(r && r->status == 200);
        return r ? nlohmann::json::parse(r->body).at("refresh_token").get<std::string>() : std::string();
    }
    void link(const std::filesystem::path& data_dir) {
        ASSERT_TRUE(drive::save_token(data_dir, {grant(), std::nullopt}).ok());
    }
    // {"folders": [...], "files": [...]} as the fake holds them.
    nlohmann::json drive() {
        httplib::Client c("127.0.0.1", fake.port());
        auto r = c.Get("/_fake/google/state");
        return r ? nlohmann::json::parse(r->body) : nlohmann::json();
    }
};

// tests/fakes/fake-browser/xdg-open as the desktop's opener: it records each address and follows
// a loopback one with curl, as a browser would.
struct FakeBrowser {
    TempDir dir;
    std::filesystem::path log = dir.path() / "addresses.txt";
    FakeBrowser() {
        ::setenv("FEROVANTA_FAKE_BROWSER_LOG", log.c_str(), 1);
        platform::set_opener_program(std::string(FEROVANTA_SOURCE_DIR) + "/tests/fakes/fake-browser/xdg-open");
    }
    ~FakeBrowser() {
        platform::set_opener_program("xdg-open");
        ::unsetenv("FEROVANTA_FAKE_BROWSER_LOG");
    }
    std::string addresses() const {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The first address opened, once it has been (empty after about ten seconds without one).
    std::string wait_for_address() const {
        for (int i = 0; i < 1000; ++i) {
            const std::string all = addresses();
            if (const auto nl = all.find('\n'); nl != std::string::npos) return all.substr(0, nl);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
};

// The answer of a command, waited for when it runs as a task.
inline commands::Reply run_command(commands::Host& host, const std::string& name,
                                   nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
    std::promise<commands::Reply> answered;
    auto reply = answered.get_future();
    EXPECT_TRUE(commands::invoke_handler(
        host, commands::Request{name, std::move(args), "main", [&](commands::Reply r) { answered.set_value(std::move(r)); }}));
    return reply.get();
}

// The user's words of a failed answer.
inline std::string message_of(const commands::Reply& r) {
    if (r.value.is_object() && r.value.contains("message")) return r.value["message"].get<std::string>();
    return r.value.dump();
}

// Whether any file under `folder` holds `needle` anywhere in its bytes.
inline bool any_file_holds(const std::filesystem::path& folder, const std::string& needle) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace ferovanta::test_support
