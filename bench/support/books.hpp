// The books the benchmarks run on, all made by one generator from one table (books.cpp). A book is
// migrated and seeded as the program does it, then filled with SQL's own recursive CTEs in one
// transaction on a raw connection, then ANALYZEd, as a book that has been in use has its
// statistics. It is made once into the benchmark data folder (FEROVANTA_BENCH_DATA, else
// "bench-data" in the current folder) and reused; a half-made one is thrown away and made again.
//
//   name          what it holds
//   large         the large book (support/large_book.hpp): 200,000 sales, 1,000,000 movements,
//                 200,000 payments, stock costed by the stock rebuild
//   reports       one year: 250,000 sales with 1,000,000 lines, 30,000 purchases, 100,000
//                 payments, 10,000 expenses over 5,000 customers, 200 suppliers, 20,000 products
//   reports-3y    the same parties and products, three years of vouchers (three times as many)
//   purchases     20,001 products, 200 suppliers, 50,000 purchases (the first 5,000 supplier 1's,
//                 numbered bills), 1,000,000 movements
//   trade_preview 20,000 products with SKUs and barcodes, one partner's pending 500-line invoice
//
// `ferovanta-bench-book [NAME] PATH` writes a copy of one of them for a window benchmark.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "database/db.hpp"

namespace ferovanta::bench {

struct BookSize {
    std::string_view name;  // its folder under data_dir()
    std::string_view holds;
};

// The table, in the order above.
std::span<const BookSize> book_sizes();

// The folder the books are kept in.
std::filesystem::path data_dir();

// The book's "ferovanta.db", made on first use. Dies on a name that is not in the table.
const std::filesystem::path& book(std::string_view name);

// The book opened as the program opens it.
std::shared_ptr<database::Db> open_book(std::string_view name);

// Copies the book (making it when needed) to `to`, replacing a file there and its write-ahead
// side files.
void copy_book(std::string_view name, const std::filesystem::path& to);

// The reports book of FEROVANTA_BENCH_YEARS years (1 when unset): "reports" or "reports-3y".
std::string reports_book_name();

}  // namespace ferovanta::bench
