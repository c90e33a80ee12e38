/*
 * Reads saved purchase vouchers out of the database and turns them into JSON, as a thin
 * purchase-specific layer over the shared `vouchers::Saved` template. `PurchaseKind` hands that
 * template the SQL, the row readers and the key writers, and the public functions below mostly
 * forward to the resulting `Purchases`. The readers fetch columns by position, so the two SELECT
 * lists and the numbers in `read_header` and `read_item` have to change together. Nothing is kept
 * between calls: each loader works on the connection or database it is given.
 */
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

// Outer joins here keep a line whose product or unit row can't be found; its name or symbol then
// reads as NULL. With inner joins such a line would drop out of the voucher while the header's
// totals still counted it.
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

// The compile-time description `vouchers::Saved` is instantiated with: types, constants and static
// functions, no instance data. `Header` owns its texts and `View` is the same struct over
// `std::string_view`, which is why `read_header` is a template.
struct PurchaseKind {
    using Header = PurchaseHeader;
    using View = PurchaseHeaderOf<std::string_view>;
    using Item = PurchaseItemRow;
    using Detail = PurchaseDetail;
    static constexpr std::string_view kTable = "purchases";
    // Must stay the alias that PURCHASE_SELECT_SQL gives `purchases`; `o` there is the same table
    // joined again for the original bill.
    static constexpr std::string_view kAlias = "p";
    static constexpr std::string_view kSelectSql = PURCHASE_SELECT_SQL;
    // One bound pattern serves all three tests. A NULL column doesn't spoil the OR: a voucher with
    // no supplier is still found when its number matches.
    static constexpr std::string_view kSearchSql =
        "p.voucher_no LIKE ?1 OR s.name LIKE ?1 OR p.supplier_invoice_no LIKE ?1";
    static constexpr std::string_view kItemsSql = PURCHASE_ITEMS_SQL;
    static constexpr std::size_t kBytesPerRow = 720;

    // Fills a PurchaseHeader or its view from the columns of PURCHASE_SELECT_SQL.
    template <class H>
    static Result<H> read_header(const Row& r) {
        H h;
        FV_CHECK(vouchers::read_header_columns(r, h));
        // Positions count from 0 in PURCHASE_SELECT_SQL: supplier_id is 3, is_interstate is 8 and
        // original_purchase_id is 25. A column inserted before any of these shifts every later
        // number.
        h.supplier_id = r.get<std::optional<std::int64_t>>(3);
        // Taking the type from the field lets one line read an owned string or a borrowed view,
        // and a NULL name stays an empty optional.
        h.supplier_name = r.get<decltype(h.supplier_name)>(4);
        h.voucher_no = r.get<decltype(h.voucher_no)>(5);
        h.supplier_invoice_no = r.get<decltype(h.supplier_invoice_no)>(6);
        h.doc_date = r.get<decltype(h.doc_date)>(7);
        h.is_interstate = r.get<bool>(8);
        h.original_purchase_id = r.get<std::optional<std::int64_t>>(25);
        h.original_voucher_no = r.get<decltype(h.original_voucher_no)>(26);
        return h;
    }

    static Result<PurchaseItemRow> read_item(const Row& r) {
        PurchaseItemRow i;
        // In PURCHASE_ITEMS_SQL, 4 is the position of unit_id and 9 that of discount_kind; moving
        // either column means changing these arguments.
        FV_CHECK(vouchers::read_line_columns(r, 4, 9, i));
        i.purchase_id = r.get<std::int64_t>(1);
        return i;
    }

    // The reply's keys in order, for the tree and the text writer alike.
    template <class Out, class H>
    static void header_fields(Out& out, const H& h) {
        // The order of these calls is the order of keys in the reply, so a new field goes where
        // its key should appear.
        vouchers::header_head_fields(out, h);
        out.field("supplier_id", h.supplier_id);
        out.field("supplier_name", h.supplier_name);
        out.field("voucher_no", h.voucher_no);
        out.field("supplier_invoice_no", h.supplier_invoice_no);
        out.field("doc_date", h.doc_date);
        out.field("is_interstate", h.is_interstate);
        vouchers::header_bill_fields(out, h);
        out.field("original_purchase_id", h.original_purchase_id);
        out.field("original_voucher_no", h.original_voucher_no);
        vouchers::header_tail_fields(out, h);
    }

    template <class Out>
    static void item_fields(Out& out, const PurchaseItemRow& r) {
        out.field("id", r.id);
        out.field("purchase_id", r.purchase_id);
        vouchers::line_product_fields(out, r);
        vouchers::line_quantity_fields(out, r);
        vouchers::line_figure_fields(out, r);
    }
};

using Purchases = vouchers::Saved<PurchaseKind>;

}  // namespace

json to_json(const PurchaseHeader& h) { return Purchases::header_json(h); }
json to_json(const PurchaseItemRow& i) { return Purchases::item_json(i); }
json to_json(const PurchaseDetail& d) { return vouchers::with_items(to_json(d.header), d.items); }

json to_json(const std::vector<PurchaseHeader>& rows) {
    // Starts as an explicit array because a default-constructed json is null: with no rows the
    // reply is [] and not null.
    json out = json::array();
    for (const auto& row : rows) out.push_back(to_json(row));
    return out;
}

std::string list_json_text(const std::vector<PurchaseHeader>& rows) { return Purchases::rows_text(rows); }

Result<std::optional<PurchaseHeader>> load_purchase_header(database::Conn& conn, std::int64_t id) {
    return Purchases::header(conn, id);
}

Result<std::vector<PurchaseItemRow>> load_purchase_items(database::Conn& conn, std::int64_t purchase_id) {
    return Purchases::items(conn, purchase_id);
}

Result<std::optional<PurchaseDetail>> load_purchase(database::Db& db, std::int64_t id) {
    return Purchases::detail(db, id);
}

Result<std::vector<PurchaseHeader>> list_purchases(database::Conn& conn, std::string_view doc_type,
                                                   const std::optional<std::string>& search) {
    return Purchases::list(conn, doc_type, search);
}

Result<std::string> list_purchases_text(database::Conn& conn, std::string_view doc_type,
                                        const std::optional<std::string>& search, std::string out) {
    // `out` is moved along so that text already in it is carried into the result without another
    // copy here.
    return Purchases::list_text(conn, doc_type, search, std::move(out));
}

}  // namespace ferovanta::services::purchases
