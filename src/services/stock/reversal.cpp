#include "services/stock/reversal.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/stock/posting.hpp"

namespace ferovanta::services::stock {

namespace {

// The product's kind rides along so that service lines, which the voucher never posted, are not
// reversed either. The product form refuses to switch a billed product between goods and service,
// so its kind now is its kind when the voucher was posted.
constexpr const char* kSaleLines =
    "SELECT i.product_id, i.base_quantity, NULL, COALESCE(p.is_service, 0) FROM sale_items i "
    "LEFT JOIN products p ON p.id = i.product_id WHERE i.sale_id = ?1 ORDER BY i.id";

// The line's own purchase movement carries the bill's id as its reference, which keeps the look-up
// on the (reference_table, reference_id) index instead of every purchase movement in the books.
constexpr const char* kPurchaseLines =
    "SELECT i.product_id, i.base_quantity, "
    "(SELECT m.rate FROM stock_movements m WHERE m.reference_table = 'purchases' AND m.reference_id = i.purchase_id "
    "AND m.reference_item_id = i.id AND m.movement_type = 'purchase' ORDER BY m.id LIMIT 1), "
    "COALESCE(p.is_service, 0) FROM purchase_items i LEFT JOIN products p ON p.id = i.product_id "
    "WHERE i.purchase_id = ?1 ORDER BY i.id";

NewMovement opposite_of(const ReversalLine& line, std::string_view table, std::int64_t document_id,
                        std::string_view date, bool into_stock) {
    NewMovement m;
    m.product_id = line.product_id;
    m.movement_type = MovementType::Adjustment;
    m.doc_date = std::string(date);
    m.reference.reference_table = std::string(table);
    m.reference.reference_id = document_id;
    if (into_stock) {
        // Back at the running average at the voucher's date.
        m.costing = CostingKind::Average;
        m.quantity_in = line.base_quantity;
    } else if (line.purchase_rate) {
        // Out at the price it came in at, taking that value back out of the average.
        m.costing = CostingKind::Reverse;
        m.quantity_out = line.base_quantity;
        m.rate = *line.purchase_rate;
    } else {
        m.costing = CostingKind::Average;
        m.quantity_out = line.base_quantity;
    }
    return m;
}

}  // namespace

ReversalLine read_reversal_lines(const database::Row& row) {
    ReversalLine line;
    line.product_id = row.get<std::int64_t>(0);
    line.base_quantity = row.get<std::int64_t>(1);
    line.purchase_rate = row.get<std::optional<std::int64_t>>(2);
    line.is_service = row.get<bool>(3);
    return line;
}

Status reverse_document_stock(database::Tx& tx, std::string_view reference_table, std::int64_t document_id,
                              std::string_view document_date, bool into_stock) {
    const char* query = nullptr;
    if (reference_table == "sales") {
        query = kSaleLines;
    } else if (reference_table == "purchases") {
        query = kPurchaseLines;
    } else {
        return AppError::message(fmt::format(fmt::runtime(kCannotReverseMessage), reference_table));
    }
    // Every line is read before the first posting rewrites the ledger.
    FV_ASSIGN(const std::vector<ReversalLine> lines, tx.query_all(query, {document_id}, read_reversal_lines));
    for (const ReversalLine& line : lines) {
        if (line.base_quantity == 0 || line.is_service) continue;
        FV_CHECK(post_movement(tx, opposite_of(line, reference_table, document_id, document_date, into_stock)));
    }
    return {};
}

}  // namespace ferovanta::services::stock
