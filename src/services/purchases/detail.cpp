#include "services/purchases/detail.hpp"

#include <string>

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
json opt(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

Result<PurchaseHeader> header_row(const Row& r) {
    PurchaseHeader h;
    h.id = r.get<std::int64_t>(0);
    h.uuid = r.get<std::string>(1);
    h.doc_type = r.get<std::string>(2);
    h.supplier_id = r.get<std::optional<std::int64_t>>(3);
    h.supplier_name = r.get<std::optional<std::string>>(4);
    h.voucher_no = r.get<std::optional<std::string>>(5);
    h.supplier_invoice_no = r.get<std::optional<std::string>>(6);
    h.doc_date = r.get<std::string>(7);
    h.is_interstate = r.get<bool>(8);
    h.subtotal = r.get<std::int64_t>(9);
    h.discount_amount = r.get<std::int64_t>(10);
    FV_ASSIGN(h.bill_discount_kind, DiscountKind::from_sql(r, 11));
    h.bill_discount_percent = r.get<std::int64_t>(12);
    h.bill_discount_amount = r.get<std::int64_t>(13);
    h.bill_discount_steps = DiscountStep::list_from_column(r.get<std::optional<std::string>>(14));
    h.cgst_amount = r.get<std::int64_t>(15);
    h.sgst_amount = r.get<std::int64_t>(16);
    h.igst_amount = r.get<std::int64_t>(17);
    h.round_off = r.get<std::int64_t>(18);
    h.total = r.get<std::int64_t>(19);
    h.paid_amount = r.get<std::int64_t>(20);
    h.payment_mode = r.get<std::optional<std::string>>(21);
    h.status = r.get<std::string>(22);
    h.cancel_reason = r.get<std::optional<std::string>>(23);
    h.revised_from_id = r.get<std::optional<std::int64_t>>(24);
    h.original_purchase_id = r.get<std::optional<std::int64_t>>(25);
    h.original_voucher_no = r.get<std::optional<std::string>>(26);
    h.original_doc_date = r.get<std::optional<std::string>>(27);
    h.notes = r.get<std::optional<std::string>>(28);
    h.created_at = r.get<std::int64_t>(29);
    h.updated_at = r.get<std::int64_t>(30);
    return h;
}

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
    json j = json::object();
    j["id"] = h.id;
    j["uuid"] = h.uuid;
    j["doc_type"] = h.doc_type;
    j["supplier_id"] = opt(h.supplier_id);
    j["supplier_name"] = opt(h.supplier_name);
    j["voucher_no"] = opt(h.voucher_no);
    j["supplier_invoice_no"] = opt(h.supplier_invoice_no);
    j["doc_date"] = h.doc_date;
    j["is_interstate"] = h.is_interstate;
    j["subtotal"] = h.subtotal;
    j["discount_amount"] = h.discount_amount;
    j["bill_discount_kind"] = h.bill_discount_kind;
    j["bill_discount_percent"] = h.bill_discount_percent;
    j["bill_discount_amount"] = h.bill_discount_amount;
    DiscountStep::serialize_steps_field(j, h.bill_discount_steps);
    j["cgst_amount"] = h.cgst_amount;
    j["sgst_amount"] = h.sgst_amount;
    j["igst_amount"] = h.igst_amount;
    j["round_off"] = h.round_off;
    j["total"] = h.total;
    j["paid_amount"] = h.paid_amount;
    j["payment_mode"] = opt(h.payment_mode);
    j["status"] = h.status;
    j["cancel_reason"] = opt(h.cancel_reason);
    j["revised_from_id"] = opt(h.revised_from_id);
    j["original_purchase_id"] = opt(h.original_purchase_id);
    j["original_voucher_no"] = opt(h.original_voucher_no);
    j["original_doc_date"] = opt(h.original_doc_date);
    j["notes"] = opt(h.notes);
    j["created_at"] = h.created_at;
    j["updated_at"] = h.updated_at;
    return j;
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
    std::optional<std::string> pattern;
    if (search) pattern = "%" + *search + "%";
    return conn.query_all(std::string(PURCHASE_SELECT_SQL) +
                              "WHERE p.deleted_at IS NULL AND p.doc_type = ?2 "
                              "AND (?1 IS NULL OR p.voucher_no LIKE ?1 OR s.name LIKE ?1 "
                              "OR p.supplier_invoice_no LIKE ?1) "
                              "ORDER BY p.doc_date DESC, p.id DESC",
                          {pattern, doc_type}, header_row);
}

}  // namespace ferovanta::services::purchases
