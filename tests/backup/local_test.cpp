// The local backup commands through the dispatcher, as the backup and restore pages call them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "backup/local.hpp"
#include "backup/support.hpp"
#include "database/support.hpp"
#include "database/db.hpp"
#include "database/restorable.hpp"
#include "lib/restore.hpp"
#include "scheduler/scheduler.hpp"
#include "test_support/books.hpp"
#include "test_support/memory_key_store.hpp"
#include "util/files.hpp"

namespace ferovanta {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test_support::Books;

constexpr const char* kPass = "counter pass";

// The keyring is declared before the books, so it is in place before they are built and goes away
// after them. Keep that order.
struct Shop {
    test_support::ScopedMemoryKeyring keyring;
    Books b;
    // Null stores no passphrase at all, for the tests that need the refusal this brings.
    Shop(const char* stored = kPass) {
        if (stored) b.ok("set_setting", {{"key", "backup_passphrase"}, {"value", stored}});
    }
    fs::path backups() const { return backup::backups_dir(b.db->path()); }
    // Takes the names of the folder itself, subfolders included but not what is in them, so
    // comparing the whole set also finds a file left over by mistake. The folder must exist, or
    // the iterator throws.
    std::set<std::string> files(const fs::path& folder) const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
};

// Without pass the argument is left out altogether and the stored passphrase is used. A bad backup
// is still a successful call: it comes back as a report whose ok is false, which is why this goes
// through b.ok and not b.refusal.
json verify(Books& b, const std::string& file, const char* pass = nullptr) {
    json args{{"file", file}};
    if (pass) args["passphrase"] = pass;
    return b.ok("backup_verify", args);
}

TEST(LocalBackups, CreateListVerify) {
    Shop s;
    // Before the first backup the list is an empty array, not an error.
    EXPECT_EQ(s.b.ok("backup_list"), json::array());
    EXPECT_EQ(s.b.ok("backup_location"), s.backups().string());
    const std::string name = s.b.ok("backup_create").get<std::string>();
    EXPECT_TRUE(backup::is_backup_file_name(name)) << name;
    const auto listed = s.b.ok("backup_list");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["file"], name);
    EXPECT_EQ(listed[0]["created_at"], backup::created_at_from_name(name));
    // The image is the database file right after its checkpoint.
    EXPECT_EQ(listed[0]["size"].get<std::uint64_t>(), fs::file_size(s.b.db->path()) + 48);
    EXPECT_EQ(s.files(s.backups()), std::set<std::string>{name}) << "no temporary file stays behind";

    // Deleted products are left out here because the report leaves them out too.
    const std::int64_t products = s.b.count("SELECT COUNT(*) FROM products WHERE deleted_at IS NULL");
    const json report = verify(s.b, name);
    // The whole report is compared at once, so an added or missing member fails as well. In
    // ordered_json the order of the members counts too.
    EXPECT_EQ(report, (json{{"file", name}, {"ok", true},
                            {"detail", "Restorable — " + std::to_string(products) + " products, 0 sale entries."},
                            {"schema_version", database::kNewestSchema}, {"sales", 0}, {"products", products}}));
    // A manual backup and a verify record nothing.
    for (const char* key : {"last_local_backup_at", "last_backup_src_mtime", "last_verify_at", "last_verify_ok"})
        EXPECT_EQ(s.b.count(std::string("SELECT COUNT(*) FROM settings WHERE key = '") + key + "'"), 0) << key;
}

