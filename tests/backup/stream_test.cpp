// Backup files sealed and opened piece by piece: a book larger than the piece goes through with
// the file's bytes exactly as the format fixes them, and nothing decrypted is used, staged or
// left under a final name before the tag has verified.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "backup/support.hpp"
#include "test_support/books.hpp"
#include "test_support/memory_key_store.hpp"
#include "util/files.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kPass = "counter pass";

// A database larger than two pieces, with pages that are not all alike.
backup::Bytes large_image() {
    return test_support::book_image(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
        "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at, deleted_at, notes) "
        "SELECT 'p-' || i, 'Item ' || i, 1, 0, 0, CASE WHEN i % 7 = 0 THEN 1 END, hex(randomblob(2000)) FROM n;");
}

util::ByteSource from(const backup::Bytes& data) {
    return [&data, at = std::size_t{0}](std::span<std::uint8_t> into) mutable -> Result<std::size_t> {
        // Uneven pieces, so no boundary lines up with the reader's own.
        const std::size_t n = std::min({into.size(), data.size() - at, std::size_t{777'777}});
        std::copy_n(data.data() + at, n, into.data());
        at += n;
        return n;
    };
}

util::ByteSink into(backup::Bytes& out) {
    return [&out](std::span<const std::uint8_t> bytes) -> Status {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return {};
    };
}

TEST(StreamedBackupFile, LargerThanAPieceSealsAndOpensAsTheFormatFixes) {
    const backup::Bytes image = large_image();
    ASSERT_GT(image.size(), 2 * util::kStreamChunk + 1);
    backup::Bytes sealed;
    ASSERT_TRUE(backup::seal_stream(from(image), kPass, into(sealed)).ok());
    ASSERT_EQ(sealed.size(), image.size() + backup::kOverhead);
    EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "FVB1");

    // The whole-buffer opening and a streamed one agree, and so does an implementation outside.
    auto whole = backup::decrypt_backup(sealed, kPass);
    ASSERT_TRUE(whole.ok()) << whole.error().display();
    EXPECT_EQ(whole.value(), image);
    backup::Bytes opened;
    ASSERT_TRUE(backup::open_stream(from(sealed), kPass, into(opened)).ok());
    EXPECT_EQ(opened, image);

    test_support::TempDir dir;
    test_support::write_bytes(dir.path() / "ours.enc", sealed);
    const fs::path script = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "fvb1_outside.py";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' open '" + kPass + "' '" +
                            (dir.path() / "ours.enc").string() + "' '" + (dir.path() / "back").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "needs python3-argon2 and python3-cryptography";
    EXPECT_EQ(test_support::read_bytes(dir.path() / "back"), image);
}

TEST(StreamedBackupFile, ADamagedOrCutFileFailsOnlyAtItsEnd) {
    const backup::Bytes image = large_image();
    auto sealed = backup::seal_backup(image, kPass);
    ASSERT_TRUE(sealed.ok());
    backup::Bytes tag_changed = sealed.value();
    tag_changed.back() ^= 0x80;
    backup::Bytes cut(sealed.value().begin(), sealed.value().end() - 5000);
    for (const auto* file : {&tag_changed, &cut}) {
        backup::Bytes released;
        auto opened = backup::open_stream(from(*file), kPass, into(released));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().display(), backup::kWrongPassphrase);
        // The stream gave out what it decrypted as it went: only the answer tells it apart from the
        // real books, which is why every caller writes into a temporary name first.
        EXPECT_GT(released.size(), util::kStreamChunk);
    }
}

struct Shop {
    test_support::ScopedMemoryKeyring keyring;
    test_support::Books b;
    Shop() { b.ok("set_setting", {{"key", "backup_passphrase"}, {"value", kPass}}); }
    fs::path data() const { return b.dir.path(); }
    // What the data folder holds, its backups folder aside.
    std::set<std::string> data_files() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(data())) {
            const std::string rel = fs::relative(e.path(), data()).string();
            if (rel.rfind("backups", 0) != 0) out.insert(rel);
        }
        return out;
    }
};

