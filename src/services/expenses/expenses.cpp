/*
 * Checks, stores, lists and soft-deletes expense vouchers. Input is parsed by read_expense_input
 * and checked by validate; the write functions don't call validate themselves, so it has to run
 * before them. A write runs in one transaction that asks the books lock before it changes
 * anything, and create and update then read the row back through the same joined SELECT that the
 * reads use. from_row depends on that SELECT's column order, and a deleted row stays in the table
 * but drops out of the reads.
 */
#include "services/expenses/expenses.hpp"

#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/books_lock.hpp"
#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/masters/json_fields.hpp"
#include "services/numbering.hpp"
#include "services/payments/payments.hpp"
#include "services/validation.hpp"
#include "util/json_writer.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::expenses {

using json = nlohmann::ordered_json;
using database::Conn;
using database::Db;
using database::Row;
using database::Tx;
namespace f = masters::json_fields;

namespace {

// The added space matters: the base query ends in a column name, which would otherwise run into
// the tail's WHERE. Callers keep the result in a function-local static, so the text is built once.
std::string with_tail(std::string_view tail) { return std::string(EXPENSE_SELECT_SQL) + " " + std::string(tail); }

}  // namespace

// Works on a copy and stops at the first refusal. Only payee, reference and notes change in the
// copy; doc_date and mode go back exactly as they came in.
Result<ExpenseInput> ExpenseInput::validate() const {
    ExpenseInput out = *this;
    // Zero is refused here, while a tax of zero passes below: an expense without GST is normal,
    // one without an amount is not.
    FV_CHECK(error::ensure(amount > 0, "Amount must be positive"));
    // The caps keep amount + tax_amount, and the day book's sums of them, inside 64 bits.
    FV_CHECK(error::ensure(amount <= limits::kMaxMoneyPaise, "Amount can't be more than ₹99,99,99,999.00"));
    FV_CHECK(error::ensure(tax_amount >= 0, "GST can't be negative"));
    FV_CHECK(error::ensure(tax_amount <= limits::kMaxMoneyPaise, "GST can't be more than ₹99,99,99,999.00"));
    FV_CHECK(error::ensure(!util::trim_ws(doc_date).empty(), "Date is required"));
    // The books lock compares dates as text, which is date order only for real dates.
    FV_CHECK(error::ensure(validation::is_valid_date(doc_date), validation::kInvalidDateMessage));
    FV_CHECK(error::ensure(payments::is_payment_mode(mode), "Mode must be cash, UPI, card, cheque or bank"));
    // Trimmed before the length checks, so the limits are measured on the text that will be stored
    // and surrounding blanks don't count.
    out.payee = util::trim_optional(payee);
    out.reference_no = util::trim_optional(reference_no);
    out.notes = util::trim_optional(notes);
    FV_CHECK(validation::ensure_fits("Payee", out.payee, limits::text::kPayee));
    FV_CHECK(validation::ensure_fits("Reference", out.reference_no, limits::text::kExpenseReference));
    FV_CHECK(validation::ensure_fits("Notes", out.notes, limits::text::kExpenseNotes));
    return out;
}

// Answers the filled struct inside the any, or the reader's error as the string. This step looks
// at the shape of the JSON; ranges, the date and the mode are left to validate. An optional key
// that is absent leaves the member's default, so a missing tax_amount is 0.
std::variant<std::any, std::string> read_expense_input(const json& value) {
    ExpenseInput in;
    if (auto e = f::read_struct(value, "ExpenseInput",
                                {f::optional("category_id", &in.category_id), f::required("doc_date", &in.doc_date),
                                 f::optional("payee", &in.payee), f::required("amount", &in.amount),
                                 f::optional("tax_amount", &in.tax_amount), f::required("mode", &in.mode),
                                 f::optional("reference_no", &in.reference_no), f::optional("notes", &in.notes)}))
        return *e;
    return std::any(std::move(in));
}

// Reads by position, so the indexes must follow the column order of EXPENSE_SELECT_SQL: a column
// put in the middle there shifts each index after it here. Index 3 comes from the joined category
// and is null when the expense has none.
ExpenseRow ExpenseRow::from_row(const Row& r) {
    ExpenseRow e;
    e.id = r.get<std::int64_t>(0);
    e.uuid = r.get<std::string>(1);
    e.category_id = r.get<std::optional<std::int64_t>>(2);
    e.category_name = r.get<std::optional<std::string>>(3);
    e.doc_date = r.get<std::string>(4);
    e.voucher_no = r.get<std::optional<std::string>>(5);
    e.payee = r.get<std::optional<std::string>>(6);
    e.amount = r.get<std::int64_t>(7);
    e.tax_amount = r.get<std::int64_t>(8);
    e.mode = r.get<std::string>(9);
    e.reference_no = r.get<std::optional<std::string>>(10);
    e.notes = r.get<std::optional<std::string>>(11);
    e.created_at = r.get<std::int64_t>(12);
    e.updated_at = r.get<std::int64_t>(13);
    return e;
}

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out>
void expense_fields(Out& out, const ExpenseRow& e) {
    out.field("id", e.id);
    out.field("uuid", e.uuid);
    out.field("category_id", e.category_id);
    out.field("category_name", e.category_name);
    out.field("doc_date", e.doc_date);
    out.field("voucher_no", e.voucher_no);
    out.field("payee", e.payee);
    out.field("amount", e.amount);
    out.field("tax_amount", e.tax_amount);
    out.field("mode", e.mode);
    out.field("reference_no", e.reference_no);
    out.field("notes", e.notes);
    out.field("created_at", e.created_at);
    out.field("updated_at", e.updated_at);
}

}  // namespace

