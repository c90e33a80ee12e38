/*
 * Creates a sale invoice or credit note inside the caller's transaction and returns it as read
 * back from the database. `create_sale` settles everything that can be refused or looked up first:
 * the books lock, the state billed for, the products and, for a return against an invoice, what
 * may still come back. It then takes a number, inserts the header, computes the bill, posts stock
 * and saves line by line, and writes the totals and the payment last. The header has to exist
 * early because lines, stock movements and the payment refer to its id. `billed_for_sale` reads
 * back what a saved voucher was made for, so that returns and corrections can reuse it.
 */
#include "services/sales/create.hpp"

#include <tuple>

#include <fmt/format.h>

#include "database/uuid.hpp"
#include "services/books_lock.hpp"
#include "services/format.hpp"
#include "services/numbering.hpp"
#include "services/payments/payments.hpp"
#include "services/reports/queries.hpp"
#include "services/stock/posting.hpp"
#include "services/stock/types.hpp"
#include "services/vouchers/create.hpp"
#include "services/vouchers/lifecycle.hpp"
#include "util/time.hpp"

namespace ferovanta::services::sales {

using database::Tx;
using Product = vouchers::LineProduct;
using vouchers::base_quantity;
using vouchers::read_products;
using vouchers::read_shop;
using vouchers::Shop;

namespace {

// What a voucher for `customer_id` is made for today: inter-state when the shop's and the
// customer's states are both known and differ; the state billed for, the customer's, else (a
// walk-in sale, or a customer of no known state, billed as within the shop's state) the shop's;
// the customer's GSTIN when it is not blank.
Result<BilledFor> billed_for_customer(Tx& tx, const Shop& shop, const std::optional<std::int64_t>& customer_id) {
    BilledFor billed;
    std::optional<std::string> party_state;
    if (customer_id) {
        // For a NULL GSTIN the comparison is NULL and the CASE falls to '', so the second column
        // is text in every row. The trim only tests for blankness; the GSTIN is kept as stored.
        FV_ASSIGN(const auto row,
                  tx.query_optional("SELECT state_code, CASE WHEN TRIM(gstin) <> '' THEN gstin ELSE '' END "
                                    "FROM customers WHERE id = ?1",
                                    {*customer_id}, [](const database::Row& r) {
                                        return std::pair{r.get<std::optional<std::string>>(0),
                                                         r.get<std::string>(1)};
                                    }));
        // A customer id without a row leaves both values unset, and the voucher is then billed
        // like a walk-in sale.
        if (row) std::tie(party_state, billed.buyer_gstin) = *row;
    }
    // With the shop in state 27, a customer in 29 gives an inter-state voucher supplied to 29,
    // while a customer without a state gives a local one supplied to 27.
    billed.interstate = shop.state_code && party_state && *shop.state_code != *party_state;
    billed.place_of_supply = party_state ? party_state : shop.state_code;
    return billed;
}

}  // namespace

// Uses the reports' own expressions, so a note or correction gets the same state and GSTIN that
// the reports show for the old voucher, including one saved without them. The expressions need the
// aliases `s` and `c`. Cancelled sales are not filtered out, and must not be: `revise_sale` calls
// this just after cancelling the voucher.
Result<std::optional<BilledFor>> billed_for_sale(Tx& tx, std::int64_t sale_id) {
    static const std::string sql = fmt::format(
        "SELECT s.is_interstate, {0}, CASE WHEN {1} THEN {2} ELSE '' END FROM sales s "
        "LEFT JOIN customers c ON c.id = s.customer_id WHERE s.id = ?1",
        reports::PLACE_OF_SUPPLY_SQL, reports::REGISTERED_CUSTOMER_SQL, reports::BUYER_GSTIN_SQL);
    return tx.query_optional(sql, {sale_id}, [](const database::Row& r) {
        return BilledFor{r.get<bool>(0), r.get<std::optional<std::string>>(1), r.get<std::string>(2)};
    });
}

namespace {

using vouchers::add_quantity;

// The checks of a credit note against its invoice; gives the invoice's rates for the products it
// held (the first line of a product wins).
Result<std::map<std::int64_t, std::int64_t>> check_return(Tx& tx, const SaleInput& input,
                                                          const std::vector<Product>& products,
                                                          std::int64_t original_id) {
    FV_ASSIGN(const auto invoice, load_sale_header(tx, original_id));
    FV_CHECK(error::ensure(invoice && invoice->doc_type == kSaleDocType && invoice->status != "cancelled",
                           "The invoice this return is against is no longer a live sale"));
    const std::string number = invoice->invoice_no.value_or("");
    // Two absent customers are equal, so a walk-in return can only be made against a walk-in
    // invoice.
    FV_CHECK(error::ensure(input.customer_id == invoice->customer_id,
                           fmt::format("A return must be for the same customer as invoice {}", number)));

    FV_ASSIGN(const auto lines, load_sale_items(tx, original_id));
    // Summed per product in base units, because an invoice may hold one product on several lines
    // and in different units.
    std::map<std::int64_t, std::int64_t> sold;
    std::map<std::int64_t, std::int64_t> invoice_rate;
    for (const SaleItemRow& line : lines) {
        FV_CHECK(add_quantity(sold[line.product_id], line.base_quantity));
        invoice_rate.emplace(line.product_id, line.tax_rate);
    }

    // The other live returns against this invoice. The return being made is not among them, as
    // `create_sale` runs this check before it inserts the header.
    FV_ASSIGN(const auto rows,
              tx.query_all("SELECT si.product_id, SUM(si.base_quantity) FROM sale_items si "
                           "JOIN sales s ON s.id = si.sale_id "
                           "WHERE s.original_sale_id = ?1 AND s.doc_type = 'sale_return' "
                           "AND s.status <> 'cancelled' AND s.deleted_at IS NULL "
                           "GROUP BY si.product_id",
                           {original_id}, [](const database::Row& r) {
                               return std::pair{r.get<std::int64_t>(0), r.get<std::int64_t>(1)};
                           }));
    const auto already = returned_quantities(rows);

    // What this return asks for per product, not a time. `products[i]` must belong to
    // `input.items[i]`, since the unit conversion is taken from it.
    std::map<std::int64_t, std::int64_t> now;
    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const SaleItemInput& line = input.items[i];
        FV_ASSIGN(const std::int64_t base, base_quantity(line.quantity, line.unit_id, products[i].secondary_unit_id,
                                                         products[i].conversion_factor));
        FV_CHECK(add_quantity(now[line.product_id], base));
    }

