/*
 * Builds the GSTR-1 sections as CSV text from sales vouchers and their lines. The four document
 * sections share one SQL shape and one writer, and differ in document type, customer filter and
 * columns. The B2CS and HSN sections instead stream lines and add them up in memory, in tables
 * indexed by a small key and a rate slot, then put the totals in order. The customer filters are
 * shared SQL fragments, used plain in one section and negated in another, so changing a fragment
 * moves vouchers between sections.
 */
#include "services/exports/gstr1.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/format.hpp"
#include "services/reports/queries.hpp"
#include "util/text.hpp"

namespace ferovanta::services::exports {

namespace {

using database::Row;
using reports::B2CL_SQL;
using reports::BUYER_GSTIN_SQL;
using reports::PLACE_OF_SUPPLY_SQL;
using reports::REGISTERED_CUSTOMER_SQL;
using reports::SALES_PERIOD_SQL;
using reports::SALES_SIGN_SQL;

// For columns that may be null, as the receiver is when the voucher has no customer row: the cell
// is then empty and the row still counts.
std::string text_or_empty(const Row& r, std::string_view name) {
    return r.get<std::optional<std::string>>(name).value_or(std::string());
}

// "NOT registered AND large inter-state": the unregistered side of B2CL and CDNUR.
std::string unregistered_large() { return fmt::format("NOT {} AND {}", REGISTERED_CUSTOMER_SQL, B2CL_SQL); }

}  // namespace

// Reads by name, so the names must match the aliases in gstr1_document_sql. The place of supply
// stays optional because format::place_of_supply takes it that way and decides how a missing one
// is written.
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
    // Asked once after the reads, so a column that couldn't be read fails the row instead of
    // leaving a default in the return.
    if (r.error()) return *r.error();
    return d;
}

// Needs a query that names its columns as they are read here; gstr1_b2cs_rows fills its rows from
// its own sums instead.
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

// One line per place and rate, in the column order of the header in gstr1_b2cs_csv. The tax sums
// have no column in this section, so the rate and the taxable value carry the figures. Cess is a
// fixed zero, as no query here reads one.
std::vector<std::vector<csv::Cell>> Gstr1RateRow::to_cells(const std::vector<Gstr1RateRow>& rows) {
    std::vector<std::vector<csv::Cell>> out;
    out.reserve(rows.size());
    for (const auto& g : rows) {
        out.push_back({"OE", format::place_of_supply(g.place_of_supply), "", csv::rate(g.rate),
                       csv::amount(g.taxable), csv::amount(0), ""});
    }
    return out;
}

// The unit's symbol and name stay optional because a product may have no base unit, and uqc_for
// takes them as they are.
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

// Words must be written in lower case here, because uqc_for lowers the unit's text before it
// compares and an upper-case entry could never match. A word should stand under one code only: the
// search runs from the top and the first match wins. The list lives as long as the program, so the
// views handed out by uqc_for stay valid.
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

