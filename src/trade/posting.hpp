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
