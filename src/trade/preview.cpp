/*
 * Builds the preview of an invoice a partner sent: the stored payload is parsed, its lines are
 * copied into preview lines, and each line's code is matched to a local product. Matching runs in
 * two stages inside one database read. The partner's saved choices are asked line by line; then
 * the codes still unmatched are gathered, folded to lower case and looked up in one pass over the
 * products. A list of trimmed codes runs parallel to the preview lines and is shared by index
 * between the stages. Nothing is written to the database.
 */
#include "trade/invoice.hpp"

#include <unordered_map>
#include <unordered_set>

#include "trade/store.hpp"
#include "util/text.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

namespace {

// An absent value becomes JSON null, so its key is still present in the output.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

struct Match {
    std::int64_t id;
    std::string name;
};

// Live products by folded SKU and by folded barcode, only for the codes asked about. One pass over
// the products serves the whole invoice: SQLite's NOCASE comparison cannot use the products'
// indexes, so a query per line would read the whole table once for every line.
struct CodeMatches {
    // A product stands in both maps when its SKU and its barcode were both asked for.
    std::unordered_map<std::string, Match> by_sku;
    std::unordered_map<std::string, Match> by_barcode;
};

// Codes that differ only in case fold to one key, and the query sets no order, so the lowest id
// wins whatever order the rows arrive in. With ids 9, 4, 12 under one key, 9 is added, 4 replaces
// it and 12 changes nothing.
void keep_lowest(std::unordered_map<std::string, Match>& into, std::string key, std::int64_t id,
                 std::string_view name) {
    auto [it, added] = into.try_emplace(std::move(key), Match{id, std::string(name)});
    if (!added && id < it->second.id) it->second = Match{id, std::string(name)};
}

Result<CodeMatches> products_for_codes(database::Conn& c, const std::unordered_set<std::string>& folded) {
    CodeMatches out;
    FV_CHECK(c.each_row(
        "SELECT id, name, sku, barcode FROM products "
        "WHERE deleted_at IS NULL AND (sku IS NOT NULL OR barcode IS NOT NULL)",
        {}, [&](const database::Row& r) {
            const auto sku = r.get<std::optional<std::string_view>>(2);
            const auto barcode = r.get<std::optional<std::string_view>>(3);
            std::string sku_key = sku ? fold_ascii(*sku) : std::string();
            std::string barcode_key = barcode ? fold_ascii(*barcode) : std::string();
            // A NULL column leaves an empty key, so the optional is tested first and a missing
            // code never counts as a hit.
            const bool sku_hit = sku && folded.count(sku_key) > 0;
            const bool barcode_hit = barcode && folded.count(barcode_key) > 0;
            if (!sku_hit && !barcode_hit) return;
            const std::int64_t id = r.get<std::int64_t>(0);
            const auto name = r.get<std::string_view>(1);
            if (sku_hit) keep_lowest(out.by_sku, std::move(sku_key), id, name);
            if (barcode_hit) keep_lowest(out.by_barcode, std::move(barcode_key), id, name);
        }));
    return out;
}

}  // namespace