// Tries the unit's symbol, then its name, as whole words. A symbol the list doesn't know leaves
// the name to decide: symbol "pkg" with name "Packet" gives PAC-PACKS. When neither is known the
// answer is OTH-OTHERS, so the HSN table has a code on each row.
std::string_view uqc_for(const std::optional<std::string>& symbol, const std::optional<std::string>& name) {
    for (const auto* candidate : {&symbol, &name}) {
        if (!*candidate) break;
        std::string word = util::trim_ws(**candidate);
        // Lowers ASCII letters only, which is enough because the list is ASCII. Inner spaces stay,
        // so "Sq M" matches "sq m" but "Sq  M" with two spaces doesn't.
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

// Gives one row per voucher and tax rate. An invoice with lines at 5% and 18% comes out as two
// rows with their own taxable sums, but both carry the whole invoice total as doc_value, so that
// column must not be added up over rows. customer_filter is SQL text placed in the statement as it
// stands, not a bound value. The sums are taken as stored, without the sales sign.
std::string gstr1_document_sql(std::string_view customer_filter) {
    // The voucher, its customer and its original invoice before its lines (CROSS JOIN fixes that
    // order, as for B2CS): the section's filter reads the voucher's own columns, so a voucher the
    // section leaves out has no line read.
    return fmt::format(
        "SELECT {} AS gstin, c.name AS receiver, s.invoice_no AS doc_no, s.doc_date AS doc_date, "
        "s.total AS doc_value, {} AS place_of_supply, i.tax_rate AS rate, "
        "SUM(i.taxable_value) AS taxable, SUM(i.cgst_amount) AS cgst, "
        "SUM(i.sgst_amount) AS sgst, SUM(i.igst_amount) AS igst "
        "FROM sales s "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "LEFT JOIN sales o ON o.id = s.original_sale_id "
        "CROSS JOIN sale_items i ON i.sale_id = s.id "
        "WHERE {} AND s.doc_type = ?3 AND {} "
        "GROUP BY s.id, i.tax_rate "
        "ORDER BY s.doc_date, s.id, i.tax_rate",
        BUYER_GSTIN_SQL, PLACE_OF_SUPPLY_SQL, SALES_PERIOD_SQL, customer_filter);
}

// The caller reads these columns by position, 0 to 7, so their order is fixed. Sales and returns
// aren't told apart by a document type here; the sign column does that work when the lines are
// summed.
const std::string& gstr1_b2cs_lines_sql() {
    // One row per line; the sums are made by the caller (see gstr1_b2cs_rows). The voucher's
    // customer and original invoice are joined before its lines (CROSS JOIN fixes that order), so
    // they are looked up once a voucher, and a voucher the section leaves out has no line read.
    static const std::string q = fmt::format(
        "SELECT s.id, {0} AS place_of_supply, i.tax_rate, {1} AS sign, "
        "i.taxable_value, i.cgst_amount, i.sgst_amount, i.igst_amount "
        "FROM sales s "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "LEFT JOIN sales o ON o.id = s.original_sale_id "
        "CROSS JOIN sale_items i ON i.sale_id = s.id "
        "WHERE {2} AND NOT {3} AND NOT {4}",
        PLACE_OF_SUPPLY_SQL, SALES_SIGN_SQL, SALES_PERIOD_SQL, REGISTERED_CUSTOMER_SQL, B2CL_SQL);
    return q;
}

// ?3 is 1 for registered buyers and 0 for the rest, so the registered test has to yield 0 or 1: a
// voucher for which it gave null would fall into neither half. Products aren't joined here;
// gstr1_hsn_rows looks them up after summing, once per product and rate rather than once per line.
const std::string& gstr1_hsn_lines_sql() {
    // The customer before the lines, as for B2CS: the other half's vouchers have no line read.
    static const std::string q = fmt::format(
        "SELECT i.product_id, i.tax_rate, {0} AS sign, i.base_quantity, i.line_total, i.taxable_value, "
        "i.cgst_amount, i.sgst_amount, i.igst_amount "
        "FROM sales s "
        "LEFT JOIN customers c ON c.id = s.customer_id "
        "CROSS JOIN sale_items i ON i.sale_id = s.id "
        "WHERE {1} AND {2} = ?3",
        SALES_SIGN_SQL, SALES_PERIOD_SQL, REGISTERED_CUSTOMER_SQL);
    return q;
}

// TRIM makes " 8471 " and "8471" the same code, so their products can share a group. A null or
// blank code becomes the empty string, which keeps the column readable as plain text and gathers
// uncoded products under one empty HSN.
const std::string& gstr1_hsn_products_sql() {
    static const std::string q =
        "SELECT pr.id, COALESCE(NULLIF(TRIM(pr.hsn_code), ''), ''), pr.name, pr.base_unit_id, u.symbol, u.name "
        "FROM products pr LEFT JOIN units u ON u.id = pr.base_unit_id";
    return q;
}

namespace {

// What SQLite's SUM does with integers: a sum that would leave 64 bits fails the export.
AppError integer_overflow() { return AppError::database("integer overflow"); }

// Adds sign times value, checking both the product and the sum: with a sum of 1200, sign -1 and
// value 500 leave 700. On false the sum may hold a wrapped number, so callers must give up the
// whole result.
bool add_signed(std::int64_t& sum, std::int64_t sign, std::int64_t value) {
    std::int64_t signed_value = 0;
    if (__builtin_mul_overflow(sign, value, &signed_value)) return false;
    return !__builtin_add_overflow(sum, signed_value, &sum);
}

// The few tax rates of a period, each given a slot in the order met. The line before usually has
// the same rate, so that one is tried first.
class RateSlots {
public:
    // Rates met as 1800, 500, 1800 get slots 0, 1, 0. A slot never changes once given, so it can
    // serve as an index for the rest of the run.
    std::size_t slot(std::int64_t rate) {
        // The size test covers the first call, when last_ is 0 but no rate is stored yet.
        if (last_ < rates_.size() && rates_[last_] == rate) return last_;
        for (std::size_t k = 0; k < rates_.size(); ++k) {
            if (rates_[k] == rate) return last_ = k;
        }
        rates_.push_back(rate);
        return last_ = rates_.size() - 1;
    }
    // Takes a slot that slot() has handed out; there is no range check.
    std::int64_t rate(std::size_t slot) const { return rates_[slot]; }

private:
    std::vector<std::int64_t> rates_;
    std::size_t last_ = 0;
};

// Sums per (key, rate slot), kept in one flat table while the keys are small numbers (product ids
// and place numbers are), so a line costs an index rather than a hash lookup; larger keys go to a
// map. `Sums` is default-constructible and tells whether a line reached it.
template <class Sums>
class SlotTable {
public:
    // Creates zeroed sums on first use. The reference holds only until the next call, since
    // growing a row or the outer table may move the sums; callers finish with one line before they
    // ask for the next. A negative key goes to the map as well.
    Sums& at(std::int64_t key, std::size_t slot) {
        if (key >= 0 && key < kFlatKeys) {
            const std::size_t k = static_cast<std::size_t>(key);
            if (slot >= flat_.size()) flat_.resize(slot + 1);
            std::vector<Sums>& row = flat_[slot];
            // Grows to the key or to double the size, whichever is larger, so rising keys don't
            // cause a copy each time. Key 5 in an empty row makes 6 places, and key 6 then makes
            // 12.
            if (k >= row.size()) row.resize(std::max<std::size_t>(k + 1, row.size() * 2));
            return row[k];
        }
        return spill_[{key, slot}];
    }
    // Every (key, slot, sums) a line reached.
    template <class F>
    void each(F&& f) const {
        for (std::size_t slot = 0; slot < flat_.size(); ++slot) {
            for (std::size_t k = 0; k < flat_[slot].size(); ++k) {
                // Growth leaves places no line has touched, and the line count tells them from
                // real ones. Testing the sums instead would lose a group whose sales and returns
                // cancel to zero. This is why the caller must raise `lines` for each line it adds.
                if (flat_[slot][k].lines > 0) f(static_cast<std::int64_t>(k), slot, flat_[slot][k]);
            }
        }
        // Map entries need no such test, because they are made only when a line asks for them. The
        // overall order is by slot and then key, with the map last, so callers do their own
        // ordering.
        for (const auto& [key, sums] : spill_) f(key.first, key.second, sums);
    }

private:
    // 262,144 keys. The bound keeps a single very large id from making the flat table allocate
    // room for all the ids below it.
    static constexpr std::int64_t kFlatKeys = 1 << 18;
    std::vector<std::vector<Sums>> flat_;
    std::map<std::pair<std::int64_t, std::size_t>, Sums> spill_;
};

}  // namespace

// The document type is bound as ?3, after the two period bounds.
Result<std::vector<Gstr1DocumentRow>> gstr1_document_rows(database::Conn& conn, std::string_view doc_type,
                                                          std::string_view customer_filter, const Bound& from,
                                                          const Bound& to) {
    return conn.query_all(gstr1_document_sql(customer_filter), {from, to, doc_type}, Gstr1DocumentRow::from_row);
}

// Numbers each place of supply as it is met, adds up the lines per place number and rate slot,
// then turns the numbers back into text and sorts. A period without lines gives an empty list.
Result<std::vector<Gstr1RateRow>> gstr1_b2cs_rows(database::Conn& conn, const Bound& from, const Bound& to) {
    // Summed here rather than by GROUP BY: the engine would sort every line of the period first.
    // A voucher's place is looked up once, as its lines come together.
    struct Sums {
        std::int64_t lines = 0, taxable = 0, cgst = 0, sgst = 0, igst = 0;
    };
    // places and place_number are the two directions of one mapping: the text at places[n] has
    // number n. A missing place is a key like any other and gets a number of its own.
    std::vector<std::optional<std::string>> places;
    std::map<std::optional<std::string>, std::int64_t> place_number;
    RateSlots rates;
    SlotTable<Sums> sums;
    std::int64_t last_sale = 0;
    // -1 means no voucher has been read yet, so the first line looks its place up whatever its
    // sale id is.
    std::int64_t place = -1;
    bool overflow = false;
    FV_CHECK(conn.each_row(gstr1_b2cs_lines_sql(), {from, to}, [&](const Row& r) {
        const std::int64_t sale = r.get<std::int64_t>(0);
        // This shortcut affects speed only. If a voucher's lines did not come together, its place
        // would be looked up again and found under the same number, and the sums would not change.
        if (place < 0 || sale != last_sale) {
            last_sale = sale;
            auto text = r.get<std::optional<std::string>>(1);
            // The size is taken before the push below, so a new number equals the index its text
            // is about to get. The map copies the text as its key, which leaves `text` free to be
            // moved afterwards.
            const auto [at, added] = place_number.try_emplace(text, static_cast<std::int64_t>(places.size()));
            if (added) places.push_back(std::move(text));
            place = at->second;
        }
        Sums& g = sums.at(place, rates.slot(r.get<std::int64_t>(2)));
        const std::int64_t sign = r.get<std::int64_t>(3);
        ++g.lines;
        // After the first overflow the || chain skips further additions. The remaining lines are
        // still read, but their sums no longer matter because the whole result is refused below.
        overflow = overflow || !add_signed(g.taxable, sign, r.get<std::int64_t>(4)) ||
                   !add_signed(g.cgst, sign, r.get<std::int64_t>(5)) ||
                   !add_signed(g.sgst, sign, r.get<std::int64_t>(6)) ||
                   !add_signed(g.igst, sign, r.get<std::int64_t>(7));
    }));
    if (overflow) return integer_overflow();
    std::vector<Gstr1RateRow> rows;
    sums.each([&](std::int64_t key, std::size_t slot, const Sums& g) {
        Gstr1RateRow row;
        // The key is the place number given above, so it is always a valid index here.
        row.place_of_supply = places[static_cast<std::size_t>(key)];
        row.rate = rates.rate(slot);
        row.taxable = g.taxable;
        row.cgst = g.cgst;
        row.sgst = g.sgst;
        row.igst = g.igst;
        rows.push_back(std::move(row));
    });
    // A missing place first, then by place and rate as the engine orders text.
    std::sort(rows.begin(), rows.end(), [](const Gstr1RateRow& a, const Gstr1RateRow& b) {
        return std::tie(a.place_of_supply, a.rate) < std::tie(b.place_of_supply, b.rate);
    });
    return rows;
}

// Makes one half of the HSN summary in two passes: the lines are summed per product and rate, then
// those sums are folded into groups by HSN code, rate and base unit. The product's facts are
// needed only in the second pass.
Result<std::vector<Gstr1HsnRow>> gstr1_hsn_rows(database::Conn& conn, bool registered, const Bound& from,
                                                const Bound& to) {
    // First per product and rate over the period's lines, read in date order without any sort;
    // then the few product sums are folded by HSN code and base unit.
    struct Sums {
        std::int64_t lines = 0, quantity = 0, total_value = 0, taxable = 0, cgst = 0, sgst = 0, igst = 0;
    };
    RateSlots rates;
    SlotTable<Sums> per_product;
    bool any = false;
    bool overflow = false;
    FV_CHECK(conn.each_row(gstr1_hsn_lines_sql(), {from, to, registered ? 1 : 0}, [&](const Row& r) {
        Sums& g = per_product.at(r.get<std::int64_t>(0), rates.slot(r.get<std::int64_t>(1)));
        const std::int64_t sign = r.get<std::int64_t>(2);
        ++g.lines;
        // Records that a line was seen. Without one, the function returns before it reads the
        // product table.
        any = true;
        overflow = overflow || !add_signed(g.quantity, sign, r.get<std::int64_t>(3)) ||
                   !add_signed(g.total_value, sign, r.get<std::int64_t>(4)) ||
                   !add_signed(g.taxable, sign, r.get<std::int64_t>(5)) ||
                   !add_signed(g.cgst, sign, r.get<std::int64_t>(6)) ||
                   !add_signed(g.sgst, sign, r.get<std::int64_t>(7)) ||
                   !add_signed(g.igst, sign, r.get<std::int64_t>(8));
    }));
    if (overflow) return integer_overflow();
    if (!any) return std::vector<Gstr1HsnRow>();

    struct ProductFacts {
        std::string hsn, name;
        std::optional<std::int64_t> unit_id;
        std::optional<std::string> unit_symbol, unit_name;
    };
    // Holds the whole product table by id, since the lines may name any product.
    std::unordered_map<std::int64_t, ProductFacts> products;
    FV_CHECK(conn.each_row(gstr1_hsn_products_sql(), {}, [&](const Row& r) {
        products.emplace(r.get<std::int64_t>(0),
                         ProductFacts{r.get<std::string>(1), r.get<std::string>(2),
                                      r.get<std::optional<std::int64_t>>(3), r.get<std::optional<std::string>>(4),
                                      r.get<std::optional<std::string>>(5)});
    }));

    // Rows run by HSN code and rate; groups that differ only in their base unit follow by unit.
    using Key = std::tuple<std::string, std::int64_t, std::optional<std::int64_t>>;
    std::map<Key, Gstr1HsnRow> groups;
    per_product.each([&](std::int64_t product_id, std::size_t slot, const Sums& sums) {
        const auto found = products.find(product_id);
        if (found == products.end()) return;  // a line without its product has no group
        const ProductFacts& p = found->second;
        const std::int64_t rate = rates.rate(slot);
        // Two products with HSN 8471, rate 1800 and the same base unit share one group. A third
        // with another base unit gets its own row, because quantities in different units can't be
        // added.
        auto [at, added] = groups.try_emplace(Key{p.hsn, rate, p.unit_id});
        Gstr1HsnRow& h = at->second;
        if (added) {
            h.hsn = p.hsn;
            h.description = p.name;
            h.unit_symbol = p.unit_symbol;
            h.unit_name = p.unit_name;
            h.rate = rate;
        } else if (p.name < h.description) {
            // Keeps the smallest name in byte order, so the description doesn't depend on which
            // product comes first: "Cable" and "Adapter" give "Adapter" either way.
            h.description = p.name;
        }
        // The product sums already carry their signs, so these are plain additions. They are
        // checked again because sums that each fit in 64 bits may not fit together.
        overflow = overflow || __builtin_add_overflow(h.quantity, sums.quantity, &h.quantity) ||
                   __builtin_add_overflow(h.total_value, sums.total_value, &h.total_value) ||
                   __builtin_add_overflow(h.taxable, sums.taxable, &h.taxable) ||
                   __builtin_add_overflow(h.cgst, sums.cgst, &h.cgst) ||
                   __builtin_add_overflow(h.sgst, sums.sgst, &h.sgst) ||
                   __builtin_add_overflow(h.igst, sums.igst, &h.igst);
    });
    if (overflow) return integer_overflow();
    std::vector<Gstr1HsnRow> rows;
    rows.reserve(groups.size());
    // The map's key order is the report's order, so no sort follows. The rows are moved out, and
    // the map is not used after this.
    for (auto& [key, h] : groups) rows.push_back(std::move(h));
    return rows;
}

namespace {

using Cells = std::vector<csv::Cell>;

// Shared by the four document sections. `cells` turns one row into its cells, and their number and
// order must match `header`: nothing here compares the two. A failed query returns before any text
// is made.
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

// Sales to registered buyers, one line per invoice and rate. Reverse charge, invoice type and cess
// are the same on each line, as nothing the query reads would change them.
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

// Sales that are unregistered and pass the B2CL test. gstr1_b2cs_lines_sql negates that same test,
// which keeps such a sale from being counted in both sections.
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

// Sale returns of registered buyers. The amounts are written as stored, not negated, and the fixed
// "C" in Note Type marks what they are. The value comes after the supply type here, not right
// after the date as in B2B, so the cells can't be copied from there.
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

// Sale returns under the same filter as B2CL, with that name as their fixed UR Type. There is no
// recipient, reverse charge or supply type column, so the note value directly follows the place of
// supply.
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

// Needs no document type, since sales and returns are netted by sign in gstr1_b2cs_rows; a place
// and rate with more returned than sold may come out negative.
Result<std::string> gstr1_b2cs_csv(database::Conn& conn, const Bound& from, const Bound& to) {
    FV_ASSIGN(const auto rows, gstr1_b2cs_rows(conn, from, to));
    return csv::render_table({"Type", "Place Of Supply", "Applicable % of Tax Rate", "Rate", "Taxable Value",
                              "Cess Amount", "E-Commerce GSTIN"},
                             Gstr1RateRow::to_cells(rows));
}

// `registered` picks the half: buyers that pass the registered test, or all the others. The
// quantity is summed in the product's base unit, and the UQC is taken from that same unit, so the
// two columns agree.
Result<std::string> gstr1_hsn_csv(database::Conn& conn, bool registered, const Bound& from, const Bound& to) {
    FV_ASSIGN(const auto rows, gstr1_hsn_rows(conn, registered, from, to));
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
