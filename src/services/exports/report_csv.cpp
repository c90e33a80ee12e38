// The report files: the registers, balances, day book, GST summary, profit and GSTR-3B, each from
// the same query as its report, with the dates as stored.
#include <fmt/format.h>

#include "database/db.hpp"
#include "services/exports/csv.hpp"
#include "services/exports/exports.hpp"
#include "services/exports/gstr1.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::services::exports {

namespace {

namespace reports = services::reports;
using csv::amount;
using csv::Cell;

// The sums and differences the file forms itself; SQLite has already refused a column sum that
// leaves 64 bits, but two such sums may still add past it.
struct Checked {
    // Stays set once any sum has overflowed, so one status() call after the last figure covers
    // them all.
    bool overflow = false;
    std::int64_t add(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        // The builtin stands left of || so that it runs even after an earlier overflow; the other
        // way round it would be skipped and r left at 0. On overflow r is the wrapped result,
        // meaningless unless status() passes.
        overflow = __builtin_add_overflow(a, b, &r) || overflow;
        return r;
    }
    std::int64_t sub(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        overflow = __builtin_sub_overflow(a, b, &r) || overflow;
        return r;
    }
    Status status() const {
        if (overflow) return AppError::message(std::string(reports::kFiguresTooLarge));
        return {};
    }
};

Result<std::string> register_csv(const std::vector<reports::RegisterRow>& rows) {
    std::string out;
    csv::TableWriter w(out, {"Date", "Voucher No", "Party", "Taxable", "Tax", "Total"});
    for (const auto& r : rows)
        w.row({r.date, csv::text(r.voucher_no), csv::text(r.party), amount(r.taxable), amount(r.tax), amount(r.total)});
    return out;
}

Result<std::string> balances_csv(const std::vector<reports::OutstandingRow>& rows) {
    std::string out;
    csv::TableWriter w(out, {"Name", "Phone", "Outstanding"});
    for (const auto& r : rows) w.row({r.name, csv::text(r.phone), amount(r.outstanding)});
    return out;
}

Result<std::string> daybook_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    // Written as the entries are read: a year holds hundreds of thousands of them, and the file's
    // text is all that needs to be kept. One row of cells is reused, so a line costs no allocation.
    std::string out;
    csv::TableWriter w(out, {"Date", "Type", "Reference", "Party", "Value", "Money in", "Money out"});
    // Seven cells for the seven headings above, matched by position alone: a new column must
    // change the header, this count and the indexes in the callback together.
    std::vector<Cell> cells(7, Cell(std::string()));
    // The callback appends to the text while the entries are still being read, so a failure part
    // way leaves it incomplete; the error is returned in its place.
    FV_CHECK(reports::each_daybook_entry(conn, from, to, [&](const reports::DaybookRow& r) {
        cells[0].text = r.date;
        cells[1].text = r.doc_type;
        cells[2] = csv::text(r.reference);
        cells[3] = csv::text(r.party);
        cells[4] = amount(r.value);
        cells[5] = amount(r.inflow);
        cells[6] = amount(r.outflow);
        w.row(cells);
    }));
    return out;
}

Result<std::string> gst_summary_csv(const reports::GstSummary& g) {
    Checked c;
    // Heads of 900, 900 and 0 give 1800. Each may fit 64 bits while their sum does not, hence the
    // checked adds.
    const std::int64_t out_total = c.add(c.add(g.output_cgst, g.output_sgst), g.output_igst);
    const std::int64_t in_total = c.add(c.add(g.input_cgst, g.input_sgst), g.input_igst);
    // The net cells are computed while the table is built, so a finished table may already hold
    // wrapped figures. Input above output gives a negative net, 1800 less 2500 being -700, with no
    // clamp at zero.
    const std::vector<std::vector<Cell>> rows = {
        {"Output (sales less credit notes)", amount(g.output_taxable), amount(g.output_cgst), amount(g.output_sgst),
         amount(g.output_igst), amount(out_total)},
        {"Input (registered purchases less debit notes)", amount(g.input_taxable), amount(g.input_cgst),
         amount(g.input_sgst), amount(g.input_igst), amount(in_total)},
        {"Net payable", "", amount(c.sub(g.output_cgst, g.input_cgst)), amount(c.sub(g.output_sgst, g.input_sgst)),
         amount(c.sub(g.output_igst, g.input_igst)), amount(c.sub(out_total, in_total))},
    };
    // Has to follow the building of the rows, since the last subtractions happen in there; asked
    // earlier, it would miss them.
    FV_CHECK(c.status());
    return csv::render_table({"Direction", "Taxable", "CGST", "SGST", "IGST", "Total tax"}, rows);
}

