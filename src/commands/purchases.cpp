/*
 * Answers the purchase bill and debit note calls by taking typed arguments from the `Call`,
 * running one or two service functions on its database and turning the outcome into the reply.
 * Bills and returns go through the same two private bodies, told apart by a document type or the
 * `is_return` flag. Input is validated before the database is touched, and a failure at any step
 * becomes the reply in place of a result. The lists answer with finished JSON text, the other
 * commands with a JSON value.
 */
#include "commands/purchases.hpp"

#include "services/purchases/cancel.hpp"
#include "services/purchases/create.hpp"

namespace ferovanta::commands {

namespace purchases = services::purchases;
using json = nlohmann::ordered_json;

namespace {

// `answer_start()` supplies the opening of the reply, the service continues that same string
// inside the read, and `answer_end` finishes it after the read has returned.
Result<Written> list_of(const Call& call, std::string_view doc_type) {
    const auto& search = call.args.opt_text("search");
    // Written as the rows are stepped, which takes less time under the lock than reading records did.
    FV_ASSIGN(std::string text, call.args.db().read([&](database::Conn& c) {
        return purchases::list_purchases_text(c, doc_type, search, answer_start());
    }));
    return answer_end(std::move(text));
}

Result<json> create(const Call& call, bool is_return) {
    FV_ASSIGN(const purchases::PurchaseDetail saved,
              create_purchase_voucher(call.args.db(), call.args.record<purchases::PurchaseInput>("input"), is_return));
    return purchases::to_json(saved);
}

}  // namespace

Result<purchases::PurchaseDetail> create_purchase_voucher(database::Db& db, const purchases::PurchaseInput& input,
                                                          bool is_return) {
    // A rejected input returns here, so `write` is never entered and no transaction is begun for
    // it. Bills and returns pass the same check.
    FV_CHECK(purchases::validate_purchase_input(input));
    return db.write([&](database::Tx& tx) { return purchases::create_purchase(tx, input, is_return, {}); });
}

Result<Written> purchases_list(const Call& call) { return list_of(call, purchases::kPurchaseDocType); }

Result<Written> purchase_returns_list(const Call& call) { return list_of(call, purchases::kPurchaseReturnDocType); }

Result<json> purchases_get(const Call& call) {
    FV_ASSIGN(const auto detail, purchases::load_purchase(call.args.db(), call.args.integer("id")));
    // An unknown id is a successful answer of JSON null, not an error, so the caller has to test
    // for it.
    return detail ? purchases::to_json(*detail) : json(nullptr);
}

Result<json> purchases_create(const Call& call) { return create(call, false); }

Result<json> purchase_returns_create(const Call& call) { return create(call, true); }

Result<json> purchases_cancel(const Call& call) {
    FV_ASSIGN(const purchases::PurchaseDetail cancelled,
              purchases::cancel_purchase(call.args.db(), call.args.integer("id"), call.args.opt_text("reason")));
    return purchases::to_json(cancelled);
}

Result<json> purchases_delete(const Call& call) {
    FV_CHECK(purchases::delete_purchase(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

Result<json> purchases_revise(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    const auto& input = call.args.record<purchases::PurchaseInput>("input");
    FV_CHECK(purchases::validate_purchase_input(input));
    FV_ASSIGN(const std::int64_t corrected, purchases::revise_purchase(call.args.db(), id, input));
    // Loads by the id that `revise_purchase` returned, not the one sent, so nothing here relies on
    // the two being equal. Finding nothing is an error at this point, unlike in `purchases_get`.
    FV_ASSIGN(const auto detail, purchases::load_purchase(call.args.db(), corrected));
    if (!detail) return AppError::message("Failed to load the revised purchase");
    return purchases::to_json(*detail);
}

}  // namespace ferovanta::commands
