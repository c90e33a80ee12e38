/*
 * Answers the invoice and credit note calls, from listing and creating to cancelling and revising.
 * Each command unpacks its arguments, hands them to the sales services and converts the result,
 * while private helpers hold the code that invoices and returns share. Creating and revising
 * validate first and reach the database only with accepted input. Successful creates, cancels and
 * revisions send back the voucher's full detail, so the page needs no second call to show it.
 */
#include "commands/sales.hpp"

#include "services/sales/cancel.hpp"
#include "services/sales/create.hpp"

namespace ferovanta::commands {

namespace sales = services::sales;
using json = nlohmann::ordered_json;

namespace {

// `doc_type` is all that separates the invoice list from the credit note list. The closing part of
// the reply is added once the read is over.
Result<Written> list_of(const Call& call, std::string_view doc_type) {
    const auto& search = call.args.opt_text("search");
    // Written as the rows are stepped: faster than reading them into records first, so the lock
    // is held for less time than the records alone took.
    FV_ASSIGN(std::string text, call.args.db().read([&](database::Conn& c) {
        return sales::list_sales_text(c, doc_type, search, answer_start());
    }));
    return answer_end(std::move(text));
}

Result<json> create(const Call& call, bool is_return) {
    FV_ASSIGN(const sales::SaleDetail saved,
              create_sale_voucher(call.args.db(), call.args.record<sales::SaleInput>("input"), is_return));
    return sales::to_json(saved);
}

}  // namespace

Result<sales::SaleDetail> create_sale_voucher(database::Db& db, const sales::SaleInput& input, bool is_return) {
    // The check is told whether this is a return, unlike the one for purchases, and differs from
    // the `validate_sale_input` used for revisions. A rule for new vouchers alone belongs behind
    // this call.
    FV_CHECK(sales::validate_new_sale_input(input, is_return));
    return db.write([&](database::Tx& tx) { return sales::create_sale(tx, input, is_return, {}); });
}

Result<Written> sales_list(const Call& call) { return list_of(call, sales::kSaleDocType); }

Result<Written> sale_returns_list(const Call& call) { return list_of(call, sales::kSaleReturnDocType); }

Result<json> sales_get(const Call& call) {
    FV_ASSIGN(const auto detail, sales::load_sale(call.args.db(), call.args.integer("id")));
    // No voucher under this id gives JSON null as a normal answer.
    return detail ? sales::to_json(*detail) : json(nullptr);
}

Result<json> sales_create(const Call& call) { return create(call, false); }

Result<json> sale_returns_create(const Call& call) { return create(call, true); }

Result<json> sales_cancel(const Call& call) {
    FV_ASSIGN(const sales::SaleDetail cancelled,
              sales::cancel_sale(call.args.db(), call.args.integer("id"), call.args.opt_text("reason")));
    return sales::to_json(cancelled);
}

Result<json> sales_delete(const Call& call) {
    FV_CHECK(sales::delete_sale(call.args.db(), call.args.integer("id")));
    return json(nullptr);
}

Result<json> sales_revise(const Call& call) {
    const auto& input = call.args.record<sales::SaleInput>("input");
    // Runs before `revise_sale`, so a bad correction leaves the existing voucher untouched.
    FV_CHECK(sales::validate_sale_input(input));
    FV_ASSIGN(const std::int64_t corrected, sales::revise_sale(call.args.db(), input, call.args.integer("id")));
    // The voucher is read back under the id returned by the revision, which need not be the id the
    // page sent.
    FV_ASSIGN(const auto detail, sales::load_sale(call.args.db(), corrected));
    if (!detail) return AppError::message("Failed to load the revised sale");
    return sales::to_json(*detail);
}

}  // namespace ferovanta::commands