// Nothing is stored, so the first calls meet the missing passphrase; the later ones type kPass to
// get past that and reach the name, the file and then its content.
TEST(LocalBackups, RefusalsInOrder) {
    Shop s(nullptr);
    const std::string wrong_pass = "backup-1700000000001.enc";
    // Sealed with another passphrase, so the check ends at decryption and what the image holds
    // plays no part.
    test_support::seal_into(s.b.db->path(), wrong_pass, test_support::database_image("CREATE TABLE t(x)"), "other");
    // Decrypts properly but does not begin with a SQLite header.
    test_support::seal_into(s.b.db->path(), "backup-1700000000003.enc", {'h', 'e', 'l', 'l', 'o'}, kPass);
    const std::string newer = std::to_string(database::kNewestSchema + 1);
    test_support::seal_into(s.b.db->path(), "backup-1700000000004.enc",
                            test_support::book_image("PRAGMA user_version = " + newer + ";"), kPass);
    // The second product has deleted_at set to 5, so of two rows one is counted and the report
    // says "1 products".
    test_support::seal_into(s.b.db->path(), "backup-1700000000005.enc",
                            test_support::book_image(
                                "INSERT INTO products (id, uuid, name, base_unit_id, created_at, updated_at, deleted_at)"
                                " VALUES (1, 'p-1', 'Bolt', 1, 0, 0, NULL), (2, 'p-2', 'Nut', 1, 0, 0, 5);"),
                            kPass);
    // Sound databases, but not books of this program: restored, they would only bring up an
    // empty book at the next start.
    test_support::seal_into(s.b.db->path(), "backup-1700000000006.enc", {}, kPass);
    // The one byte is how a SQLite header begins, so a check that compared only the bytes present
    // would let it through.
    test_support::seal_into(s.b.db->path(), "backup-1700000000007.enc", {'S'}, kPass);
    // It has the very table and columns a product count would read, but its user_version was never
    // set, so it is refused as schema version 0.
    test_support::seal_into(s.b.db->path(), "backup-1700000000008.enc",
                            test_support::database_image("CREATE TABLE products(id, deleted_at);"
                                                         "INSERT INTO products VALUES (1, NULL), (2, 5);"),
                            kPass);
    // The schema version is right here and one table is gone, so the refusal names the table
    // instead.
    test_support::seal_into(s.b.db->path(), "backup-1700000000009.enc",
                            test_support::book_image("DROP TABLE company_profile;"), kPass);

    // Nothing typed and nothing stored, then bad names, then what is inside the file.
    EXPECT_EQ(s.b.refusal("backup_verify", {{"file", wrong_pass}}),
              "No stored backup passphrase — enter it again in Backup settings.");
    // Three spaces trim to nothing and count as nothing typed, so the stored passphrase is looked
    // for and found missing.
    EXPECT_EQ(s.b.refusal("backup_restore", {{"file", wrong_pass}, {"passphrase", "   "}}),
              "No stored backup passphrase — enter it again in Backup settings.");
    // Both kinds of slash are refused, though a backslash is an ordinary character in a Linux file
    // name.
    for (const char* name : {"..\\x", "../backup-1.enc", "a/b", "a\\b"}) {
        EXPECT_EQ(s.b.refusal("backup_verify", {{"file", name}, {"passphrase", kPass}}), "Invalid backup file name");
        EXPECT_EQ(s.b.refusal("backup_restore", {{"file", name}, {"passphrase", kPass}}), "Invalid backup file name");
    }
    // The form of this name is accepted, so the answer is about the file that is not there.
    EXPECT_EQ(s.b.refusal("backup_verify", {{"file", "backup-1.enc"}, {"passphrase", kPass}}), "Backup file not found");
    EXPECT_EQ(s.b.refusal("backup_restore", {{"file", "backup-1.enc"}, {"passphrase", kPass}}), "Backup file not found");

    // Verify and restore word one case differently: "is not a database file" against "is not a
    // valid database". Each case therefore carries both texts, and they must be kept apart when
    // either message changes.
    struct Case {
        const char* file;
        bool ok;
        std::string detail;
        std::string restore;  // the restore's refusal, or "" when it stages
    } cases[] = {
        {"backup-1700000000001.enc", false, "Wrong passphrase or corrupted backup",
         "Wrong passphrase or corrupted backup"},
        {"backup-1700000000003.enc", false, "Decrypted data is not a database file",
         "Decrypted data is not a valid database"},
        {"backup-1700000000004.enc", false,
         "This backup cannot be restored: its schema version " + newer + " is newer than this program knows",
         "This backup cannot be restored: its schema version " + newer + " is newer than this program knows"},
        {"backup-1700000000005.enc", true, "Restorable — 1 products, 0 sale entries.", ""},
        {"backup-1700000000006.enc", false, "Decrypted data is not a database file",
         "Decrypted data is not a valid database"},
        {"backup-1700000000007.enc", false, "Decrypted data is not a database file",
         "Decrypted data is not a valid database"},
        {"backup-1700000000008.enc", false,
         "This backup cannot be restored: it is not a Ferovanta book (schema version 0)",
         "This backup cannot be restored: it is not a Ferovanta book (schema version 0)"},
        {"backup-1700000000009.enc", false,
         "This backup cannot be restored: it is not a Ferovanta book (it has no table company_profile)",
         "This backup cannot be restored: it is not a Ferovanta book (it has no table company_profile)"},
    };
    // A staged restore waits under this name in the data folder, so whether the file exists tells
    // whether a call staged anything.
    const fs::path pending = s.b.dir.path() / "restore.pending.db";
    for (const auto& c : cases) {
        const json report = verify(s.b, c.file, kPass);
        EXPECT_EQ(report["ok"], c.ok) << c.file;
        EXPECT_EQ(report["detail"], c.detail) << c.file;
        // The count of sales is null exactly when the backup is refused, never 0, which would read
        // as an empty book.
        EXPECT_EQ(report["sales"].is_null(), !c.ok) << c.file;
        if (c.restore.empty()) {
            EXPECT_EQ(s.b.ok("backup_restore", {{"file", c.file}, {"passphrase", kPass}}), json(nullptr));
            EXPECT_TRUE(fs::exists(pending)) << c.file;
            // Cleared away because the cases that follow expect to find nothing staged.
            fs::remove(pending);
        } else {
            EXPECT_EQ(s.b.refusal("backup_restore", {{"file", c.file}, {"passphrase", kPass}}), c.restore) << c.file;
            EXPECT_FALSE(fs::exists(pending)) << c.file << ": nothing staged";
        }
    }
}

