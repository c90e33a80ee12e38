/*
 * Turns a JSON record into a SaleInput and checks it without touching the database. Parsing
 * settles only the record's shape, with the error text as the variant's second alternative; the
 * business rules are in the validators, which stop at the first failure, so the order of checks
 * decides which message the user sees.
 */
#include "services/sales/input.hpp"

#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"

namespace ferovanta::services::sales {

using json = nlohmann::ordered_json;

std::variant<SaleInput, std::string> parse_sale_input(const json& value) {
    auto read = vouchers::parse_voucher_input(value, kSaleRecordNames);
    if (read.index() == 1) return std::get<1>(std::move(read));
    vouchers::VoucherInputFields& v = std::get<0>(read);
    SaleInput in;
    // Assigns only the shared base part; the party and the text, read under the keys "customer_id"
    // and "price_tier", are carried over separately.
    static_cast<vouchers::InputFields&>(in) = std::move(v);
    in.customer_id = v.party_id;
    in.price_tier = std::move(v.text);
    return in;
}

std::variant<std::any, std::string> read_sale_input(const json& value) {
    auto in = parse_sale_input(value);
    if (in.index() == 1) return std::get<1>(std::move(in));
    return std::any(std::get<0>(std::move(in)));
}

Status validate_sale_input(const SaleInput& input) {
    FV_CHECK(error::ensure(!input.items.empty(), "Add at least one item"));
    FV_CHECK(error::ensure(!util::trim_ws(input.doc_date).empty(), "Document date is required"));
    // The date orders the ledger and meets the books lock as text, so only a real date may pass.
    FV_CHECK(error::ensure(validation::is_valid_date(input.doc_date), validation::kInvalidDateMessage));
    // There is no upper bound here, since settled_amount caps what is stored: 500 received against
    // 300 is kept as 300.
    FV_CHECK(error::ensure(input.paid_amount >= 0, "Amount received can't be negative"));
    // A missing payment mode passes, with or without a customer.
    FV_CHECK(error::ensure(!(input.payment_mode == std::optional<std::string>("credit") && !input.customer_id),
                           "Select a customer to sell on credit"));
    const std::vector<DiscountStep> steps = discount_steps_from_input(input);
    FV_CHECK(vouchers::validate_lines_and_steps(input.items, steps));
    FV_CHECK(validation::ensure_fits("Payment mode", input.payment_mode, limits::text::kChoice));
    return validation::ensure_fits("Notes", input.notes, limits::text::kVoucherNotes);
}

Status validate_new_sale_input(const SaleInput& input, bool is_return) {
    FV_CHECK(validate_sale_input(input));
    // A credit note passes with or without an original.
    return error::ensure(is_return || !input.original_id, kOriginalOnInvoice);
}

}  // namespace ferovanta::services::sales
