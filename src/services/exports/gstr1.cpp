#include "services/exports/gstr1.hpp"

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/format.hpp"
#include "services/reports/queries.hpp"
#include "util/text.hpp"

namespace ferovanta::services::exports {

namespace {

using database::Row;
using reports::B2CL_SQL;
using reports::PLACE_OF_SUPPLY_SQL;
using reports::REGISTERED_CUSTOMER_SQL;
using reports::SALES_PERIOD_SQL;
using reports::SALES_SIGN_SQL;

std::string text_or_empty(const Row& r, std::string_view name) {
    return r.get<std::optional<std::string>>(name).value_or(std::string());
}

// "NOT registered AND large inter-state": the unregistered side of B2CL and CDNUR.
std::string unregistered_large() { return fmt::format("NOT {} AND {}", REGISTERED_CUSTOMER_SQL, B2CL_SQL); }

}  // namespace

Result<Gstr1DocumentRow> Gstr1DocumentRow::from_row(const Row& r) {
    Gstr1DocumentRow d;
    d.gstin = text_or_empty(r, "gstin");
    d.receiver = text_or_empty(r, "receiver");
    d.doc_no = text_or_empty(r, "doc_no");
    d.doc_date = r.get<std::string>("doc_date");
    d.doc_value = r.get<std::int64_t>("doc_value");
    d.place_of_supply = r.get<std::optional<std::string>>("place_of_supply");
    d.rate = r.get<std::int64_t>("rate");
    d.taxable = r.get<std::int64_t>("taxable");
    d.cgst = r.get<std::int64_t>("cgst");
    d.sgst = r.get<std::int64_t>("sgst");
    d.igst = r.get<std::int64_t>("igst");
    if (r.error()) return *r.error();
    return d;
}

Result<Gstr1RateRow> Gstr1RateRow::from_row(const Row& r) {
    Gstr1RateRow g;
    g.place_of_supply = r.get<std::optional<std::string>>("place_of_supply");
    g.rate = r.get<std::int64_t>("rate");
    g.taxable = r.get<std::int64_t>("taxable");
    g.cgst = r.get<std::int64_t>("cgst");
    g.sgst = r.get<std::int64_t>("sgst");
    g.igst = r.get<std::int64_t>("igst");
    if (r.error()) return *r.error();
    return g;
}

std::vector<std::vector<csv::Cell>> Gstr1RateRow::to_cells(const std::vector<Gstr1RateRow>& rows) {
    std::vector<std::vector<csv::Cell>> out;
    out.reserve(rows.size());
    for (const auto& g : rows) {
        out.push_back({"OE", format::place_of_supply(g.place_of_supply), "", csv::rate(g.rate),
                       csv::amount(g.taxable), csv::amount(0), ""});
    }
    return out;
}

Result<Gstr1HsnRow> Gstr1HsnRow::from_row(const Row& r) {
    Gstr1HsnRow h;
    h.hsn = r.get<std::string>("hsn");
    h.description = r.get<std::string>("description");
    h.unit_symbol = r.get<std::optional<std::string>>("unit_symbol");
    h.unit_name = r.get<std::optional<std::string>>("unit_name");
    h.quantity = r.get<std::int64_t>("quantity");
    h.rate = r.get<std::int64_t>("rate");
    h.total_value = r.get<std::int64_t>("total_value");
    h.taxable = r.get<std::int64_t>("taxable");
    h.cgst = r.get<std::int64_t>("cgst");
    h.sgst = r.get<std::int64_t>("sgst");
    h.igst = r.get<std::int64_t>("igst");
    if (r.error()) return *r.error();
    return h;
}

const std::vector<UqcCode>& uqc_codes() {
    // The return's own spelling, "MILILITRE" included.
    static const std::vector<UqcCode> codes = {
        {"PCS-PIECES", {"pc", "pcs", "piece", "pieces"}},
        {"NOS-NUMBERS", {"no", "nos", "number", "numbers"}},
        {"KGS-KILOGRAMS", {"kg", "kgs", "kilogram", "kilograms"}},
        {"GMS-GRAMMES", {"g", "gm", "gms", "gram", "grams"}},
        {"LTR-LITRES", {"l", "ltr", "litre", "liter", "litres", "liters"}},
        {"MLT-MILILITRE", {"ml", "millilitre", "millilitres"}},
        {"MTR-METERS", {"m", "mtr", "meter", "metre", "meters", "metres"}},
        {"CMS-CENTIMETERS", {"cm", "cms", "centimeter", "centimeters"}},
        {"BOX-BOX", {"box", "boxes"}},
        {"DOZ-DOZENS", {"doz", "dzn", "dozen", "dozens"}},
        {"PRS-PAIRS", {"prs", "pair", "pairs"}},
        {"SET-SETS", {"set", "sets"}},
        {"BAG-BAGS", {"bag", "bags"}},
        {"BDL-BUNDLES", {"bdl", "bundle", "bundles"}},
        {"ROL-ROLLS", {"rol", "roll", "rolls"}},
        {"PAC-PACKS", {"pac", "pkt", "pack", "packs", "packet", "packets"}},
        {"BTL-BOTTLES", {"btl", "bottle", "bottles"}},
        {"CTN-CARTONS", {"ctn", "carton", "cartons"}},
        {"TON-TONNES", {"ton", "tonne", "tonnes"}},
        {"QTL-QUINTAL", {"qtl", "quintal", "quintals"}},
        {"SQM-SQUARE METERS", {"sqm", "sq m", "square meter", "square meters"}},
        {"SQF-SQUARE FEET", {"sqft", "sq ft", "square feet"}},
        {"UNT-UNITS", {"unit", "units"}},
    };
    return codes;
}

std::string_view uqc_for(const std::optional<std::string>& symbol, const std::optional<std::string>& name) {
    for (const auto* candidate : {&symbol, &name}) {
        if (!*candidate) break;
        std::string word = util::trim_ws(**candidate);
        for (char& ch : word) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        for (const auto& u : uqc_codes()) {
            for (std::string_view w : u.words) {
                if (w == word) return u.code;
            }
        }
    }
    return "OTH-OTHERS";
}

std::string gstr1_document_sql(std::string_view customer_filter) {
    return fmt::format(
        "SELECT c.gstin AS gstin, c.name AS receiver, s.invoice_no AS doc_no, s.doc_date AS doc_date, "
        "s.total AS doc_value, {} AS place_of_supply, i.tax_rate AS rate, "
        "SUM(i.taxable_value) AS taxable, SUM(i.cgst_amount) AS cgst, "
        "SUM(i.sgst_amount) AS sgst, SUM(i.igst_amount) AS igst "
        "FROM sale_items i "
        "JOIN sales s ON s.id = i.sale_id "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "LEFT JOIN sales o ON o.id = s.original_sale_id "
        "WHERE {} AND s.doc_type = ?3 AND {} "
        "GROUP BY s.id, i.tax_rate "
        "ORDER BY s.doc_date, s.id, i.tax_rate",
        PLACE_OF_SUPPLY_SQL, SALES_PERIOD_SQL, customer_filter);
}

std::string gstr1_b2cs_sql() {
    return fmt::format(
        "SELECT {0} AS place_of_supply, i.tax_rate AS rate, "
        "SUM({1} * i.taxable_value) AS taxable, SUM({1} * i.cgst_amount) AS cgst, "
        "SUM({1} * i.sgst_amount) AS sgst, SUM({1} * i.igst_amount) AS igst "
        "FROM sale_items i "
        "JOIN sales s ON s.id = i.sale_id "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "LEFT JOIN sales o ON o.id = s.original_sale_id "
        "WHERE {2} AND NOT {3} AND NOT {4} "
        "GROUP BY place_of_supply, i.tax_rate "
        "ORDER BY place_of_supply, i.tax_rate",
        PLACE_OF_SUPPLY_SQL, SALES_SIGN_SQL, SALES_PERIOD_SQL, REGISTERED_CUSTOMER_SQL, B2CL_SQL);
}

std::string gstr1_hsn_sql() {
    return fmt::format(
        "SELECT COALESCE(NULLIF(TRIM(p.hsn_code), ''), '') AS hsn, "
        "MIN(p.name) AS description, MIN(u.symbol) AS unit_symbol, MIN(u.name) AS unit_name, "
        "SUM({0} * i.base_quantity) AS quantity, i.tax_rate AS rate, "
        "SUM({0} * i.line_total) AS total_value, SUM({0} * i.taxable_value) AS taxable, "
        "SUM({0} * i.cgst_amount) AS cgst, SUM({0} * i.sgst_amount) AS sgst, "
        "SUM({0} * i.igst_amount) AS igst "
        "FROM sale_items i "
        "JOIN sales s ON s.id = i.sale_id "
        "JOIN products p ON p.id = i.product_id "
        "LEFT JOIN units u ON u.id = p.base_unit_id "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE {1} AND {2} = ?3 "
        "GROUP BY hsn, p.base_unit_id, i.tax_rate "
        "ORDER BY hsn, i.tax_rate",
        SALES_SIGN_SQL, SALES_PERIOD_SQL, REGISTERED_CUSTOMER_SQL);
}

Result<std::vector<Gstr1DocumentRow>> gstr1_document_rows(database::Conn& conn, std::string_view doc_type,
                                                          std::string_view customer_filter, const Bound& from,
                                                          const Bound& to) {
    return conn.query_all(gstr1_document_sql(customer_filter), {from, to, doc_type}, Gstr1DocumentRow::from_row);
}

Result<std::vector<Gstr1RateRow>> gstr1_b2cs_rows(database::Statement& stmt) {
    std::vector<Gstr1RateRow> rows;
    for (;;) {
        FV_ASSIGN(const bool has_row, stmt.step());
        if (!has_row) return rows;
        FV_ASSIGN(Gstr1RateRow row, Gstr1RateRow::from_row(stmt.row()));
        rows.push_back(std::move(row));
    }
}

namespace {

using Cells = std::vector<csv::Cell>;

template <class F>
Result<std::string> document_csv(database::Conn& conn, std::string_view doc_type, std::string_view filter,
                                 const Bound& from, const Bound& to, const std::vector<std::string_view>& header,
                                 F cells) {
    FV_ASSIGN(const auto rows, gstr1_document_rows(conn, doc_type, filter, from, to));
    std::string out;
    csv::TableWriter w(out, header);
    for (const auto& d : rows) w.row(cells(d));
    return out;
}

}  // namespace

Result<std::string> gstr1_b2b_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    return document_csv(conn, "sale", REGISTERED_CUSTOMER_SQL, from, to,
                        {"GSTIN/UIN of Recipient", "Receiver Name", "Invoice Number", "Invoice date", "Invoice Value",
                         "Place Of Supply", "Reverse Charge", "Applicable % of Tax Rate", "Invoice Type",
                         "E-Commerce GSTIN", "Rate", "Taxable Value", "Cess Amount"},
                        [](const Gstr1DocumentRow& d) -> Cells {
                            return {d.gstin, d.receiver, d.doc_no, format::gst_date(d.doc_date),
                                    csv::amount(d.doc_value), format::place_of_supply(d.place_of_supply), "N", "",
                                    "Regular B2B", "", csv::rate(d.rate), csv::amount(d.taxable), csv::amount(0)};
                        });
}

