#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backup/secrets.hpp"
#include "platform/protected_store.hpp"
#include "test_support/memory_key_store.hpp"
#include "test_support/temp_dir.hpp"

using namespace ferovanta;
using test_support::ScopedMemoryKeyring;
using test_support::TempDir;

namespace {
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(Secrets, StoreReadAndRemove) {
    ScopedMemoryKeyring keyring;
    TempDir dir;
    const std::string pass = "  Shree Ganesh 2026 ";
    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), pass).ok());
    const auto file = secrets::passphrase_file(dir.path());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(file.filename(), "backup_passphrase.dpapi");
    // Sealed: the passphrase is not in the file.
    EXPECT_EQ(slurp(file).find("Ganesh"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(secrets::read_backup_passphrase(dir.path()), pass);  // kept exactly, spaces included

    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), "").ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(secrets::read_backup_passphrase(dir.path()), std::nullopt);
    EXPECT_TRUE(secrets::store_backup_passphrase(dir.path(), "").ok());  // removing twice is fine
}

TEST(Secrets, UnreadableWhereTheKeyIsMissingOrTheFileDamaged) {
    ScopedMemoryKeyring keyring;
    TempDir dir;
    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), "secret").ok());
    // Another user's keyring (or another computer) has no key for this folder.
    keyring.store->keys.clear();
    EXPECT_EQ(secrets::read_backup_passphrase(dir.path()), std::nullopt);

    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), "secret").ok());
    std::string blob = slurp(secrets::passphrase_file(dir.path()));
    blob[blob.size() / 2] ^= 0x01;
    std::ofstream(secrets::passphrase_file(dir.path()), std::ios::binary | std::ios::trunc) << blob;
    EXPECT_EQ(secrets::read_backup_passphrase(dir.path()), std::nullopt);
}

TEST(Secrets, NoKeyringMeansNothingWrittenInClear) {
    ScopedMemoryKeyring keyring;
    keyring.store->unreachable = true;
    TempDir dir;
    const Status s = secrets::store_backup_passphrase(dir.path(), "secret");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind(), AppError::Kind::Unsupported);
    EXPECT_FALSE(std::filesystem::exists(secrets::passphrase_file(dir.path())));
    EXPECT_FALSE(std::filesystem::exists(secrets::secrets_dir(dir.path())));
}

TEST(Secrets, ResolvePassphrase) {
    ScopedMemoryKeyring keyring;
    TempDir dir;
    using O = std::optional<std::string>;
    auto resolve = [&](O typed) { return backup::resolve_passphrase(dir.path(), typed); };

    auto r = resolve(std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "No stored backup passphrase — enter it again in Backup settings.");
    EXPECT_EQ(resolve(O("  typed  ")).value(), "typed");

    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), "   ").ok());
    r = resolve(O(" "));  // blank typed falls back to the stored one, which is blank
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(),
              "No backup passphrase is set. Open Backup and choose one — it cannot be recovered later.");

    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), " kept as stored ").ok());
    EXPECT_EQ(resolve(O("\t")).value(), " kept as stored ");
}

TEST(Secrets, ComputerIdIsMadeOnceAndPrivate) {
    TempDir dir;
    auto a = secrets::computer_id(dir.path());
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->size(), 64u);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
    auto b = secrets::computer_id(dir.path());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(*a, *b);
    struct stat st {};
    ASSERT_EQ(stat((secrets::secrets_dir(dir.path()) / "computer_id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TempDir other;
    EXPECT_NE(*secrets::computer_id(other.path()), *a);
}

// The id is the shop's identity to its partners: a file that is there is used as it is or
// reported, never replaced by a new id.
TEST(Secrets, ComputerIdFileThatIsThereIsNeverReplaced) {
    const std::string id(64, 'a');
    struct Case {
        const char* what;
        std::string content;  // written as the file
        bool kept_id;         // answered as the id (trimmed), else refused as damaged
    };
    const Case cases[] = {
        {"well formed", id, true},
        {"well formed with a line feed", id + "\n", true},
        {"empty", "", false},
        {"not an id", "not an id", false},
        {"one character short", id.substr(1), false},
        {"upper case", std::string(64, 'A'), false},
        {"an id and more", id + " " + id, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = secrets::secrets_dir(dir.path()) / "computer_id";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << c.content;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto got = secrets::computer_id(dir.path());
            ASSERT_EQ(got.ok(), c.kept_id);
            if (c.kept_id) {
                EXPECT_EQ(*got, id);
            } else {
                EXPECT_EQ(got.error().display(), "The Computer ID file " + file.string() + " is damaged");
            }
            EXPECT_EQ(slurp(file), c.content);
        }
    }

    // A file that cannot be read: a folder in its place (as root, permissions would not stop it).
    TempDir dir;
    const auto file = secrets::secrets_dir(dir.path()) / "computer_id";
    std::filesystem::create_directories(file / "inside");
    auto got = secrets::computer_id(dir.path());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display(),
              "The Computer ID file " + file.string() + " cannot be read: Filesystem error: Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// Runs against the desktop's real Secret Service; `make test` provides a headless keyring and
// sets FEROVANTA_TEST_KEYRING, so there the round trip is required, not skipped.
TEST(Secrets, RealKeyringRoundTrip) {
    if (std::getenv("FEROVANTA_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no headless keyring in this run";
    platform::set_key_store(platform::system_key_store());
    TempDir dir;
    ASSERT_TRUE(secrets::store_backup_passphrase(dir.path(), "keyring pass").ok());
    EXPECT_EQ(secrets::read_backup_passphrase(dir.path()), "keyring pass");
}
