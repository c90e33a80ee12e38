// The fields a saved sale and a saved purchase share, how they are read from a row and the keys
// they are answered under. Each voucher's own fields (its party, its numbers, its original) stay
// with the voucher, and so do its queries, which put the shared columns at the same places.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/db.hpp"
#include "error.hpp"
#include "services/discount.hpp"
#include "util/json_writer.hpp"

namespace ferovanta::services::vouchers {

// The header fields of either voucher. `Text` is std::string for a record kept, std::string_view
// for one whose texts are borrowed from the statement's row while a list is written.
template <class Text>
struct HeaderFields {
    std::int64_t id = 0;
    Text uuid;
    Text doc_type;
    Text doc_date;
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
    std::optional<Text> payment_mode;
    Text status;
    std::optional<Text> cancel_reason;
    std::optional<std::int64_t> revised_from_id;
    std::optional<Text> original_doc_date;
    std::optional<Text> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

// The fields of a saved line of either voucher.
struct LineFields {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::optional<std::string> product_name;
    std::int64_t unit_id = 0;
    std::optional<std::string> unit_symbol;
    std::int64_t quantity = 0;
    std::int64_t base_quantity = 0;
    std::int64_t rate = 0;
    DiscountKind discount_kind;
    std::int64_t discount_percent = 0;
    std::int64_t discount_amount = 0;
    std::int64_t bill_discount_amount = 0;
    std::int64_t taxable_value = 0;
    std::int64_t tax_rate = 0;
    std::int64_t cgst_amount = 0;
    std::int64_t sgst_amount = 0;
    std::int64_t igst_amount = 0;
    std::int64_t line_total = 0;
};

// ---------------------------------------------------------------- reading a header row

// The shared columns of a header query: id, uuid and doc_type first (0 to 2); the bill from
// subtotal to revised_from_id (9 to 24, bill_discount_extra the stored steps at 14); then, after
// the voucher's two original columns, original_doc_date, notes, created_at and updated_at (27 to
// 30). Columns 3 to 8 and 25 to 26 are the voucher's own, doc_date and is_interstate among them.
template <class H>
Status read_header_columns(const database::Row& r, H& h) {
    h.id = r.get<std::int64_t>(0);
    h.uuid = r.get<decltype(h.uuid)>(1);
    h.doc_type = r.get<decltype(h.doc_type)>(2);
    h.subtotal = r.get<std::int64_t>(9);
    h.discount_amount = r.get<std::int64_t>(10);
    FV_ASSIGN(h.bill_discount_kind, DiscountKind::from_sql(r, 11));
    h.bill_discount_percent = r.get<std::int64_t>(12);
    h.bill_discount_amount = r.get<std::int64_t>(13);
    // Most vouchers carry no steps: nothing to parse then.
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
    h.original_doc_date = r.get<decltype(h.original_doc_date)>(27);
    h.notes = r.get<decltype(h.notes)>(28);
    h.created_at = r.get<std::int64_t>(29);
    h.updated_at = r.get<std::int64_t>(30);
    return {};
}

// ---------------------------------------------------------------- a voucher's saved records

// The text a list's search matches as a LIKE pattern (`%search%`); none for no search.
std::optional<std::string> like_pattern(const std::optional<std::string>& search);
// `select_sql` narrowed to the live voucher with id ?1 of the table under `alias`.
std::string by_id_sql(std::string_view select_sql, std::string_view alias);
// `select_sql` narrowed to the live vouchers of doc_type ?2 that ?1 (a LIKE pattern, or null
// for all) matches by `search_sql`; newest date first, then newest id.
std::string list_sql(std::string_view select_sql, std::string_view alias, std::string_view search_sql);
// How many live vouchers of doc_type ?1 `table` holds, counted on its type's index.
std::string count_sql(std::string_view table);

// A voucher kind's saved records: read by id, its lines, listed, and answered as JSON. What
// differs by kind comes from `Kind`, which its detail file keeps with its queries:
//   - the types Header, Item, Detail ({header, items}) and View (a Header whose texts are
//     borrowed from the statement's row while a list is written);
//   - kTable; kSelectSql, the header query up to its WHERE with the voucher's table under kAlias
//     and the shared columns at their places; kSearchSql, what a list's search matches; kItemsSql,
//     the lines, the voucher's id as ?1; kBytesPerRow, a first guess at a list row's length;
//   - read_header<H>(row) for Header and View, and read_item(row);
//   - header_fields(out, header) and item_fields(out, line): the reply's keys in order.
template <class Kind>
struct Saved {
    using Header = typename Kind::Header;
    using Item = typename Kind::Item;
    using Detail = typename Kind::Detail;
    using View = typename Kind::View;