    const auto name_of = [&](std::int64_t product_id) {
        for (const Product& p : products) {
            if (p.id == product_id) return p.name;
        }
        return std::string("This item");
    };
    // What may still come back is the quantity sold less what earlier returns took: of 10 sold
    // with 4 returned, 6 remain, so a return of 7 is refused.
    FV_CHECK(vouchers::check_return_quantities(
        sold, already, now, name_of, number,
        {"{} isn't on invoice {}", "Only {} of {} can come back against {}: {} sold, {} already returned"}));
    return invoice_rate;
}

}  // namespace

// Only an absent tier becomes retail; an empty text is kept as given.
std::string default_price_tier(const std::optional<std::string>& price_tier) { return price_tier.value_or("retail"); }

// Writes the voucher without its amounts, to obtain the id that lines and stock movements refer
// to. `update_sale_totals` must follow in the same transaction.
Result<std::int64_t> insert_sale_header(Tx& tx, std::string_view uuid, const SaleInput& input,
                                        std::string_view doc_type, std::optional<std::int64_t> original_id,
                                        std::string_view invoice_no, const BilledFor& billed,
                                        std::string_view price_tier, std::int64_t now) {
    // The buyer's GSTIN is stored as '' for a buyer who has none. A NULL would make the reports
    // fall back to the customer's present GSTIN, and a later registration would then change this
    // voucher.
    FV_CHECK(tx.execute("INSERT INTO sales (uuid, doc_type, original_sale_id, customer_id, invoice_no, doc_date, "
                        "is_interstate, price_tier, payment_mode, status, notes, created_at, updated_at, "
                        "place_of_supply_state, buyer_gstin) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'confirmed', ?10, ?11, ?11, ?12, ?13)",
                        {uuid, doc_type, original_id, input.customer_id, invoice_no, input.doc_date,
                         billed.interstate ? 1 : 0, price_tier, input.payment_mode, input.notes, now,
                         billed.place_of_supply, billed.buyer_gstin}));
    return tx.last_insert_rowid();
}

