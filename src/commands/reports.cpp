#include "commands/reports.hpp"

#include "database/db.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::commands {

namespace reports = services::reports;
using json = nlohmann::ordered_json;

namespace {

// Runs a dated query on the locked connection with `from` and `to` exactly as sent; the JSON is
// written only once the lock is given back.
template <class F>
Result<json> dated(const Call& call, F query) {
    const auto& from = call.args.opt_text("from");
    const auto& to = call.args.opt_text("to");
    FV_ASSIGN(const auto result, call.args.db().read([&](database::Conn& c) { return query(c, from, to); }));
    return reports::to_json(result);
}

// A year's register or day book runs to hundreds of thousands of rows: written as text.
template <class F>
Result<Written> dated_list(const Call& call, F query) {
    const auto& from = call.args.opt_text("from");
    const auto& to = call.args.opt_text("to");
    FV_ASSIGN(const auto rows, call.args.db().read([&](database::Conn& c) { return query(c, from, to); }));
    return Written{reports::list_json_text(rows)};
}

template <class F>
Result<Written> balances(const Call& call, F query) {
    FV_ASSIGN(const auto rows, call.args.db().read([&](database::Conn& c) { return query(c); }));
    return Written{reports::list_json_text(rows)};
}

}  // namespace

Result<json> dashboard_summary(const Call& call) {
    FV_ASSIGN(const reports::DashboardSummary d,
              reports::dashboard_summary(call.args.db(), call.args.text("today"), call.args.text("month_start"),
                                         call.args.text("trend_from")));
    return reports::to_json(d);
}

Result<Written> report_sales_register(const Call& call) { return dated_list(call, reports::sales_register); }
Result<Written> report_purchase_register(const Call& call) { return dated_list(call, reports::purchase_register); }
Result<json> report_gst_summary(const Call& call) { return dated(call, reports::gst_summary); }
Result<json> report_profit(const Call& call) { return dated(call, reports::profit); }
Result<Written> report_daybook(const Call& call) { return dated_list(call, reports::daybook); }
Result<Written> report_receivables(const Call& call) { return balances(call, reports::receivables); }
Result<Written> report_payables(const Call& call) { return balances(call, reports::payables); }

}  // namespace ferovanta::commands