// A generic lambda, because expense_fields is a template and can't be passed by name without first
// choosing the writer's type.
json to_json(const ExpenseRow& e) {
    return util::tree_of(e, [](auto& out, const ExpenseRow& r) { expense_fields(out, r); });
}

std::string list_json_text(const std::vector<ExpenseRow>& rows) {
    return util::list_text(rows, [](auto& out, const ExpenseRow& r) { expense_fields(out, r); }, 300);
}

// An unknown id and a deleted one both come back as none, so callers answer them alike. The write
// functions pass their own transaction, which lets them see the row they have just written.
Result<std::optional<ExpenseRow>> get_expense(Conn& conn, std::int64_t id) {
    static const std::string q = with_tail("WHERE e.id = ?1 AND e.deleted_at IS NULL");
    return conn.query_optional(q, {id}, ExpenseRow::from_row);
}

Result<ExpenseRow> require_loaded_expense(std::optional<ExpenseRow> row) {
    if (!row) return AppError::message("Failed to load expense");
    return std::move(*row);
}

// A search for "tea" is bound once as "%tea%" and compared with three columns; a null pattern
// switches the filter off. An empty search becomes "%%", which matches any text but not null. A
// null category name doesn't drop a row whose payee or number matches.
Result<std::vector<ExpenseRow>> list_expenses(Db& db, const std::optional<std::string>& search) {
    static const std::string q = with_tail(
        "WHERE e.deleted_at IS NULL AND (?1 IS NULL OR ec.name LIKE ?1 OR e.payee LIKE ?1 OR e.voucher_no LIKE ?1) "
        "ORDER BY e.doc_date DESC, e.id DESC");
    std::optional<std::string> pattern;
    if (search) pattern = "%" + *search + "%";
    return db.read([&](Conn& c) { return c.query_all(q, {pattern}, ExpenseRow::from_row); });
}

// The document date drives both the lock check and the number, and the lock is asked first, so a
// date in closed books never reaches the numbering.
Result<ExpenseRow> create_expense(Db& db, const ExpenseInput& in) {
    return db.write([&](Tx& tx) -> Result<ExpenseRow> {
        FV_CHECK(books_lock::ensure_open(tx, in.doc_date));
        FV_ASSIGN(const int start_month, payments::numbering_start_month(tx));
        // Reserved inside this transaction: a failed create gives the number back.
        FV_ASSIGN(const std::string number, numbering::next_number(tx, "expense", in.doc_date, start_month));
        FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
        // ?11 is used twice, so a new row has the same created_at and updated_at.
        FV_CHECK(tx.execute("INSERT INTO expenses (uuid, category_id, doc_date, voucher_no, payee, amount, tax_amount, "
                            "mode, reference_no, notes, created_at, updated_at) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
                            {uuid, in.category_id, in.doc_date, number, in.payee, in.amount, in.tax_amount, in.mode,
                             in.reference_no, in.notes, unix_now_millis()}));
        // The rowid belongs to the latest insert on this connection, so no other insert may come
        // between the INSERT and this line.
        FV_ASSIGN(std::optional<ExpenseRow> saved, get_expense(tx, tx.last_insert_rowid()));
        return require_loaded_expense(std::move(saved));
    });
}

// The stored row is loaded first for two reasons: to refuse an unknown or deleted id, and to learn
// the old date for the lock.
Result<ExpenseRow> update_expense(Db& db, std::int64_t id, const ExpenseInput& in) {
    return db.write([&](Tx& tx) -> Result<ExpenseRow> {
        FV_ASSIGN(const std::optional<ExpenseRow> current, get_expense(tx, id));
        if (!current) return AppError::message("Expense not found");
        // Neither out of the locked period nor into it.
        FV_CHECK(books_lock::ensure_open(tx, current->doc_date));
        // With March locked, moving an expense from 31 March to 2 April is refused by the check
        // above, and moving it from 2 April to 31 March by this one.
        FV_CHECK(books_lock::ensure_open(tx, in.doc_date));
        // Replaces the listed columns rather than merging them: an input without a payee clears
        // the stored one. The WHERE has only the id, since get_expense has already ruled out a
        // deleted row in this transaction.
        FV_CHECK(tx.execute("UPDATE expenses SET category_id = ?2, doc_date = ?3, payee = ?4, amount = ?5, "
                            "tax_amount = ?6, mode = ?7, reference_no = ?8, notes = ?9, updated_at = ?10 WHERE id = ?1",
                            {id, in.category_id, in.doc_date, in.payee, in.amount, in.tax_amount, in.mode,
                             in.reference_no, in.notes, unix_now_millis()}));
        FV_ASSIGN(std::optional<ExpenseRow> saved, get_expense(tx, id));
        return require_loaded_expense(std::move(saved));
    });
}

// Only stamps the row, which keeps its voucher number. A second delete of the same id finds
// nothing live and answers "Expense not found", so the first deletion time stands.
Status delete_expense(Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        FV_ASSIGN(const std::optional<ExpenseRow> current, get_expense(tx, id));
        if (!current) return AppError::message("Expense not found");
        FV_CHECK(books_lock::ensure_open(tx, current->doc_date));
        FV_CHECK(tx.execute("UPDATE expenses SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
                            {id, unix_now_millis()}));
        return {};
    });
}

}  // namespace ferovanta::services::expenses
