/*
 * Creates a purchase bill or a debit note with everything that hangs on it: number, header, lines,
 * stock movements, totals and payment. The checks that need no computed bill come first; then the
 * header is inserted without totals, because lines and movements refer to its id, and the totals
 * are filled in once the lines are written. For a debit note against a bill, `check_return` limits
 * the quantities and supplies that bill's tax and cost rates. All of it runs in the caller's
 * transaction, and some refusals come after rows have been written, so an error must make the
 * caller roll back.
 */
#include "services/purchases/create.hpp"

#include <map>

#include <fmt/format.h>

#include "database/uuid.hpp"
#include "services/books_lock.hpp"
#include "services/numbering.hpp"
#include "services/payments/payments.hpp"
#include "services/stock/posting.hpp"
#include "services/stock/types.hpp"
#include "services/vouchers/create.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace ferovanta::services::purchases {

using database::Tx;
using Product = vouchers::LineProduct;
using vouchers::Quantities;

namespace {

// The supplier's GST position. A supplier id that finds no row counts as no supplier here; the
// header's reference to suppliers then refuses it.
struct SupplierTax {
    std::optional<std::string> state_code;
    // Stays true without a supplier, for an id that finds no row and for a registration stored as
    // NULL, so those purchases carry GST on their lines.
    bool regular = true;
};

Result<SupplierTax> read_supplier(Tx& tx, const std::optional<std::int64_t>& supplier_id) {
    if (!supplier_id) return SupplierTax{};
    FV_ASSIGN(const auto row, tx.query_optional("SELECT state_code, gst_registration FROM suppliers WHERE id = ?1",
                                                {*supplier_id}, [](const database::Row& r) {
                                                    return std::pair{r.get<std::optional<std::string>>(0),
                                                                     r.get<std::optional<std::string>>(1)};
                                                }));
    if (!row) return SupplierTax{};
    // Only a composition or unregistered supplier leaves GST off its bill.
    return SupplierTax{row->first, !row->second || *row->second == "regular"};
}

// The bill number's comparison form, or none when there is no number or it is blank.
std::optional<std::string> supplier_bill_key(const std::optional<std::string>& number) {
    if (!number) return std::nullopt;
    std::string key = util::bill_number_key(*number);
    // A blank key becomes none, so bills without a usable number are not taken for duplicates of
    // each other. The header stores the same result, which keeps the stored key and the compared
    // key in step.
    if (key.empty()) return std::nullopt;
    return key;
}

Status ensure_new_supplier_bill(Tx& tx, const PurchaseInput& input, const std::optional<ReplacedBill>& replaced) {
    // The same number from two suppliers is no duplicate, so without a supplier there is nothing
    // to compare against.
    if (!input.supplier_id) return {};
    const std::optional<std::string> key = supplier_bill_key(input.supplier_invoice_no);
    if (!key) return {};
    // Books kept before numbers were compared by key can hold one bill several times ("INV-7",
    // "INV-7\t"); correcting one of them under its own number adds no bill, so the others do not
    // stand in its way.
    if (replaced && replaced->supplier_id == input.supplier_id && replaced->key == *key) return {};
    FV_ASSIGN(const auto existing,
              tx.query_optional_value<std::string>(kEnteredSupplierBillSql, {*input.supplier_id, *key}));
    if (existing) {
        // Reading the number is sound here, as a key exists only when the input has one. The
        // message shows the number as entered, passed through `bill_number_shown`, rather than its
        // comparison key.
        return AppError::message(fmt::format("Bill {} from this supplier is already entered as {}",
                                             util::bill_number_shown(*input.supplier_invoice_no), *existing));
    }
    return {};
}

// A debit note against a bill: what the note may send back, and at which rates.
struct AgainstBill {
    TaxRateOverrides tax_rates;  // the bill's rate per product (its first line of the product)
    Quantities cost_rates;       // the bill's purchase rate per product (its first movement)
};

// Adds up what the bill bought, what earlier live notes sent back and what this note sends back,
// per product and in base units, then has the three compared. `bases` must run parallel to
// `input.items`. It has to run before the new note's header and lines are inserted, or the note
// would count itself as already returned.
Result<AgainstBill> check_return(Tx& tx, const PurchaseInput& input, const std::vector<Product>& products,
                                 const std::vector<std::int64_t>& bases, std::int64_t original_id) {
    FV_ASSIGN(const auto bill, load_purchase_header(tx, original_id));
    FV_CHECK(error::ensure(bill && bill->doc_type == kPurchaseDocType && bill->status != "cancelled",
                           "The bill this return is against is no longer a live purchase"));
    const std::string number = bill->voucher_no.value_or("");
    // Both sides are optional, so a bill without a supplier accepts only a return without one.
    FV_CHECK(error::ensure(input.supplier_id == bill->supplier_id,
                           fmt::format("A return must be to the same supplier as bill {}", number)));

    FV_ASSIGN(const auto lines, load_purchase_items(tx, original_id));
    AgainstBill against;
    Quantities bought;
    for (const PurchaseItemRow& line : lines) {
        // Lines of the same product are added together: 10 on one line and 5 on another allow 15
        // to be returned in all.
        FV_CHECK(vouchers::add_quantity(bought[line.product_id], line.base_quantity));
        // `emplace` keeps the first rate of a product, zero included, unlike `correction_rates`,
        // where the last rate above zero wins.
        against.tax_rates.emplace(line.product_id, line.tax_rate);
    }
    // The cost is read from the movements because the rate on a bill line is the entered price,
    // before discounts and any GST that belongs in the cost. The order by id makes the first
    // movement of a product the one that `emplace` keeps.
    FV_ASSIGN(const auto rates,
              tx.query_all("SELECT product_id, rate FROM stock_movements "
                           "WHERE reference_table = 'purchases' AND reference_id = ?1 AND movement_type = 'purchase' "
                           "ORDER BY id",
                           {original_id}, [](const database::Row& r) {
                               return std::pair{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
                           }));
    for (const auto& [product_id, rate] : rates) against.cost_rates.emplace(product_id, rate);

    // Cancelled notes are left out, so when a debit note is corrected, its old version, cancelled
    // just before, does not use up the quantity.
    FV_ASSIGN(const Quantities already, returned_quantities(tx, original_id));
    Quantities returning;
    for (std::size_t i = 0; i < input.items.size(); ++i) {
        // Summed over the whole note before comparing, so splitting a product over several lines
        // cannot get past the limit.
        FV_CHECK(vouchers::add_quantity(returning[input.items[i].product_id], bases[i]));
    }
    const auto name_of = [&](std::int64_t product_id) {
        for (const Product& p : products) {
            if (p.id == product_id) return p.name;
        }
        return std::string();
    };
    // With 15 bought and 4 already returned, 11 may still go back. The two templates are filled by
    // position, so the order of their placeholders matters.
    FV_CHECK(vouchers::check_return_quantities(
        bought, already, returning, name_of, number,
        {"{} isn't on bill {}", "Only {} of {} can go back against {}: {} bought, {} already returned"}));
    return against;
}

}  // namespace

// Saves the voucher as confirmed at once, with no amounts yet; `update_purchase_totals` must
// follow in the same transaction. ?10 is used twice, so both timestamps start out equal.
Result<std::int64_t> insert_purchase_header(Tx& tx, std::string_view uuid, const PurchaseInput& input,
                                            std::string_view doc_type, std::string_view voucher_no,
                                            bool is_interstate, std::int64_t now) {
    FV_CHECK(tx.execute("INSERT INTO purchases "
                        "(uuid, doc_type, original_purchase_id, supplier_id, voucher_no, supplier_invoice_no, "
                        "doc_date, is_interstate, status, notes, created_at, updated_at, payment_mode, "
                        "supplier_invoice_key) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed', ?9, ?10, ?10, ?11, ?12)",
                        {uuid, doc_type, input.original_id, input.supplier_id, voucher_no, input.supplier_invoice_no,
                         input.doc_date, is_interstate ? 1 : 0, input.notes, now, input.payment_mode,
                         supplier_bill_key(input.supplier_invoice_no)}));
    // Must be read straight after the insert, before another insert changes it.
    return tx.last_insert_rowid();
}

// `steps` must hold at least one entry, as the first is always read. Its kind and percent go into
// their own columns, while the discount amount comes from the bill's totals.
Status update_purchase_totals(Tx& tx, std::int64_t purchase_id, const billing::BillTotals& totals,
                              const std::vector<DiscountStep>& steps, std::int64_t paid_amount, std::int64_t now) {
    std::optional<std::string> extra;
    // The JSON list is written only for two or more steps and then holds all of them, the first
    // included; with a single step the column is set to NULL.
    if (steps.size() >= 2) extra = DiscountStep::write_json_list(steps);
    const DiscountStep& first = steps.front();
    FV_CHECK(tx.execute("UPDATE purchases SET "
                        "subtotal = ?2, discount_amount = ?3, cgst_amount = ?4, sgst_amount = ?5, "
                        "igst_amount = ?6, round_off = ?7, total = ?8, paid_amount = ?9, updated_at = ?10, "
                        "bill_discount_kind = ?11, bill_discount_percent = ?12, bill_discount_amount = ?13, "
                        "bill_discount_extra = ?14 "
                        "WHERE id = ?1",
                        {purchase_id, totals.taxable, totals.discount_total, totals.cgst, totals.sgst, totals.igst,
                         totals.round_off, totals.total, paid_amount, now, first.kind.to_sql(), first.percent,
                         totals.bill_discount, extra}));
    return {};
}

// Products with no live return are absent from the result rather than present with zero.
Result<Quantities> returned_quantities(Tx& tx, std::int64_t bill_id) {
    FV_ASSIGN(const auto rows,
              tx.query_all("SELECT i.product_id, SUM(i.base_quantity) FROM purchase_items i "
                           "JOIN purchases p ON p.id = i.purchase_id "
                           "WHERE p.original_purchase_id = ?1 AND p.doc_type = 'purchase_return' "
                           "AND p.status <> 'cancelled' AND p.deleted_at IS NULL "
                           "GROUP BY i.product_id",
                           {bill_id}, [](const database::Row& r) {
                               return std::pair{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
                           }));
    Quantities out;
    for (const auto& [product_id, quantity] : rows) out[product_id] = quantity;
    return out;
}

Result<std::int64_t> stock_cost_rate(std::int64_t value, std::int64_t base_quantity) {
    // The rate is value times 1000 per base unit, cut off towards zero: a value of 10000 over 3
    // units gives 3333333. The product is formed in 128 bits because it can exceed 64 bits even
    // when the quotient fits. `base_quantity` must not be zero.
    const __int128 rate = static_cast<__int128>(value) * 1000 / base_quantity;
    if (rate > INT64_MAX || rate < INT64_MIN) return AppError::message(std::string(billing::kBillTooLarge));
    return static_cast<std::int64_t>(rate);
}

Result<PurchaseDetail> create_purchase(Tx& tx, const PurchaseInput& input, bool is_return,
                                       const TaxRateOverrides& overrides, const std::optional<ReplacedBill>& replaced) {
    const std::string_view doc_type = is_return ? kPurchaseReturnDocType : kPurchaseDocType;

    // The books are tested for the document's date, and this also covers the payment raised below,
    // which makes no such test of its own.
    FV_CHECK(books_lock::ensure_open(tx, input.doc_date));
    FV_ASSIGN(const vouchers::Shop shop, vouchers::read_shop(tx));
    FV_ASSIGN(const SupplierTax supplier, read_supplier(tx, input.supplier_id));
    // Both state codes must be known and differ. If either is missing, the purchase is treated as
    // being within one state.
    const bool interstate = shop.state_code && supplier.state_code && *shop.state_code != *supplier.state_code;

    // Debit notes skip the duplicate test, so several may quote the same supplier number.
    if (!is_return) FV_CHECK(ensure_new_supplier_bill(tx, input, replaced));

    // `products`, `bases`, `line_inputs` and `bill.lines` are all matched to `input.items` by
    // index, so none of them may be filtered or reordered.
    FV_ASSIGN(const std::vector<Product> products, vouchers::read_products(tx, input.items));
    std::vector<std::int64_t> bases;
    bases.reserve(input.items.size());
    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const PurchaseItemInput& line = input.items[i];
        FV_ASSIGN(const std::int64_t base, vouchers::base_quantity(line.quantity, line.unit_id,
                                                                   products[i].secondary_unit_id,
                                                                   products[i].conversion_factor));
        bases.push_back(base);
    }

    TaxRateOverrides rates = overrides;
    Quantities bill_cost_rates;
    // A debit note that names no bill has no quantity limit here and no bill rates to take over.
    if (is_return && input.original_id) {
        FV_ASSIGN(AgainstBill against, check_return(tx, input, products, bases, *input.original_id));
        // `emplace` leaves rates already present alone, so those kept by a correction win over the
        // bill's: 500 in `overrides` stays 500 when the bill says 1800.
        for (const auto& [product_id, rate] : against.tax_rates) rates.emplace(product_id, rate);
        bill_cost_rates = std::move(against.cost_rates);
    }

    FV_ASSIGN(const std::string voucher_no, numbering::next_number(tx, doc_type, input.doc_date, shop.start_month));

    // One time is taken for the header, lines, totals and payment, so they carry the same stamp.
    const std::int64_t now = unix_now_millis();
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    FV_ASSIGN(const std::int64_t purchase_id,
              insert_purchase_header(tx, uuid, input, doc_type, voucher_no, interstate, now));

    // The supplier decides whether the lines carry GST; the shop's registration only whether
    // that GST is part of the stock's cost.
    FV_ASSIGN(const auto line_inputs, billing::build_line_inputs(input.items, products, supplier.regular, rates));
    const std::vector<DiscountStep> steps = discount_steps_from_input(input);
    // Computed for the whole bill before any line is written, because each line stores its share
    // of the bill discount.
    FV_ASSIGN(const billing::ComputedBill bill, billing::compute_bill(line_inputs, steps, interstate));

    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const PurchaseItemInput& line = input.items[i];
        const Product& product = products[i];
        const billing::BilledLine& billed = bill.lines[i];
        const std::int64_t base = bases[i];
        FV_ASSIGN(const std::string line_uuid, database::new_uuid_v4());
        // The line is written first, so that its movement can name it.
        FV_CHECK(tx.execute(
            "INSERT INTO purchase_items "
            "(uuid, purchase_id, product_id, unit_id, quantity, base_quantity, rate, "
            "discount_kind, discount_percent, discount_amount, bill_discount_amount, taxable_value, tax_rate, "
            "cgst_amount, sgst_amount, igst_amount, line_total, created_at) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18)",
            {line_uuid, purchase_id, line.product_id, line.unit_id, line.quantity, base, line.rate,
             line.discount_kind.to_sql(), line.discount_kind == DiscountKind::Percent ? line.discount_percent : 0,
             billed.discount, billed.bill_discount, billed.taxable_value, line_inputs[i].tax_rate, billed.cgst,
             billed.sgst, billed.igst, billed.line_total, now}));
        // Taken before the movement is posted, since further inserts would replace the last row
        // id.
        const std::int64_t item_id = tx.last_insert_rowid();
        // Services and quantities below one base unit keep their line but move no stock. This also
        // keeps a zero quantity away from the division in `stock_cost_rate`.
        if (base < 1 || product.is_service) continue;

        stock::NewMovement m;
        m.product_id = product.id;
        m.doc_date = input.doc_date;
        m.reference.reference_table = "purchases";
        m.reference.reference_id = purchase_id;
        m.reference.reference_item_id = item_id;
        if (!is_return) {
            m.movement_type = stock::MovementType::Purchase;
            m.costing = stock::CostingKind::Fixed;
            m.quantity_in = base;
            // A regular shop's cost leaves GST out; for other shops it is part of the cost. With a
            // taxable value of 1000, GST of 180 and 10 base units, the rate is 100000 for the
            // first and 118000 for the second.
            const std::int64_t value = shop.regular ? billed.taxable_value : billed.line_total;
            FV_ASSIGN(m.rate, stock_cost_rate(value, base));
        } else {
            m.movement_type = stock::MovementType::PurchaseReturn;
            m.quantity_out = base;
            // Against a bill the goods go back at the rate they came in at; otherwise at the average.
            const auto bill_rate = bill_cost_rates.find(product.id);
            // No rate is found when the note names no bill, or when the bill posted no purchase
            // movement for the product; both fall back to the average cost.
            if (bill_rate != bill_cost_rates.end()) {
                m.costing = stock::CostingKind::Reverse;
                m.rate = bill_rate->second;
            } else {
                m.costing = stock::CostingKind::Average;
            }
        }
        FV_CHECK(stock::post_movement(tx, m));
    }

