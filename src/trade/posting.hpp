// Deciding on an inbound invoice: posting it as a purchase bill through the purchase services, or
// declining it; each tells the relay once its local change is committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db.hpp"
#include "error.hpp"
#include "services/purchases/input.hpp"
#include "trade/invoice.hpp"
#include "trade/payload.hpp"
#include "trade/relay.hpp"

namespace ferovanta::trade {

inline constexpr std::string_view kAlreadyPosted = "This invoice has already been posted";
inline constexpr std::string_view kNotAnInvoice = "Only an invoice received from a partner can be posted.";

// The voucher number of the purchase (or the correction that replaced it) that still stands for
// another posted invoice of the partner with the same number: ?1 the partner, ?2 the document
// being posted, ?3 util::bill_number_key of its number, met by the key of the purchase each
// posted invoice became.
inline constexpr std::string_view kPostedTwiceSql =
    "WITH RECURSIVE chain(doc_id, purchase_id) AS ("
    "  SELECT d.id, d.purchase_id FROM partner_documents d JOIN purchases bill ON bill.id = d.purchase_id"
    "   WHERE d.partner_id = ?1 AND d.id <> ?2 AND d.status = 'posted' AND d.deleted_at IS NULL"
    "     AND bill.supplier_invoice_key = ?3"
    "  UNION"
    "  SELECT c.doc_id, p.id FROM chain c JOIN purchases p ON p.revised_from_id = c.purchase_id"
    ") "
    "SELECT COALESCE(p.voucher_no, '') FROM chain c JOIN purchases p ON p.id = c.purchase_id "
    "WHERE p.deleted_at IS NULL AND p.status <> 'cancelled' LIMIT 1";

// Remembers one choice for the partner, keyed by the code without surrounding white space.
Status save_code_mapping(database::Db& db, std::int64_t partner_id, const CodeMapping& mapping);

// The names of the lines still without a product, in line order.
std::vector<std::string> unmatched_line_names(const std::vector<PreviewLine>& lines);

Result<std::optional<std::int64_t>> partner_supplier_id(database::Db& db, std::int64_t partner_id);

// The purchase line of a matched preview line (number `line_no` from 1): the product's base unit,
// or its secondary unit when the invoice names that one.
Result<services::purchases::PurchaseItemInput> purchase_item_for_line(database::Db& db, const PreviewLine& line,
                                                                     std::size_t line_no);
Result<std::vector<services::purchases::PurchaseItemInput>> purchase_items_for_invoice(
    database::Db& db, const std::vector<PreviewLine>& lines);

// Validates and creates the purchase and marks the document posted, in one transaction.
// `invoice_no` and `partner_name` serve the test that the partner's invoice is not posted twice.
Result<std::int64_t> post_invoice_as_purchase(database::Db& db, const services::purchases::PurchaseInput& input,
                                              std::int64_t document_id, std::int64_t partner_id,
                                              std::string_view partner_name);

// The whole of posting: mappings, preview, purchase, then the "posted" acknowledgement (whose
// outcome is not the answer). Answers the purchase id.
Result<std::int64_t> post_invoice(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                                  std::int64_t document_id, const std::vector<CodeMapping>& mappings,
                                  std::string_view today);

// Marks the document rejected, then tells the relay "declined" with the note.
Status decline(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
               std::int64_t document_id, const std::optional<std::string>& note);

}  // namespace ferovanta::trade
