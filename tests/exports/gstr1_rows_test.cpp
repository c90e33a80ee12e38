// The size and place tests of the GSTR-1 sections on stored rows, where a total can be one paisa
// above one lakh rupees (vouchers made through the commands round to whole rupees).
#include <fmt/format.h>

#include "exports/support.hpp"

namespace ferovanta::exports_test {
namespace {

using reports_test::base_unit;
using reports_test::new_customer;
using reports_test::new_product;

struct Voucher {
    const char* no;
    const char* doc_type;
    const char* customer;  // "chetan" or "" for walk-in
    int interstate;
    std::int64_t total, taxable;
    const char* original;  // invoice number returned, or ""
    const char* date;
    bool deleted;
};

std::string exported(Books& b, const char* kind) {
    const json path = b.ok("export_report", {{"kind", kind}, {"from", "2026-05-01"}, {"to", "2026-05-31"}});
    return path.is_string() ? read_bytes(path.get<std::string>()) : path.dump();
}

TEST(Gstr1Rows, OneLakhIsTheLineAndAMissingPlaceSortsFirst) {
    Books b;  // no shop state: a walk-in voucher has no place of supply
    const std::int64_t chetan = new_customer(b, "Chetan", {{"state_code", "29"}});
    const std::int64_t product = new_product(b, "Anvil");
    const Voucher vouchers[] = {
        {"A", "sale", "chetan", 1, 10000000, 100, "", "2026-05-02", false},
        {"B", "sale", "chetan", 1, 10000001, 200, "", "2026-05-03", false},
        {"C", "sale", "", 0, 10000001, 300, "", "2026-05-04", false},  // a walk-in is never inter-state
        {"E", "sale", "chetan", 1, 20000000, 999, "", "2026-04-30", true},
        {"D", "sale_return", "chetan", 1, 50, 50, "E", "2026-05-05", false},
        {"F", "sale_return", "chetan", 1, 10000001, 70, "", "2026-05-06", false},
        {"G", "sale_return", "chetan", 1, 40, 40, "A", "2026-05-07", false},
        {"H", "sale_return", "chetan", 1, 10000000, 80, "", "2026-05-08", false},
    };
    for (const auto& v : vouchers) {
        b.exec(fmt::format(
            "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, customer_id, is_interstate, original_sale_id, "
            "subtotal, total, deleted_at, created_at, updated_at) VALUES ('s-{0}', '{1}', '{0}', '{2}', {3}, {4}, "
            "(SELECT id FROM sales WHERE invoice_no = '{5}'), {6}, {7}, {8}, 1, 1);"
            "INSERT INTO sale_items (uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, taxable_value, "
            "tax_rate, igst_amount, line_total, created_at) VALUES ('i-{0}', (SELECT MAX(id) FROM sales), {9}, {10}, "
            "1000, 1000, 0, {6}, 1800, 0, {6}, 1);",
            v.no, v.doc_type, v.date, *v.customer ? std::to_string(chetan) : "NULL", v.interstate, v.original,
            v.taxable, v.total, v.deleted ? "2" : "NULL", product, base_unit(b)));
    }
    EXPECT_EQ(exported(b, "gstr1_b2cl"),
              csv_file("Invoice Number,Invoice date,Invoice Value,Place Of Supply,Applicable % of Tax Rate,Rate,"
                       "Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "B,03-May-2026,100000.01,29-Karnataka,,18,2.00,0.00,\n"));
    // D is sized by its deleted invoice E, F by its own total; H is exactly one lakh.
    EXPECT_EQ(exported(b, "gstr1_cdnur"),
              csv_file("UR Type,Note Number,Note Date,Note Type,Place Of Supply,Note Value,Applicable % of Tax Rate,"
                       "Rate,Taxable Value,Cess Amount\n"
                       "B2CL,D,05-May-2026,C,29-Karnataka,0.50,,18,0.50,0.00\n"
                       "B2CL,F,06-May-2026,C,29-Karnataka,100000.01,,18,0.70,0.00\n"));
    EXPECT_EQ(exported(b, "gstr1_b2cs"),
              csv_file("Type,Place Of Supply,Applicable % of Tax Rate,Rate,Taxable Value,Cess Amount,E-Commerce GSTIN\n"
                       "OE,,,18,3.00,0.00,\n"
                       "OE,29-Karnataka,,18,-0.20,0.00,\n"));
}

}  // namespace
}  // namespace ferovanta::exports_test