Result<std::string> gstr1_b2cl_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    return document_csv(conn, "sale", unregistered_large(), from, to,
                        {"Invoice Number", "Invoice date", "Invoice Value", "Place Of Supply",
                         "Applicable % of Tax Rate", "Rate", "Taxable Value", "Cess Amount", "E-Commerce GSTIN"},
                        [](const Gstr1DocumentRow& d) -> Cells {
                            return {d.doc_no, format::gst_date(d.doc_date), csv::amount(d.doc_value),
                                    format::place_of_supply(d.place_of_supply), "", csv::rate(d.rate),
                                    csv::amount(d.taxable), csv::amount(0), ""};
                        });
}

Result<std::string> gstr1_cdnr_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    return document_csv(conn, "sale_return", REGISTERED_CUSTOMER_SQL, from, to,
                        {"GSTIN/UIN of Recipient", "Receiver Name", "Note Number", "Note Date", "Note Type",
                         "Place Of Supply", "Reverse Charge", "Note Supply Type", "Note Value",
                         "Applicable % of Tax Rate", "Rate", "Taxable Value", "Cess Amount"},
                        [](const Gstr1DocumentRow& d) -> Cells {
                            return {d.gstin, d.receiver, d.doc_no, format::gst_date(d.doc_date), "C",
                                    format::place_of_supply(d.place_of_supply), "N", "Regular B2B",
                                    csv::amount(d.doc_value), "", csv::rate(d.rate), csv::amount(d.taxable),
                                    csv::amount(0)};
                        });
}

