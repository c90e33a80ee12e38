/*
 * Runs one union query over payments, sales and purchases and gives its rows either as structs or
 * straight as JSON text. A filter read from JSON becomes the eight bound parameters of
 * HistoryParams, which both routes share. history_row then reads the columns by position into an
 * owning row or a borrowing view, and history_fields writes either of them under the same keys.
 * The column order of the SQL and the indexes in history_row therefore have to change together.
 */
#include "services/payments/history.hpp"

#include "util/json_writer.hpp"
#include "database/db.hpp"
#include "services/masters/json_fields.hpp"
#include "util/text.hpp"

namespace ferovanta::services::payments {

using json = nlohmann::ordered_json;
using database::Row;
namespace f = masters::json_fields;

// Each branch yields the same sixteen columns; the first branch names them. The walk-in and
// supplier-less tests are written "+col IS NULL" so that the planner does not prefer the party
// index (nearly every counter sale has no customer) over the date index.
const std::string_view PAYMENT_HISTORY_SQL =
    "SELECT h.source, h.id, h.side, h.direction, h.kind, h.doc_date, h.voucher_no, h.customer_id, h.supplier_id, "
    "h.party_name, h.mode, h.reference_no, h.against, h.notes, h.amount, h.created_at FROM ("
    // Recorded payments, on account or raised with a bill.
    "SELECT 'payment' AS source, p.id AS id, "
    "CASE WHEN p.customer_id IS NOT NULL THEN 'sale' ELSE 'purchase' END AS side, "
    "p.direction AS direction, "
    "CASE WHEN p.direction = 'in' AND p.customer_id IS NOT NULL THEN 'Receipt' "
    "WHEN p.direction = 'out' AND p.supplier_id IS NOT NULL THEN 'Payment' "
    "WHEN p.direction = 'out' THEN 'Refund paid' "
    "ELSE 'Refund received' END AS kind, "
    "p.doc_date AS doc_date, p.voucher_no AS voucher_no, p.customer_id AS customer_id, "
    "p.supplier_id AS supplier_id, COALESCE(c.name, s.name, '—') AS party_name, p.mode AS mode, "
    "p.reference_no AS reference_no, "
    "(SELECT COALESCE(sa.invoice_no, pu.voucher_no) FROM payment_allocations a "
    "LEFT JOIN sales sa ON a.document_table = 'sales' AND sa.id = a.document_id "
    "LEFT JOIN purchases pu ON a.document_table = 'purchases' AND pu.id = a.document_id "
    "WHERE a.payment_id = p.id ORDER BY a.id LIMIT 1) AS against, "
    "p.notes AS notes, p.amount AS amount, p.created_at AS created_at "
    "FROM payments p "
    "LEFT JOIN customers c ON c.id = p.customer_id "
    "LEFT JOIN suppliers s ON s.id = p.supplier_id "
    "WHERE p.deleted_at IS NULL AND p.doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'') "
    "UNION ALL "
    // Money over the counter on sales and returns without a customer.
    "SELECT 'sale', sa.id, 'sale', "
    "CASE WHEN sa.doc_type = 'sale' THEN 'in' ELSE 'out' END, "
    "CASE WHEN sa.doc_type = 'sale' THEN 'Counter sale' ELSE 'Counter refund' END, "
    "sa.doc_date, sa.invoice_no, NULL, NULL, 'Walk-in customer', "
    "CASE WHEN sa.payment_mode IN ('upi', 'card', 'cheque', 'bank') THEN sa.payment_mode ELSE 'cash' END, "
    "NULL, NULL, NULL, sa.paid_amount, sa.created_at "
    "FROM sales sa "
    "WHERE +sa.customer_id IS NULL AND sa.deleted_at IS NULL AND sa.status <> 'cancelled' AND sa.paid_amount > 0 "
    "AND sa.doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'') "
    "UNION ALL "
    // Purchases and their returns without a supplier.
    "SELECT 'purchase', pu.id, 'purchase', "
    "CASE WHEN pu.doc_type = 'purchase' THEN 'out' ELSE 'in' END, "
    "CASE WHEN pu.doc_type = 'purchase' THEN 'Cash purchase' ELSE 'Cash purchase refund' END, "
    "pu.doc_date, pu.voucher_no, NULL, NULL, 'No supplier', "
    "CASE WHEN pu.payment_mode IN ('upi', 'card', 'cheque', 'bank') THEN pu.payment_mode ELSE 'cash' END, "
    "NULL, NULL, NULL, pu.paid_amount, pu.created_at "
    "FROM purchases pu "
    "WHERE +pu.supplier_id IS NULL AND pu.deleted_at IS NULL AND pu.status <> 'cancelled' AND pu.paid_amount > 0 "
    "AND pu.doc_date BETWEEN COALESCE(?1, '') AND COALESCE(?2, x'')"
    ") h "
    "WHERE (?3 IS NULL OR h.side = ?3) "
    "AND (?4 IS NULL OR h.customer_id = ?4) AND (?5 IS NULL OR h.supplier_id = ?5) "
    "AND (?6 = 0 OR h.source = 'sale') "
    "AND (?7 IS NULL OR h.mode = ?7) "
    "AND (?8 IS NULL OR h.voucher_no LIKE ?8 OR h.party_name LIKE ?8 OR h.reference_no LIKE ?8 "
    "OR h.against LIKE ?8 OR h.notes LIKE ?8) "
    "ORDER BY h.doc_date, h.created_at, h.source, h.id";

namespace {


// Trimmed text, or none when nothing is left.
std::optional<std::string> trimmed(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    std::string t = util::trim_ws(*v);
    // None is bound as null, which the query takes as no condition, so a mode of two spaces leaves
    // ?7 null and lists every mode.
    if (t.empty()) return std::nullopt;
    return t;
}

// A row whose texts are borrowed from the statement while the list is written as it is stepped.
struct HistoryView {
    // The field names must match those of PaymentHistoryRow, because history_row and
    // history_fields are templates used with both. A view may not be kept past the callback that
    // made it.
    std::string_view source;
    std::int64_t id = 0;
    std::string_view side;
    std::string_view direction;
    std::string_view kind;
    std::string_view doc_date;
    std::optional<std::string_view> voucher_no;
    // Both party ids are null in the walk-in and supplier-less branches, which is why a filter on
    // a customer or supplier leaves just recorded payments.
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::string_view party_name;
    std::string_view mode;
    std::optional<std::string_view> reference_no;
    std::optional<std::string_view> against;
    std::optional<std::string_view> notes;
    std::int64_t amount = 0;
};

// Fills a PaymentHistoryRow or its view from the statement's columns.
template <class H>
H history_row(const Row& r) {
    // Each decltype asks for the type of the target field, so the same line reads an owned string
    // for the row and a string_view for the view. The numbers are positions in the outer SELECT; a
    // column added in the middle shifts those after it.
    H h;
    h.source = r.get<decltype(h.source)>(0);
    h.id = r.get<std::int64_t>(1);
    h.side = r.get<decltype(h.side)>(2);
    h.direction = r.get<decltype(h.direction)>(3);
    h.kind = r.get<decltype(h.kind)>(4);
    h.doc_date = r.get<decltype(h.doc_date)>(5);
    h.voucher_no = r.get<decltype(h.voucher_no)>(6);
    h.customer_id = r.get<std::optional<std::int64_t>>(7);
    h.supplier_id = r.get<std::optional<std::int64_t>>(8);
    h.party_name = r.get<decltype(h.party_name)>(9);
    h.mode = r.get<decltype(h.mode)>(10);
    h.reference_no = r.get<decltype(h.reference_no)>(11);
    h.against = r.get<decltype(h.against)>(12);
    h.notes = r.get<decltype(h.notes)>(13);
    h.amount = r.get<std::int64_t>(14);
    return h;
}

}  // namespace

std::variant<std::any, std::string> read_payment_history_filter(const json& value) {
    // Filled through the pointers below; when a field can't be read the error text is returned
    // instead and the half-filled filter is dropped.
    PaymentHistoryFilter fl;
    if (auto e = f::read_struct(value, "PaymentHistoryFilter",
                                {f::optional("from", &fl.from), f::optional("to", &fl.to),
                                 f::optional("side", &fl.side), f::optional("customer_id", &fl.customer_id),
                                 f::optional("supplier_id", &fl.supplier_id), f::optional("walk_in", &fl.walk_in),
                                 f::optional("mode", &fl.mode), f::optional("search", &fl.search)}))
        return *e;
    // The any holds exactly a PaymentHistoryFilter, and any_cast has to name that same type to get
    // it back.
    return std::any(std::move(fl));
}

namespace {

// The reply's keys in order, for the tree and the text writer alike.
template <class Out, class H>
void history_fields(Out& out, const H& h) {
    // Out needs no more than a field(key, value) that takes texts, integers and their optionals. A
    // key added here needs a member of that name in both the row and the view, and shows up in the
    // tree, the list text and the streamed text together.
    out.field("source", h.source);
    out.field("id", h.id);
    out.field("side", h.side);
    out.field("direction", h.direction);
    out.field("kind", h.kind);
    out.field("doc_date", h.doc_date);
    out.field("voucher_no", h.voucher_no);
    out.field("customer_id", h.customer_id);
    out.field("supplier_id", h.supplier_id);
    out.field("party_name", h.party_name);
    out.field("mode", h.mode);
    out.field("reference_no", h.reference_no);
    out.field("against", h.against);
    out.field("notes", h.notes);
    out.field("amount", h.amount);
}

}  // namespace

json to_json(const PaymentHistoryRow& row) {
    return util::tree_of(row, [](auto& out, const PaymentHistoryRow& r) { history_fields(out, r); });
}

std::string list_json_text(const std::vector<PaymentHistoryRow>& rows) {
    return util::list_text(rows, [](auto& out, const PaymentHistoryRow& r) { history_fields(out, r); }, 300);
}

namespace {

// The statement's eight parameters from the filter, owned for as long as the statement runs.
struct HistoryParams {
    explicit HistoryParams(const PaymentHistoryFilter& filter)
        : from(trimmed(filter.from)), to(trimmed(filter.to)), mode(trimmed(filter.mode)), pattern(trimmed(filter.search)) {
        // Compared as it stands, without trimming: " sale " leaves side null and both sides are
        // listed.
        if (filter.side && (*filter.side == "sale" || *filter.side == "purchase")) side = filter.side;
        // A search for "26-27" becomes "%26-27%" and so matches inside a longer voucher number. A
        // % or _ in the search keeps its LIKE meaning.
        if (pattern) pattern = "%" + *pattern + "%";
        customer_id = filter.customer_id;
        supplier_id = filter.supplier_id;
        // The query compares ?6 with 0, so the flag is bound as an integer. With 1 just the
        // counter sales and refunds stay; adding a customer_id then matches nothing, as those rows
        // have a null customer.
        walk_in = filter.walk_in ? 1 : 0;
    }
    // The place in this list is the parameter's number in the SQL: from is ?1 and pattern is ?8.
    // Moving an entry means renumbering the query.
    database::Params params() const { return {from, to, side, customer_id, supplier_id, walk_in, mode, pattern}; }

