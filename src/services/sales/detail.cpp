/*
 * Reads saved sale vouchers back as records and as JSON. SaleKind holds what is particular to a
 * sale (its SQL, column readers and key order) and vouchers::Saved<SaleKind> runs them, so the
 * functions at the end mostly pass their arguments on. Columns are read by position, so a SELECT
 * text and its reader must change together.
 */
#include "services/sales/detail.hpp"

#include <string>
#include <type_traits>

#include "util/json_writer.hpp"

namespace ferovanta::services::sales {

using json = nlohmann::ordered_json;
using database::Row;

namespace {

// Ends without a WHERE, so conditions can be appended. The left joins keep a sale that has no
// customer or no original. For the GSTIN, COALESCE stops at the first value that is not NULL: a
// stored '' hides the customer's present GSTIN and comes out NULL, while a stored NULL falls back
// to the customer's.
constexpr std::string_view SALE_SELECT_SQL =
    "SELECT s.id, s.uuid, s.doc_type, s.customer_id, c.name AS customer_name, s.invoice_no, s.doc_date, "
    "s.is_interstate, s.price_tier, s.subtotal, s.discount_amount, s.bill_discount_kind, s.bill_discount_percent, "
    "s.bill_discount_amount, s.bill_discount_extra, s.cgst_amount, s.sgst_amount, s.igst_amount, s.round_off, "
    "s.total, s.paid_amount, s.payment_mode, s.status, s.cancel_reason, s.revised_from_id, s.original_sale_id, "
    "o.invoice_no AS original_invoice_no, o.doc_date AS original_doc_date, s.notes, s.created_at, s.updated_at, "
    "s.place_of_supply_state, "
    // The buyer's GSTIN as the GST files read it (BUYER_GSTIN_SQL), NULL when the buyer had none.
    "CASE WHEN TRIM(COALESCE(s.buyer_gstin, c.gstin, '')) <> '' THEN COALESCE(s.buyer_gstin, c.gstin) END "
    "FROM sales s "
    "LEFT JOIN customers c ON c.id = s.customer_id "
    "LEFT JOIN sales o ON o.id = s.original_sale_id ";

// Product name, HSN code and unit symbol are the joined rows' present values, not copies kept on
// the line; when such a row is gone they are NULL and the line still comes back.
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

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

struct SaleKind {
    using Header = SaleHeader;
    using View = SaleHeaderOf<std::string_view>;
    using Item = SaleItemRow;
    using Detail = SaleDetail;
    static constexpr std::string_view kTable = "sales";
    static constexpr std::string_view kAlias = "s";
    static constexpr std::string_view kSelectSql = SALE_SELECT_SQL;
    // Both LIKEs share one bound pattern. Without a customer c.name is NULL, so such a sale is
    // found by its invoice number alone.
    static constexpr std::string_view kSearchSql = "s.invoice_no LIKE ?1 OR c.name LIKE ?1";
    static constexpr std::string_view kItemsSql = SALE_ITEMS_SQL;
    static constexpr std::size_t kBytesPerRow = 720;

    // Fills a SaleHeader or its view from the columns of SALE_SELECT_SQL.
    template <class H>
    static Result<H> read_header(const Row& r) {
        H h;
        FV_CHECK(vouchers::read_header_columns(r, h));
        h.customer_id = r.get<std::optional<std::int64_t>>(3);
        // Asking for the field's own type lets one line serve both headers: a SaleHeader gets its
        // own string, a View borrows the statement's text and must be written out before the next
        // step.
        h.customer_name = r.get<decltype(h.customer_name)>(4);
        h.invoice_no = r.get<decltype(h.invoice_no)>(5);
        h.doc_date = r.get<decltype(h.doc_date)>(6);
        h.is_interstate = r.get<bool>(7);
        h.price_tier = r.get<decltype(h.price_tier)>(8);
        h.original_sale_id = r.get<std::optional<std::int64_t>>(25);
        h.original_invoice_no = r.get<decltype(h.original_invoice_no)>(26);
        // Only the whole voucher answers it, so a list row does not read it.
        if constexpr (std::is_same_v<H, SaleHeader>) {
            // In a View both fields stay none; their keys are added by to_json(SaleDetail), not by
            // header_fields.
            h.place_of_supply_state = r.get<std::optional<std::string>>(31);
            h.buyer_gstin = r.get<std::optional<std::string>>(32);
        }
        return h;
    }