// What verify says of a book is what staging it says: a book missing a table its own schema
// version holds is refused by both, one from a later release too (its version named), while the
// books of older releases, which lack the later tables, verify and stage.
TEST(LocalBackups, VerifyAndRestoreJudgeTheTablesOfTheBooksOwnSchema) {
    Shop s;
    // Builds a book at an older schema in a folder of its own, changes it with plain SQL and
    // returns the file's bytes.
    const auto old_book = [](std::int64_t version, const std::string& sql) {
        test_support::TempDir dir;
        {
            // The inner block lets go of the program's handle before the raw connection opens the
            // file. The bytes are read only after that one is closed too, since SQLite folds the
            // log into the file when the last connection closes.
            auto db = database::Db::open(dir.path() / "old.db");
            EXPECT_TRUE(db.ok());
            // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns
            // bytes, hence the check and the explicit return.
            if (!db.ok()) return backup::Bytes{};
            database::testing::build_at_version(*db.value(), version);
        }
        // With the foreign keys off, as book_image adds its rows.
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open((dir.path() / "old.db").c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
        return test_support::read_bytes(dir.path() / "old.db");
    };
    // No deleted_at is given, so this product counts as live and accepted books report one
    // product.
    const std::string product = "INSERT INTO products (id, uuid, name, base_unit_id, created_at, updated_at) "
                                "VALUES (1, 'p-1', 'Bolt', 1, 0, 0);";
    const std::string refused = "This backup cannot be restored: ";
    // The version is compared only for books that are accepted; a refused one reports null there,
    // so its cases leave it at 0.
    struct Case {
        const char* what;
        backup::Bytes image;
        std::string refusal;  // "" when it verifies and stages
        std::int64_t version = 0;
    };
    std::vector<Case> cases;
    // Each image is a whole book less one table, so the table named in the refusal can only be the
    // one dropped.
    for (const char* table : {"trade_partners", "outbox", "partner_documents", "partner_product_map", "sync_state",
                              "users"}) {
        cases.push_back({table, test_support::book_image(std::string("DROP TABLE ") + table + ";"),
                         refused + "it is not a Ferovanta book (it has no table " + table + ")"});
    }
    // 99 has to stay above kNewestSchema for this case to mean a later release.
    cases.push_back({"a later release's book", test_support::book_image(product + "PRAGMA user_version = 99;"),
                     refused + "its schema version 99 is newer than this program knows"});
    // The required tables depend on the book's own version: sync_state is demanded of a schema 6
    // book, whereas the next two cases lack only what came after them and pass.
    cases.push_back({"schema 6 without a table schema 2 made", old_book(6, "DROP TABLE sync_state;"),
                     refused + "it is not a Ferovanta book (it has no table sync_state)"});
    cases.push_back({"schema 6", old_book(6, product), "", 6});
    cases.push_back({"schema 8", old_book(8, product), "", 8});

    const fs::path pending = s.b.dir.path() / "restore.pending.db";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two digits after the prefix keep the names in the usual shape: the first case is
        // backup-1700000000101.enc.
        const std::string file = "backup-17000000001" + fmt::format("{:02}", ++n) + ".enc";
        test_support::seal_into(s.b.db->path(), file, c.image, kPass);
        const json report = verify(s.b, file);
        if (c.refusal.empty()) {
            // The schema version reported is the book's own, 6 or 8, not the newest: verifying
            // does not upgrade it.
            EXPECT_EQ(report, (json{{"file", file}, {"ok", true}, {"detail", "Restorable — 1 products, 0 sale entries."},
                                    {"schema_version", c.version}, {"sales", 0}, {"products", 1}}));
            EXPECT_EQ(s.b.ok("backup_restore", {{"file", file}}), json(nullptr));
            // The staged file is the sealed image byte for byte, so staging has not migrated or
            // rewritten it.
            EXPECT_EQ(test_support::read_bytes(pending), c.image);
            // An empty string means the book is accepted; otherwise the function returns the
            // reason.
            EXPECT_EQ(database::check_restorable(pending), "");
            fs::remove(pending);
        } else {
            // A refused report keeps the same members in the same order, with null where there is
            // nothing to tell.
            EXPECT_EQ(report, (json{{"file", file}, {"ok", false}, {"detail", c.refusal}, {"schema_version", nullptr},
                                    {"sales", nullptr}, {"products", nullptr}}));
            EXPECT_EQ(s.b.refusal("backup_restore", {{"file", file}}), c.refusal);
            EXPECT_FALSE(fs::exists(pending));
        }
    }
}