Status update_sale_totals(Tx& tx, std::int64_t sale_id, const billing::BillTotals& totals,
                          const DiscountStep& first_step, const std::vector<DiscountStep>& steps,
                          std::int64_t paid_amount, std::int64_t now) {
    std::optional<std::string> extra;
    // A single step is fully described by its own kind and percent columns. From two steps on, the
    // list holds them all, the first included.
    if (steps.size() >= 2) extra = DiscountStep::write_json_list(steps);
    FV_CHECK(tx.execute("UPDATE sales SET subtotal = ?2, discount_amount = ?3, cgst_amount = ?4, sgst_amount = ?5, "
                        "igst_amount = ?6, round_off = ?7, total = ?8, paid_amount = ?9, updated_at = ?10, "
                        "bill_discount_kind = ?11, bill_discount_percent = ?12, bill_discount_amount = ?13, "
                        "bill_discount_extra = ?14 WHERE id = ?1",
                        {sale_id, totals.taxable, totals.discount_total, totals.cgst, totals.sgst, totals.igst,
                         totals.round_off, totals.total, paid_amount, now, first_step.kind.to_sql(),
                         first_step.percent, totals.bill_discount, extra}));
    return {};
}

// A repeated product replaces the earlier quantity instead of adding to it, so the rows must come
// grouped by product, as the query in `check_return` gives them.
std::map<std::int64_t, std::int64_t> returned_quantities(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& rows) {
    std::map<std::int64_t, std::int64_t> out;
    for (const auto& [product_id, quantity] : rows) out[product_id] = quantity;
    return out;
}

// How much of the bill counts as paid at once. For a total of 1000, a walk-in sale gives 1000
// whatever was entered, a customer on credit 0, and a customer paying 1200 gives 1000. The walk-in
// test comes first because without a customer there is no account to carry a balance.
std::int64_t settled_amount(const SaleInput& input, std::int64_t total) {
    if (!input.customer_id) return total;
    if (input.payment_mode == std::optional<std::string>("credit")) return 0;
    if (input.paid_amount < 0) return 0;
    return input.paid_amount > total ? total : input.paid_amount;
}

