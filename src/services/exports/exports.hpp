// The export files: the fifteen report and GST-return kinds and the payment history, each written
// as one CSV file into the exports folder beside the database file. Exports only ever add files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "services/payments/history.hpp"

namespace ferovanta::database {
class Conn;
class Db;
}  // namespace ferovanta::database

namespace ferovanta::services::exports {

enum class ReportKind {
    SalesRegister,
    PurchaseRegister,
    GstSummary,
    Receivables,
    Payables,
    Profit,
    Daybook,
    Gstr1B2b,
    Gstr1B2cl,
    Gstr1B2cs,
    Gstr1Cdnr,
    Gstr1Cdnur,
    Gstr1HsnB2b,
    Gstr1HsnB2c,
    Gstr3b,
};

struct ReportKindName {
    ReportKind kind;
    std::string_view name;    // what the page sends
    std::string_view prefix;  // the name with "-" for "_"; begins the file name
};

inline constexpr std::array<ReportKindName, 15> REPORT_KINDS{{
    {ReportKind::SalesRegister, "sales_register", "sales-register"},
    {ReportKind::PurchaseRegister, "purchase_register", "purchase-register"},
    {ReportKind::GstSummary, "gst_summary", "gst-summary"},
    {ReportKind::Receivables, "receivables", "receivables"},
    {ReportKind::Payables, "payables", "payables"},
    {ReportKind::Profit, "profit", "profit"},
    {ReportKind::Daybook, "daybook", "daybook"},
    {ReportKind::Gstr1B2b, "gstr1_b2b", "gstr1-b2b"},
    {ReportKind::Gstr1B2cl, "gstr1_b2cl", "gstr1-b2cl"},
    {ReportKind::Gstr1B2cs, "gstr1_b2cs", "gstr1-b2cs"},
    {ReportKind::Gstr1Cdnr, "gstr1_cdnr", "gstr1-cdnr"},
    {ReportKind::Gstr1Cdnur, "gstr1_cdnur", "gstr1-cdnur"},
    {ReportKind::Gstr1HsnB2b, "gstr1_hsn_b2b", "gstr1-hsn-b2b"},
    {ReportKind::Gstr1HsnB2c, "gstr1_hsn_b2c", "gstr1-hsn-b2c"},
    {ReportKind::Gstr3b, "gstr3b", "gstr3b"},
}};

// The kind whose name is `name` byte for byte (case and spaces count), or none.
std::optional<ReportKindName> report_kind(std::string_view name);

using Bound = std::optional<std::string>;

// The CSV text of one kind, from the connection its caller has locked: every query of the kind and
// every cell are made under that one lock. Never writes to the database.
Result<std::string> render_report_csv(ReportKind kind, database::Conn& conn, const Bound& from, const Bound& to);

// The body of `export_report`: an unknown kind is refused before anything is locked or made; the
// file is written after the lock is given back. Answers the written file's path.
Result<std::string> export_report_to_file(database::Db& db, std::string_view kind, const Bound& from, const Bound& to);

// The payment history as the payments page filters it, ten columns.
std::string payment_history_csv(const std::vector<payments::PaymentHistoryRow>& rows);
Result<std::string> export_payment_history(database::Db& db, const payments::PaymentHistoryFilter& filter);

// Writes EF BB BF and `csv` as "{prefix}-{unix millis}.csv" in the exports folder, creating the
// folder and its parents. The content goes to a temporary file in the same folder, is flushed to
// disk and then renamed, so a file under an export's name is always complete; on failure the
// temporary file is removed. Answers the full path as valid UTF-8.
Result<std::string> write_export_file(const database::Db& db, std::string_view prefix, const std::string& csv);

// Where exports and saved PDFs go: "exports" beside the database file, so a test server started
// on its own data folder writes there too. Nothing here creates it; writers do, with its parents.
std::filesystem::path exports_dir(const database::Db& db);

// Tests replace the writing of the content (to fail it part-way); empty restores write(2).
using WriteFn = std::function<long(int fd, const char* data, std::size_t size)>;
void set_write_fn_for_tests(WriteFn fn);

}  // namespace ferovanta::services::exports