    std::optional<std::string> from, to, side, mode, pattern;
    std::optional<std::int64_t> customer_id, supplier_id;
    int walk_in = 0;
};

}  // namespace

Result<std::vector<PaymentHistoryRow>> payment_history(database::Conn& conn, const PaymentHistoryFilter& filter) {
    // A named local, so that the trimmed texts and the pattern live until the query has run.
    const HistoryParams p(filter);
    return conn.query_all(PAYMENT_HISTORY_SQL, p.params(), history_row<PaymentHistoryRow>);
}

Result<std::string> payment_history_text(database::Conn& conn, const PaymentHistoryFilter& filter, std::string out) {
    // Static, so what one call remembers about its list serves the reserve of the next.
    static util::ListSizeHint hint(300);
    // `out` may arrive with text in it; the hint must learn the size of the list alone.
    const std::size_t start = out.size();
    hint.reserve(out);
    const HistoryParams p(filter);
    std::size_t rows = 0;
    util::JsonWriter w(out);
    // Opened before the query runs, so that a history without rows still gives an empty array.
    w.begin_array();
    // On failure the function returns here with the array unclosed; the partial text is dropped
    // with the local `out` and the caller gets just the error.
    FV_CHECK(conn.each_row(PAYMENT_HISTORY_SQL, p.params(), [&](const Row& r) {
        // The texts of the view belong to the current step, so the object is written before the
        // callback returns. The error test has to follow this line, since it is these reads that
        // can set it.
        const auto view = history_row<HistoryView>(r);
        // A column read wrongly is the query's error; nothing of the row is written.
        if (r.error()) return;
        w.begin_object();
        history_fields(w, view);
        w.end_object();
        // Counts the rows written, to go with the size measured below.
        ++rows;
    }));
    w.end_array();
    hint.remember(out.size() - start, rows);
    return out;
}

}  // namespace ferovanta::services::payments