// Changes only the bytes A to Z, as SQLite's NOCASE does; the bytes of accented or non-Latin
// letters stay as they are. Stored and asked codes must both pass through here for their keys to
// meet.
std::string fold_ascii(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// The partner's id and the lines' units are not written here; they stay in the C++ object.
json InvoicePreview::to_json() const {
    json out = json::object();
    out["document_id"] = document_id;
    out["partner_name"] = partner_name;
    out["invoice_no"] = opt(invoice_no);
    out["date"] = opt(date);
    json rows = json::array();
    for (const PreviewLine& l : lines) {
        json row = json::object();
        row["code"] = opt(l.code);
        row["name"] = l.name;
        row["qty_milli"] = l.qty_milli;
        row["rate_paise"] = l.rate_paise;
        row["discount_percent"] = l.discount_percent;
        row["product_id"] = l.product_id ? json(*l.product_id) : json(nullptr);
        row["product_name"] = opt(l.product_name);
        rows.push_back(std::move(row));
    }
    out["lines"] = std::move(rows);
    out["ready"] = ready;
    return out;
}

Result<InvoicePreview> invoice_preview(database::Db& db, std::int64_t document_id) {
    FV_ASSIGN(const auto doc, load_document(db, document_id));
    if (!doc) return AppError::message("Document not found");
    auto read = read_invoice_payload(doc->payload_json);
    if (read.index() == 1) return AppError::message("That invoice could not be read: " + std::get<1>(read));
    InvoicePayload payload = std::get<0>(std::move(read));

    InvoicePreview preview;
    preview.document_id = document_id;
    preview.partner_id = doc->partner_id;
    preview.partner_name = doc->partner_name;
    preview.invoice_no = std::move(payload.invoice_no);
    preview.date = std::move(payload.date);
    std::vector<std::string> trimmed;
    trimmed.reserve(payload.items.size());
    for (InvoiceLine& item : payload.items) {
        // Must come before the next statement, which moves item.code away. A missing code becomes
        // an empty string, which both matching loops skip; the preview line keeps the code
        // untrimmed.
        trimmed.push_back(item.code ? util::trim_ws(*item.code) : std::string());
        preview.lines.push_back(PreviewLine{std::move(item.code), std::move(item.name), item.qty_milli, item.rate_paise,
                                            item.discount_percent, std::nullopt, std::nullopt, std::move(item.unit)});
    }

    FV_CHECK(db.read([&](database::Conn& c) -> Status {
        // The partner's own choices first (exact, case-sensitive codes), then SKU and barcode.
        std::unordered_set<std::string> unmapped;
        for (std::size_t i = 0; i < preview.lines.size(); ++i) {
            if (trimmed[i].empty()) continue;
            // A choice that points to a deleted product yields no row, so the line falls through
            // to the SKU and barcode stage.
            FV_ASSIGN(auto mapped,
                      c.query_optional("SELECT p.id, p.name FROM partner_product_map m JOIN products p ON p.id = m.product_id "
                                       "WHERE m.partner_id = ?1 AND m.remote_code = ?2 AND p.deleted_at IS NULL",
                                       {doc->partner_id, trimmed[i]}, [](const database::Row& r) {
                                           return Match{r.get<std::int64_t>(0), r.get<std::string>(1)};
                                       }));
            if (mapped) {
                preview.lines[i].product_id = mapped->id;
                preview.lines[i].product_name = std::move(mapped->name);
            } else {
                unmapped.insert(fold_ascii(trimmed[i]));
            }
        }
        // With no code left over, the pass over the products table is spared.
        if (unmapped.empty()) return {};
        FV_ASSIGN(const CodeMatches matches, products_for_codes(c, unmapped));
        for (std::size_t i = 0; i < preview.lines.size(); ++i) {
            PreviewLine& line = preview.lines[i];
            if (line.product_id || trimmed[i].empty()) continue;
            const std::string key = fold_ascii(trimmed[i]);
            const Match* m = nullptr;
            // A SKU match beats a barcode match, even one with a lower id: if the code is the SKU
            // of product 5 and the barcode of product 2, the line gets 5.
            if (auto it = matches.by_sku.find(key); it != matches.by_sku.end()) {
                m = &it->second;
            } else if (auto jt = matches.by_barcode.find(key); jt != matches.by_barcode.end()) {
                m = &jt->second;
            }
            if (m != nullptr) {
                // Copied, not moved, because several lines may carry the same code and share this
                // match.
                line.product_id = m->id;
                line.product_name = m->name;
            }
        }
        return {};
    }));
    // One line without a product makes the whole preview not ready; an invoice without lines keeps
    // the member's initial value.
    for (const PreviewLine& l : preview.lines) preview.ready = preview.ready && l.product_id.has_value();
    return preview;
}

}  // namespace ferovanta::trade
