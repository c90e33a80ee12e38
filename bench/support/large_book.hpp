// The large book every benchmark that needs one opens: a year or two of a busy shop.
//
//   - 20,001 products: 20,000 ordinary ones and one (`kLongProduct`) with a long ledger;
//   - 5,000 customers (one in ten with a name in Devanagari) and 200 suppliers;
//   - 200,000 sale invoices over two years from 2024-04-01 (about 274 a day), three in five
//     walk-in, one in ninety-seven cancelled, each with one line and its stock movement;
//   - 1,000,000 stock movements over the 20,000 products (the 200,000 sales and 800,000 purchase
//     receipts on 50,000 purchase bills), plus 100,000 on `kLongProduct` (ten a day from
//     2001-01-01, every tenth a manual adjustment with a note);
//   - 200,000 payments over the same two years (about 8,300 a month), three in four receipts, the
//     first half of the receipts raised with a sale.
//
// The rows are written with recursive CTEs; the stock figures and the per-product cache are then
// computed once by the stock rebuild. Both stages are made by the benchmarks' one generator
// (support/books.hpp, the book "large"), ANALYZEd, and kept on disk under the benchmark data folder
// (`FEROVANTA_BENCH_DATA`, else "bench-data" in the current folder) for later runs.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/books.hpp"

namespace ferovanta::bench {

inline constexpr int kProducts = 20'000;
inline constexpr int kLongProduct = kProducts + 1;
inline constexpr int kMovements = 1'000'000;
inline constexpr int kLongLedger = 100'000;
inline constexpr int kSales = 200'000;
inline constexpr int kCustomers = 5'000;
inline constexpr int kSuppliers = 200;
inline constexpr int kPurchases = 50'000;
inline constexpr int kPayments = 200'000;
inline constexpr int kDays = 730;  // from 2024-04-01

// One month of the book, for the payment history.
inline constexpr const char* kMonthFrom = "2025-01-01";
inline constexpr const char* kMonthTo = "2025-01-31";
// A date in the middle of the long ledger, for reading it from there on.
inline constexpr const char* kLongLedgerMiddle = "2014-09-09";

// The rows as written, before the stock rebuild: every derived stock figure 0 and no cache rows,
// as an old version or a damaged book leaves them. Generated on first use.
const std::filesystem::path& unbuilt_book();

// The consistent book: the unbuilt one after one stock rebuild, book("large"). Generated on first
// use. Open it read-only or work on a copy when a benchmark writes and does not roll back.
const std::filesystem::path& large_book();

// Copies the consistent book (generating it when needed) to `to`, replacing a file there and its
// write-ahead side files.
void copy_book(const std::filesystem::path& to);

}  // namespace ferovanta::bench
