/*
 * Serves the stock summary, the ledger of one product, manual adjustments and their reversal, and
 * a full rebuild. The two reading commands answer with ready JSON text; the changing ones answer
 * with null, or with a number for the rebuild.
 */
#include "commands/stock.hpp"

#include "database/db.hpp"
#include "services/stock/ledger.hpp"
#include "services/stock/rebuild.hpp"
#include "services/stock/summary.hpp"

namespace ferovanta::commands {

using json = nlohmann::ordered_json;
namespace stock = services::stock;

Result<Written> stock_summary(const Call& call) {
    FV_ASSIGN(const auto rows, stock::stock_summary_rows(call.args.db(), call.args.opt_text("search")));
    return Written{stock::list_json_text(rows)};
}

Result<Written> stock_ledger(const Call& call) {
    const auto& a = call.args;
    // The service continues the text begun by `answer_start()`, so it must be closed by
    // `answer_end` below.
    FV_ASSIGN(std::string text, stock::ledger_text(a.db(), a.integer("product_id"), a.opt_text("from"),
                                                   a.opt_text("to"), answer_start()));
    return answer_end(std::move(text));
}

Result<json> stock_adjust(const Call& call) {
    // Checked before the books are locked.
    FV_ASSIGN(const stock::StockAdjustInput input, call.args.record<stock::StockAdjustInput>("input").validate());
    // Takes the record that `validate()` returned, not the one sent, so whatever validation
    // settles is what gets applied.
    FV_CHECK(stock::adjust_stock(call.args.db(), input));
    return json(nullptr);
}

Result<json> stock_adjust_reverse(const Call& call) {
    FV_CHECK(stock::reverse_adjustment(call.args.db(), call.args.integer("movement_id")));
    return json(nullptr);
}

Result<json> stock_rebuild(const Call& call) {
    FV_ASSIGN(const std::int64_t changed, stock::rebuild_all(call.args.db()));
    // The reply is a bare number, not an object.
    return json(changed);
}

}  // namespace ferovanta::commands
