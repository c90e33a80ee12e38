#include "services/sales/cancel.hpp"

#include <map>
#include <vector>

#include <fmt/format.h>

#include "services/billing.hpp"
#include "services/books_lock.hpp"
#include "services/payments/payments.hpp"
#include "services/sales/create.hpp"
#include "services/stock/reversal.hpp"
#include "util/time.hpp"

namespace ferovanta::services::sales {

using database::Tx;

namespace {

// After a correction takes over the old invoice's credit notes, each must still fit it: the same
// customer, and no product returned beyond what the correction sells. Gives the numbers of the
// credit notes that do not fit, or none.
Result<std::vector<std::string>> returns_beyond(Tx& tx, std::int64_t invoice_id) {
    FV_ASSIGN(const auto invoice, load_sale_header(tx, invoice_id));
    if (!invoice) return std::vector<std::string>{};
    FV_ASSIGN(const auto returns,
              tx.query_all("SELECT id, invoice_no, customer_id FROM sales WHERE original_sale_id = ?1 "
                           "AND doc_type = 'sale_return' AND status <> 'cancelled' AND deleted_at IS NULL "
                           "ORDER BY id",
                           {invoice_id}, [](const database::Row& r) {
                               struct Note {
                                   std::int64_t id;
                                   std::string number;
                                   std::optional<std::int64_t> customer_id;
                               };
                               return Note{r.get<std::int64_t>(0), r.get<std::optional<std::string>>(1).value_or(""),
                                           r.get<std::optional<std::int64_t>>(2)};
                           }));
    if (returns.empty()) return std::vector<std::string>{};

    FV_ASSIGN(const auto lines, load_sale_items(tx, invoice_id));
    std::map<std::int64_t, __int128> left;
    for (const auto& line : lines) left[line.product_id] += line.base_quantity;

    std::vector<std::string> misfits;
    for (const auto& note : returns) {
        bool fits = note.customer_id == invoice->customer_id;
        FV_ASSIGN(const auto items, load_sale_items(tx, note.id));
        for (const auto& item : items) {
            const auto sold = left.find(item.product_id);
            if (sold == left.end()) {
                fits = false;
                continue;
            }
            sold->second -= item.base_quantity;
            if (sold->second < 0) fits = false;
        }
        if (!fits) misfits.push_back(note.number);
    }
    return misfits;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

}  // namespace

Status ensure_no_live_returns(Tx& tx, std::int64_t id) {
    FV_ASSIGN(const std::int64_t live,
              tx.query_value<std::int64_t>("SELECT EXISTS (SELECT 1 FROM sales WHERE original_sale_id = ?1 "
                                           "AND doc_type = 'sale_return' AND status <> 'cancelled' "
                                           "AND deleted_at IS NULL)",
                                           {id}));
    return error::ensure(live == 0, "This invoice has returns against it. Cancel or delete those first.");
}

Status mark_sale_cancelled(Tx& tx, std::int64_t id, const std::optional<std::string>& reason, std::int64_t now) {
    FV_CHECK(tx.execute("UPDATE sales SET status = 'cancelled', cancelled_at = ?2, updated_at = ?2, "
                        "cancel_reason = ?3 WHERE id = ?1",
                        {id, now, reason}));
    return {};
}

Result<SaleDetail> cancel_sale_in_tx(Tx& tx, std::int64_t id, const std::optional<std::string>& reason) {
    FV_ASSIGN(const auto header, load_sale_header(tx, id));
    if (!header) return AppError::message("Sale not found");
    FV_CHECK(error::ensure(header->status != "cancelled", "This voucher is already cancelled"));
    FV_CHECK(books_lock::ensure_open(tx, header->doc_date));
    FV_ASSIGN(const auto newer,
              tx.query_optional_value<std::int64_t>(
                  "SELECT id FROM sales WHERE revised_from_id = ?1 AND deleted_at IS NULL LIMIT 1", {id}));
    if (newer) {
        return AppError::message(
            fmt::format("This voucher was already replaced by a newer one (#{}). Cancel that one instead.", *newer));
    }
    FV_CHECK(stock::reverse_document_stock(tx, "sales", id, header->doc_date, header->doc_type == kSaleDocType));
    FV_CHECK(payments::release_document_payments(tx, "sales", id));
    FV_CHECK(mark_sale_cancelled(tx, id, reason, unix_now_millis()));
    FV_ASSIGN(auto reloaded, load_sale_header(tx, id));
    if (!reloaded) return AppError::message("Failed to reload the cancelled sale");
    FV_ASSIGN(auto items, load_sale_items(tx, id));
    return SaleDetail{std::move(*reloaded), std::move(items)};
}

Result<SaleDetail> cancel_sale(database::Db& db, std::int64_t id, const std::optional<std::string>& reason) {
    return db.write([&](Tx& tx) -> Result<SaleDetail> {
        FV_CHECK(ensure_no_live_returns(tx, id));
        return cancel_sale_in_tx(tx, id, reason);
    });
}

Status delete_sale(database::Db& db, std::int64_t id) {
    return db.write([&](Tx& tx) -> Status {
        FV_ASSIGN(const auto header, load_sale_header(tx, id));
        if (!header) return AppError::message("Sale not found");
        FV_CHECK(books_lock::ensure_open(tx, header->doc_date));
        FV_CHECK(ensure_no_live_returns(tx, id));
        if (header->status != "cancelled") {
            FV_CHECK(cancel_sale_in_tx(tx, id, std::string(kDeletedReason)));
        }
        FV_CHECK(tx.execute("UPDATE sales SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1",
                            {id, unix_now_millis()}));
        return {};
    });
}

Result<std::int64_t> revise_sale(database::Db& db, const SaleInput& input, std::int64_t id) {
    return db.write([&](Tx& tx) -> Result<std::int64_t> {
        FV_ASSIGN(const SaleDetail old, cancel_sale_in_tx(tx, id, std::string(kReplacedReason)));
        const bool is_return = old.header.doc_type == kSaleReturnDocType;
        TaxRateOverrides rates;
        for (const SaleItemRow& line : old.items) rates[line.product_id] = line.tax_rate;

        FV_ASSIGN(const SaleDetail corrected, create_sale(tx, input, is_return, rates));
        const std::int64_t new_id = corrected.header.id;
        FV_CHECK(tx.execute("UPDATE sales SET revised_from_id = ?2, updated_at = ?3 WHERE id = ?1",
                            {new_id, id, unix_now_millis()}));
        FV_CHECK(tx.execute("UPDATE sales SET original_sale_id = ?2 WHERE original_sale_id = ?1 "
                            "AND doc_type = 'sale_return' AND status <> 'cancelled' AND deleted_at IS NULL",
                            {id, new_id}));
        // Credit notes that the correction no longer covers would show more coming back than was
        // ever sold (or to another customer), so such a correction is refused as a whole.
        FV_ASSIGN(const auto misfits, returns_beyond(tx, new_id));
        if (!misfits.empty()) {
            return AppError::message(fmt::format(
                "The corrected invoice no longer covers the returns made against it ({}). Cancel those returns "
                "first, or keep their customer and items on the invoice.",
                joined(misfits)));
        }
        return new_id;
    });
}

}  // namespace ferovanta::services::sales