// A good restore is staged first, then two bad ones are tried over it. The earlier file must stay
// as it was, so an image has to be judged before it takes the place of restore.pending.db.
TEST(LocalBackups, RefusedImageLeavesTheStagedRestoreAlone) {
    Shop s;
    const auto good = test_support::book_image();
    test_support::seal_into(s.b.db->path(), "backup-1700000000001.enc", good, kPass);
    test_support::seal_into(s.b.db->path(), "backup-1700000000002.enc",
                            test_support::database_image("CREATE TABLE t(x); PRAGMA user_version = " + std::to_string(database::kNewestSchema + 1) + ";"), kPass);
    // A database header over pages that are not a database.
    backup::Bytes damaged = good;
    // SQLite's file header is the first 100 bytes. Leaving it whole gets the image past a look at
    // the header, so the refusal has to come from reading the pages.
    for (std::size_t i = 100; i < damaged.size(); ++i) damaged[i] = 0xAB;
    test_support::seal_into(s.b.db->path(), "backup-1700000000003.enc", damaged, kPass);

    s.b.ok("backup_restore", {{"file", "backup-1700000000001.enc"}});
    const fs::path pending = s.b.dir.path() / "restore.pending.db";
    ASSERT_EQ(test_support::read_bytes(pending), good);
    for (const char* refused : {"backup-1700000000002.enc", "backup-1700000000003.enc"}) {
        const std::string why = s.b.refusal("backup_restore", {{"file", refused}});
        // Only the beginning is compared, because the two files are refused for different reasons.
        EXPECT_EQ(why.rfind("This backup cannot be restored: ", 0), 0u) << why;
        EXPECT_EQ(test_support::read_bytes(pending), good) << refused;
    }
    // The live database is still open, which is why its -shm and -wal files belong in the list.
    std::set<std::string> expected{"backups", "ferovanta.db", "ferovanta.db-shm", "ferovanta.db-wal", "restore.pending.db",
                                   "secrets"};
    EXPECT_EQ(s.files(s.b.dir.path()), expected) << "no temporary file stays behind";
}

