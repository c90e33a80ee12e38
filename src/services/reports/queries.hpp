// The report and dashboard queries. Each runs on the connection its caller has locked (the
// dashboard locks the handle itself), never writes, opens no transaction and knows no JSON.
//
// A period is two optional texts compared as text with `doc_date`, both ends inclusive; an absent
// end leaves its side open and any text, empty or malformed, is a bound like any other. Every
// dated statement writes it as `doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')`: no text
// sorts below '' nor above a blob, so this keeps the meaning of "?1 IS NULL OR doc_date >= ?1"
// while letting the planner walk the date index instead of the whole book.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "services/reports/records.hpp"

namespace ferovanta::database {
class Conn;
class Db;
}  // namespace ferovanta::database

namespace ferovanta::services::reports {

// +1 for an invoice, -1 for a credit note, of the sale aliased `s`.
inline constexpr std::string_view SALES_SIGN_SQL = "(CASE s.doc_type WHEN 'sale' THEN 1 ELSE -1 END)";
// The sales a period counts: live, not cancelled, dated within ?1..?2.
inline constexpr std::string_view SALES_PERIOD_SQL =
    "s.deleted_at IS NULL AND s.status <> 'cancelled' "
    "AND s.doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')";
// +1 for a bill, -1 for a debit note, of the purchase aliased `p`.
inline constexpr std::string_view PURCHASES_SIGN_SQL = "(CASE p.doc_type WHEN 'purchase' THEN 1 ELSE -1 END)";

// The buyer's GSTIN the sale (aliased `s`) was made for, as kept with it: '' when the buyer had
// none, a walk-in included. A voucher written without it (by a release before it was kept) has its
// customer's (aliased `c`, left-joined) as it stands.
inline constexpr std::string_view BUYER_GSTIN_SQL = "COALESCE(s.buyer_gstin, c.gstin, '')";
// The sale was made for a buyer with a GSTIN. Always 0 or 1, never NULL.
inline constexpr std::string_view REGISTERED_CUSTOMER_SQL = "(TRIM(COALESCE(s.buyer_gstin, c.gstin, '')) <> '')";
// An inter-state voucher whose invoice is larger than one lakh rupees: a credit note is sized by the
// invoice it returns (aliased `o`, whatever that invoice's state now), else by its own total.
inline constexpr std::string_view B2CL_SQL = "(s.is_interstate = 1 AND COALESCE(o.total, s.total) > 10000000)";
// The state the voucher was billed for, as kept with it. A voucher written without it (by a
// release before it was kept) has none: then the customer's state, else the state in the
// customer's GSTIN, else the shop's own.
inline constexpr std::string_view PLACE_OF_SUPPLY_SQL =
    "COALESCE(s.place_of_supply_state, c.state_code, SUBSTR(c.gstin, 1, 2), "
    "(SELECT state_code FROM company_profile WHERE id = 1))";

// What a report answers when a figure the program forms from the sums would leave 64 bits.
inline constexpr std::string_view kFiguresTooLarge = "The figures of this period are too large to add up.";

// The statement texts, for the plan checks and the benchmarks.
const std::string& sales_register_sql();
const std::string& purchase_register_sql();
const std::string& receivables_sql();
const std::string& payables_sql();
const std::string& daybook_sql();
const std::string& gst_output_sql();
const std::string& gst_input_sql();
const std::string& profit_sql();
// The dashboard's six statements that take dates.
std::vector<std::string_view> dashboard_dated_sql();
// The dashboard's receivables and payables statements, in that order.
std::array<std::string, 2> dashboard_balance_sql();

using Bound = std::optional<std::string>;

Result<std::vector<RegisterRow>> sales_register(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::vector<RegisterRow>> purchase_register(database::Conn& conn, const Bound& from, const Bound& to);
// Live parties whose balance is not exactly zero, by name without regard to letter case.
Result<std::vector<OutstandingRow>> receivables(database::Conn& conn);
Result<std::vector<OutstandingRow>> payables(database::Conn& conn);
// By date, then by label; entries with the same date and label in the engine's order.
Result<std::vector<DaybookRow>> daybook(database::Conn& conn, const Bound& from, const Bound& to);
// The same entries in the same order, each handed to `fn` as it is read and not kept.
Status each_daybook_entry(database::Conn& conn, const Bound& from, const Bound& to,
                          const std::function<void(const DaybookRow&)>& fn);
Result<GstSummary> gst_summary(database::Conn& conn, const Bound& from, const Bound& to);
Result<ProfitSummary> profit(database::Conn& conn, const Bound& from, const Bound& to);

// Locks `db` for all ten of its statements, so the figures describe one state of the books, and
// releases it before it returns.
Result<DashboardSummary> dashboard_summary(database::Db& db, const std::string& today, const std::string& month_start,
                                           const std::string& trend_from);

}  // namespace ferovanta::services::reports
