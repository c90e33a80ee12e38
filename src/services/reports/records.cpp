/*
 * Reads query rows into report records and writes those records as JSON. The query functions hand
 * the `from_row` readers to the connection, and the filled records later go to `to_json` or
 * `list_json_text`. For the register, outstanding and day book records one `fields` overload holds
 * the keys, and both the JSON tree and the direct text are made through it, so the two cannot
 * differ in keys or order. The summaries are built key by key instead.
 */
#include "services/reports/records.hpp"

#include "database/statement.hpp"
#include "util/json_writer.hpp"

namespace ferovanta::services::reports {

using json = nlohmann::ordered_json;
using database::Row;

// Columns are found by name, so both register statements must give theirs these six names,
// whatever their order in the SELECT.
RegisterRow RegisterRow::from_row(const Row& r) {
    return {r.get<std::string>("date"),  r.get<std::optional<std::string>>("voucher_no"),
            r.get<std::optional<std::string>>("party"), r.get<std::int64_t>("taxable"),
            r.get<std::int64_t>("tax"),   r.get<std::int64_t>("total")};
}

OutstandingRow OutstandingRow::from_row(const Row& r) {
    return {r.get<std::int64_t>("party_id"), r.get<std::string>("name"), r.get<std::optional<std::string>>("phone"),
            r.get<std::int64_t>("outstanding")};
}

// The order must match the first branch of `daybook_sql`. Columns 4 to 6 are all integers, so
// swapping inflow and outflow there would be read without an error.
DaybookRow DaybookRow::from_row(const Row& r) {
    // By position: a year has hundreds of thousands of entries, and finding a column by its name
    // asks the engine for every column's name under its lock, seven times a row.
    return {r.get<std::string>(0),
            r.get<std::string>(1),
            r.get<std::optional<std::string>>(2),
            r.get<std::optional<std::string>>(3),
            r.get<std::int64_t>(4),
            r.get<std::int64_t>(5),
            r.get<std::int64_t>(6)};
}

DashboardPair DashboardPair::from_row(const Row& r) { return {r.get<std::string>(0), r.get<std::int64_t>(1)}; }

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out>
void fields(Out& out, const RegisterRow& row) {
    out.field("date", row.date);
    out.field("voucher_no", row.voucher_no);
    out.field("party", row.party);
    out.field("taxable", row.taxable);
    out.field("tax", row.tax);
    out.field("total", row.total);
}

template <class Out>
void fields(Out& out, const OutstandingRow& row) {
    out.field("party_id", row.party_id);
    out.field("name", row.name);
    out.field("phone", row.phone);
    out.field("outstanding", row.outstanding);
}

template <class Out>
void fields(Out& out, const DaybookRow& row) {
    out.field("date", row.date);
    out.field("doc_type", row.doc_type);
    out.field("reference", row.reference);
    out.field("party", row.party);
    out.field("value", row.value);
    out.field("inflow", row.inflow);
    out.field("outflow", row.outflow);
}

template <class Row>
json tree(const Row& row) {
    // `fields` is an overloaded template and cannot be passed by its name; the generic lambda lets
    // the overload be picked for whatever writer arrives. `Row` is the record type here and hides
    // `database::Row`.
    return util::tree_of(row, [](auto& out, const Row& r) { fields(out, r); });
}

template <class Row>
std::string text(const std::vector<Row>& rows, std::size_t bytes_per_row) {
    return util::list_text(rows, [](auto& out, const Row& r) { fields(out, r); }, bytes_per_row);
}

}  // namespace

json to_json(const RegisterRow& row) { return tree(row); }
json to_json(const OutstandingRow& row) { return tree(row); }
json to_json(const DaybookRow& row) { return tree(row); }

std::string list_json_text(const std::vector<RegisterRow>& rows) { return text(rows, 120); }
std::string list_json_text(const std::vector<OutstandingRow>& rows) { return text(rows, 100); }
std::string list_json_text(const std::vector<DaybookRow>& rows) { return text(rows, 140); }

json to_json(const GstSummary& s) {
    // An ordered object keeps its keys as inserted, so the order of these assignments is the order
    // in the reply.
    json j = json::object();
    j["output_taxable"] = s.output_taxable;
    // Already inside `output_taxable`: the query sums the zero-rated lines a second time on their
    // own, so adding the two would count them twice.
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
    // Taken as `profit` worked it out, since the check that the difference fits in 64 bits is made
    // there.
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
    // An empty list comes out as [] and not as null, because the helper starts from an array.
    j["trend"] = to_json_array(s.trend);
    j["top_products"] = to_json_array(s.top_products);
    return j;
}

}  // namespace ferovanta::services::reports