// Thirty numbered files, backup-latest.enc and the new backup make 32, so the two lowest numbers,
// 10 and 11, go. The word-named file takes one of the thirty places and is kept although its time
// reads as 0. The other three names do not count as backups and are left alone.
TEST(LocalBackups, PruneKeepsThirtyAndListsTheWordNamedFileLast) {
    Shop s;
    fs::create_directories(s.backups());
    for (int i = 0; i < 30; ++i)
        test_support::write_bytes(s.backups() / ("backup-17000000000" + std::to_string(10 + i) + ".enc"), {1});
    for (const char* other : {"backup-latest.enc", "notes.txt", "backup-1.txt", ".partial-backup-abc"})
        test_support::write_bytes(s.backups() / other, {2});
    // Creating a backup is also what sets off the pruning; the list afterwards shows the result of
    // both.
    const std::string made = s.b.ok("backup_create").get<std::string>();
    const auto listed = s.b.ok("backup_list");
    ASSERT_EQ(listed.size(), 30u);
    EXPECT_EQ(listed.front()["file"], made);
    EXPECT_EQ(listed.back()["file"], "backup-latest.enc");
    // No time can be read from a name without a number, so it is given as 0 and the file is listed
    // last.
    EXPECT_EQ(listed.back()["created_at"], 0);
    const auto files = s.files(s.backups());
    for (const char* gone : {"backup-1700000000010.enc", "backup-1700000000011.enc"})
        EXPECT_EQ(files.count(gone), 0u) << gone;
    for (const char* kept : {"backup-1700000000012.enc", "backup-latest.enc", "notes.txt", "backup-1.txt",
                             ".partial-backup-abc"})
        EXPECT_EQ(files.count(kept), 1u) << kept;
}

TEST(LocalBackups, CopyFolderGetsTheFileAndAMissingOneOnlyLogs) {
    Shop s;
    test_support::TempDir copies;
    test_support::write_bytes(copies.path() / "keep.txt", {3});
    s.b.ok("set_setting", {{"key", "backup_copy_dir"}, {"value", copies.path().string()}});
    const std::string name = s.b.ok("backup_create").get<std::string>();
    EXPECT_EQ(test_support::read_bytes(copies.path() / name), test_support::read_bytes(s.backups() / name));
    // The exact set shows that the user's own file was left in place and that no temporary file
    // remains beside the copy.
    EXPECT_EQ(s.files(copies.path()), (std::set<std::string>{name, "keep.txt"}));

    // This folder is not created, as when the drive is not plugged in. The backup itself must
    // still succeed and return its name.
    s.b.ok("set_setting", {{"key", "backup_copy_dir"}, {"value", (copies.path() / "unplugged").string()}});
    EXPECT_TRUE(s.b.ok("backup_create").is_string());
    const std::string unplugged = (copies.path() / "unplugged").string();
    // backup_create does not pass on a failed copy, so the copy is called directly here to see its
    // error.
    auto copied = scheduler::copy_backup_to_folder(unplugged, s.b.db->path(), name);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().display(), "Backup copy folder is not available: " + unplugged);
}

