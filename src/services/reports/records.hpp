// The records of the reports and the dashboard. Each is written as one JSON object with its keys
// in the order of its fields; the query functions fill them and know no JSON, so the CSV exports
// can render the same rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferovanta::database {
class Row;
}

namespace ferovanta::services::reports {

// One invoice of the sales register or one bill of the purchase register.
struct RegisterRow {
    std::string date;
    std::optional<std::string> voucher_no;
    std::optional<std::string> party;  // "Walk-in" for a sale without customer; none for a purchase without supplier
    std::int64_t taxable = 0;
    std::int64_t tax = 0;
    std::int64_t total = 0;

    static RegisterRow from_row(const database::Row& r);
};

// One party with a balance other than zero.
struct OutstandingRow {
    std::int64_t party_id = 0;
    std::string name;
    std::optional<std::string> phone;
    std::int64_t outstanding = 0;  // customers: they owe the shop; suppliers: the shop owes them

    static OutstandingRow from_row(const database::Row& r);
};

// One entry of the day book; `value` is never signed, `inflow` and `outflow` tell the money.
struct DaybookRow {
    std::string date;
    std::string doc_type;
    std::optional<std::string> reference;
    std::optional<std::string> party;
    std::int64_t value = 0;
    std::int64_t inflow = 0;
    std::int64_t outflow = 0;

    static DaybookRow from_row(const database::Row& r);
};

struct GstSummary {
    std::int64_t output_taxable = 0;
    std::int64_t output_nil_taxable = 0;
    std::int64_t output_cgst = 0;
    std::int64_t output_sgst = 0;
    std::int64_t output_igst = 0;
    std::int64_t input_taxable = 0;
    std::int64_t input_cgst = 0;
    std::int64_t input_sgst = 0;
    std::int64_t input_igst = 0;
};

struct ProfitSummary {
    std::int64_t revenue = 0;
    std::int64_t cogs = 0;
    std::int64_t gross_profit = 0;
};

struct TrendPoint {
    std::string date;
    std::int64_t sales = 0;
};

struct TopProduct {
    std::string name;
    std::int64_t value = 0;
};

// A two-column dashboard row: text first, integer second, read by position.
struct DashboardPair {
    std::string text;
    std::int64_t value = 0;

    static DashboardPair from_row(const database::Row& r);
};

struct DashboardSummary {
    std::int64_t today_sales = 0;
    std::int64_t today_purchases = 0;
    std::int64_t month_sales = 0;
    std::int64_t month_purchases = 0;
    std::int64_t receivables = 0;
    std::int64_t payables = 0;
    std::int64_t stock_value = 0;
    std::int64_t low_stock_count = 0;
    std::vector<TrendPoint> trend;
    std::vector<TopProduct> top_products;
};

nlohmann::ordered_json to_json(const RegisterRow& row);
nlohmann::ordered_json to_json(const OutstandingRow& row);
nlohmann::ordered_json to_json(const DaybookRow& row);
nlohmann::ordered_json to_json(const GstSummary& s);
// The long lists as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<RegisterRow>& rows);
std::string list_json_text(const std::vector<OutstandingRow>& rows);
std::string list_json_text(const std::vector<DaybookRow>& rows);
nlohmann::ordered_json to_json(const ProfitSummary& s);
nlohmann::ordered_json to_json(const TrendPoint& p);
nlohmann::ordered_json to_json(const TopProduct& p);
nlohmann::ordered_json to_json(const DashboardSummary& s);

// A list of records as a JSON array, in list order.
template <class T>
nlohmann::ordered_json to_json_array(const std::vector<T>& rows) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : rows) out.push_back(to_json(r));
    return out;
}

}  // namespace ferovanta::services::reports
