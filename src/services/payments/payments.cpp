/*
 * Records, edits, soft-deletes and lists payments, whether entered alone or raised with a bill.
 * The three commands run in a write transaction of their own, check the books lock for the dates
 * involved and then change the rows; record_payment and update_payment answer with the row read
 * back. Payments of a bill go through the same insert_payment and delete_payment inside the
 * caller's transaction, with a payment_allocations row tying them to the document. record_payment
 * and update_payment don't run validate themselves, so their input must have passed it.
 */
#include "services/payments/payments.hpp"

#include <array>

#include "util/json_writer.hpp"
#include "database/db.hpp"
#include "database/uuid.hpp"
#include "services/books_lock.hpp"
#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/masters/company.hpp"
#include "services/masters/json_fields.hpp"
#include "services/numbering.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::payments {

using json = nlohmann::ordered_json;
using database::Conn;
using database::Db;
using database::Row;
using database::Tx;
namespace f = masters::json_fields;

namespace {

// The history query names the last four of these in its CASE expressions and turns other text into
// cash, so a new mode has to be added there as well.
constexpr std::array<std::string_view, 5> kModes{"cash", "upi", "card", "cheque", "bank"};


// The clauses passed in use the aliases p, c and s, which PAYMENT_SELECT_SQL has to define.
std::string with_where(std::string_view where) { return std::string(PAYMENT_SELECT_SQL) + " " + std::string(where); }

// Money in and money out count separately, under RCP and PAY. Whatever is not kDirectionIn counts
// as out, so the direction must be checked beforehand.
std::string_view sequence_of(std::string_view direction) {
    return direction == kDirectionIn ? "payment_in" : "payment_out";
}

std::string settled_with_bill(const std::string& bill) {
    return "This payment was recorded with " + bill + ". Correct or cancel that bill to change it.";
}

}  // namespace

bool is_payment_mode(std::string_view mode) {
    // The match is exact, so "UPI" in capitals is refused.
    for (std::string_view m : kModes)
        if (m == mode) return true;
    return false;
}

// ---------------------------------------------------------------- input

Result<PaymentInput> PaymentInput::validate() const {
    // The checks run on the original and the trimmed texts go into this copy, which is what
    // callers should store. The first failing check decides the message.
    PaymentInput out = *this;
    FV_CHECK(error::ensure(amount > 0, "Amount must be positive"));
    // One absurd amount would make every balance sum of its party overflow, and fail, for good.
    FV_CHECK(error::ensure(amount <= limits::kMaxMoneyPaise, "Amount can't be more than ₹99,99,99,999.00"));
    // Tested apart from the format so that a blank date gets a message of its own.
    FV_CHECK(error::ensure(!util::trim_ws(doc_date).empty(), "Date is required"));
    // The books lock and the history compare dates as text, which is date order only for real
    // "YYYY-MM-DD" dates.
    FV_CHECK(error::ensure(validation::is_valid_date(doc_date), validation::kInvalidDateMessage));
    FV_CHECK(error::ensure(direction == kDirectionIn || direction == kDirectionOut, "Direction must be 'in' or 'out'"));
    FV_CHECK(error::ensure(is_payment_mode(mode), "Mode must be cash, UPI, card, cheque or bank"));
    // The two flags must differ: both parties set is refused just as neither is.
    FV_CHECK(error::ensure(customer_id.has_value() != supplier_id.has_value(), "Select a customer or a supplier"));
    out.reference_no = util::trim_optional(reference_no);
    out.notes = util::trim_optional(notes);
    // Measured after trimming, so surrounding spaces don't count towards the limit.
    FV_CHECK(validation::ensure_fits("Reference", out.reference_no, limits::text::kPaymentReference));
    FV_CHECK(validation::ensure_fits("Notes", out.notes, limits::text::kPaymentNotes));
    return out;
}

std::variant<std::any, std::string> read_payment_input(const json& value) {
    PaymentInput in;
    // Both party ids are optional at this stage; that exactly one is present is for validate to
    // decide.
    if (auto e = f::read_struct(value, "PaymentInput",
                                {f::required("direction", &in.direction), f::optional("customer_id", &in.customer_id),
                                 f::optional("supplier_id", &in.supplier_id), f::required("doc_date", &in.doc_date),
                                 f::required("amount", &in.amount), f::required("mode", &in.mode),
                                 f::optional("reference_no", &in.reference_no), f::optional("notes", &in.notes)}))
        return *e;
    return std::any(std::move(in));
}

