// Export tests: the file an export answered, read back as bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reports/support.hpp"

namespace ferovanta::exports_test {

using reports_test::json;
using test_support::Books;
namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An expected file written with "\n" line ends, as the exports write it: the byte-order mark,
// then every line ended by CR LF.
inline std::string csv_file(const std::string& lines) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The names of the files in a folder, sorted; none when the folder is missing.
inline std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

inline fs::path exports_of(Books& b) { return b.dir.path() / "exports"; }

}  // namespace ferovanta::exports_test