    static Result<SaleItemRow> read_item(const Row& r) {
        SaleItemRow i;
        // The unit and quantity columns start at 5 in SALE_ITEMS_SQL and the discount and tax
        // figures at 12; the sale's own columns are read below.
        FV_CHECK(vouchers::read_line_columns(r, 5, 12, i));
        i.sale_id = r.get<std::int64_t>(1);
        i.hsn_code = r.get<std::optional<std::string>>(4);
        i.mrp = r.get<std::optional<std::int64_t>>(10);
        i.cost_price = r.get<std::int64_t>(11);
        return i;
    }

    // The reply's keys in order, for the tree and the text writer alike.
    template <class Out, class H>
    static void header_fields(Out& out, const H& h) {
        // The order of calls here is the order of keys in the reply, so the sale's own fields sit
        // between the shared groups.
        vouchers::header_head_fields(out, h);
        out.field("customer_id", h.customer_id);
        out.field("customer_name", h.customer_name);
        out.field("invoice_no", h.invoice_no);
        out.field("doc_date", h.doc_date);
        out.field("is_interstate", h.is_interstate);
        out.field("price_tier", h.price_tier);
        vouchers::header_bill_fields(out, h);
        out.field("original_sale_id", h.original_sale_id);
        out.field("original_invoice_no", h.original_invoice_no);
        vouchers::header_tail_fields(out, h);
    }

    template <class Out>
    static void item_fields(Out& out, const SaleItemRow& r) {
        out.field("id", r.id);
        out.field("sale_id", r.sale_id);
        vouchers::line_product_fields(out, r);
        out.field("hsn_code", r.hsn_code);
        vouchers::line_quantity_fields(out, r);
        out.field("mrp", r.mrp);
        out.field("cost_price", r.cost_price);
        vouchers::line_figure_fields(out, r);
    }
};

using Sales = vouchers::Saved<SaleKind>;

}  // namespace

json to_json(const SaleHeader& h) { return Sales::header_json(h); }
json to_json(const SaleItemRow& i) { return Sales::item_json(i); }

json to_json(const SaleDetail& d) {
    // ordered_json keeps insertion order, so both keys must be set before with_items for `items`
    // to come last. A missing value is still written, as null.
    json j = to_json(d.header);
    j["place_of_supply_state"] = opt(d.header.place_of_supply_state);
    j["buyer_gstin"] = opt(d.header.buyer_gstin);
    return vouchers::with_items(std::move(j), d.items);
}

std::string list_json_text(const std::vector<SaleHeader>& rows) { return Sales::rows_text(rows); }

Result<std::optional<SaleHeader>> load_sale_header(database::Conn& conn, std::int64_t id) {
    return Sales::header(conn, id);
}

Result<std::vector<SaleItemRow>> load_sale_items(database::Conn& conn, std::int64_t sale_id) {
    return Sales::items(conn, sale_id);
}

// Takes the Db because header and lines are two queries that must agree; code already in a
// transaction can call the two loaders above on it.
Result<std::optional<SaleDetail>> load_sale(database::Db& db, std::int64_t id) { return Sales::detail(db, id); }

Result<std::vector<SaleHeader>> list_sales(database::Conn& conn, std::string_view doc_type,
                                           const std::optional<std::string>& search) {
    return Sales::list(conn, doc_type, search);
}

Result<std::string> list_sales_text(database::Conn& conn, std::string_view doc_type,
                                    const std::optional<std::string>& search, std::string out) {
    return Sales::list_text(conn, doc_type, search, std::move(out));
}

}  // namespace ferovanta::services::sales