// ---------------------------------------------------------------- rows

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out>
void payment_fields(Out& out, const PaymentRow& p) {
    // A key added here appears in to_json and list_json_text alike.
    out.field("id", p.id);
    out.field("uuid", p.uuid);
    out.field("direction", p.direction);
    out.field("customer_id", p.customer_id);
    out.field("supplier_id", p.supplier_id);
    out.field("party_name", p.party_name);
    out.field("voucher_no", p.voucher_no);
    out.field("doc_date", p.doc_date);
    out.field("amount", p.amount);
    out.field("mode", p.mode);
    out.field("reference_no", p.reference_no);
    out.field("notes", p.notes);
    out.field("settles", p.settles);
    out.field("created_at", p.created_at);
    out.field("updated_at", p.updated_at);
}

}  // namespace

json to_json(const PaymentRow& row) {
    return util::tree_of(row, [](auto& out, const PaymentRow& r) { payment_fields(out, r); });
}

std::string list_json_text(const std::vector<PaymentRow>& rows) {
    return util::list_text(rows, [](auto& out, const PaymentRow& r) { payment_fields(out, r); }, 340);
}

PaymentRow payment_row(const Row& r) {
    // The indexes follow the column order of PAYMENT_SELECT_SQL, so the two must change together.
    // Columns that may be null are read as optionals.
    PaymentRow p;
    p.id = r.get<std::int64_t>(0);
    p.uuid = r.get<std::string>(1);
    p.direction = r.get<std::string>(2);
    p.customer_id = r.get<std::optional<std::int64_t>>(3);
    p.supplier_id = r.get<std::optional<std::int64_t>>(4);
    p.party_name = r.get<std::optional<std::string>>(5);
    p.voucher_no = r.get<std::optional<std::string>>(6);
    p.doc_date = r.get<std::string>(7);
    p.amount = r.get<std::int64_t>(8);
    p.mode = r.get<std::string>(9);
    p.reference_no = r.get<std::optional<std::string>>(10);
    p.notes = r.get<std::optional<std::string>>(11);
    p.settles = r.get<std::optional<std::string>>(12);
    p.created_at = r.get<std::int64_t>(13);
    p.updated_at = r.get<std::int64_t>(14);
    return p;
}

Result<int> numbering_start_month(Conn& conn) {
    FV_ASSIGN(const std::optional<masters::CompanyProfile> profile, masters::get_company_profile(conn));
    // Without a saved profile the year starts in April.
    if (!profile) return 4;
    const std::int64_t m = profile->financial_year_start_month;
    // A stored month out of range becomes 0, which next_number refuses. Numbering then stops with
    // an error instead of opening a sequence for the wrong year; the range test also comes before
    // the cast to int.
    return m >= 1 && m <= 12 ? static_cast<int>(m) : 0;
}

// ---------------------------------------------------------------- reads

Result<std::optional<PaymentRow>> get_payment(Conn& conn, std::int64_t id) {
    // A deleted payment reads as absent, and because load_editable_payment comes through here it
    // can be neither edited nor removed a second time.
    static const std::string q = with_where("WHERE p.id = ?1 AND p.deleted_at IS NULL");
    return conn.query_optional(q, {id}, payment_row);
}

Result<std::vector<PaymentRow>> list_payments(Db& db, const std::optional<std::string>& search) {
    // LIKE on a null column gives null and not true, so a payment without a reference can still
    // match on its number or party. The id settles the order within one date, highest first.
    static const std::string q = with_where(
        "WHERE p.deleted_at IS NULL "
        "AND (?1 IS NULL OR p.voucher_no LIKE ?1 OR c.name LIKE ?1 OR s.name LIKE ?1 OR p.reference_no LIKE ?1) "
        "ORDER BY p.doc_date DESC, p.id DESC");
    std::optional<std::string> pattern;
    // The search is not trimmed, so spaces at its ends have to match too. Without a search the
    // pattern stays null and the condition falls away.
    if (search) pattern = "%" + *search + "%";
    return db.read([&](Conn& c) { return c.query_all(q, {pattern}, payment_row); });
}

