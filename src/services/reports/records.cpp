#include "services/reports/records.hpp"

#include "database/statement.hpp"

namespace ferovanta::services::reports {

using json = nlohmann::ordered_json;
using database::Row;

namespace {

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

RegisterRow RegisterRow::from_row(const Row& r) {
    return {r.get<std::string>("date"),  r.get<std::optional<std::string>>("voucher_no"),
            r.get<std::optional<std::string>>("party"), r.get<std::int64_t>("taxable"),
            r.get<std::int64_t>("tax"),   r.get<std::int64_t>("total")};
}

OutstandingRow OutstandingRow::from_row(const Row& r) {
    return {r.get<std::int64_t>("party_id"), r.get<std::string>("name"), r.get<std::optional<std::string>>("phone"),
            r.get<std::int64_t>("outstanding")};
}

DaybookRow DaybookRow::from_row(const Row& r) {
    return {r.get<std::string>("date"),
            r.get<std::string>("doc_type"),
            r.get<std::optional<std::string>>("reference"),
            r.get<std::optional<std::string>>("party"),
            r.get<std::int64_t>("value"),
            r.get<std::int64_t>("inflow"),
            r.get<std::int64_t>("outflow")};
}

DashboardPair DashboardPair::from_row(const Row& r) { return {r.get<std::string>(0), r.get<std::int64_t>(1)}; }

json to_json(const RegisterRow& row) {
    json j = json::object();
    j["date"] = row.date;
    j["voucher_no"] = opt(row.voucher_no);
    j["party"] = opt(row.party);
    j["taxable"] = row.taxable;
    j["tax"] = row.tax;
    j["total"] = row.total;
    return j;
}

json to_json(const OutstandingRow& row) {
    json j = json::object();
    j["party_id"] = row.party_id;
    j["name"] = row.name;
    j["phone"] = opt(row.phone);
    j["outstanding"] = row.outstanding;
    return j;
}

json to_json(const DaybookRow& row) {
    json j = json::object();
    j["date"] = row.date;
    j["doc_type"] = row.doc_type;
    j["reference"] = opt(row.reference);
    j["party"] = opt(row.party);
    j["value"] = row.value;
    j["inflow"] = row.inflow;
    j["outflow"] = row.outflow;
    return j;
}

json to_json(const GstSummary& s) {
    json j = json::object();
    j["output_taxable"] = s.output_taxable;
    j["output_nil_taxable"] = s.output_nil_taxable;
    j["output_cgst"] = s.output_cgst;
    j["output_sgst"] = s.output_sgst;
    j["output_igst"] = s.output_igst;
    j["input_taxable"] = s.input_taxable;
    j["input_cgst"] = s.input_cgst;
    j["input_sgst"] = s.input_sgst;
    j["input_igst"] = s.input_igst;
    return j;
}

json to_json(const ProfitSummary& s) {
    json j = json::object();
    j["revenue"] = s.revenue;
    j["cogs"] = s.cogs;
    j["gross_profit"] = s.gross_profit;
    return j;
}

json to_json(const TrendPoint& p) {
    json j = json::object();
    j["date"] = p.date;
    j["sales"] = p.sales;
    return j;
}

json to_json(const TopProduct& p) {
    json j = json::object();
    j["name"] = p.name;
    j["value"] = p.value;
    return j;
}

json to_json(const DashboardSummary& s) {
    json j = json::object();
    j["today_sales"] = s.today_sales;
    j["today_purchases"] = s.today_purchases;
    j["month_sales"] = s.month_sales;
    j["month_purchases"] = s.month_purchases;
    j["receivables"] = s.receivables;
    j["payables"] = s.payables;
    j["stock_value"] = s.stock_value;
    j["low_stock_count"] = s.low_stock_count;
    j["trend"] = to_json_array(s.trend);
    j["top_products"] = to_json_array(s.top_products);
    return j;
}

}  // namespace ferovanta::services::reports
