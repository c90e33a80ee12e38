#include "services/stock/adjust.hpp"

#include <fmt/format.h>

#include "database/db.hpp"
#include "services/books_lock.hpp"
#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/masters/json_fields.hpp"
#include "services/masters/products.hpp"
#include "services/stock/ledger.hpp"
#include "services/stock/posting.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"

namespace ferovanta::services::stock {

namespace json_fields = masters::json_fields;

Result<StockAdjustInput> StockAdjustInput::validate() const {
    StockAdjustInput in = *this;
    FV_CHECK(error::ensure(in.quantity > 0, kQuantityMustBePositive));
    FV_CHECK(error::ensure(!util::trim_ws(in.doc_date).empty(), kDateRequired));
    // A rate is checked even for "out", which then ignores it.
    FV_CHECK(error::ensure(!in.rate || *in.rate >= 0, kCostNegative));
    // Past the form's own checks: the ledger is ordered by the date's text, which follows the
    // calendar only for real "YYYY-MM-DD" dates, and the caps keep quantity × rate far inside
    // 64 bits.
    FV_CHECK(error::ensure(validation::is_valid_date(in.doc_date), validation::kInvalidDateMessage));
    FV_CHECK(error::ensure(limits::quantity_in_range(in.quantity), kQuantityTooLarge));
    FV_CHECK(error::ensure(!in.rate || limits::money_in_range(*in.rate), kCostTooLarge));
    in.notes = util::trim_optional(notes);
    FV_CHECK(validation::ensure_fits("Reason", in.notes, limits::text::kStockReason));
    return in;
}

std::variant<std::any, std::string> read_stock_adjust_input(const nlohmann::ordered_json& value) {
    StockAdjustInput in;
    if (auto e = json_fields::read_struct(value, "StockAdjustInput",
                                          {json_fields::required("product_id", &in.product_id),
                                           json_fields::required("doc_date", &in.doc_date),
                                           json_fields::required("direction", &in.direction),
                                           json_fields::required("quantity", &in.quantity),
                                           json_fields::optional("rate", &in.rate),
                                           json_fields::optional("notes", &in.notes)}))
        return *e;
    return std::any(std::move(in));
}

Status adjust_stock(database::Db& db, const StockAdjustInput& in) {
    return db.write([&](database::Tx& tx) -> Status {
        FV_CHECK(books_lock::ensure_open(tx, in.doc_date));
        FV_ASSIGN(const auto product, masters::get_product(tx, in.product_id));
        FV_CHECK(error::ensure(product.has_value(), kProductNotFound));
        FV_CHECK(error::ensure(!product->is_service, kServicesCarryNoStock));
        NewMovement m;
        m.product_id = in.product_id;
        m.movement_type = MovementType::Adjustment;
        m.doc_date = in.doc_date;
        m.reference.notes = in.notes;
        if (in.direction == "out") {
            // Out at the running average; a rate given with it is ignored.
            m.costing = CostingKind::Average;
            m.quantity_out = in.quantity;
        } else if (in.direction == "in") {
            m.quantity_in = in.quantity;
            if (in.rate) {
                m.costing = CostingKind::Fixed;
                m.rate = *in.rate;
            } else {
                m.costing = CostingKind::Average;
            }
        } else {
            return AppError::message(std::string(kBadDirection));
        }
        // No check of the quantity on hand: a decrease may take the product below zero.
        FV_CHECK(post_movement(tx, m));
        return {};
    });
}

Result<std::string> movement_costing(database::Conn& conn, std::int64_t movement_id) {
    return conn.query_value<std::string>("SELECT costing FROM stock_movements WHERE id = ?1", {movement_id});
}

Status reverse_adjustment(database::Db& db, std::int64_t movement_id) {
    return db.write([&](database::Tx& tx) -> Status {
        FV_ASSIGN(const auto found, read_movement(tx, movement_id));
        FV_CHECK(error::ensure(found.has_value(), kMovementNotFound));
        const StockLedgerRow& adjusted = *found;
        FV_CHECK(error::ensure(adjusted.movement_type == "adjustment" &&
                                   !adjusted.reference_table.has_value(),
                               kOnlyManualAdjustments));
        FV_CHECK(error::ensure(adjusted.reversible, kAlreadyReversed));
        FV_CHECK(books_lock::ensure_open(tx, adjusted.doc_date));

        NewMovement m;
        m.product_id = adjusted.product_id;
        m.movement_type = MovementType::Adjustment;
        m.doc_date = adjusted.doc_date;
        m.reference.reference_table = "stock_movements";
        m.reference.reference_id = adjusted.id;
        m.reference.notes = fmt::format(fmt::runtime(kReversalNote), display_date(adjusted.doc_date));
        // The rate posted back is the adjustment's stored rate now, which a back-dated posting may
        // have re-costed since it was made.
        if (adjusted.quantity_in <= 0) {
            // Back in at the value at which it left.
            m.costing = CostingKind::Fixed;
            m.quantity_in = adjusted.quantity_out;
            m.rate = adjusted.rate;
        } else {
            FV_ASSIGN(const std::string costing, movement_costing(tx, adjusted.id));
            m.quantity_out = adjusted.quantity_in;
            if (costing == "fixed") {
                // It came in at a cost: that value leaves the average again.
                m.costing = CostingKind::Reverse;
                m.rate = adjusted.rate;
            } else {
                m.costing = CostingKind::Average;
            }
        }
        FV_CHECK(post_movement(tx, m));
        return {};
    });
}

}  // namespace ferovanta::services::stock
