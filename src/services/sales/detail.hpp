// Saved sale vouchers read back: one voucher with its lines, and the lists of invoices and of
// credit notes. The loaders run on whatever connection they are given, so the sale services use
// them inside their own open transaction and see their own uncommitted rows.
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

namespace ferovanta::services::sales {

struct SaleHeader {
    std::int64_t id = 0;
    std::string uuid;
    std::string doc_type;
    std::optional<std::int64_t> customer_id;
    std::optional<std::string> customer_name;
    std::optional<std::string> invoice_no;
    std::string doc_date;
    bool is_interstate = false;
    std::string price_tier;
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
    std::optional<std::int64_t> original_sale_id;
    std::optional<std::string> original_invoice_no;
    std::optional<std::string> original_doc_date;
    std::optional<std::string> notes;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    // The state code the voucher was billed for; none on vouchers saved before it was kept. Read
    // with the header, answered only with the whole voucher (list rows leave it out).
    std::optional<std::string> place_of_supply_state;
};

struct SaleItemRow {
    std::int64_t id = 0;
    std::int64_t sale_id = 0;
    std::int64_t product_id = 0;
    std::optional<std::string> product_name;
    std::optional<std::string> hsn_code;
    std::int64_t unit_id = 0;
    std::optional<std::string> unit_symbol;
    std::int64_t quantity = 0;
    std::int64_t base_quantity = 0;
    std::int64_t rate = 0;
    std::optional<std::int64_t> mrp;
    std::int64_t cost_price = 0;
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

struct SaleDetail {
    SaleHeader header;
    std::vector<SaleItemRow> items;
};

// Keys in field order, nulls included; a detail is its header's keys followed by
// `place_of_supply_state` and `items`.
nlohmann::ordered_json to_json(const SaleHeader& h);
nlohmann::ordered_json to_json(const SaleItemRow& i);
nlohmann::ordered_json to_json(const SaleDetail& d);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<SaleHeader>& rows);

// The live voucher with that id, of either type and status; none when absent or soft-deleted.
Result<std::optional<SaleHeader>> load_sale_header(database::Conn& conn, std::int64_t id);
// The voucher's lines in id order.
Result<std::vector<SaleItemRow>> load_sale_items(database::Conn& conn, std::int64_t sale_id);
// Header and lines under one lock of `db`; none when there is no live voucher with that id.
Result<std::optional<SaleDetail>> load_sale(database::Db& db, std::int64_t id);
// Live vouchers of `doc_type` ("sale" or "sale_return") whose number or customer's name contains
// `search` (untrimmed, LIKE wildcards live), newest date first, then newest id first.
Result<std::vector<SaleHeader>> list_sales(database::Conn& conn, std::string_view doc_type,
                                           const std::optional<std::string>& search);
// The same list as `list_json_text(list_sales(...))` gives, written while the rows are stepped,
// after whatever `out` already holds (the start of the answer, for the command).
Result<std::string> list_sales_text(database::Conn& conn, std::string_view doc_type,
                                    const std::optional<std::string>& search, std::string out = {});

}  // namespace ferovanta::services::sales