Result<std::string> gstr1_cdnur_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    return document_csv(conn, "sale_return", unregistered_large(), from, to,
                        {"UR Type", "Note Number", "Note Date", "Note Type", "Place Of Supply", "Note Value",
                         "Applicable % of Tax Rate", "Rate", "Taxable Value", "Cess Amount"},
                        [](const Gstr1DocumentRow& d) -> Cells {
                            return {"B2CL", d.doc_no, format::gst_date(d.doc_date), "C",
                                    format::place_of_supply(d.place_of_supply), csv::amount(d.doc_value), "",
                                    csv::rate(d.rate), csv::amount(d.taxable), csv::amount(0)};
                        });
}

Result<std::string> gstr1_b2cs_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    FV_ASSIGN(database::Statement stmt, conn.prepare_cached(gstr1_b2cs_sql()));
    FV_CHECK(stmt.bind({from, to}));
    FV_ASSIGN(const auto rows, gstr1_b2cs_rows(stmt));
    return csv::render_table({"Type", "Place Of Supply", "Applicable % of Tax Rate", "Rate", "Taxable Value",
                              "Cess Amount", "E-Commerce GSTIN"},
                             Gstr1RateRow::to_cells(rows));
}

Result<std::string> gstr1_hsn_csv(database::Conn& conn, bool registered, const Bound& from, const Bound& to) {
    FV_ASSIGN(const auto rows,
              conn.query_all(gstr1_hsn_sql(), {from, to, registered ? 1 : 0}, Gstr1HsnRow::from_row));
    std::string out;
    csv::TableWriter w(out, {"HSN", "Description", "UQC", "Total Quantity", "Total Value", "Rate", "Taxable Value",
                             "Integrated Tax Amount", "Central Tax Amount", "State/UT Tax Amount", "Cess Amount"});
    // The return runs IGST, CGST, SGST here.
    for (const auto& h : rows) {
        w.row({h.hsn, h.description, uqc_for(h.unit_symbol, h.unit_name), csv::quantity(h.quantity),
               csv::amount(h.total_value), csv::rate(h.rate), csv::amount(h.taxable), csv::amount(h.igst),
               csv::amount(h.cgst), csv::amount(h.sgst), csv::amount(0)});
    }
    return out;
}

}  // namespace ferovanta::services::exports
