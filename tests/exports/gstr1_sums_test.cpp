// The B2CS and HSN sums are made by the program from the period's lines; here they are held
// against the single grouping statements that define them, on a book of mixed vouchers, and the
// sums that would leave 64 bits are refused as those statements refuse them.
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "exports/support.hpp"
#include "services/exports/gstr1.hpp"
#include "services/reports/queries.hpp"

namespace ferovanta::exports_test {
namespace {

using services::exports::Bound;
using services::exports::Gstr1HsnRow;
using services::exports::Gstr1RateRow;
namespace reports = services::reports;

// The sections as one statement each: the engine groups and orders every line.
std::string b2cs_statement() {
    // The sign fragment multiplies every sum, so a return takes away from its group. Customers and
    // the original sale are joined with LEFT JOIN because a walk-in sale has no customer and most
    // vouchers have no original; a plain JOIN would drop their lines. The two NOT conditions leave
    // the lines that belong neither to registered customers nor to B2CL. Both fragments have to
    // give true or false, since NOT over NULL is NULL and would lose the line.
    return fmt::format(
        "SELECT {0} AS place_of_supply, i.tax_rate AS rate, "
        "SUM({1} * i.taxable_value) AS taxable, SUM({1} * i.cgst_amount) AS cgst, "
        "SUM({1} * i.sgst_amount) AS sgst, SUM({1} * i.igst_amount) AS igst "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id "
        "LEFT JOIN customers c ON c.id = s.customer_id LEFT JOIN sales o ON o.id = s.original_sale_id "
        "WHERE {2} AND NOT {3} AND NOT {4} GROUP BY place_of_supply, i.tax_rate ORDER BY place_of_supply, i.tax_rate",
        reports::PLACE_OF_SUPPLY_SQL, reports::SALES_SIGN_SQL, reports::SALES_PERIOD_SQL,
        reports::REGISTERED_CUSTOMER_SQL, reports::B2CL_SQL);
}

std::string hsn_statement() {
    // Trimming and COALESCE make '8205' and ' 8205 ' one group, and put NULL and '' together under
    // the empty code. The base unit is a grouping key but not an ordering key. ?3 is 1 for
    // registered customers and 0 for the rest; B2CL is not split off here, so large invoices count
    // too. MIN picks one name for a group that holds several products.
    return fmt::format(
        "SELECT COALESCE(NULLIF(TRIM(p.hsn_code), ''), '') AS hsn, MIN(p.name) AS description, "
        "MIN(u.symbol) AS unit_symbol, MIN(u.name) AS unit_name, SUM({0} * i.base_quantity) AS quantity, "
        "i.tax_rate AS rate, SUM({0} * i.line_total) AS total_value, SUM({0} * i.taxable_value) AS taxable, "
        "SUM({0} * i.cgst_amount) AS cgst, SUM({0} * i.sgst_amount) AS sgst, SUM({0} * i.igst_amount) AS igst "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id "
        "LEFT JOIN units u ON u.id = p.base_unit_id LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE {1} AND {2} = ?3 GROUP BY hsn, p.base_unit_id, i.tax_rate ORDER BY hsn, i.tax_rate",
        reports::SALES_SIGN_SQL, reports::SALES_PERIOD_SQL, reports::REGISTERED_CUSTOMER_SQL);
}

// Groups that differ only in their base unit may come in either order.
std::vector<Gstr1HsnRow> by_every_field(std::vector<Gstr1HsnRow> rows) {
    // The rows come in by value, so the caller's vector keeps its own order and can still be
    // checked for it afterwards.
    std::sort(rows.begin(), rows.end(), [](const Gstr1HsnRow& a, const Gstr1HsnRow& b) {
        return std::tie(a.hsn, a.rate, a.unit_symbol, a.unit_name, a.description, a.quantity) <
               std::tie(b.hsn, b.rate, b.unit_symbol, b.unit_name, b.description, b.quantity);
    });
    return rows;
}

// Every kind of voucher the sections tell apart, with places kept and not kept, products that
// share or lack an HSN code (one written with spaces around it), and two base units.
void write_mixed_book(Books& b) {
    b.exec("UPDATE company_profile SET state_code = '27' WHERE id = 1;");
    b.exec("INSERT INTO units (uuid, name, symbol, created_at, updated_at) VALUES ('u-kg', 'Kilogram2', 'kg', 1, 1);");
    // MIN(id) relies on the book already holding a unit when kg is added. In an empty table both
    // lookups would find kg, and the two base units would become one.
    const std::int64_t piece = b.count("SELECT MIN(id) FROM units");
    const std::int64_t kg = b.count("SELECT id FROM units WHERE uuid = 'u-kg'");
    // Each entry is a piece of SQL with its own quotes, which lets NULL stand beside the empty
    // string.
    const char* const hsn[] = {"'8205'", "' 8205 '", "''", "NULL", "'7318'", "'8302'", "'7318'", "'8205'"};
    const char* const names[] = {"Hammer", "Claw hammer", "Seeds", "Rope", "Bolt", "Hinge", "Anchor bolt", "Mallet"};
    for (int k = 0; k < 8; ++k) {
        // k % 3 == 2 gives kg to Seeds and Hinge, and piece to the others. Seeds and Rope both end
        // up without a code but with different units, so at one tax rate they form two groups that
        // tie in the ordering.
        b.exec(fmt::format("INSERT INTO products (uuid, name, hsn_code, base_unit_id, created_at, updated_at) "
                           "VALUES ('p-{0}', '{1}', {2}, {3}, 1, 1);",
                           k, names[k], hsn[k], k % 3 == 2 ? kg : piece));
    }
    // Each string fills three columns: name, GSTIN and state. Farid's GSTIN is only spaces, so the
    // program and the statement must agree on how such a value is classed.
    const char* const customers[] = {
        "'Asha', '27AAACG1234K1ZT', '27'", "'Kaveri', '29AAACK1234K1ZL', '29'", "'Chetan', NULL, '29'",
        "'Dev', NULL, '27'", "'Esha', NULL, NULL", "'Farid', '   ', '24'"};
    for (int k = 0; k < 6; ++k) {
        b.exec(fmt::format("INSERT INTO customers (uuid, name, gstin, state_code, created_at, updated_at) "
                           "VALUES ('c-{}', {}, 1, 1);",
                           k, customers[k]));
    }
    // The seed is fixed, so a failure can be repeated. Every draw moves the generator on, so a
    // pick added or removed changes all the vouchers after it.
    std::mt19937_64 rng(20260514);
    const auto pick = [&](std::uint64_t n) { return static_cast<std::int64_t>(rng() % n); };
    const char* const places[] = {"NULL", "'27'", "'29'", "'24'"};
    const std::int64_t rates[] = {0, 500, 1200, 1800};
    for (int v = 1; v <= 400; ++v) {
        // The draw comes before the test on v, so it is used up for the first ten vouchers as
        // well. Those ten are always sales, which leaves later notes something to return.
        const bool note = pick(6) == 0 && v > 10;
        const std::int64_t customer = pick(7);  // 6: walk-in
        // A third of the totals fall on 9999999, 10000000 or 10000001 paisa, just below, on and
        // just above one lakh rupees. The others stay at 5000999 or less.
        const std::int64_t total = pick(3) == 0 ? 10000000 + pick(3) - 1 : 1000 + pick(5000000);
        // April to June with days 1 to 30 are all real dates, and they fall before, inside and
        // after the May period tested below.
        const std::string date = fmt::format("2026-{:02}-{:02}", 4 + pick(3), 1 + pick(30));
        // A note's original is drawn from 1 to v - 1, taking voucher ids to run from 1 in a new
        // book. It may itself be a note, cancelled or deleted. Walk-ins are never inter-state.
        b.exec(fmt::format(
            "INSERT INTO sales (uuid, doc_type, original_sale_id, customer_id, invoice_no, doc_date, "
            "place_of_supply_state, is_interstate, total, status, deleted_at, created_at, updated_at) VALUES "
            "('s-{0}', '{1}', {2}, {3}, 'N/{0}', '{4}', {5}, {6}, {7}, '{8}', {9}, 1, 1);",
            v, note ? "sale_return" : "sale", note && pick(2) == 0 ? std::to_string(1 + pick(v - 1)) : "NULL",
            customer == 6 ? std::string("(SELECT NULL)") : fmt::format("(SELECT id FROM customers WHERE uuid = 'c-{}')", customer),
            date, places[pick(4)], customer == 6 ? 0 : pick(2), total, pick(25) == 0 ? "cancelled" : "confirmed",
            pick(30) == 0 ? "5" : "NULL"));
        const std::int64_t count = 1 + pick(4);
        for (std::int64_t l = 0; l < count; ++l) {
            // The tax amounts are drawn freely and do not follow from the rate, because only the
            // adding up is compared. The line's unit is always piece, even for a kg product, while
            // the HSN statement groups by the product's base unit.
            const std::int64_t taxable = pick(200000);
            b.exec(fmt::format(
                "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, "
                "taxable_value, tax_rate, cgst_amount, sgst_amount, igst_amount, line_total, created_at) VALUES "
                "('i-{0}-{1}', (SELECT MAX(id) FROM sales), (SELECT id FROM products WHERE uuid = 'p-{2}'), {3}, "
                "{4}, {4}, 0, {5}, {6}, {7}, {7}, {8}, {9}, 1);",
                v, l, pick(8), piece, 1 + pick(5000), taxable, rates[pick(4)], pick(9000), pick(18000),
                taxable + pick(36000)));
        }
    }
}

TEST(Gstr1Sums, TheProgramsSumsAreTheGroupingStatements) {
    Books b;
    write_mixed_book(b);
    // The periods are open at both ends, closed, open at the end, and one that starts after every
    // voucher, where both sides must come out empty.
    const std::pair<Bound, Bound> periods[] = {
        {std::nullopt, std::nullopt}, {"2026-05-01", "2026-05-31"}, {"2026-04-15", std::nullopt}, {"2027-01-01", std::nullopt}};
    for (const auto& [from, to] : periods) {
        SCOPED_TRACE(from.value_or("-") + " .. " + to.value_or("-"));
        const auto checked = b.db->read([&](database::Conn& c) -> Status {
            FV_ASSIGN(const auto b2cs, services::exports::gstr1_b2cs_rows(c, from, to));
            FV_ASSIGN(const auto want_b2cs, c.query_all(b2cs_statement(), {from, to}, Gstr1RateRow::from_row));
            // Order counts here: place and rate are both the grouping and the ordering keys, so no
            // two rows can tie.
            EXPECT_EQ(b2cs, want_b2cs);
            // Two empty results would also be equal, so the widest period must give a fair number
            // of groups.
            if (from == std::nullopt && to == std::nullopt) {
                EXPECT_GT(b2cs.size(), 8U);
            }
            for (const bool registered : {false, true}) {
                FV_ASSIGN(const auto hsn, services::exports::gstr1_hsn_rows(c, registered, from, to));
                FV_ASSIGN(const auto want_hsn,
                          c.query_all(hsn_statement(), {from, to, registered ? 1 : 0}, Gstr1HsnRow::from_row));
                EXPECT_EQ(by_every_field(hsn), by_every_field(want_hsn)) << registered;
                // The comparison above sorts copies, so the order the program itself returned is
                // checked here, by code and rate only.
                EXPECT_TRUE(std::is_sorted(hsn.begin(), hsn.end(), [](const Gstr1HsnRow& x, const Gstr1HsnRow& y) {
                    return std::tie(x.hsn, x.rate) < std::tie(y.hsn, y.rate);
                }));
                if (from == std::nullopt && to == std::nullopt) {
                    EXPECT_GT(hsn.size(), 8U);
                }
            }
            return {};
        });
        EXPECT_TRUE(checked.ok()) << (checked.ok() ? "" : checked.error().display());
    }
}

// Each taxable value fits in 64 bits, but two of INT64_MAX - 10 do not. The lines share product,
// rate and lack of a customer, so they meet in one group, and a total of 100 paisa keeps them out
// of B2CL.
TEST(Gstr1Sums, ASumBeyondSixtyFourBitsIsRefusedAsTheEngineRefusesIt) {
    Books b;
    const std::int64_t product = reports_test::new_product(b, "Anvil");
    const std::int64_t unit = reports_test::base_unit(b);
    // Two walk-in invoices whose taxable values add up past the largest integer.
    for (int v = 1; v <= 2; ++v) {
        b.exec(fmt::format("INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, total, created_at, updated_at) "
                           "VALUES ('s-{0}', 'sale', 'X/{0}', '2026-05-10', 100, 1, 1);"
                           "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, "
                           "rate, taxable_value, line_total, created_at) VALUES ('i-{0}', (SELECT MAX(id) FROM "
                           "sales), {1}, {2}, 1000, 1000, 0, {3}, 100, 1);",
                           v, product, unit, INT64_MAX - 10));
    }
    for (const char* kind : {"gstr1_b2cs", "gstr1_hsn_b2c"}) {
        SCOPED_TRACE(kind);
        const commands::Reply r = b.call("export_report", {{"kind", kind}, {"from", "2026-05-01"}});
        ASSERT_FALSE(r.ok) << r.value.dump();
        EXPECT_EQ(r.value["code"], "DATABASE");
        EXPECT_EQ(r.value["message"], "Database error: integer overflow");
        // A refused export must leave no file behind, not even a partly written one.
        EXPECT_TRUE(files_in(exports_of(b)).empty());
    }
}

}  // namespace
}  // namespace ferovanta::exports_test