Result<std::string> profit_csv(const reports::ProfitSummary& p) {
    return csv::render_table({"Revenue", "Cost of goods sold", "Gross profit"},
                             {{amount(p.revenue), amount(p.cogs), amount(p.gross_profit)}});
}

Result<std::string> gstr3b_csv(const reports::GstSummary& g) {
    // Nil-rated value moves out of 3.1(a) into 3.1(c): taxable 100000 with 15000 nil gives 85000
    // and 15000, while all output tax stays on 3.1(a). The tax columns run IGST, CGST, SGST here,
    // unlike the GST summary's CGST, SGST, IGST.
    Checked c;
    // Each head is netted on its own: the file makes no set-off between IGST, CGST and SGST.
    const std::vector<std::vector<Cell>> rows = {
        {"3.1(a)", "Outward taxable supplies (other than zero rated, nil rated and exempted)",
         amount(c.sub(g.output_taxable, g.output_nil_taxable)), amount(g.output_igst), amount(g.output_cgst),
         amount(g.output_sgst), amount(0)},
        {"3.1(c)", "Other outward supplies (nil rated, exempted)", amount(g.output_nil_taxable), amount(0), amount(0),
         amount(0), amount(0)},
        {"4(A)(5)", "ITC available \u2014 all other ITC", amount(g.input_taxable), amount(g.input_igst),
         amount(g.input_cgst), amount(g.input_sgst), amount(0)},
        {"Net", "Tax payable after input credit", "", amount(c.sub(g.output_igst, g.input_igst)),
         amount(c.sub(g.output_cgst, g.input_cgst)), amount(c.sub(g.output_sgst, g.input_sgst)), amount(0)},
    };
    FV_CHECK(c.status());
    return csv::render_table({"Table", "Description", "Taxable Value", "IGST", "CGST", "SGST/UTGST", "Cess"}, rows);
}

// Joins a query to its renderer: a failed query hands its error on and the renderer is not called.
// The rows die with this frame, so the rendered text must own its data.
template <class Query, class Render>
Result<std::string> run(Query query, Render render) {
    auto rows = query();
    if (!rows.ok()) return rows.take_error();
    return render(rows.value());
}

}  // namespace

Result<std::string> render_report_csv(ReportKind kind, database::Conn& conn, const Bound& from, const Bound& to) {
    switch (kind) {
        case ReportKind::SalesRegister:
            return run([&] { return reports::sales_register(conn, from, to); }, register_csv);
        case ReportKind::PurchaseRegister:
            return run([&] { return reports::purchase_register(conn, from, to); }, register_csv);
        // The same query as Gstr3b below, so both files start from the same figures for a period
        // and differ only in layout.
        case ReportKind::GstSummary:
            return run([&] { return reports::gst_summary(conn, from, to); }, gst_summary_csv);
        // Balances take no period: the dates are ignored here and for payables.
        case ReportKind::Receivables:
            return run([&] { return reports::receivables(conn); }, balances_csv);
        case ReportKind::Payables:
            return run([&] { return reports::payables(conn); }, balances_csv);
        case ReportKind::Profit:
            return run([&] { return reports::profit(conn, from, to); }, profit_csv);
        // Bypasses run(), which needs the query's whole result before it can render.
        case ReportKind::Daybook:
            return daybook_csv(conn, from, to);
        case ReportKind::Gstr1B2b:
            return gstr1_b2b_csv(conn, from, to);
        case ReportKind::Gstr1B2cl:
            return gstr1_b2cl_csv(conn, from, to);
        case ReportKind::Gstr1B2cs:
            return gstr1_b2cs_csv(conn, from, to);
        case ReportKind::Gstr1Cdnr:
            return gstr1_cdnr_csv(conn, from, to);
        case ReportKind::Gstr1Cdnur:
            return gstr1_cdnur_csv(conn, from, to);
        case ReportKind::Gstr1HsnB2b:
            return gstr1_hsn_csv(conn, true, from, to);
        case ReportKind::Gstr1HsnB2c:
            return gstr1_hsn_csv(conn, false, from, to);
        case ReportKind::Gstr3b:
            return run([&] { return reports::gst_summary(conn, from, to); }, gstr3b_csv);
    }
    // With no default label, a compiler's switch warnings can name a kind left out above; a value
    // outside the enumerators ends here.
    return AppError::message("Unknown report");
}

}  // namespace ferovanta::services::exports