    // The total is known only now, so this refusal comes after lines and stock have been written
    // and relies on the rollback. Paying exactly the total is allowed.
    FV_CHECK(error::ensure(input.paid_amount <= bill.totals.total, "Paid amount can't be more than the bill total"));
    // A negative amount is stored as zero and raises no payment.
    const std::int64_t paid = input.paid_amount < 0 ? 0 : input.paid_amount;
    FV_CHECK(update_purchase_totals(tx, purchase_id, bill.totals, steps, paid, now));

    // Without a supplier there is nobody to pay: the amount stays on the voucher only.
    if (paid > 0 && input.supplier_id) {
        // The direction follows the goods in reverse: a bill pays money out to the supplier, a
        // debit note brings money in from the supplier. The payment is allocated to this voucher,
        // which is how a later cancellation finds and releases it.
        FV_CHECK(payments::record_bill_payment(tx, is_return ? payments::kDirectionIn : payments::kDirectionOut,
                                               std::nullopt, input.supplier_id, input.doc_date, paid,
                                               input.payment_mode, "purchases", purchase_id, now));
    }

    // Read back after the last write, so the answer holds the stored totals and paid amount
    // instead of the input's.
    FV_ASSIGN(auto header, load_purchase_header(tx, purchase_id));
    if (!header) return AppError::message("Failed to load created purchase");
    FV_ASSIGN(auto items, load_purchase_items(tx, purchase_id));
    return PurchaseDetail{std::move(*header), std::move(items)};
}

}  // namespace ferovanta::services::purchases
