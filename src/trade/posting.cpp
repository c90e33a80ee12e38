/*
 * Turns a partner's inbound invoice into a purchase, or declines a document. post_invoice loads
 * the document, saves the user's product choices, previews the invoice with them and builds one
 * purchase item per line; post_invoice_as_purchase then commits the purchase and the document's
 * posted mark together or not at all. The earlier steps run in database calls of their own, so the
 * status is tested again inside the last write. decline guards its rejected mark in the same way.
 * The relay is told only after the local commit, and its reply is ignored.
 */
#include "trade/posting.hpp"

#include <fmt/format.h>

#include "services/dates.hpp"
#include "services/purchases/create.hpp"
#include "trade/store.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::trade {

namespace purchases = services::purchases;
using json = nlohmann::ordered_json;

namespace {

// True when the invoiced unit equals the symbol or the name in any ASCII case: "BOX" matches a
// stored " Box ". Only the stored texts are trimmed here, so the caller passes `invoiced` already
// trimmed. A missing symbol or name matches nothing.
bool same_unit_text(std::string_view invoiced, const std::optional<std::string>& symbol,
                    const std::optional<std::string>& name) {
    const std::string want = fold_ascii(invoiced);
    return (symbol && fold_ascii(util::trim_ws(*symbol)) == want) || (name && fold_ascii(util::trim_ws(*name)) == want);
}

// A product's name and its two possible units. The unit texts are optional because they come from
// outer joins, and the secondary id because a product may have none.
struct ProductUnits {
    std::string name;
    std::int64_t base_unit_id;
    std::optional<std::string> base_symbol, base_name;
    std::optional<std::int64_t> secondary_unit_id;
    std::optional<std::string> secondary_symbol, secondary_name;
};

// Another posted invoice of the partner with the same number, whose purchase (or the correction
// that replaced it) still stands: its voucher number. The number is compared as the purchase it
// was posted as keeps it (`key` is util::bill_number_key of the new one): posting copies the
// invoice's number into that purchase unchanged, and a payload is never rewritten, so the two
// agree, and no payload has to be parsed.
Result<std::optional<std::string>> posted_twice(database::Tx& tx, std::int64_t document_id, std::int64_t partner_id,
                                                std::string_view key) {
    return tx.query_optional_value<std::string>(kPostedTwiceSql, {partner_id, document_id, key});
}

}  // namespace

// Stores one choice in its own transaction. A second choice for the same partner and code replaces
// the product and keeps the row's created_at.
Status save_code_mapping(database::Db& db, std::int64_t partner_id, const CodeMapping& mapping) {
    // Trimmed so that "A1" and " A1 " share one row instead of becoming two codes.
    const std::string code = util::trim_ws(mapping.remote_code);
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(tx.execute("INSERT INTO partner_product_map (partner_id, remote_code, product_id, created_at) "
                            "VALUES (?1, ?2, ?3, ?4) "
                            "ON CONFLICT(partner_id, remote_code) DO UPDATE SET product_id = excluded.product_id",
                            {partner_id, code, mapping.product_id, unix_now_millis()}));
        return {};
    });
}

// Names in invoice order, repeats included, for the message that asks the user to choose products.
std::vector<std::string> unmatched_line_names(const std::vector<PreviewLine>& lines) {
    std::vector<std::string> out;
    for (const PreviewLine& l : lines) {
        if (!l.product_id) out.push_back(l.name);
    }
    return out;
}

Result<std::optional<std::int64_t>> partner_supplier_id(database::Db& db, std::int64_t partner_id) {
    return db.read([&](database::Conn& c) -> Result<std::optional<std::int64_t>> {
        FV_ASSIGN(auto row, c.query_optional("SELECT supplier_id FROM trade_partners WHERE id = ?1", {partner_id},
                                             [](const database::Row& r) {
                                                 return r.get<std::optional<std::int64_t>>(0);
                                             }));
        // Two levels of optional meet here: no such partner, and a partner whose supplier_id is
        // null. Both answer "no supplier", which is not an error.
        if (!row) return std::optional<std::int64_t>();
        return *row;
    });
}

