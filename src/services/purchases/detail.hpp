// Saved purchase vouchers read back: one voucher with its lines, and the lists of bills and of
// debit notes. The loaders run on whatever connection they are given, so the purchase services
// use them inside their own open transaction and see their own uncommitted rows.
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

namespace ferovanta::services::purchases {

inline constexpr std::string_view kPurchaseDocType = "purchase";
inline constexpr std::string_view kPurchaseReturnDocType = "purchase_return";

struct PurchaseHeader {
    std::int64_t id = 0;
    std::string uuid;
    std::string doc_type;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string> supplier_name;
    std::optional<std::string> voucher_no;
    std::optional<std::string> supplier_invoice_no;
    std::string doc_date;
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
    std::optional<std::string> payment_mode;
    std::string status;
    std::optional<std::string> cancel_reason;
    std::optional<std::int64_t> revised_from_id;
    std::optional<std::int64_t> original_purchase_id;
    std::optional<std::string> original_voucher_no;
    std::optional<std::string> original_doc_date;
    std::optional<std::string> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct PurchaseItemRow {
    std::int64_t id = 0;
    std::int64_t purchase_id = 0;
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

struct PurchaseDetail {
    PurchaseHeader header;
    std::vector<PurchaseItemRow> items;
};

// Keys in field order, nulls included; a detail is its header's keys followed by `items`.
nlohmann::ordered_json to_json(const PurchaseHeader& h);
nlohmann::ordered_json to_json(const PurchaseItemRow& i);
nlohmann::ordered_json to_json(const PurchaseDetail& d);
// A list reply: the array of headers. Every list of purchases is written here.
nlohmann::ordered_json to_json(const std::vector<PurchaseHeader>& rows);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<PurchaseHeader>& rows);

// The live voucher with that id, of either type and status; none when absent or soft-deleted.
Result<std::optional<PurchaseHeader>> load_purchase_header(database::Conn& conn, std::int64_t id);
// The voucher's lines in id order, whatever the voucher's own state.
Result<std::vector<PurchaseItemRow>> load_purchase_items(database::Conn& conn, std::int64_t purchase_id);
// Header and lines under one lock of `db`; none when there is no live voucher with that id.
Result<std::optional<PurchaseDetail>> load_purchase(database::Db& db, std::int64_t id);
// Live vouchers of `doc_type` whose number, supplier's name or supplier's bill number contains
// `search` (untrimmed, LIKE wildcards live; all when none), newest date first, then newest id.
Result<std::vector<PurchaseHeader>> list_purchases(database::Conn& conn, std::string_view doc_type,
                                                   const std::optional<std::string>& search);
// The same list as `list_json_text(list_purchases(...))` gives, written while the rows are stepped.
// After whatever `out` already holds (the start of the answer, for the command).
Result<std::string> list_purchases_text(database::Conn& conn, std::string_view doc_type,
                                        const std::optional<std::string>& search, std::string out = {});

}  // namespace ferovanta::services::purchases
