#include "services/sales/detail.hpp"

#include <string>
#include <type_traits>

#include "util/json_writer.hpp"

namespace ferovanta::services::sales {

using json = nlohmann::ordered_json;
using database::Row;

namespace {

constexpr std::string_view SALE_SELECT_SQL =
    "SELECT s.id, s.uuid, s.doc_type, s.customer_id, c.name AS customer_name, s.invoice_no, s.doc_date, "
    "s.is_interstate, s.price_tier, s.subtotal, s.discount_amount, s.bill_discount_kind, s.bill_discount_percent, "
    "s.bill_discount_amount, s.bill_discount_extra, s.cgst_amount, s.sgst_amount, s.igst_amount, s.round_off, "
    "s.total, s.paid_amount, s.payment_mode, s.status, s.cancel_reason, s.revised_from_id, s.original_sale_id, "
    "o.invoice_no AS original_invoice_no, o.doc_date AS original_doc_date, s.notes, s.created_at, s.updated_at, "
    "s.place_of_supply_state "
    "FROM sales s "
    "LEFT JOIN customers c ON c.id = s.customer_id "
    "LEFT JOIN sales o ON o.id = s.original_sale_id ";

constexpr std::string_view SALE_ITEMS_SQL =
    "SELECT i.id, i.sale_id, i.product_id, pr.name AS product_name, pr.hsn_code AS hsn_code, i.unit_id, "
    "u.symbol AS unit_symbol, i.quantity, i.base_quantity, i.rate, i.mrp, i.cost_price, i.discount_kind, "
    "i.discount_percent, i.discount_amount, i.bill_discount_amount, i.taxable_value, i.tax_rate, i.cgst_amount, "
    "i.sgst_amount, i.igst_amount, i.line_total "
    "FROM sale_items i "
    "LEFT JOIN products pr ON pr.id = i.product_id "
    "LEFT JOIN units u ON u.id = i.unit_id "
    "WHERE i.sale_id = ?1 "
    "ORDER BY i.id";

const json kNoSteps = json::array();

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json opt(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

// The same record with its texts borrowed from the statement's row, for a list written while it
// is stepped: nothing is copied out of SQLite on the way to the reply.
struct SaleHeaderView {
    std::int64_t id = 0;
    std::string_view uuid;
    std::string_view doc_type;
    std::optional<std::int64_t> customer_id;
    std::optional<std::string_view> customer_name;
    std::optional<std::string_view> invoice_no;
    std::string_view doc_date;
    bool is_interstate = false;
    std::string_view price_tier;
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
    std::optional<std::int64_t> original_sale_id;
    std::optional<std::string_view> original_invoice_no;
    std::optional<std::string_view> original_doc_date;
    std::optional<std::string_view> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

// Fills a SaleHeader or a SaleHeaderView from the columns of SALE_SELECT_SQL.
template <class H>
Result<H> read_header(const Row& r) {
    H h;
    h.id = r.get<std::int64_t>(0);
    h.uuid = r.get<decltype(h.uuid)>(1);
    h.doc_type = r.get<decltype(h.doc_type)>(2);
    h.customer_id = r.get<std::optional<std::int64_t>>(3);
    h.customer_name = r.get<decltype(h.customer_name)>(4);
    h.invoice_no = r.get<decltype(h.invoice_no)>(5);
    h.doc_date = r.get<decltype(h.doc_date)>(6);
    h.is_interstate = r.get<bool>(7);
    h.price_tier = r.get<decltype(h.price_tier)>(8);
    h.subtotal = r.get<std::int64_t>(9);
    h.discount_amount = r.get<std::int64_t>(10);
    FV_ASSIGN(h.bill_discount_kind, DiscountKind::from_sql(r, 11));
    h.bill_discount_percent = r.get<std::int64_t>(12);
    h.bill_discount_amount = r.get<std::int64_t>(13);
    // Most invoices carry no steps: nothing to parse then.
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
    h.original_sale_id = r.get<std::optional<std::int64_t>>(25);
    h.original_invoice_no = r.get<decltype(h.original_invoice_no)>(26);
    h.original_doc_date = r.get<decltype(h.original_doc_date)>(27);
    h.notes = r.get<decltype(h.notes)>(28);
    h.created_at = r.get<std::int64_t>(29);
    h.updated_at = r.get<std::int64_t>(30);
    if constexpr (std::is_same_v<H, SaleHeader>) h.place_of_supply_state = r.get<std::optional<std::string>>(31);
    return h;
}

Result<SaleHeader> header_row(const Row& r) { return read_header<SaleHeader>(r); }

std::string list_sql() {
    return std::string(SALE_SELECT_SQL) +
           "WHERE s.deleted_at IS NULL AND s.doc_type = ?2 "
           "AND (?1 IS NULL OR s.invoice_no LIKE ?1 OR c.name LIKE ?1) "
           "ORDER BY s.doc_date DESC, s.id DESC";
}

std::optional<std::string> like_pattern(const std::optional<std::string>& search) {
    if (!search) return std::nullopt;
    return "%" + *search + "%";
}

Result<SaleItemRow> item_row(const Row& r) {
    SaleItemRow i;
    i.id = r.get<std::int64_t>(0);
    i.sale_id = r.get<std::int64_t>(1);
    i.product_id = r.get<std::int64_t>(2);
    i.product_name = r.get<std::optional<std::string>>(3);
    i.hsn_code = r.get<std::optional<std::string>>(4);
    i.unit_id = r.get<std::int64_t>(5);
    i.unit_symbol = r.get<std::optional<std::string>>(6);
    i.quantity = r.get<std::int64_t>(7);
    i.base_quantity = r.get<std::int64_t>(8);
    i.rate = r.get<std::int64_t>(9);
    i.mrp = r.get<std::optional<std::int64_t>>(10);
    i.cost_price = r.get<std::int64_t>(11);
    FV_ASSIGN(i.discount_kind, DiscountKind::from_sql(r, 12));
    i.discount_percent = r.get<std::int64_t>(13);
    i.discount_amount = r.get<std::int64_t>(14);
    i.bill_discount_amount = r.get<std::int64_t>(15);
    i.taxable_value = r.get<std::int64_t>(16);
    i.tax_rate = r.get<std::int64_t>(17);
    i.cgst_amount = r.get<std::int64_t>(18);
    i.sgst_amount = r.get<std::int64_t>(19);
    i.igst_amount = r.get<std::int64_t>(20);
    i.line_total = r.get<std::int64_t>(21);
    return i;
}

}  // namespace

namespace {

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
    out.field("customer_id", h.customer_id);
    out.field("customer_name", h.customer_name);
    out.field("invoice_no", h.invoice_no);
    out.field("doc_date", h.doc_date);
    out.field("is_interstate", h.is_interstate);
    out.field("price_tier", h.price_tier);
    out.field("subtotal", h.subtotal);
    out.field("discount_amount", h.discount_amount);
    out.field("bill_discount_kind", h.bill_discount_kind.text());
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
    out.field("original_sale_id", h.original_sale_id);
    out.field("original_invoice_no", h.original_invoice_no);
    out.field("original_doc_date", h.original_doc_date);
    out.field("notes", h.notes);
    out.field("created_at", h.created_at);
    out.field("updated_at", h.updated_at);
}

}  // namespace

json to_json(const SaleHeader& h) {
    return util::tree_of(h, [](auto& out, const SaleHeader& r) { header_fields(out, r); });
}

std::string list_json_text(const std::vector<SaleHeader>& rows) {
    return util::list_text(rows, [](auto& out, const SaleHeader& r) { header_fields(out, r); }, 720);
}

json to_json(const SaleItemRow& i) {
    json j = json::object();
    j["id"] = i.id;
    j["sale_id"] = i.sale_id;
    j["product_id"] = i.product_id;
    j["product_name"] = opt(i.product_name);
    j["hsn_code"] = opt(i.hsn_code);
    j["unit_id"] = i.unit_id;
    j["unit_symbol"] = opt(i.unit_symbol);
    j["quantity"] = i.quantity;
    j["base_quantity"] = i.base_quantity;
    j["rate"] = i.rate;
    j["mrp"] = opt(i.mrp);
    j["cost_price"] = i.cost_price;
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

json to_json(const SaleDetail& d) {
    json j = to_json(d.header);
    j["place_of_supply_state"] = opt(d.header.place_of_supply_state);
    json items = json::array();
    for (const auto& i : d.items) items.push_back(to_json(i));
    j["items"] = std::move(items);
    return j;
}

Result<std::optional<SaleHeader>> load_sale_header(database::Conn& conn, std::int64_t id) {
    return conn.query_optional(std::string(SALE_SELECT_SQL) + "WHERE s.id = ?1 AND s.deleted_at IS NULL", {id},
                               header_row);
}

Result<std::vector<SaleItemRow>> load_sale_items(database::Conn& conn, std::int64_t sale_id) {
    return conn.query_all(SALE_ITEMS_SQL, {sale_id}, item_row);
}

Result<std::optional<SaleDetail>> load_sale(database::Db& db, std::int64_t id) {
    return db.read([&](database::Conn& c) -> Result<std::optional<SaleDetail>> {
        FV_ASSIGN(auto header, load_sale_header(c, id));
        if (!header) return std::optional<SaleDetail>();
        FV_ASSIGN(auto items, load_sale_items(c, id));
        return std::optional<SaleDetail>(SaleDetail{std::move(*header), std::move(items)});
    });
}

Result<std::vector<SaleHeader>> list_sales(database::Conn& conn, std::string_view doc_type,
                                           const std::optional<std::string>& search) {
    return conn.query_all(list_sql(), {like_pattern(search), doc_type}, header_row);
}

namespace {
util::ListSizeHint size_hint(720);
}

Result<std::string> list_sales_text(database::Conn& conn, std::string_view doc_type,
                                    const std::optional<std::string>& search, std::string out) {
    const std::size_t start = out.size();
    if (search) {
        size_hint.reserve(out);
    } else {
        // The whole list: counted on the type's index first, a few milliseconds against the
        // copies of a buffer grown from nothing to a hundred megabytes.
        FV_ASSIGN(const auto rows, conn.query_value<std::int64_t>(
                                       "SELECT COUNT(*) FROM sales s WHERE s.deleted_at IS NULL AND s.doc_type = ?1",
                                       {doc_type}));
        size_hint.reserve(out, static_cast<std::size_t>(rows));
    }
    std::size_t rows_written = 0;
    util::JsonWriter w(out);
    w.begin_array();
    FV_CHECK(conn.each_row(list_sql(), {like_pattern(search), doc_type}, [&](const Row& r) -> Status {
        FV_ASSIGN(const SaleHeaderView h, read_header<SaleHeaderView>(r));
        // A column read wrongly is the query's error; nothing of the row is written.
        if (r.error()) return {};
        w.begin_object();
        header_fields(w, h);
        w.end_object();
        ++rows_written;
        return {};
    }));
    w.end_array();
    size_hint.remember(out.size() - start, rows_written);
    return out;
}

}  // namespace ferovanta::services::sales