// A folder that bears a backup's name (made by hand, or by a sync tool) is not a backup: the list
// and the pruning of both folders pass over it and leave it where it is.
TEST(LocalBackups, AFolderNamedLikeABackupIsNeitherListedNorPruned) {
    Shop s;
    test_support::TempDir copies;
    s.b.ok("set_setting", {{"key", "backup_copy_dir"}, {"value", copies.path().string()}});
    // Both folders get the same content, because the backup folder and the copy folder are each
    // pruned.
    for (const fs::path& folder : {s.backups(), copies.path()}) {
        // Numbered above the thirty files and not empty: it would appear in the list if folders
        // were counted.
        fs::create_directories(folder / "backup-1700000300000.enc" / "inside");
        // Empty, and the oldest by name: the first one a prune would take.
        fs::create_directories(folder / "backup-1700000000001.enc");
        for (int i = 0; i < 30; ++i)
            test_support::write_bytes(folder / ("backup-17000000000" + std::to_string(10 + i) + ".enc"), {1});
    }
    const std::string made = s.b.ok("backup_create").get<std::string>();
    const json listed = s.b.ok("backup_list");
    // Thirty files and the new one make 31, so one goes: number 10. Had the two folders counted,
    // there would be 33 and number 11 would go as well; that it is still there below shows they
    // were passed over.
    ASSERT_EQ(listed.size(), 30u) << listed.dump();
    EXPECT_EQ(listed.front()["file"], made);
    for (const auto& entry : listed) {
        EXPECT_NE(entry["file"], "backup-1700000300000.enc");
        EXPECT_NE(entry["file"], "backup-1700000000001.enc");
    }
    for (const fs::path& folder : {s.backups(), copies.path()}) {
        EXPECT_TRUE(fs::is_directory(folder / "backup-1700000300000.enc" / "inside")) << folder;
        EXPECT_TRUE(fs::is_directory(folder / "backup-1700000000001.enc")) << folder;
        EXPECT_FALSE(fs::exists(folder / "backup-1700000000010.enc")) << folder;
        EXPECT_TRUE(fs::exists(folder / "backup-1700000000011.enc")) << folder;
        EXPECT_TRUE(fs::exists(folder / made)) << folder;
    }
    // The name has the right form but what bears it is a folder, so it is answered as if no file
    // were there.
    EXPECT_EQ(s.b.refusal("backup_verify", {{"file", "backup-1700000300000.enc"}}), "Backup file not found");
}