// Builds the purchase item for one matched line, in the unit the invoice names. Without a unit
// text the base unit is taken; a unit that is neither the base nor the secondary one is refused,
// since the quantity and rate would then count something else. `line_no` starts at 1 and serves
// the message only.
Result<purchases::PurchaseItemInput> purchase_item_for_line(database::Db& db, const PreviewLine& line,
                                                            std::size_t line_no) {
    // post_invoice stops at a preview that is not ready, before any line gets here without a
    // product.
    const std::int64_t product_id = line.product_id.value_or(0);
    FV_ASSIGN(const ProductUnits p, db.read([&](database::Conn& c) {
        // Outer joins keep the row of a product without a secondary unit; inner joins would lose
        // it.
        return c.query_row(
            "SELECT p.name, p.base_unit_id, b.symbol, b.name, p.secondary_unit_id, s.symbol, s.name "
            "FROM products p LEFT JOIN units b ON b.id = p.base_unit_id LEFT JOIN units s ON s.id = p.secondary_unit_id "
            "WHERE p.id = ?1",
            {product_id}, [](const database::Row& r) {
                return ProductUnits{r.get<std::string>(0),
                                    r.get<std::int64_t>(1),
                                    r.get<std::optional<std::string>>(2),
                                    r.get<std::optional<std::string>>(3),
                                    r.get<std::optional<std::int64_t>>(4),
                                    r.get<std::optional<std::string>>(5),
                                    r.get<std::optional<std::string>>(6)};
            });
    }));
    std::int64_t unit_id = p.base_unit_id;
    // "2 BOX" at the box rate is two boxes, not two pieces: the invoice's unit decides the line's.
    const std::string invoiced = line.unit ? util::trim_ws(*line.unit) : std::string();
    // The base unit is tried first, so it wins if both units carry the same text.
    if (!invoiced.empty() && !same_unit_text(invoiced, p.base_symbol, p.base_name)) {
        if (p.secondary_unit_id && same_unit_text(invoiced, p.secondary_symbol, p.secondary_name)) {
            unit_id = *p.secondary_unit_id;
        } else {
            return AppError::message(fmt::format(
                "Line {}: {} is invoiced in \"{}\", which is not a unit of {}. Set that unit on the product, or "
                "enter this bill by hand.",
                line_no, line.name, invoiced, p.name));
        }
    }
    // Quantity and rate are copied without conversion, because unit_id already says what they
    // count: with base PCS and secondary BOX, "2 BOX" stays 2 at the box rate.
    purchases::PurchaseItemInput item;
    item.product_id = product_id;
    item.unit_id = unit_id;
    item.quantity = line.qty_milli;
    item.rate = line.rate_paise;
    item.discount_kind = services::DiscountKind::Percent;
    item.discount_percent = line.discount_percent;
    item.discount_amount = 0;
    return item;
}

// One item per line in the same order; the first line that fails ends the work with its error,
// before anything of the purchase is written.
Result<std::vector<purchases::PurchaseItemInput>> purchase_items_for_invoice(database::Db& db,
                                                                            const std::vector<PreviewLine>& lines) {
    std::vector<purchases::PurchaseItemInput> items;
    items.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FV_ASSIGN(auto item, purchase_item_for_line(db, lines[i], i + 1));
        items.push_back(std::move(item));
    }
    return items;
}

// The duplicate test, the purchase and the posted mark share one write transaction, so an error at
// any of them leaves neither a purchase without its mark nor a mark without its purchase.
// `partner_name` is used only in the message.
Result<std::int64_t> post_invoice_as_purchase(database::Db& db, const purchases::PurchaseInput& input,
                                              std::int64_t document_id, std::int64_t partner_id,
                                              std::string_view partner_name) {
    FV_CHECK(purchases::validate_purchase_input(input));
    return db.write([&](database::Tx& tx) -> Result<std::int64_t> {
        // A wholesaler who resends an invoice under a new relay id must not double the stock and
        // the payable; the supplier's own duplicate-bill test misses a partner with no supplier.
        const std::string key = input.supplier_invoice_no ? util::bill_number_key(*input.supplier_invoice_no) : "";
        // An invoice without a number has an empty key and skips this test, as there is nothing to
        // compare.
        if (!key.empty()) {
            FV_ASSIGN(const auto voucher, posted_twice(tx, document_id, partner_id, key));
            if (voucher) {
                return AppError::message(fmt::format("Invoice {} from {} is already posted as {}",
                                                     util::bill_number_shown(*input.supplier_invoice_no), partner_name,
                                                     *voucher));
            }
        }
        FV_ASSIGN(const purchases::PurchaseDetail saved, purchases::create_purchase(tx, input, false, {}));
        // The WHERE clause repeats the tests of post_invoice, because the document may have
        // changed since it was loaded. If another call posted it meanwhile, no row changes and
        // this purchase is undone.
        FV_ASSIGN(const std::int64_t changed,
                  tx.execute("UPDATE partner_documents SET status = 'posted', purchase_id = ?2, updated_at = ?3 "
                             "WHERE id = ?1 AND status <> 'posted' AND direction = 'inbound' AND doc_type = 'invoice'",
                             {document_id, saved.header.id, unix_now_millis()}));
        // Returning the error rolls the purchase back with its number, lines and stock.
        if (changed == 0) return AppError::message(std::string(kAlreadyPosted));
        return saved.header.id;
    });
}

