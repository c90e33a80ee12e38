#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ferovanta::test_support {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fv-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path db_path() const { return path_ / "ferovanta.db"; }

private:
    std::filesystem::path path_;
};

}  // namespace ferovanta::test_support