// A pen drive formatted FAT or exFAT refuses every permission change (EPERM). This machine cannot
// mount one, so the permission change is replaced by one that refuses inside the copy folder.
TEST(LocalBackups, ACopyFolderThatRefusesPermissionChangesStillGetsTheCopy) {
    Shop s;
    test_support::TempDir copies;
    // The links under /proc/self/fd give resolved paths, so the folder must be resolved too or the
    // comparison below might never match.
    const fs::path copy_dir = fs::canonical(copies.path());
    int refused = 0;
    // The replacement gets only a descriptor, so it asks /proc which file that is and refuses just
    // for files directly in the copy folder. Elsewhere the real fchmod runs, and the program's own
    // folders behave as usual.
    util::set_fchmod_for_tests([&](int fd, mode_t mode) {
        std::error_code ec;
        const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        if (!ec && file.parent_path() == copy_dir) {
            ++refused;
            // Set by hand because fchmod reports its reason through errno, and -1 alone would not
            // say which refusal this is.
            errno = EPERM;
            return -1;
        }
        return ::fchmod(fd, mode);
    });
    // Puts the real call back even when an ASSERT leaves the test early. It is declared after
    // refused and copy_dir, which the lambda holds by reference, so the lambda is gone before they
    // are.
    struct Restore {
        ~Restore() { util::set_fchmod_for_tests({}); }
    } restore;

    s.b.ok("set_setting", {{"key", "backup_copy_dir"}, {"value", copies.path().string()}});
    const std::string name = s.b.ok("backup_create").get<std::string>();
    // Without this the test could pass with the refusal never having taken place.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(test_support::read_bytes(copies.path() / name), test_support::read_bytes(s.backups() / name));
    EXPECT_EQ(s.files(copies.path()), std::set<std::string>{name}) << "no temporary file stays behind";
    // Called directly because backup_create would hide a failed copy; the file is already there,
    // so copying over an earlier copy is covered as well.
    ASSERT_TRUE(scheduler::copy_backup_to_folder(copies.path().string(), s.b.db->path(), name).ok());

    // In the program's own folders the mode is no formality: a refusal there fails the write whole.
    const backup::Bytes bytes{1, 2, 3};
    // The same refusing folder now stands in for one of the program's own. replace_file itself
    // must fail with EPERM and leave neither the file nor a temporary one, so putting up with the
    // refusal is a matter for the copy alone.
    auto own = util::replace_file(copies.path(), ".partial-", "own", bytes, 0600);
    ASSERT_FALSE(own.ok());
    EXPECT_EQ(own.error().display(), AppError::io(EPERM).display());
    EXPECT_FALSE(fs::exists(copies.path() / "own"));
    EXPECT_EQ(s.files(copies.path()), std::set<std::string>{name});
}

TEST(LocalBackups, TypedOrStoredPassphraseWithSpacesStillOpens) {
    // Stored with spaces, so the automatic backups are sealed with them; typed, they are trimmed.
    Shop s("  shop pass ");
    const auto image = test_support::book_image();
    test_support::seal_into(s.b.db->path(), "backup-1700000000001.enc", image, "  shop pass ");
    test_support::seal_into(s.b.db->path(), "backup-1700000000002.enc", image, "shop pass");
    // Sealed with or without the spaces, each file must open with the spaced text, typed or
    // stored: it is tried as it stands and then trimmed. The last row types the trimmed text for
    // the file sealed with it.
    struct Case {
        const char* file;
        const char* typed;  // null: the stored one
    } cases[] = {{"backup-1700000000001.enc", "  shop pass "},
                 {"backup-1700000000001.enc", nullptr},
                 {"backup-1700000000002.enc", "  shop pass "},
                 {"backup-1700000000002.enc", nullptr},
                 {"backup-1700000000002.enc", "shop pass"}};
    for (const auto& c : cases) {
        EXPECT_EQ(verify(s.b, c.file, c.typed)["ok"], true) << c.file << " typed " << (c.typed ? c.typed : "none");
        json args{{"file", c.file}};
        if (c.typed) args["passphrase"] = c.typed;
        // Nothing is removed between the cases; each staging replaces the one before.
        EXPECT_EQ(s.b.ok("backup_restore", args), json(nullptr));
    }
    // The trimmed text does not open a file sealed with the spaces.
    EXPECT_EQ(verify(s.b, "backup-1700000000001.enc", "shop pass")["detail"], "Wrong passphrase or corrupted backup");
}

