/*
 * Checks the two values that identify an installation: how the key is created and kept in a
 * folder, and how the pair is merged into a request body. The key tests work on real files in a
 * temporary folder, because they look at the file's mode, its reuse, simultaneous first calls and
 * damaged content. The body test needs no files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "account/credentials.hpp"
#include "backup/secrets.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta {
namespace {

using test_support::TempDir;

TEST(AccountCredentials, KeyIsMadeOnceOwnerOnlyAndDiffersFromTheComputerId) {
    TempDir dir;
    auto first = account::credentials(dir.path());
    ASSERT_TRUE(first.ok()) << first.error().display();
    EXPECT_EQ(first->installation_key.size(), 64u);
    // npos means no character falls outside the set, so an uppercase hex digit would fail as well.
    EXPECT_EQ(first->installation_key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first->installation_id, *secrets::computer_id(dir.path()));
    EXPECT_NE(first->installation_key, first->installation_id);
    auto again = account::credentials(dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->installation_key, first->installation_key);
    struct stat st {};
    ASSERT_EQ(stat((secrets::secrets_dir(dir.path()) / "installation_key").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions: read and
    // write for the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AccountCredentials, FirstUsesAtOnceAgreeOnOneKey) {
    // Each round takes a new folder, because only the first use of a folder has a key to make.
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        // Declared after dir, so an early return destroys the futures first; those from std::async
        // wait for their threads, and only then is the folder removed.
        std::vector<std::future<Result<std::string>>> runs;
        // std::launch::async forces separate threads; the default policy may put a call off until
        // get(), which would run them one after another.
        for (int i = 0; i < 8; ++i)
            runs.push_back(std::async(std::launch::async, [&] { return secrets::installation_key(dir.path()); }));
        std::vector<std::string> keys;
        for (auto& r : runs) {
            auto k = r.get();
            ASSERT_TRUE(k.ok()) << k.error().display();
            keys.push_back(*k);
        }
        for (const auto& k : keys) EXPECT_EQ(k, keys.front());
        EXPECT_EQ(*secrets::installation_key(dir.path()), keys.front());
        // No temporary file is left behind.
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(secrets::secrets_dir(dir.path()))) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, 1);
    }
}

TEST(AccountCredentials, DamagedKeyFileIsReportedNotReplaced) {
    TempDir dir;
    std::filesystem::create_directories(secrets::secrets_dir(dir.path()));
    const auto file = secrets::secrets_dir(dir.path()) / "installation_key";
    { std::ofstream(file) << "not a key"; }
    auto got = account::credentials(dir.path());
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().display().find("is damaged"), std::string::npos);
    // The message names the file, never a key value.
    EXPECT_EQ(got.error().display().find("not a key"), std::string::npos);
}

TEST(AccountCredentials, BodyIsSortedAndCallerFieldsNeverReplaceCredentials) {
    const account::Credentials c{"id-value", "key-value"};
    // The fields go in unsorted and ordered_json keeps that order, so the alphabetical dump below
    // cannot come from the input. Both credential names are also given other values here, and
    // those in c must win.
    const nlohmann::ordered_json fields = {{"status", "posted"},
                                           {"installation_key", "forged"},
                                           {"doc_id", "d1"},
                                           {"installation_id", "someone-else"}};
    EXPECT_EQ(account::request_body(c, fields).dump(),
              R"({"doc_id":"d1","installation_id":"id-value","installation_key":"key-value","status":"posted"})");
    EXPECT_EQ(account::request_body(c, nlohmann::ordered_json::object()).dump(),
              R"({"installation_id":"id-value","installation_key":"key-value"})");
}

}  // namespace
}  // namespace ferovanta