// ---------------------------------------------------------------- row work

Result<std::int64_t> insert_payment(Tx& tx, std::string_view direction, std::optional<std::int64_t> customer_id,
                                    std::optional<std::int64_t> supplier_id, std::string_view voucher_no,
                                    std::string_view doc_date, std::int64_t amount, std::string_view mode,
                                    const std::optional<std::string>& reference_no,
                                    const std::optional<std::string>& notes, std::int64_t now) {
    // Made before the insert, so a failure here leaves nothing written.
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    // ?11 is bound once and used twice: a new row has the same created_at and updated_at.
    FV_CHECK(tx.execute(
        "INSERT INTO payments (uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, "
        "mode, reference_no, notes, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
        {uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode, reference_no, notes, now}));
    // Has to be read before another insert on this connection, such as the allocation in
    // record_bill_payment, replaces it.
    return tx.last_insert_rowid();
}

Result<PaymentRow> load_editable_payment(Tx& tx, std::int64_t id) {
    FV_ASSIGN(std::optional<PaymentRow> row, get_payment(tx, id));
    if (!row) return AppError::message("Payment not found");
    // Changing such a payment alone would leave its allocation, which carries an amount of its
    // own, out of step with it.
    if (row->settles) return AppError::message(settled_with_bill(*row->settles));
    return std::move(*row);
}

Status delete_payment(Tx& tx, std::int64_t id, std::int64_t now) {
    // Allocations are removed for good while the payment row stays, marked with deleted_at.
    // Neither the books lock nor `settles` is looked at here; that falls to the caller.
    FV_CHECK(tx.execute("DELETE FROM payment_allocations WHERE payment_id = ?1", {id}));
    FV_CHECK(tx.execute("UPDATE payments SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1", {id, now}));
    return {};
}

// ---------------------------------------------------------------- command bodies

Result<PaymentRow> record_payment(Db& db, const PaymentInput& in) {
    return db.write([&](Tx& tx) -> Result<PaymentRow> {
        // Comes first, so that a date in the locked period is refused before a number is drawn.
        FV_CHECK(books_lock::ensure_open(tx, in.doc_date));
        FV_ASSIGN(const int start_month, numbering_start_month(tx));
        // Reserved inside this transaction: a refusal further on gives the number back.
        FV_ASSIGN(const std::string number,
                  numbering::next_number(tx, sequence_of(in.direction), in.doc_date, start_month));
        const std::int64_t now = unix_now_millis();
        FV_ASSIGN(const std::int64_t id, insert_payment(tx, in.direction, in.customer_id, in.supplier_id, number,
                                                        in.doc_date, in.amount, in.mode, in.reference_no, in.notes,
                                                        now));
        // Read back because the answer carries values the input lacks, such as the uuid and the
        // party name.
        FV_ASSIGN(std::optional<PaymentRow> saved, get_payment(tx, id));
        if (!saved) return AppError::message("Failed to load payment");
        return std::move(*saved);
    });
}

Result<PaymentRow> update_payment(Db& db, std::int64_t id, const PaymentInput& in) {
    return db.write([&](Tx& tx) -> Result<PaymentRow> {
        // The stored row is needed for its old date as well as for the refusals of
        // load_editable_payment.
        FV_ASSIGN(const PaymentRow current, load_editable_payment(tx, id));
        // Neither out of the locked period nor into it.
        FV_CHECK(books_lock::ensure_open(tx, current.doc_date));
        FV_CHECK(books_lock::ensure_open(tx, in.doc_date));
        // voucher_no is not in the list, so a payment keeps its number even when its direction or
        // financial year changes; a receipt numbered RCP/26-27/0007 that becomes an outgoing
        // payment is still RCP/26-27/0007. The uuid and created_at stay too.
        FV_CHECK(tx.execute("UPDATE payments SET direction = ?2, customer_id = ?3, supplier_id = ?4, doc_date = ?5, "
                            "amount = ?6, mode = ?7, reference_no = ?8, notes = ?9, updated_at = ?10 WHERE id = ?1",
                            {id, in.direction, in.customer_id, in.supplier_id, in.doc_date, in.amount, in.mode,
                             in.reference_no, in.notes, unix_now_millis()}));
        FV_ASSIGN(std::optional<PaymentRow> saved, get_payment(tx, id));
        if (!saved) return AppError::message("Failed to load payment");
        return std::move(*saved);
    });
}

