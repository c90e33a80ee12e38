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
#include "services/vouchers/record.hpp"

namespace ferovanta::services::purchases {

inline constexpr std::string_view kPurchaseDocType = "purchase";
inline constexpr std::string_view kPurchaseReturnDocType = "purchase_return";

// The shared header fields (vouchers::HeaderFields) and the purchase's own. `Text` as there: a
// record kept owns its texts, a list row being written borrows them from the statement.
template <class Text>
struct PurchaseHeaderOf : vouchers::HeaderFields<Text> {
    std::optional<std::int64_t> supplier_id;
    std::optional<Text> supplier_name;
    std::optional<Text> voucher_no;
    std::optional<Text> supplier_invoice_no;
    std::optional<std::int64_t> original_purchase_id;
    std::optional<Text> original_voucher_no;
};
using PurchaseHeader = PurchaseHeaderOf<std::string>;

// The shared line fields (vouchers::LineFields) and the purchase's own.
struct PurchaseItemRow : vouchers::LineFields {
    std::int64_t purchase_id = 0;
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
