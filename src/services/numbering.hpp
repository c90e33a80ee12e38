// Voucher numbers such as INV/26-27/0001: a code for the document type, the financial year the
// voucher is dated in, and a counter per type and year. The counter is read and moved inside the
// caller's write transaction, so a voucher that fails takes its number back with it and numbers
// stay gapless; vouchers are never removed, so a committed number is never issued again.
#pragma once

#include <string>
#include <string_view>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::services::numbering {

// INV, CRN, PUR, PRET, RCP, PAY, EXP for the known document types; DOC for any other.
std::string_view document_code(std::string_view doc_type);

// The financial year of a "YYYY-MM-DD" date for a year starting in `start_month` (1 to 12): the
// start year, "-", and the last two digits of the end year (2026-04-01 with April gives 2026-27).
// Lenient by design for display: text it cannot read counts as year 2000, month 1. next_number
// does not take such text.
std::string financial_year_label(std::string_view date, int start_month);

// Reserves and returns the next number of `doc_type` for the financial year of `doc_date`,
// creating that year's sequence on first use. Runs inside the caller's open transaction and never
// commits. Refuses a date that is not a real business date and a start month outside 1 to 12
// before touching the table, so no sequence is ever opened for a year read from a bad date.
Result<std::string> next_number(database::Tx& tx, std::string_view doc_type, std::string_view doc_date,
                                int start_month);

}  // namespace ferovanta::services::numbering