TEST(StreamedBackupFile, ATamperedTagOrACutFileStagesNothingAndLeavesNothing) {
    Shop s;
    const backup::Bytes image = large_image();
    auto sealed = backup::seal_backup(image, kPass);
    ASSERT_TRUE(sealed.ok());
    test_support::seal_into(s.b.db->path(), "backup-1700000000001.enc", image, kPass);
    backup::Bytes tag_changed = sealed.value();
    tag_changed.back() ^= 0x01;
    backup::Bytes middle_changed = sealed.value();
    middle_changed[middle_changed.size() / 2] ^= 0x01;
    backup::Bytes cut(sealed.value().begin(), sealed.value().end() - 1);
    backup::Bytes cut_to_a_piece(sealed.value().begin(), sealed.value().begin() + util::kStreamChunk + 32);
    const std::pair<const char*, const backup::Bytes*> damaged[] = {
        {"backup-1700000000002.enc", &tag_changed},
        {"backup-1700000000003.enc", &middle_changed},
        {"backup-1700000000004.enc", &cut},
        {"backup-1700000000005.enc", &cut_to_a_piece},
    };
    for (const auto& [name, bytes] : damaged) test_support::write_bytes(s.b.db->path().parent_path() / "backups" / name, *bytes);

    const std::set<std::string> before = s.data_files();
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.b.refusal("backup_restore", {{"file", name}}), backup::kWrongPassphrase);
        const json report = s.b.ok("backup_verify", {{"file", name}});
        EXPECT_EQ(report["ok"], false);
        EXPECT_EQ(report["detail"], backup::kWrongPassphrase);
        // Nothing staged, nothing decrypted left behind, in the data folder or anywhere in it.
        EXPECT_EQ(s.data_files(), before);
    }

    // The sound file stages the image exactly; a damaged one after it leaves that staged file be.
    EXPECT_EQ(s.b.ok("backup_restore", {{"file", "backup-1700000000001.enc"}}), json(nullptr));
    const fs::path pending = s.data() / "restore.pending.db";
    EXPECT_EQ(test_support::read_bytes(pending), image);
    EXPECT_EQ(s.b.refusal("backup_restore", {{"file", "backup-1700000000002.enc"}}), backup::kWrongPassphrase);
    EXPECT_EQ(test_support::read_bytes(pending), image);
    const json report = s.b.ok("backup_verify", {{"file", "backup-1700000000001.enc"}});
    EXPECT_EQ(report["detail"], "Restorable — 600 products, 0 sale entries.");
}

// A backup made by the program of books larger than a piece comes back whole.
TEST(StreamedBackupFile, ABackupOfBooksLargerThanAPieceRestoresThem) {
    Shop s;
    s.b.exec("CREATE TABLE attachments (body BLOB);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
             "INSERT INTO attachments SELECT randomblob(5000) FROM n;");
    const std::string name = s.b.ok("backup_create").get<std::string>();
    const fs::path file = backup::backups_dir(s.b.db->path()) / name;
    ASSERT_GT(fs::file_size(file), 2 * util::kStreamChunk);
    EXPECT_EQ(fs::file_size(file), fs::file_size(s.b.db->path()) + backup::kOverhead);
    EXPECT_EQ(s.b.ok("backup_verify", {{"file", name}})["ok"], true);
    EXPECT_EQ(s.b.ok("backup_restore", {{"file", name}}), json(nullptr));
    auto opened = backup::decrypt_backup(test_support::read_bytes(file), kPass);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(test_support::read_bytes(s.data() / "restore.pending.db"), opened.value());
    sqlite3* staged = nullptr;
    ASSERT_EQ(sqlite3_open_v2((s.data() / "restore.pending.db").c_str(), &staged, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(staged, "SELECT COUNT(*), SUM(length(body)) FROM attachments", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 600);
    EXPECT_EQ(sqlite3_column_int64(st, 1), 600 * 5000);
    sqlite3_finalize(st);
    sqlite3_close(staged);
}

}  // namespace
}  // namespace ferovanta

namespace ferovanta {
namespace {

// The check of a decrypted copy reads it in place, wherever the data folder lies, and leaves
// nothing beside it: a copy of books in WAL mode is opened without its log.
TEST(CopyCheck, ACopyIsReadInPlaceWhateverItsFolderIsCalled) {
    const backup::Bytes image = test_support::database_image(
        "PRAGMA journal_mode = WAL; CREATE TABLE sales (id INTEGER PRIMARY KEY, deleted_at);"
        "CREATE TABLE products (id INTEGER PRIMARY KEY, deleted_at);"
        "INSERT INTO sales (deleted_at) VALUES (NULL), (NULL), ('2024-01-01');"
        "INSERT INTO products (deleted_at) VALUES (NULL), ('2024-01-01'), ('2024-01-02');"
        "PRAGMA user_version = 6;");
    ASSERT_EQ(image.at(18), 2) << "the image must be one of books in WAL mode";
    test_support::TempDir dir;
    for (const char* folder : {"plain", "with space", "what?now", "no#7", "100%25 sure", "खाता"}) {
        SCOPED_TRACE(folder);
        const fs::path copy = dir.path() / folder / "copy.db";
        fs::create_directories(copy.parent_path());
        test_support::write_bytes(copy, image);
        auto check = backup::inspect_database(copy);
        ASSERT_TRUE(check.ok()) << check.error().display();
        EXPECT_EQ(check.value().integrity, "ok");
        EXPECT_EQ(check.value().user_version, 6);
        EXPECT_EQ(check.value().sales, 2);
        EXPECT_EQ(check.value().products, 1);
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(copy.parent_path())) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"copy.db"});
        EXPECT_EQ(test_support::read_bytes(copy), image);
    }
    // A file that is not there is an error, never an empty database made on the spot.
    EXPECT_FALSE(backup::inspect_database(dir.path() / "plain" / "absent.db").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "plain" / "absent.db"));
}

}  // namespace
}  // namespace ferovanta