TEST(LocalBackups, VerifyLeavesNothingInTheTemporaryFolderNorTheDataFolder) {
    Shop s;
    test_support::TempDir tmp;
    const char* before = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv gave. Afterwards the pointer
    // is only asked whether it is null.
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    test_support::seal_into(s.b.db->path(), "backup-1700000000001.enc", test_support::book_image(), kPass);
    backup::Bytes garbage = test_support::database_image("CREATE TABLE t(x);");
    // Only the 16 bytes of the header text survive, so the image passes for a database at first
    // sight and fails when SQLite opens it. That takes verify down its failing path, which must
    // clean up as well.
    for (std::size_t i = 16; i < garbage.size(); ++i) garbage[i] = 0x5A;
    test_support::seal_into(s.b.db->path(), "backup-1700000000002.enc", garbage, kPass);

    EXPECT_EQ(verify(s.b, "backup-1700000000001.enc")["ok"], true);
    const json bad = verify(s.b, "backup-1700000000002.enc");
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["detail"].get<std::string>().rfind("Could not open the backup: ", 0), 0u) << bad.dump();
    // TMPDIR has pointed at this empty folder since before the files were sealed, so a decrypted
    // copy left there would show.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    // The decrypted copy lived in a private folder of the data folder, gone with the check.
    for (const auto& e : fs::directory_iterator(s.b.dir.path()))
        EXPECT_NE(e.path().filename().string().rfind(backup::kVerifyFolderPrefix, 0), 0u) << e.path();
    // A variable that was unset is unset again, not left empty, which is a different thing to
    // later tests in the same process.
    if (before) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
}

TEST(LocalBackups, StagingTwiceAppliesTheSecondAndTwoRestoresKeepBothCopies) {
    test_support::TempDir dir;
    // The marker row tells the images apart, so each file can later be asked which one it came
    // from.
    auto staged = [&](const std::string& marker) {
        const auto image = test_support::book_image("CREATE TABLE m(v); INSERT INTO m VALUES ('" + marker + "');");
        ASSERT_TRUE(backup::stage_restore(dir.db_path(), image).ok());
    };
    // Gives "none" when the table or the row is missing. Opening a file that does not exist ends
    // there too, since SQLite starts an empty database; no expected marker is "none", so the
    // comparison fails.
    auto marker = [](const fs::path& p) {
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        std::string out = "none";
        if (sqlite3_prepare_v2(db, "SELECT v FROM m", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    };
    test_support::write_bytes(dir.db_path(), test_support::book_image("CREATE TABLE m(v); INSERT INTO m VALUES ('live');"));
    staged("first");
    staged("second");
    // "first" was replaced while it was waiting and is never applied. Applying "second" moves the
    // live book aside to ferovanta.pre-restore.db.
    ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
    EXPECT_EQ(marker(dir.db_path()), "second");
    EXPECT_EQ(marker(dir.path() / "ferovanta.pre-restore.db"), "live");

    staged("third");
    ASSERT_TRUE(lib::apply_staged_restore(dir.path()).ok());
    EXPECT_EQ(marker(dir.db_path()), "third");
    // The name now holds the book that "third" replaced. The copy it held before, "live", must
    // have moved to a name of its own and not been overwritten.
    EXPECT_EQ(marker(dir.path() / "ferovanta.pre-restore.db"), "second");
    // The hyphen that ends the prefix keeps ferovanta.pre-restore.db itself out of this list.
    std::vector<fs::path> older;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("ferovanta.pre-restore-", 0) == 0) older.push_back(e.path());
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(marker(older[0]), "live");
}

TEST(DurableFiles, AFailedRenameLeavesNoTemporaryFile) {
    test_support::TempDir dir;
    // A file cannot be renamed onto a folder, so the write gets as far as its last step and fails
    // there, when the temporary file already exists.
    fs::create_directories(dir.path() / "taken" / "inside");
    const backup::Bytes bytes{1, 2, 3};
    EXPECT_FALSE(util::replace_file(dir.path(), ".partial-", "taken", bytes, 0600).ok());
    // The one entry left is the folder "taken" itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The same call under a free name succeeds, so the failure above came from the name being
    // taken.
    ASSERT_TRUE(util::replace_file(dir.path(), ".partial-", "fresh", bytes, 0600).ok());
    EXPECT_EQ(test_support::read_bytes(dir.path() / "fresh"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "fresh").c_str(), &st), 0);
    // The mask drops the bits for the file's type and leaves the permissions: only the owner may
    // read or write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ferovanta
