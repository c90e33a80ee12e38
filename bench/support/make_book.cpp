// Writes a copy of one of the benchmarks' books to a given path, for a benchmark that opens it in
// the real program (put it at $XDG_DATA_HOME/<application id>/ferovanta.db):
//
//   ferovanta-bench-book [NAME] PATH      NAME from the table below, "large" when left out
//   ferovanta-bench-book --list           the table
//
// The book is generated once into the benchmark data folder (FEROVANTA_BENCH_DATA, else
// ./bench-data) and copied from there on later runs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/books.hpp"

int main(int argc, char** argv) {
    namespace bench = ferovanta::bench;
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const bench::BookSize& size : bench::book_sizes()) {
            std::printf("%-14.*s %.*s\n", static_cast<int>(size.name.size()), size.name.data(),
                        static_cast<int>(size.holds.size()), size.holds.data());
        }
        return 0;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ferovanta-bench-book [NAME] PATH | --list\n");
        return 2;
    }
    const std::string name = argc == 3 ? argv[1] : "large";
    bool known = false;
    for (const bench::BookSize& size : bench::book_sizes()) known = known || size.name == name;
    if (!known) {
        std::fprintf(stderr, "no book named %s: ferovanta-bench-book --list names them\n", name.c_str());
        return 2;
    }
    const std::filesystem::path to = std::filesystem::absolute(argv[argc - 1]);
    bench::copy_book(name, to);
    std::printf("%s\n", to.c_str());
    return 0;
}
