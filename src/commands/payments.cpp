/*
 * Passes the payment commands to the payments services and shapes their answers. The list and the
 * history are answered as JSON text that is already written, the rest as JSON values. A payment to
 * be saved is validated first, and the stored row that the service returns is what the page gets
 * back.
 */
#include "commands/payments.hpp"

#include "database/db.hpp"
#include "services/payments/outstanding.hpp"

namespace ferovanta::commands {

namespace payments = services::payments;
using json = nlohmann::ordered_json;

Result<Written> payments_list(const Call& call) {
    FV_ASSIGN(const auto rows, payments::list_payments(call.args.db(), call.args.opt_text("search")));
    return Written{payments::list_json_text(rows)};
}

Result<Written> payments_history(const Call& call) {
    const auto& filter = call.args.record<payments::PaymentHistoryFilter>("filter");
    // Written as the rows are stepped, straight into the answer: no record is copied out of
    // SQLite, and the lock is held for less time than reading the records alone took.
    FV_ASSIGN(std::string text, call.args.db().read([&](database::Conn& c) {
        // `answer_start()` supplies the opening of the answer and the service writes on from
        // there, so it must be paired with the `answer_end` below.
        return payments::payment_history_text(c, filter, answer_start());
    }));
    // `text` is not const, so that a long history is moved into the answer and not copied.
    return answer_end(std::move(text));
}

// The answer is built from `saved`, not from `in`, so it shows the payment as the service returned
// it.
Result<json> payments_record(const Call& call) {
    FV_ASSIGN(const payments::PaymentInput in, call.args.record<payments::PaymentInput>("input").validate());
    FV_ASSIGN(const payments::PaymentRow saved, payments::record_payment(call.args.db(), in));
    return payments::to_json(saved);
}

// An id without a payment answers null, not an error.
Result<json> payments_get(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const auto row, call.args.db().read([&](database::Conn& c) { return payments::get_payment(c, id); }));
    return row ? payments::to_json(*row) : json(nullptr);
}

Result<json> payments_update(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const payments::PaymentInput in, call.args.record<payments::PaymentInput>("input").validate());
    FV_ASSIGN(const payments::PaymentRow saved, payments::update_payment(call.args.db(), id, in));
    return payments::to_json(saved);
}

Result<json> payments_delete(const Call& call) {
    FV_CHECK(payments::remove_payment(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

// The answer is a bare JSON integer, with no object around it; `supplier_outstanding` answers in
// the same way.
Result<json> customer_outstanding(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const std::int64_t balance,
              call.args.db().read([&](database::Conn& c) { return payments::customer_outstanding(c, id); }));
    return json(balance);
}

Result<json> supplier_outstanding(const Call& call) {
    const std::int64_t id = call.args.integer("id");
    FV_ASSIGN(const std::int64_t balance,
              call.args.db().read([&](database::Conn& c) { return payments::supplier_outstanding(c, id); }));
    return json(balance);
}

}  // namespace ferovanta::commands
