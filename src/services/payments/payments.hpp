// Payments: money received from or paid to exactly one party, a customer or a supplier, in either
// direction. A payment recorded by the user stands on account; a payment raised with a bill is
// tied to it by one allocation row, is read-only here, and goes when its bill is cancelled,
// deleted or replaced. Balances and the history read the same table with their own queries
// (outstanding.hpp, history.hpp).
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace ferovanta::database {
class Conn;
class Db;
class Row;
class Tx;
}  // namespace ferovanta::database

namespace ferovanta::services::payments {

// "in" (money received by the shop) or "out" (money paid by it); independent of the party kind.
inline constexpr std::string_view kDirectionIn = "in";
inline constexpr std::string_view kDirectionOut = "out";

// The five `PaymentMode` texts, exact lower case.
bool is_payment_mode(std::string_view mode);

// The `input` of `payments_record` and `payments_update`.
struct PaymentInput {
    std::string direction;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::string doc_date;
    std::int64_t amount = 0;
    std::string mode;
    std::optional<std::string> reference_no;
    std::optional<std::string> notes;

    // The input with its reference and notes trimmed (blank becomes none), or the first refusal.
    // Touches no data, so it runs before the books are locked.
    Result<PaymentInput> validate() const;
};

std::variant<std::any, std::string> read_payment_input(const nlohmann::ordered_json& value);

// A payment as the commands answer it.
struct PaymentRow {
    std::int64_t id = 0;
    std::string uuid;
    std::string direction;
    std::optional<std::int64_t> customer_id;
    std::optional<std::int64_t> supplier_id;
    std::optional<std::string> party_name;
    std::optional<std::string> voucher_no;
    std::string doc_date;
    std::int64_t amount = 0;
    std::string mode;
    std::optional<std::string> reference_no;
    std::optional<std::string> notes;
    // The number of the bill the payment was raised with; none for a payment on account.
    std::optional<std::string> settles;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

nlohmann::ordered_json to_json(const PaymentRow& row);
// The rows as the JSON array of their `to_json` objects, written straight into text.
std::string list_json_text(const std::vector<PaymentRow>& rows);

// The base SELECT shared by the list and the single read; each appends its own WHERE. `settles`
// is the bill of the first allocation, whatever that bill's state now is.
inline constexpr std::string_view PAYMENT_SELECT_SQL =
    "SELECT p.id, p.uuid, p.direction, p.customer_id, p.supplier_id, "
    "COALESCE(c.name, s.name) AS party_name, p.voucher_no, p.doc_date, p.amount, p.mode, "
    "p.reference_no, p.notes, "
    "(SELECT COALESCE(sa.invoice_no, pu.voucher_no) FROM payment_allocations a "
    "LEFT JOIN sales sa ON a.document_table = 'sales' AND sa.id = a.document_id "
    "LEFT JOIN purchases pu ON a.document_table = 'purchases' AND pu.id = a.document_id "
    "WHERE a.payment_id = p.id ORDER BY a.id LIMIT 1) AS settles, "
    "p.created_at, p.updated_at "
    "FROM payments p "
    "LEFT JOIN customers c ON c.id = p.customer_id "
    "LEFT JOIN suppliers s ON s.id = p.supplier_id";

PaymentRow payment_row(const database::Row& row);

// The month the financial year starts in, for numbering: the company's, or April when the
// profile row is missing. A stored month outside 1 to 12 comes back as 0, which numbering refuses.
Result<int> numbering_start_month(database::Conn& conn);

// ---------------------------------------------------------------- reads

// The live payment, or none.
Result<std::optional<PaymentRow>> get_payment(database::Conn& conn, std::int64_t id);

// Live payments whose number, party name or reference contains `search` (untrimmed, LIKE
// wildcards live; every live payment when none), newest date first, then newest id.
Result<std::vector<PaymentRow>> list_payments(database::Db& db, const std::optional<std::string>& search);

// ---------------------------------------------------------------- row work inside a transaction

// Inserts one payment with a fresh UUID; `now` fills created_at and updated_at. A party id that
// names no row fails the foreign-key check. Returns the new id.
Result<std::int64_t> insert_payment(database::Tx& tx, std::string_view direction,
                                    std::optional<std::int64_t> customer_id, std::optional<std::int64_t> supplier_id,
                                    std::string_view voucher_no, std::string_view doc_date, std::int64_t amount,
                                    std::string_view mode, const std::optional<std::string>& reference_no,
                                    const std::optional<std::string>& notes, std::int64_t now);

// The live payment the user may change: refuses a missing one ("Payment not found") and one
// raised with a bill (naming the bill).
Result<PaymentRow> load_editable_payment(database::Tx& tx, std::int64_t id);

// Removes the payment's allocations for good and soft-deletes the payment; its number stays used.
Status delete_payment(database::Tx& tx, std::int64_t id, std::int64_t now);

// ---------------------------------------------------------------- command bodies (own transaction)

// Books lock, the next receipt or payment number, the insert and the read-back. `input` is
// validated.
Result<PaymentRow> record_payment(database::Db& db, const PaymentInput& input);
// Rewrites every field but the uuid, the number and created_at. The number stays the one first
// issued even when the direction or the financial year changes. `input` is validated.
Result<PaymentRow> update_payment(database::Db& db, std::int64_t id, const PaymentInput& input);
// The body of `payments_delete`.
Status remove_payment(database::Db& db, std::int64_t id);

// ---------------------------------------------------------------- payments raised with a bill

// The row that ties a payment raised with a bill to that bill.
struct PaymentAllocation {
    std::int64_t id = 0;
    std::int64_t payment_id = 0;
    std::string document_table;  // "sales" or "purchases"
    std::int64_t document_id = 0;
    std::int64_t amount = 0;
    std::int64_t created_at = 0;
};

// A bill's free-text payment mode as a payment mode: "upi", "card", "cheque" and "bank" as they
// stand; anything else ("cash", "credit", "mixed", another case, none) is cash.
std::string_view bill_payment_mode(const std::optional<std::string>& bill_mode);

// Raises the payment of a bill inside the bill's own transaction: the next receipt or payment
// number of the bill's financial year, the bill's date and party, no reference or notes, and one
// allocation of the full amount to (`document_table`, `document_id`). No books-lock test (the
// bill has passed its own for the same date) and no amount test (callers pass more than zero).
Status record_bill_payment(database::Tx& tx, std::string_view direction, std::optional<std::int64_t> customer_id,
                           std::optional<std::int64_t> supplier_id, std::string_view doc_date, std::int64_t amount,
                           const std::optional<std::string>& bill_payment_mode, std::string_view document_table,
                           std::int64_t document_id, std::int64_t now);

// Each live payment allocated to the bill, with the number of its allocations to other bills.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> read_document_allocations(database::Tx& tx,
                                                                                      std::string_view document_table,
                                                                                      std::int64_t document_id);

// Releases a bill's payments before it is cancelled, deleted or replaced: each is deleted with
// its allocations. Refuses when one of them is also applied to another bill; the caller's
// transaction then rolls back whole. A bill without payments is left as it is.
Status release_document_payments(database::Tx& tx, std::string_view document_table, std::int64_t document_id);

inline constexpr std::string_view kAppliedElsewhereMessage =
    "The payment recorded against this voucher has since been applied to other invoices. Adjust that payment "
    "first, then cancel or delete this voucher.";

}  // namespace ferovanta::services::payments