// `overrides` fixes tax rates by product and `kept` fixes what the voucher is billed for;
// `revise_sale` uses both to carry over the old voucher's terms. An error may come after rows are
// already written, so the caller must roll back the transaction when this fails.
Result<SaleDetail> create_sale(Tx& tx, const SaleInput& input, bool is_return, const TaxRateOverrides& overrides,
                               const std::optional<BilledFor>& kept) {
    const std::string_view doc_type = is_return ? kSaleReturnDocType : kSaleDocType;

    FV_CHECK(books_lock::ensure_open(tx, input.doc_date));
    FV_ASSIGN(const Shop shop, read_shop(tx));
    // What the tax heads are worked out for, kept with the voucher: a customer who moves or
    // registers later must not move last quarter's vouchers with them.
    BilledFor billed;
    if (kept) {
        billed = *kept;
    } else {
        FV_ASSIGN(billed, billed_for_customer(tx, shop, input.customer_id));
    }

    FV_ASSIGN(const std::vector<Product> products, read_products(tx, input.items));

    TaxRateOverrides rates = overrides;
    // A return that names no invoice skips the quantity check and takes its billing from `kept` or
    // the customer.
    if (is_return && input.original_id) {
        FV_ASSIGN(const auto invoice_rates, check_return(tx, input, products, *input.original_id));
        // `emplace` leaves an existing entry alone, so a rate given by the caller beats the
        // invoice's: with 500 in `overrides` and 1200 on the invoice, 500 stays.
        for (const auto& [product_id, rate] : invoice_rates) rates.emplace(product_id, rate);
        // A note reverses the tax its invoice charged, so it is made for what the invoice was.
        FV_ASSIGN(const auto invoice_billed, billed_for_sale(tx, *input.original_id));
        // This replaces `kept` as well: for a note against an invoice, the invoice decides.
        if (invoice_billed) billed = *invoice_billed;
    }
    const bool interstate = billed.interstate;

    // Numbered by the voucher's own date and not by today, and taken after the return checks have
    // passed.
    FV_ASSIGN(const std::string invoice_no, numbering::next_number(tx, doc_type, input.doc_date, shop.start_month));

    // One time serves the header, lines, totals and payment, so they all carry the same stamp.
    const std::int64_t now = unix_now_millis();
    FV_ASSIGN(const std::string uuid, database::new_uuid_v4());
    FV_ASSIGN(const std::int64_t sale_id,
              insert_sale_header(tx, uuid, input, doc_type, input.original_id, invoice_no, billed,
                                 default_price_tier(input.price_tier), now));

    FV_ASSIGN(const auto line_inputs, billing::build_line_inputs(input.items, products, shop.regular, rates));
    // The list must hold at least one step, as its first one is stored with the totals below.
    const std::vector<DiscountStep> steps = discount_steps_from_input(input);
    // The whole bill is computed before any line is saved, because the bill discount is spread
    // over the lines. `line_inputs`, `bill.lines`, `products` and `input.items` share one index.
    FV_ASSIGN(const billing::ComputedBill bill, billing::compute_bill(line_inputs, steps, interstate));

    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const SaleItemInput& line = input.items[i];
        const Product& product = products[i];
        // Hides the outer `billed`; from here on the name means the amounts of this line.
        const billing::BilledLine& billed = bill.lines[i];
        FV_ASSIGN(const std::int64_t base,
                  base_quantity(line.quantity, line.unit_id, product.secondary_unit_id, product.conversion_factor));
        // Stays 0 for a service and for a line whose base quantity is below 1; neither moves
        // stock.
        std::int64_t cost_price = 0;
        if (base >= 1 && !product.is_service) {
            stock::NewMovement m;
            m.product_id = product.id;
            m.movement_type = is_return ? stock::MovementType::SaleReturn : stock::MovementType::Sale;
            m.costing = stock::CostingKind::Average;
            // One side is the quantity and the other 0: a return of 3000 comes in as 3000, a sale
            // of 3000 goes out.
            m.quantity_in = is_return ? base : 0;
            m.quantity_out = is_return ? 0 : base;
            m.doc_date = input.doc_date;
            m.reference.reference_table = "sales";
            m.reference.reference_id = sale_id;
            // The cost at the time of posting is saved on the line, and the profit report works
            // from it: a cost of 2500 and a base quantity of 3000 give 2500 * 3000 / 1000 = 7500.
            FV_ASSIGN(cost_price, stock::post_movement(tx, m));
        }
        FV_ASSIGN(const std::string line_uuid, database::new_uuid_v4());
        // The rate saved is the one actually charged, overrides included, because a later return
        // or correction reads it from here. The percent is saved as 0 unless the discount is a
        // percentage, while the discount amount is the computed one.
        FV_CHECK(tx.execute(
            "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, mrp, "
            "cost_price, discount_kind, discount_percent, discount_amount, bill_discount_amount, taxable_value, "
            "tax_rate, cgst_amount, sgst_amount, igst_amount, line_total, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
            {line_uuid, sale_id, line.product_id, line.unit_id, line.quantity, base, line.rate, product.mrp,
             cost_price, line.discount_kind.to_sql(),
             line.discount_kind == DiscountKind::Percent ? line.discount_percent : 0, billed.discount,
             billed.bill_discount, billed.taxable_value, line_inputs[i].tax_rate, billed.cgst, billed.sgst,
             billed.igst, billed.line_total, now}));
    }

    const std::int64_t paid = settled_amount(input, bill.totals.total);
    FV_CHECK(update_sale_totals(tx, sale_id, bill.totals, steps.front(), steps, paid, now));

    // A walk-in sale is settled in full but gets no payment entry: the day book already counts its
    // total as money in from the sale itself, and an entry would count it twice.
    if (input.customer_id && paid > 0) {
        FV_CHECK(payments::record_bill_payment(tx, is_return ? "out" : "in", input.customer_id, std::nullopt,
                                               input.doc_date, paid, input.payment_mode, "sales", sale_id, now));
    }

    // Read back after the totals are written, since the header was first inserted without them.
    FV_ASSIGN(auto header, load_sale_header(tx, sale_id));
    if (!header) return AppError::message("Failed to load created sale");
    FV_ASSIGN(auto items, load_sale_items(tx, sale_id));
    return SaleDetail{std::move(*header), std::move(items)};
}

}  // namespace ferovanta::services::sales