Status remove_payment(Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        FV_ASSIGN(const PaymentRow current, load_editable_payment(tx, id));
        // The stored date decides, since a removal brings no date of its own.
        FV_CHECK(books_lock::ensure_open(tx, current.doc_date));
        return delete_payment(tx, id, unix_now_millis());
    });
}

// ---------------------------------------------------------------- payments raised with a bill

std::string_view bill_payment_mode(const std::optional<std::string>& bill_mode) {
    if (bill_mode) {
        for (std::string_view m : kModes)
            if (m == *bill_mode) return m;
    }
    // A missing or unknown mode counts as cash, as it does in the history query for vouchers
    // without a party.
    return "cash";
}

Status record_bill_payment(Tx& tx, std::string_view direction, std::optional<std::int64_t> customer_id,
                           std::optional<std::int64_t> supplier_id, std::string_view doc_date, std::int64_t amount,
                           const std::optional<std::string>& bill_mode, std::string_view document_table,
                           std::int64_t document_id, std::int64_t now) {
    // The amount, the date against the books lock and the party are not checked here, so the
    // caller must have done so for the bill.
    FV_ASSIGN(const int start_month, numbering_start_month(tx));
    FV_ASSIGN(const std::string number, numbering::next_number(tx, sequence_of(direction), doc_date, start_month));
    FV_ASSIGN(const std::int64_t payment_id,
              insert_payment(tx, direction, customer_id, supplier_id, number, doc_date, amount,
                             bill_payment_mode(bill_mode), std::nullopt, std::nullopt, now));
    // The whole amount goes to the one document. The history query looks for the table names
    // 'sales' and 'purchases', so document_table must be spelled that way for the bill to be
    // found.
    FV_CHECK(tx.execute("INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        {payment_id, document_table, document_id, amount, now}));
    return {};
}

Result<std::vector<std::pair<std::int64_t, std::int64_t>>> read_document_allocations(Tx& tx,
                                                                                      std::string_view document_table,
                                                                                      std::int64_t document_id) {
    // Gives each payment id with the number of its allocations to other documents. Table and id
    // are compared as a pair because a sale and a purchase can share an id: a payment applied to
    // sales 5 and purchases 5, asked for sales 5, gives a count of 1.
    return tx.query_all(
        "SELECT a.payment_id, "
        "(SELECT COUNT(*) FROM payment_allocations o WHERE o.payment_id = a.payment_id "
        "AND NOT (o.document_table = ?1 AND o.document_id = ?2)) AS other_allocations "
        "FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
        "WHERE a.document_table = ?1 AND a.document_id = ?2 AND p.deleted_at IS NULL",
        {document_table, document_id},
        [](const Row& r) { return std::pair{r.get<std::int64_t>(0), r.get<std::int64_t>(1)}; });
}

Status release_document_payments(Tx& tx, std::string_view document_table, std::int64_t document_id) {
    // Taken once, so payments released together carry the same deletion time.
    const std::int64_t now = unix_now_millis();
    // Read in full before deleting: the deletes change the table the statement walks.
    FV_ASSIGN(const auto allocations, read_document_allocations(tx, document_table, document_id));
    for (const auto& [payment_id, other_allocations] : allocations) {
        // Deleting a payment drops its allocations to other documents too, so one that is shared
        // is refused. Payments earlier in the loop may already be deleted by then, and the caller
        // must let the error roll its transaction back.
        FV_CHECK(error::ensure(other_allocations <= 0, kAppliedElsewhereMessage));
        FV_CHECK(delete_payment(tx, payment_id, now));
    }
    // A document without live payments comes straight here and succeeds.
    return {};
}

}  // namespace ferovanta::services::payments