    // The live voucher with that id, of either type and status; none when absent or deleted.
    static Result<std::optional<Header>> header(database::Conn& conn, std::int64_t id) {
        static const std::string kById = by_id_sql(Kind::kSelectSql, Kind::kAlias);
        return conn.query_optional(kById, {id}, &Kind::template read_header<Header>);
    }
    // The voucher's lines in id order.
    static Result<std::vector<Item>> items(database::Conn& conn, std::int64_t voucher_id) {
        return conn.query_all(Kind::kItemsSql, {voucher_id}, &Kind::read_item);
    }
    // Header and lines under one read lock; none when there is no live voucher with that id.
    static Result<std::optional<Detail>> detail(database::Db& db, std::int64_t id) {
        return db.read([&](database::Conn& c) -> Result<std::optional<Detail>> {
            FV_ASSIGN(auto h, header(c, id));
            if (!h) return std::optional<Detail>();
            FV_ASSIGN(auto lines, items(c, id));
            return std::optional<Detail>(Detail{std::move(*h), std::move(lines)});
        });
    }
    static Result<std::vector<Header>> list(database::Conn& conn, std::string_view doc_type,
                                            const std::optional<std::string>& search) {
        return conn.query_all(list_sql_text(), {like_pattern(search), doc_type}, &Kind::template read_header<Header>);
    }
    // The same list as JSON text after whatever `out` holds (the start of the answer), written
    // while the rows are stepped, so nothing is copied out of SQLite on the way.
    static Result<std::string> list_text(database::Conn& conn, std::string_view doc_type,
                                         const std::optional<std::string>& search, std::string out) {
        static util::ListSizeHint hint(Kind::kBytesPerRow);
        const std::size_t start = out.size();
        if (search) {
            hint.reserve(out);
        } else {
            // The whole list is counted first, a few milliseconds against the copies of a buffer
            // grown from nothing to a hundred megabytes.
            static const std::string kCount = count_sql(Kind::kTable);
            FV_ASSIGN(const auto count, conn.query_value<std::int64_t>(kCount, {doc_type}));
            hint.reserve(out, static_cast<std::size_t>(count));
        }
        std::size_t rows = 0;
        util::JsonWriter w(out);
        w.begin_array();
        const std::optional<std::string> pattern = like_pattern(search);
        FV_CHECK(conn.each_row(list_sql_text(), {pattern, doc_type}, [&](const database::Row& r) -> Status {
            FV_ASSIGN(const View view, Kind::template read_header<View>(r));
            // A column read wrongly is the query's error; nothing of the row is written.
            if (r.error()) return {};
            w.begin_object();
            Kind::header_fields(w, view);
            w.end_object();
            ++rows;
            return {};
        }));
        w.end_array();
        hint.remember(out.size() - start, rows);
        return out;
    }

    // The list query, put together once.
    static const std::string& list_sql_text() {
        static const std::string sql = list_sql(Kind::kSelectSql, Kind::kAlias, Kind::kSearchSql);
        return sql;
    }

    static nlohmann::ordered_json header_json(const Header& h) {
        return util::tree_of(h, [](auto& out, const Header& r) { Kind::header_fields(out, r); });
    }
    static nlohmann::ordered_json item_json(const Item& i) {
        return util::tree_of(i, [](auto& out, const Item& r) { Kind::item_fields(out, r); });
    }
    // The rows as the JSON array of their header objects, written straight into text.
    static std::string rows_text(const std::vector<Header>& rows) {
        return util::list_text(
            rows, [](auto& out, const Header& r) { Kind::header_fields(out, r); }, Kind::kBytesPerRow);
    }
};

// `j` (a voucher's header keys) with its lines under `items`, each as its voucher's to_json.
template <class Item>
nlohmann::ordered_json with_items(nlohmann::ordered_json j, const std::vector<Item>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& i : items) list.push_back(to_json(i));
    j["items"] = std::move(list);
    return j;
}

// ---------------------------------------------------------------- a header's keys

const nlohmann::ordered_json& no_steps();
nlohmann::ordered_json steps_json(const std::vector<DiscountStep>& steps);

// The first keys of a header: id, uuid, doc_type.
template <class Out, class H>
void header_head_fields(Out& out, const H& h) {
    out.field("id", h.id);
    out.field("uuid", h.uuid);
    out.field("doc_type", h.doc_type);
}

// The bill's keys, subtotal to revised_from_id, after the voucher's party and numbers.
template <class Out, class H>
void header_bill_fields(Out& out, const H& h) {
    out.field("subtotal", h.subtotal);
    out.field("discount_amount", h.discount_amount);
    out.field("bill_discount_kind", h.bill_discount_kind.to_sql());
    out.field("bill_discount_percent", h.bill_discount_percent);
    out.field("bill_discount_amount", h.bill_discount_amount);
    if (h.bill_discount_steps.empty())
        out.field("bill_discount_steps", no_steps());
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
}

// The last keys, after the voucher's original: original_doc_date, notes, created_at, updated_at.
template <class Out, class H>
void header_tail_fields(Out& out, const H& h) {
    out.field("original_doc_date", h.original_doc_date);
    out.field("notes", h.notes);
    out.field("created_at", h.created_at);
    out.field("updated_at", h.updated_at);
}

// ---------------------------------------------------------------- a line

// Reads a line's shared columns: id at 0, product_id and product_name at 2 and 3, unit_id to
// rate from `unit_column` on, and discount_kind to line_total from `discount_column` on.
Status read_line_columns(const database::Row& r, int unit_column, int discount_column, LineFields& line);

// A line's keys from product_id (after id and the voucher's id) to rate; then, after what the
// voucher adds, from discount_kind to line_total.
template <class Out>
void line_product_fields(Out& out, const LineFields& i) {
    out.field("product_id", i.product_id);
    out.field("product_name", i.product_name);
}
template <class Out>
void line_quantity_fields(Out& out, const LineFields& i) {
    out.field("unit_id", i.unit_id);
    out.field("unit_symbol", i.unit_symbol);
    out.field("quantity", i.quantity);
    out.field("base_quantity", i.base_quantity);
    out.field("rate", i.rate);
}
template <class Out>
void line_figure_fields(Out& out, const LineFields& i) {
    out.field("discount_kind", i.discount_kind);
    out.field("discount_percent", i.discount_percent);
    out.field("discount_amount", i.discount_amount);
    out.field("bill_discount_amount", i.bill_discount_amount);
    out.field("taxable_value", i.taxable_value);
    out.field("tax_rate", i.tax_rate);
    out.field("cgst_amount", i.cgst_amount);
    out.field("sgst_amount", i.sgst_amount);
    out.field("igst_amount", i.igst_amount);
    out.field("line_total", i.line_total);
}

}  // namespace ferovanta::services::vouchers
