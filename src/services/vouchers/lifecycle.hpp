// What sale and purchase vouchers share once they are saved: the checks of a return against the
// voucher it names, and the cancel / delete / correct skeleton. Each voucher kind brings its own
// SQL and its own words; the order of the steps and the arithmetic are the same for both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"

namespace ferovanta::services::vouchers {

// ---------------------------------------------------------------- returns against a voucher

// Product id to base quantity (thousandths of the product's base unit).
using Quantities = std::map<std::int64_t, std::int64_t>;

// Adds `more` to `sum`, refusing a sum past 64 bits as a bill too large to record.
Status add_quantity(std::int64_t& sum, std::int64_t more);

// The words of a return's quantity check, each a format with the arguments in the order given.
struct ReturnWords {
    std::string_view not_on;  // {product name} {voucher number}
    std::string_view only;    // {left} {product name} {voucher number} {brought} {already returned}
};

// Refuses the first product of `returning` that the original does not hold, or of which more
// would go back than the original moved once what earlier returns took back is counted.
Status check_return_quantities(const Quantities& original, const Quantities& already, const Quantities& returning,
                               const std::function<std::string(std::int64_t)>& name_of, std::string_view number,
                               const ReturnWords& words);

// One line of a voucher as the coverage check reads it.
struct CoveredLine {
    std::int64_t product_id = 0;
    std::int64_t base_quantity = 0;
};

// A live return made against a voucher.
struct ReturnNote {
    std::string number;
    std::optional<std::int64_t> party_id;
    std::vector<CoveredLine> lines;
};

// The numbers of the returns, in the order given, that the voucher no longer covers: a return to
// another party (two absent parties are the same), with a product the voucher does not hold, or
// that takes a product's returns together past what the voucher holds of it.
std::vector<std::string> returns_not_covered(const std::optional<std::int64_t>& party_id,
                                             const std::vector<CoveredLine>& lines,
                                             const std::vector<ReturnNote>& notes);

// The lines of a stored voucher as the coverage check reads them.
template <class Item>
std::vector<CoveredLine> covered_lines(const std::vector<Item>& items) {
    std::vector<CoveredLine> out;
    out.reserve(items.size());
    for (const Item& i : items) out.push_back({i.product_id, i.base_quantity});
    return out;
}

// The numbers of the live returns now against `original_id` that it no longer covers.
// `notes_sql` lists them as (id, number, party id) in order; `load_items` reads a voucher's lines.
template <class LoadItems>
Result<std::vector<std::string>> returns_beyond(database::Tx& tx, std::int64_t original_id,
                                                const std::optional<std::int64_t>& party_id,
                                                std::string_view notes_sql, LoadItems load_items) {
    FV_ASSIGN(const auto returns,
              tx.query_all(notes_sql, {original_id}, [](const database::Row& r) {
                  return std::pair{r.get<std::int64_t>(0),
                                   ReturnNote{r.get<std::optional<std::string>>(1).value_or(""),
                                              r.get<std::optional<std::int64_t>>(2),
                                              {}}};
              }));
    if (returns.empty()) return std::vector<std::string>{};
    std::vector<ReturnNote> notes;
    for (const auto& [note_id, note] : returns) {
        FV_ASSIGN(const auto items, load_items(tx, note_id));
        notes.push_back(note);
        notes.back().lines = covered_lines(items);
    }
    FV_ASSIGN(const auto lines, load_items(tx, original_id));
    return returns_not_covered(party_id, covered_lines(lines), notes);
}

// "a, b, c"
std::string joined(const std::vector<std::string>& parts);

// ---------------------------------------------------------------- cancel, delete, correct

// What the cancel core needs of a stored voucher.
struct Standing {
    std::string doc_date;
    std::string status;
    // Its reversal brings stock back in: it took stock out (a sale invoice, a debit note).
    bool into_stock = false;
};

// A voucher kind's own SQL and messages.
struct VoucherRules {
    std::string_view table;               // the stock and payment reference table: "sales", "purchases"
    std::string_view not_found;           // "Sale not found"
    std::string_view returns_guard_sql;   // ?1 the voucher: 1 when a live return points at it
    std::string_view returns_guard_message;
    std::string_view newer_sql;           // ?1 the voucher: the id of the live voucher that replaced it
    std::string_view mark_cancelled_sql;  // ?1 id, ?2 now, ?3 reason
    std::string_view delete_sql;          // ?1 id, ?2 now
    std::string_view revised_from_sql;    // ?1 the correction, ?2 the voucher it replaces, ?3 now
    std::string_view move_returns_sql;    // ?1 the replaced voucher, ?2 the correction
};

inline constexpr std::string_view kDeletedReason = "Deleted";
inline constexpr std::string_view kReplacedReason = "Replaced by a corrected voucher";

// The live voucher's standing, or none when there is no live voucher with that id.
using StandingReader = std::function<Result<std::optional<Standing>>(database::Tx&, std::int64_t)>;

// Refuses with the kind's message when a live return points at `id`.
Status ensure_no_live_returns(database::Tx& tx, const VoucherRules& rules, std::int64_t id);

// The cancel core up to the status change: found and live, not cancelled yet, outside the books
// lock, not replaced already; then its stock reversed, its payments released and its cancelled
// state written. The caller reads the voucher back in its own record.
Status cancel_in_tx(database::Tx& tx, const VoucherRules& rules, std::int64_t id,
                    const std::optional<std::string>& reason, const StandingReader& standing);

// The body of a delete, in one transaction: found, outside the books lock, no live returns; a
// live voucher goes through the cancel core first ("Deleted"); then it is hidden.
Status delete_voucher(database::Db& db, const VoucherRules& rules, std::int64_t id, const StandingReader& standing);

// The steps of a correction that differ between voucher kinds.
struct Correction {
    // Cancels the old voucher ("Replaced by a corrected voucher") and issues the corrected one;
    // gives the new id.
    std::function<Result<std::int64_t>(database::Tx&)> replace;
    // The numbers of the moved returns that the correction no longer covers.
    std::function<Result<std::vector<std::string>>(database::Tx&, std::int64_t)> returns_not_covered;
    // The refusal, with the numbers joined by ", ".
    std::string_view not_covered_message;
};

// The correction in one transaction: replace, point the new voucher back at the old, move the
// old voucher's live returns onto it, and refuse the whole when they no longer fit it.
Result<std::int64_t> revise_voucher(database::Db& db, const VoucherRules& rules, std::int64_t id,
                                    const Correction& correction);

}  // namespace ferovanta::services::vouchers
