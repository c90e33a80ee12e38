// The GSTR-1 sections, read from the sales vouchers of a period (purchases play no part): B2B, B2CL,
// CDNR and CDNUR one line per voucher and rate, B2CS summed per place and rate, and the HSN summary
// in its registered and unregistered halves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"
#include "services/exports/csv.hpp"

namespace ferovanta::database {
class Conn;
class Row;
}  // namespace ferovanta::database

namespace ferovanta::services::exports {

struct Gstr1DocumentRow {
    std::string gstin;
    std::string receiver;
    std::string doc_no;
    std::string doc_date;
    std::int64_t doc_value = 0;  // the voucher's grand total, on each of its rate lines
    std::optional<std::string> place_of_supply;
    std::int64_t rate = 0;
    std::int64_t taxable = 0;
    std::int64_t cgst = 0, sgst = 0, igst = 0;

    static Result<Gstr1DocumentRow> from_row(const database::Row& r);
};

struct Gstr1RateRow {
    std::optional<std::string> place_of_supply;
    std::int64_t rate = 0;
    std::int64_t taxable = 0;  // signed: credit notes subtract
    std::int64_t cgst = 0, sgst = 0, igst = 0;

    static Result<Gstr1RateRow> from_row(const database::Row& r);
    static std::vector<std::vector<csv::Cell>> to_cells(const std::vector<Gstr1RateRow>& rows);
    bool operator==(const Gstr1RateRow&) const = default;
};

struct Gstr1HsnRow {
    std::string hsn;  // empty for products without one
    std::string description;
    std::optional<std::string> unit_symbol;
    std::optional<std::string> unit_name;
    std::int64_t quantity = 0;  // signed thousandths of the base unit
    std::int64_t rate = 0;
    std::int64_t total_value = 0, taxable = 0, cgst = 0, sgst = 0, igst = 0;

    static Result<Gstr1HsnRow> from_row(const database::Row& r);
    bool operator==(const Gstr1HsnRow&) const = default;
};

struct UqcCode {
    std::string_view code;
    std::vector<std::string_view> words;  // compared after trimming and lower-casing A-Z
};
const std::vector<UqcCode>& uqc_codes();
// The code of the unit: its symbol, then its name; a missing candidate or no match is "OTH-OTHERS".
std::string_view uqc_for(const std::optional<std::string>& symbol, const std::optional<std::string>& name);

using Bound = std::optional<std::string>;

// The statement of a document section: B2B and B2CL over 'sale', CDNR and CDNUR over 'sale_return'.
std::string gstr1_document_sql(std::string_view customer_filter);
// The lines B2CS sums (?1, ?2 the period), with their voucher's id, place of supply and sign.
const std::string& gstr1_b2cs_lines_sql();
// The lines an HSN half sums (?3 is 1 for registered customers, 0 for the others), and the
// products' HSN code, name and base unit they are folded by.
const std::string& gstr1_hsn_lines_sql();
const std::string& gstr1_hsn_products_sql();

Result<std::vector<Gstr1DocumentRow>> gstr1_document_rows(database::Conn& conn, std::string_view doc_type,
                                                          std::string_view customer_filter, const Bound& from,
                                                          const Bound& to);
// B2CS: one row per place of supply and rate, a missing place first, then by place and rate.
Result<std::vector<Gstr1RateRow>> gstr1_b2cs_rows(database::Conn& conn, const Bound& from, const Bound& to);
// One HSN half: one row per HSN code, base unit and rate, by code, then rate, then unit.
Result<std::vector<Gstr1HsnRow>> gstr1_hsn_rows(database::Conn& conn, bool registered, const Bound& from,
                                                const Bound& to);

// The section files' text.
Result<std::string> gstr1_b2b_csv(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::string> gstr1_b2cl_csv(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::string> gstr1_cdnr_csv(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::string> gstr1_cdnur_csv(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::string> gstr1_b2cs_csv(database::Conn& conn, const Bound& from, const Bound& to);
Result<std::string> gstr1_hsn_csv(database::Conn& conn, bool registered, const Bound& from, const Bound& to);

}  // namespace ferovanta::services::exports
