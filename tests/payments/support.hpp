// Parties, vouchers and payment inputs for the payment and expense tests. Vouchers are written as
// rows: the voucher commands come later, and the payment services only read their columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "test_support/books.hpp"

namespace ferovanta::test_support {

// The resource name becomes part of the command name, so "customers" runs customers_create. The
// party therefore goes through the real command, unlike the voucher rows below, and it can start
// with an opening balance.
inline std::int64_t add_party(Books& b, const char* res, const std::string& name, std::int64_t opening = 0) {
    const nlohmann::ordered_json row =
        b.ok(std::string(res) + "_create", {{"input", {{"name", name}, {"opening_balance", opening}}}});
    // A reply object without an "id" gives -1 instead of an exception, so the mistake shows up
    // later as a party id that no insert here returned.
    return row.value("id", std::int64_t{-1});
}
inline std::int64_t add_customer(Books& b, const std::string& name, std::int64_t opening = 0) {
    return add_party(b, "customers", name, opening);
}
inline std::int64_t add_supplier(Books& b, const std::string& name, std::int64_t opening = 0) {
    return add_party(b, "suppliers", name, opening);
}

// An empty optional becomes the bare keyword NULL, while an empty string becomes the quoted text
// ''. The two are different values in a column, so a test can set up either one.
inline std::string sql_text(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "NULL"; }
inline std::string sql_int(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "NULL"; }

// A sale or sale return as the voucher commands would leave it.
struct SaleRow {
    // Left empty, this is stored as NULL: a sale with no customer attached.
    std::optional<std::int64_t> customer_id = std::nullopt;
    std::string doc_type = "sale";
    std::string invoice_no = {};
    std::string doc_date = "2026-05-10";
    std::int64_t total = 0;
    // Goes to paid_amount as given. Nothing here compares it with the total, so a test can set up
    // an unpaid, part-paid or overpaid voucher directly.
    std::int64_t paid = 0;
    std::optional<std::string> payment_mode = std::nullopt;
    std::string status = "confirmed";
    // Fills updated_at as well. Rows left at the default tie on it, so a test that depends on
    // creation order has to set different values.
    std::int64_t created_at = 1;
};

// Writes the row directly and returns its id. The uuid is 16 random bytes as 32 lower-case hex
// digits, which keeps rows apart without the caller supplying anything.
inline std::int64_t insert_sale(Books& b, const SaleRow& s) {
    b.exec("INSERT INTO sales (uuid, doc_type, customer_id, invoice_no, doc_date, total, paid_amount, payment_mode, "
           "status, created_at, updated_at) VALUES (lower(hex(randomblob(16))), '" +
           s.doc_type + "', " + sql_int(s.customer_id) + ", '" + s.invoice_no + "', '" + s.doc_date + "', " +
           std::to_string(s.total) + ", " + std::to_string(s.paid) + ", " + sql_text(s.payment_mode) + ", '" +
           s.status + "', " + std::to_string(s.created_at) + ", " + std::to_string(s.created_at) + ")");
    // The highest id is the new row's as long as ids grow and nothing else inserts between the two
    // statements.
    return b.count("SELECT MAX(id) FROM sales");
}

struct PurchaseRow {
    std::optional<std::int64_t> supplier_id = std::nullopt;
    std::string doc_type = "purchase";
    std::string voucher_no = {};
    std::string doc_date = "2026-05-10";
    std::int64_t total = 0;
    std::int64_t paid = 0;
    std::optional<std::string> payment_mode = std::nullopt;
    std::string status = "confirmed";
    std::int64_t created_at = 1;
};

// Works as insert_sale does, with the supplier and voucher number in place of the customer and
// invoice number. The returned id is again the table's highest.
inline std::int64_t insert_purchase(Books& b, const PurchaseRow& p) {
    b.exec("INSERT INTO purchases (uuid, doc_type, supplier_id, voucher_no, doc_date, total, paid_amount, "
           "payment_mode, status, created_at, updated_at) VALUES (lower(hex(randomblob(16))), '" +
           p.doc_type + "', " + sql_int(p.supplier_id) + ", '" + p.voucher_no + "', '" + p.doc_date + "', " +
           std::to_string(p.total) + ", " + std::to_string(p.paid) + ", " + sql_text(p.payment_mode) + ", '" +
           p.status + "', " + std::to_string(p.created_at) + ", " + std::to_string(p.created_at) + ")");
    return b.count("SELECT MAX(id) FROM purchases");
}

// A `PaymentInput` with one party; `party` is "customer_id" or "supplier_id".
inline nlohmann::ordered_json payment(const std::string& direction, const char* party, std::int64_t party_id,
                                      std::int64_t amount, const std::string& date = "2026-05-10",
                                      const std::string& mode = "cash") {
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // here and not an array of arrays. The party argument is itself a key, so the input names one
    // party and the other key is absent.
    nlohmann::ordered_json in = {{"direction", direction}, {party, party_id}, {"doc_date", date},
                                 {"amount", amount},       {"mode", mode}};
    return in;
}

// Changes the one profile row with id 1. If that row doesn't exist the statement succeeds without
// locking anything.
inline void lock_books_until(Books& b, const std::string& date) {
    b.exec("UPDATE company_profile SET books_locked_until = '" + date + "' WHERE id = 1");
}

// The date is part of the text, so this matches only a lock set to 2026-03-31. By its wording the
// lock includes its own day.
inline const std::string kLocked31Mar2026 =
    "The books are locked up to 31 Mar 2026. Change the lock in Settings to add or change anything dated on or "
    "before it.";

}  // namespace ferovanta::test_support
