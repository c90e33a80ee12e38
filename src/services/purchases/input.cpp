#include "services/purchases/input.hpp"

#include <fmt/format.h>

#include "services/dates.hpp"
#include "services/limits.hpp"
#include "services/validation.hpp"
#include "util/text.hpp"

namespace ferovanta::services::purchases {

using json = nlohmann::ordered_json;

std::variant<PurchaseInput, std::string> parse_purchase_input(const json& value) {
    auto read = vouchers::parse_voucher_input(value, kPurchaseRecordNames);
    if (read.index() == 1) return std::get<1>(std::move(read));
    vouchers::VoucherInputFields& v = std::get<0>(read);
    PurchaseInput in;
    static_cast<vouchers::InputFields&>(in) = std::move(v);
    in.supplier_id = v.party_id;
    in.supplier_invoice_no = std::move(v.text);
    return in;
}

std::variant<std::any, std::string> read_purchase_input(const json& value) {
    auto in = parse_purchase_input(value);
    if (in.index() == 1) return std::get<1>(std::move(in));
    return std::any(std::get<0>(std::move(in)));
}

Status validate_purchase_input(const PurchaseInput& input) {
    FV_CHECK(error::ensure(!input.items.empty(), "Add at least one item"));
    FV_CHECK(error::ensure(!util::trim_ws(input.doc_date).empty(), "Document date is required"));
    // The date orders the ledger and meets the books lock as text, so only a real date may pass,
    // and it is refused here, before anything is locked, whoever built the input.
    FV_CHECK(error::ensure(validation::is_valid_date(input.doc_date), validation::kInvalidDateMessage));
    FV_CHECK(error::ensure(input.paid_amount >= 0, "Paid amount can't be negative"));
    FV_CHECK(vouchers::validate_lines_and_steps(input.items, discount_steps_from_input(input)));
    // A line the pages could not show as stored (or a wholesaler's absurd figure) is refused.
    std::size_t number = 0;
    for (const PurchaseItemInput& line : input.items) {
        ++number;
        FV_CHECK(error::ensure(line.quantity <= limits::kMaxQuantityMilli,
                               fmt::format(fmt::runtime(kLineQuantityCap), number)));
        FV_CHECK(error::ensure(line.rate <= limits::kMaxMoneyPaise, fmt::format(fmt::runtime(kLineRateCap), number)));
    }
    // The bill number is also what a trade partner's invoice brings in as its number.
    FV_CHECK(validation::ensure_fits("Supplier bill no.", input.supplier_invoice_no, limits::text::kBillNo));
    FV_CHECK(validation::ensure_fits("Payment mode", input.payment_mode, limits::text::kChoice));
    return validation::ensure_fits("Notes", input.notes, limits::text::kVoucherNotes);
}

}  // namespace ferovanta::services::purchases
