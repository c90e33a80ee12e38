// Writes the large book of the benchmarks to a given path, for a benchmark that opens it in the
// real program (put it at $XDG_DATA_HOME/<application id>/ferovanta.db):
//
//   ferovanta-bench-book PATH
//
// The book is generated once into the benchmark data folder (FEROVANTA_BENCH_DATA, else
// ./bench-data) and copied from there on later runs.
#include <cstdio>
#include <filesystem>

#include "support/large_book.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ferovanta-bench-book PATH\n");
        return 2;
    }
    const std::filesystem::path to = std::filesystem::absolute(argv[1]);
    ferovanta::bench::copy_book(to);
    std::printf("%s\n", to.c_str());
    return 0;
}