// Checks run from the document to its lines, and the purchase is written last. A refusal on the
// way leaves no purchase, but product choices already saved stay for the next attempt.
Result<std::int64_t> post_invoice(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                                  std::int64_t document_id, const std::vector<CodeMapping>& mappings,
                                  std::string_view today) {
    FV_ASSIGN(const auto doc, load_document(db, document_id));
    if (!doc) return AppError::message("Document not found");
    // Only "posted" blocks here, so a document marked rejected can still be posted.
    if (doc->status == "posted") return AppError::message(std::string(kAlreadyPosted));
    // An order or an outbound requirement read as an invoice would post as a bill.
    if (doc->direction != "inbound" || doc->doc_type != "invoice") return AppError::message(std::string(kNotAnInvoice));
    // Saved before the preview, which matches lines through the partner's code map and so picks up
    // these choices.
    for (const CodeMapping& m : mappings) FV_CHECK(save_code_mapping(db, doc->partner_id, m));
    FV_ASSIGN(const InvoicePreview preview, invoice_preview(db, document_id));
    if (!preview.ready) {
        std::string names;
        for (const std::string& n : unmatched_line_names(preview.lines)) names += (names.empty() ? "" : ", ") + n;
        return AppError::message("Choose a product for: " + names);
    }
    // The wholesaler's date orders the ledger and meets the books lock as text, so a date in
    // another form would slip past both.
    if (preview.date && !util::trim_ws(*preview.date).empty() && !services::validation::is_valid_date(*preview.date)) {
        return AppError::message(fmt::format("The invoice date \"{}\" is not a real date (YYYY-MM-DD). Ask {} to send "
                                             "it again, or enter this bill by hand.",
                                             *preview.date, doc->partner_name));
    }
    FV_ASSIGN(const auto supplier, partner_supplier_id(db, doc->partner_id));
    FV_ASSIGN(auto items, purchase_items_for_invoice(db, preview.lines));
    purchases::PurchaseInput input;
    // May be empty: a partner need not be tied to a supplier, and the purchase is then entered
    // without one.
    input.supplier_id = supplier;
    input.original_id = std::nullopt;
    input.doc_date = preview.date ? *preview.date : std::string(today);
    input.supplier_invoice_no = preview.invoice_no;
    input.notes = "Received over the trade network from " + doc->partner_name;
    // Nothing counts as paid on receipt, so there is no payment mode either.
    input.paid_amount = 0;
    input.payment_mode = std::nullopt;
    input.bill_discount_kind = services::DiscountKind::Amount;
    input.bill_discount_percent = 0;
    input.bill_discount_amount = 0;
    input.items = std::move(items);
    FV_ASSIGN(const std::int64_t purchase_id,
              post_invoice_as_purchase(db, input, document_id, doc->partner_id, doc->partner_name));
    // Sent once; its outcome does not change the answer.
    (void)relay(data_dir, "/ack", json{{"doc_id", doc->remote_id}, {"status", "posted"}});
    // Reached even when the relay could not be told: the purchase is committed by then, and an
    // error here would invite a second posting.
    return purchase_id;
}

// Marks the document "rejected" locally, then reports "declined" to the relay with the note, or
// null when there is none. Declining a rejected document again succeeds and sends the report once
// more.
Status decline(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
               std::int64_t document_id, const std::optional<std::string>& note) {
    FV_ASSIGN(const auto doc, load_document(db, document_id));
    if (!doc) return AppError::message("Document not found");
    // Turning a posted invoice "rejected" would leave its purchase standing and let it be posted
    // again.
    if (doc->status == "posted") return AppError::message(std::string(kAlreadyPosted));
    FV_CHECK(db.write([&](database::Tx& tx) -> Status {
        // The status is tested again in the write itself, since the document may have been posted
        // after it was loaded; the relay then hears nothing of a decline.
        FV_ASSIGN(const std::int64_t changed,
                  tx.execute("UPDATE partner_documents SET status = ?2, updated_at = ?3 WHERE id = ?1 AND status <> 'posted'",
                             {document_id, "rejected", unix_now_millis()}));
        if (changed == 0) return AppError::message(std::string(kAlreadyPosted));
        return {};
    }));
    (void)relay(data_dir, "/ack",
                json{{"doc_id", doc->remote_id}, {"status", "declined"}, {"note", note ? json(*note) : json(nullptr)}});
    return {};
}

}  // namespace ferovanta::trade
