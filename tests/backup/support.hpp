// Small books and sealed files for the backup tests.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "backup/format.hpp"
#include "backup/local.hpp"
#include "database/db.hpp"
#include "database/migrations.hpp"
#include "test_support/temp_dir.hpp"

namespace ferovanta::test_support {

inline backup::Bytes read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return backup::Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& p, const backup::Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The file of a database made by running `sql`.
inline backup::Bytes database_image(const std::string& sql) {
    TempDir dir;
    const auto path = dir.path() / "image.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return read_bytes(path);
}

// The file of a book of this program (every migration applied), with what `sql` then adds. With
// the foreign keys off, rows need only their columns that may not be NULL.
inline backup::Bytes book_image(const std::string& sql = {}) {
    TempDir dir;
    const auto path = dir.path() / "book.db";
    {
        auto db = database::Db::open(path);
        EXPECT_TRUE(db.ok());
        if (!db.ok()) return {};
        EXPECT_TRUE(database::run_migrations(*db.value()).ok());
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return read_bytes(path);
}

// Seals `image` into `name` in the backups folder of the books at `db_path`.
inline void seal_into(const std::filesystem::path& db_path, const std::string& name, const backup::Bytes& image,
                      const std::string& passphrase) {
    auto sealed = backup::seal_backup(image, passphrase);
    ASSERT_TRUE(sealed.ok());
    std::filesystem::create_directories(backup::backups_dir(db_path));
    write_bytes(backup::backups_dir(db_path) / name, sealed.value());
}

}  // namespace ferovanta::test_support
