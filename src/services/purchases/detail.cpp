#include "services/purchases/detail.hpp"

#include <string>

#include "util/json_writer.hpp"

namespace ferovanta::services::purchases {

using json = nlohmann::ordered_json;
using database::Row;

namespace {

// The outer joins look at neither the supplier's nor the bill's state: a voucher keeps showing
// its supplier's name after the supplier is deleted, and a debit note its bill's number after
// the bill is cancelled or deleted.
constexpr std::string_view PURCHASE_SELECT_SQL =
    "SELECT p.id, p.uuid, p.doc_type, p.supplier_id, s.name AS supplier_name, "
    "p.voucher_no, p.supplier_invoice_no, p.doc_date, p.is_interstate, "
    "p.subtotal, p.discount_amount, p.bill_discount_kind, p.bill_discount_percent, "
    "p.bill_discount_amount, p.bill_discount_extra, p.cgst_amount, p.sgst_amount, p.igst_amount, "
    "p.round_off, p.total, p.paid_amount, p.payment_mode, p.status, p.cancel_reason, p.revised_from_id, "
    "p.original_purchase_id, o.voucher_no AS original_voucher_no, o.doc_date AS original_doc_date, "
    "p.notes, p.created_at, p.updated_at "
    "FROM purchases p "
    "LEFT JOIN suppliers s ON s.id = p.supplier_id "
    "LEFT JOIN purchases o ON o.id = p.original_purchase_id ";

constexpr std::string_view PURCHASE_ITEMS_SQL =
    "SELECT i.id, i.purchase_id, i.product_id, pr.name AS product_name, "
    "i.unit_id, u.symbol AS unit_symbol, i.quantity, i.base_quantity, i.rate, "
    "i.discount_kind, i.discount_percent, i.discount_amount, i.bill_discount_amount, i.taxable_value, i.tax_rate, "
    "i.cgst_amount, i.sgst_amount, i.igst_amount, i.line_total "
    "FROM purchase_items i "
    "LEFT JOIN products pr ON pr.id = i.product_id "
    "LEFT JOIN units u ON u.id = i.unit_id "
    "WHERE i.purchase_id = ?1 "
    "ORDER BY i.id";

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The same record with its texts borrowed from the statement's row, for a list written while it
// is stepped: nothing is copied out of SQLite on the way to the reply.
struct PurchaseHeaderView {
    std::int64_t id = 0;
    std::string_view uuid;
    std::string_view doc_type;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string_view> supplier_name;
    std::optional<std::string_view> voucher_no;
    std::optional<std::string_view> supplier_invoice_no;
    std::string_view doc_date;
    bool is_interstate = false;
    std::int64_t subtotal = 0;
    std::int64_t discount_amount = 0;
    DiscountKind bill_discount_kind;
    std::int64_t bill_discount_percent = 0;
    std::int64_t bill_discount_amount = 0;
    std::vector<DiscountStep> bill_discount_steps;
    std::int64_t cgst_amount = 0;
    std::int64_t sgst_amount = 0;
    std::int64_t igst_amount = 0;
    std::int64_t round_off = 0;
    std::int64_t total = 0;
    std::int64_t paid_amount = 0;
    std::optional<std::string_view> payment_mode;
    std::string_view status;
    std::optional<std::string_view> cancel_reason;
    std::optional<std::int64_t> revised_from_id;
    std::optional<std::int64_t> original_purchase_id;
    std::optional<std::string_view> original_voucher_no;
    std::optional<std::string_view> original_doc_date;
    std::optional<std::string_view> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

// Fills a PurchaseHeader or a PurchaseHeaderView from the columns of PURCHASE_SELECT_SQL.
template <class H>
Result<H> read_header(const Row& r) {
    H h;
    h.id = r.get<std::int64_t>(0);
    h.uuid = r.get<decltype(h.uuid)>(1);
    h.doc_type = r.get<decltype(h.doc_type)>(2);
    h.supplier_id = r.get<std::optional<std::int64_t>>(3);
    h.supplier_name = r.get<decltype(h.supplier_name)>(4);
    h.voucher_no = r.get<decltype(h.voucher_no)>(5);
    h.supplier_invoice_no = r.get<decltype(h.supplier_invoice_no)>(6);
    h.doc_date = r.get<decltype(h.doc_date)>(7);
    h.is_interstate = r.get<bool>(8);
    h.subtotal = r.get<std::int64_t>(9);
    h.discount_amount = r.get<std::int64_t>(10);
    FV_ASSIGN(h.bill_discount_kind, DiscountKind::from_sql(r, 11));
    h.bill_discount_percent = r.get<std::int64_t>(12);
    h.bill_discount_amount = r.get<std::int64_t>(13);
    // Most bills carry no steps: nothing to parse then.
    if (!r.is_null(14)) h.bill_discount_steps = DiscountStep::list_from_column(r.get<std::optional<std::string>>(14));
    h.cgst_amount = r.get<std::int64_t>(15);
    h.sgst_amount = r.get<std::int64_t>(16);
    h.igst_amount = r.get<std::int64_t>(17);
    h.round_off = r.get<std::int64_t>(18);
    h.total = r.get<std::int64_t>(19);
    h.paid_amount = r.get<std::int64_t>(20);
    h.payment_mode = r.get<decltype(h.payment_mode)>(21);
    h.status = r.get<decltype(h.status)>(22);
    h.cancel_reason = r.get<decltype(h.cancel_reason)>(23);
    h.revised_from_id = r.get<std::optional<std::int64_t>>(24);
    h.original_purchase_id = r.get<std::optional<std::int64_t>>(25);
    h.original_voucher_no = r.get<decltype(h.original_voucher_no)>(26);
    h.original_doc_date = r.get<decltype(h.original_doc_date)>(27);
    h.notes = r.get<decltype(h.notes)>(28);
    h.created_at = r.get<std::int64_t>(29);
    h.updated_at = r.get<std::int64_t>(30);
    return h;
}

Result<PurchaseHeader> header_row(const Row& r) { return read_header<PurchaseHeader>(r); }

const json kNoSteps = json::array();

json steps_json(const std::vector<DiscountStep>& steps) {
    json list = json::array();
    for (const auto& step : steps) list.push_back(step.serialize());
    return list;
}

// The reply's keys in order, for the tree and the text writer alike.
template <class Out, class H>
void header_fields(Out& out, const H& h) {
    out.field("id", h.id);
    out.field("uuid", h.uuid);
    out.field("doc_type", h.doc_type);
    out.field("supplier_id", h.supplier_id);
    out.field("supplier_name", h.supplier_name);
    out.field("voucher_no", h.voucher_no);
    out.field("supplier_invoice_no", h.supplier_invoice_no);
    out.field("doc_date", h.doc_date);
    out.field("is_interstate", h.is_interstate);
    out.field("subtotal", h.subtotal);
    out.field("discount_amount", h.discount_amount);
    out.field("bill_discount_kind", h.bill_discount_kind.to_sql());
    out.field("bill_discount_percent", h.bill_discount_percent);
    out.field("bill_discount_amount", h.bill_discount_amount);
    if (h.bill_discount_steps.empty())
        out.field("bill_discount_steps", kNoSteps);
    else
        out.field("bill_discount_steps", steps_json(h.bill_discount_steps));
    out.field("cgst_amount", h.cgst_amount);
    out.field("sgst_amount", h.sgst_amount);
    out.field("igst_amount", h.igst_amount);
    out.field("round_off", h.round_off);
    out.field("total", h.total);
    out.field("paid_amount", h.paid_amount);
    out.field("payment_mode", h.payment_mode);
    out.field("status", h.status);
    out.field("cancel_reason", h.cancel_reason);
    out.field("revised_from_id", h.revised_from_id);
    out.field("original_purchase_id", h.original_purchase_id);
    out.field("original_voucher_no", h.original_voucher_no);
    out.field("original_doc_date", h.original_doc_date);
    out.field("notes", h.notes);
    out.field("created_at", h.created_at);
    out.field("updated_at", h.updated_at);
}

std::string list_sql() {
    return std::string(PURCHASE_SELECT_SQL) +
           "WHERE p.deleted_at IS NULL AND p.doc_type = ?2 "
           "AND (?1 IS NULL OR p.voucher_no LIKE ?1 OR s.name LIKE ?1 "
           "OR p.supplier_invoice_no LIKE ?1) "
           "ORDER BY p.doc_date DESC, p.id DESC";
}

std::optional<std::string> like_pattern(const std::optional<std::string>& search) {
    if (!search) return std::nullopt;
    return "%" + *search + "%";
}

util::ListSizeHint size_hint;

Result<PurchaseItemRow> item_row(const Row& r) {
    PurchaseItemRow i;
    i.id = r.get<std::int64_t>(0);
    i.purchase_id = r.get<std::int64_t>(1);
    i.product_id = r.get<std::int64_t>(2);
    i.product_name = r.get<std::optional<std::string>>(3);
    i.unit_id = r.get<std::int64_t>(4);
    i.unit_symbol = r.get<std::optional<std::string>>(5);
    i.quantity = r.get<std::int64_t>(6);
    i.base_quantity = r.get<std::int64_t>(7);
    i.rate = r.get<std::int64_t>(8);
    FV_ASSIGN(i.discount_kind, DiscountKind::from_sql(r, 9));
    i.discount_percent = r.get<std::int64_t>(10);
    i.discount_amount = r.get<std::int64_t>(11);
    i.bill_discount_amount = r.get<std::int64_t>(12);
    i.taxable_value = r.get<std::int64_t>(13);
    i.tax_rate = r.get<std::int64_t>(14);
    i.cgst_amount = r.get<std::int64_t>(15);
    i.sgst_amount = r.get<std::int64_t>(16);
    i.igst_amount = r.get<std::int64_t>(17);
    i.line_total = r.get<std::int64_t>(18);
    return i;
}

}  // namespace

json to_json(const PurchaseHeader& h) {
    return util::tree_of(h, [](auto& out, const PurchaseHeader& r) { header_fields(out, r); });
}

std::string list_json_text(const std::vector<PurchaseHeader>& rows) {
    return util::list_text(rows, [](auto& out, const PurchaseHeader& r) { header_fields(out, r); }, 720);
}

json to_json(const PurchaseItemRow& i) {
    json j = json::object();
    j["id"] = i.id;
    j["purchase_id"] = i.purchase_id;
    j["product_id"] = i.product_id;
    j["product_name"] = opt(i.product_name);
    j["unit_id"] = i.unit_id;
    j["unit_symbol"] = opt(i.unit_symbol);
    j["quantity"] = i.quantity;
    j["base_quantity"] = i.base_quantity;
    j["rate"] = i.rate;
    j["discount_kind"] = i.discount_kind;
    j["discount_percent"] = i.discount_percent;
    j["discount_amount"] = i.discount_amount;
    j["bill_discount_amount"] = i.bill_discount_amount;
    j["taxable_value"] = i.taxable_value;
    j["tax_rate"] = i.tax_rate;
    j["cgst_amount"] = i.cgst_amount;
    j["sgst_amount"] = i.sgst_amount;
    j["igst_amount"] = i.igst_amount;
    j["line_total"] = i.line_total;
    return j;
}

json to_json(const PurchaseDetail& d) {
    json j = to_json(d.header);
    json items = json::array();
    for (const auto& i : d.items) items.push_back(to_json(i));
    j["items"] = std::move(items);
    return j;
}

json to_json(const std::vector<PurchaseHeader>& rows) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(to_json(row));
    return out;
}

Result<std::optional<PurchaseHeader>> load_purchase_header(database::Conn& conn, std::int64_t id) {
    return conn.query_optional(std::string(PURCHASE_SELECT_SQL) + "WHERE p.id = ?1 AND p.deleted_at IS NULL", {id},
                               header_row);
}

Result<std::vector<PurchaseItemRow>> load_purchase_items(database::Conn& conn, std::int64_t purchase_id) {
    return conn.query_all(PURCHASE_ITEMS_SQL, {purchase_id}, item_row);
}

Result<std::optional<PurchaseDetail>> load_purchase(database::Db& db, std::int64_t id) {
    return db.read([&](database::Conn& c) -> Result<std::optional<PurchaseDetail>> {
        FV_ASSIGN(auto header, load_purchase_header(c, id));
        if (!header) return std::optional<PurchaseDetail>();
        FV_ASSIGN(auto items, load_purchase_items(c, id));
        return std::optional<PurchaseDetail>(PurchaseDetail{std::move(*header), std::move(items)});
    });
}

Result<std::vector<PurchaseHeader>> list_purchases(database::Conn& conn, std::string_view doc_type,
                                                   const std::optional<std::string>& search) {
    return conn.query_all(list_sql(), {like_pattern(search), doc_type}, header_row);
}

Result<std::string> list_purchases_text(database::Conn& conn, std::string_view doc_type,
                                        const std::optional<std::string>& search, std::string out) {
    const std::size_t start = out.size();
    size_hint.reserve(out);
    util::JsonWriter w(out);
    w.begin_array();
    FV_CHECK(conn.each_row(list_sql(), {like_pattern(search), doc_type}, [&](const Row& r) -> Status {
        FV_ASSIGN(const PurchaseHeaderView h, read_header<PurchaseHeaderView>(r));
        if (r.error()) return {};  // the query's error; nothing of the row is written
        w.begin_object();
        header_fields(w, h);
        w.end_object();
        return {};
    }));
    w.end_array();
    size_hint.remember(out.size() - start);
    return out;
}

}  // namespace ferovanta::services::purchases
