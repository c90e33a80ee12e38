/*
 * Drives the payment commands (record, update, delete, get and list) with JSON input and checks
 * their replies, refusals and effect on the tables. Many cases start from a valid payload built by
 * payment() and change a key or two, so a refusal can be traced to that change. Recording draws a
 * voucher number from document_sequences, which makes the order of calls within a test part of
 * what it expects. Tests of the book lock record their early payments first, because a locked date
 * refuses new ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payments/support.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;

namespace {

// The base is taken by value, so the caller's payload stays intact for the next case. A null in
// changes is stored as null and does not remove the key, which lets the cases tell a null party
// from an absent one.
json with(json base, const json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) base[it.key()] = it.value();
    return base;
}

// Removes the key altogether, where with() could only set it to null. Erasing a key that is not
// there does nothing.
json without(json base, const std::string& key) {
    base.erase(key);
    return base;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as filtering. A null
// number becomes "-", since reading null as a string would throw.
std::vector<std::string> numbers(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["voucher_no"].is_null() ? "-" : r["voucher_no"].get<std::string>());
    return out;
}

// Amounts are sent in hundredths of a rupee, so this limit is 99,999,999,900 in the payloads.
const std::string kMaxMoney = "Amount can't be more than ₹99,99,99,999.00";
// One message covers a badly shaped date, a day that is not in the calendar and a year before
// 2000.
const std::string kBadDate = "Enter a real date (YYYY-MM-DD) from the year 2000 on";

}  // namespace

TEST(PaymentsRecord, RefusalsComeInOrderAndWriteNothing) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    const json good = payment("in", "customer_id", c, 50000);
    struct Case {
        json input;
        std::string expected;
    };
    // The checks run in the order amount, date, direction, mode, party, and rows with two faults
    // pin it: an empty date with direction "IN" reports the date. A blank date counts as missing,
    // yet " 2026-05-10" is refused as malformed, so the date is not trimmed before it is parsed.
    // Directions and modes are matched by exact case. Naming both parties is refused just like
    // naming neither.
    const Case cases[] = {
        {with(good, {{"amount", 0}, {"doc_date", "  "}}), "Amount must be positive"},  // the amount comes first
        {with(good, {{"amount", -5}}), "Amount must be positive"},
        {with(good, {{"amount", 99'999'999'901}}), kMaxMoney},
        {with(good, {{"amount", 9'223'372'036'854'775'807}}), kMaxMoney},
        {with(good, {{"amount", 99'999'999'901}, {"doc_date", ""}}), kMaxMoney},
        {with(good, {{"doc_date", "   "}}), "Date is required"},
        {with(good, {{"doc_date", ""}, {"direction", "IN"}}), "Date is required"},
        {with(good, {{"doc_date", "2026-02-30"}}), kBadDate},
        {with(good, {{"doc_date", "1999-12-31"}}), kBadDate},
        {with(good, {{"doc_date", " 2026-05-10"}}), kBadDate},
        {with(good, {{"doc_date", "10-05-2026"}}), kBadDate},
        {with(good, {{"doc_date", "2026-5-10"}}), kBadDate},
        {with(good, {{"doc_date", "x"}, {"direction", "sideways"}}), kBadDate},
        {with(good, {{"direction", "IN"}}), "Direction must be 'in' or 'out'"},
        {with(good, {{"direction", ""}, {"mode", "credit"}}), "Direction must be 'in' or 'out'"},
        {with(good, {{"mode", "Cash"}}), "Mode must be cash, UPI, card, cheque or bank"},
        {with(good, {{"mode", "credit"}}), "Mode must be cash, UPI, card, cheque or bank"},
        {with(without(good, "customer_id"), {{"mode", " upi"}}), "Mode must be cash, UPI, card, cheque or bank"},
        {without(good, "customer_id"), "Select a customer or a supplier"},
        {with(good, {{"customer_id", nullptr}, {"supplier_id", nullptr}}), "Select a customer or a supplier"},
        {with(good, {{"supplier_id", s}}), "Select a customer or a supplier"},
    };
    // Inside the loop c is the case and hides the customer id. The dumped input tells which row
    // failed, as EXPECT lets the loop go on.
    for (const auto& c : cases)
        EXPECT_EQ(b.refusal("payments_record", {{"input", c.input}}), c.expected) << c.input.dump();
    // Neither a payment nor a sequence row exists after all these refusals, so validation ends
    // before a number is drawn.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences"), 0);
}

TEST(PaymentsRecord, UnreadableInputIsAnArgumentError) {
    Books b;
    // Customer 1 need not exist: the bad payloads fail while the arguments are being read, before
    // a payment could be saved.
    const json good = payment("in", "customer_id", 1, 100);
    struct Case {
        const char* command;
        json args;
        std::string expected;
    };
    const std::string rec = "invalid args `input` for command `payments_record`: ";
    // Types are strict: 12.5 is not rounded and "100" is not converted to a number. A missing
    // field inside input and a missing input key give different messages, and both name the
    // argument and the command.
    const Case cases[] = {
        {"payments_record", {{"input", without(good, "amount")}}, rec + "missing field `amount`"},
        {"payments_record", {{"input", without(good, "direction")}}, rec + "missing field `direction`"},
        {"payments_record",
         {{"input", with(good, {{"amount", 12.5}})}},
         rec + "invalid type: floating point `12.5`, expected i64"},
        {"payments_record",
         {{"input", with(good, {{"amount", "100"}})}},
         rec + "invalid type: string \"100\", expected i64"},
        {"payments_record",
         {{"input", with(good, {{"customer_id", "1"}})}},
         rec + "invalid type: string \"1\", expected i64"},
        {"payments_record",
         {{"input", with(good, {{"notes", 5}})}},
         rec + "invalid type: integer `5`, expected a string"},
        {"payments_record", {{"input", "x"}}, rec + "invalid type: string \"x\", expected struct PaymentInput"},
        {"payments_record", json::object(),
         "invalid args `input` for command `payments_record`: command payments_record missing required key input"},
        // `id` is read before `input`.
        {"payments_update",
         {{"input", "x"}},
         "invalid args `id` for command `payments_update`: command payments_update missing required key id"},
        {"payments_update",
         {{"id", 1}, {"input", without(good, "mode")}},
         "invalid args `input` for command `payments_update`: missing field `mode`"},
    };
    for (const auto& c : cases) EXPECT_EQ(b.refusal(c.command, c.args), c.expected) << c.args.dump();
    // Keys it does not know are ignored.
    const std::int64_t cust = add_customer(b, "Asha");
    // This call gets as far as saving, so it needs a real customer, unlike the cases above.
    EXPECT_TRUE(
        b.call("payments_record", {{"input", with(payment("in", "customer_id", cust, 100), {{"extra", true}})}}).ok);
}

TEST(PaymentsRecord, NumbersEachSeriesByDirectionAndFinancialYear) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    struct Case {
        json input;
        const char* number;
    };
    // The rows share one Books and must run in this order. Direction alone picks the series,
    // whichever party is named: in gives RCP, out gives PAY. The financial year turns on 1 April,
    // so 2026-03-31 starts 25-26 at 0001, while 2026-04-01 carries on 26-27 at 0003.
    const Case cases[] = {
        {payment("in", "customer_id", c, 100), "RCP/26-27/0001"},   // receipt
        {payment("out", "supplier_id", s, 100), "PAY/26-27/0001"},  // payment
        {payment("in", "supplier_id", s, 100), "RCP/26-27/0002"},   // refund received from a supplier
        {payment("out", "customer_id", c, 100), "PAY/26-27/0002"},  // refund paid to a customer
        {payment("in", "customer_id", c, 100, "2026-03-31"), "RCP/25-26/0001"},
        {payment("in", "customer_id", c, 100, "2026-04-01"), "RCP/26-27/0003"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(b.ok("payments_record", {{"input", k.input}})["voucher_no"], k.number) << k.input.dump();
}

TEST(PaymentsRecord, AnswersTheSavedRow) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha Traders");
    json in = payment("in", "customer_id", c, 99'999'999'900, "2026-05-10", "cheque");  // the largest amount
    // Outer spaces are trimmed from the reference and the inner one is kept. Notes made only of
    // spaces end up as null, not as an empty string.
    in["reference_no"] = "  CHQ 4411 ";
    in["notes"] = "   ";
    const json row = b.ok("payments_record", {{"input", in}});
    // ordered_json keeps insertion order, so this fixes the order of the keys as well as their
    // names.
    EXPECT_EQ(keys_of(row), (std::vector<std::string>{"id", "uuid", "direction", "customer_id", "supplier_id",
                                                      "party_name", "voucher_no", "doc_date", "amount", "mode",
                                                      "reference_no", "notes", "settles", "created_at", "updated_at"}));
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(row["uuid"].get<std::string>().size(), 36u);
    EXPECT_EQ(row["direction"], "in");
    EXPECT_EQ(row["customer_id"], c);
    EXPECT_EQ(row["supplier_id"], nullptr);
    EXPECT_EQ(row["party_name"], "Asha Traders");
    EXPECT_EQ(row["doc_date"], "2026-05-10");
    EXPECT_EQ(row["amount"], 99'999'999'900);
    EXPECT_EQ(row["mode"], "cheque");
    EXPECT_EQ(row["reference_no"], "CHQ 4411");
    EXPECT_EQ(row["notes"], nullptr);
    EXPECT_EQ(row["settles"], nullptr);
    // A new row carries one and the same time in both fields; only a later change may part them.
    EXPECT_EQ(row["created_at"], row["updated_at"]);
    EXPECT_GT(row["created_at"].get<std::int64_t>(), 0);
    // Reading the payment back must give exactly what recording it answered.
    EXPECT_EQ(b.ok("payments_get", {{"id", row["id"]}}), row);
    // An unknown id is a successful reply holding null, not a refusal.
    EXPECT_EQ(b.ok("payments_get", {{"id", 999}}), nullptr);
}

TEST(PaymentsRecord, ARefusedOrFailedPaymentLeavesNoGap) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    EXPECT_EQ(b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}})["voucher_no"],
              "RCP/26-27/0001");
    // A customer that does not exist fails the foreign key after the number was taken.
    const commands::Reply missing = b.call("payments_record", {{"input", payment("in", "customer_id", 4040, 100)}});
    // Stops here if the call succeeded, since the value would then be a payment without code and
    // message.
    ASSERT_FALSE(missing.ok);
    EXPECT_EQ(missing.value["code"], "DATABASE");
    EXPECT_EQ(missing.value["message"], "Database error: FOREIGN KEY constraint failed");
    // The lock includes its last day: a payment dated 2026-03-31 itself is refused.
    lock_books_until(b, "2026-03-31");
    EXPECT_EQ(b.refusal("payments_record", {{"input", payment("in", "customer_id", c, 100, "2026-03-31")}}),
              kLocked31Mar2026);
    // Sequences store the year as 2025-26, while voucher numbers print 25-26. No row for that year
    // means the locked payment left no trace in its series.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences WHERE fin_year = '2025-26'"), 0);
    // The failed insert had drawn 0002. Getting 0002 again shows that the number was rolled back
    // along with the payment.
    EXPECT_EQ(b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}})["voucher_no"],
              "RCP/26-27/0002");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments"), 2);
}

TEST(PaymentsRecord, TakesAnyDirectionWithEitherPartyAndADeletedParty) {
    Books b;
    const std::int64_t c = add_customer(b, "Gone Away");
    // Marks the customer deleted after creation. The row stays in the table, so the foreign key
    // still holds and the name can still be looked up.
    b.exec("UPDATE customers SET deleted_at = 5, is_active = 0 WHERE id = " + std::to_string(c));
    const json row = b.ok("payments_record", {{"input", payment("out", "customer_id", c, 2500)}});
    EXPECT_EQ(row["party_name"], "Gone Away");
    EXPECT_EQ(row["voucher_no"], "PAY/26-27/0001");
}

TEST(PaymentsUpdate, RewritesTheRowAndKeepsItsNumber) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const std::int64_t s = add_supplier(b, "Bharat Pipes");
    // The first reply is kept whole, because the checks below compare its uuid and times with the
    // updated row.
    const json first = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    // A receipt turned into a payment to a supplier in another financial year keeps its receipt number.
    json in = payment("out", "supplier_id", s, 7500, "2027-04-02", "bank");
    in["reference_no"] = " UTR9 ";
    const json up = b.ok("payments_update", {{"id", first["id"]}, {"input", in}});
    // A number is given once, at recording. Numbered afresh, this payment would fall in the PAY
    // series of 27-28.
    EXPECT_EQ(up["voucher_no"], "RCP/26-27/0001");
    EXPECT_EQ(up["direction"], "out");
    // The update replaces the party as a pair: naming a supplier clears the former customer, so
    // the row still has exactly one party.
    EXPECT_EQ(up["customer_id"], nullptr);
    EXPECT_EQ(up["supplier_id"], s);
    EXPECT_EQ(up["party_name"], "Bharat Pipes");
    EXPECT_EQ(up["doc_date"], "2027-04-02");
    EXPECT_EQ(up["amount"], 7500);
    EXPECT_EQ(up["mode"], "bank");
    EXPECT_EQ(up["reference_no"], "UTR9");
    EXPECT_EQ(up["uuid"], first["uuid"]);
    EXPECT_EQ(up["created_at"], first["created_at"]);
    // Not strictly greater, because both calls may fall within the same tick of the clock.
    EXPECT_GE(up["updated_at"].get<std::int64_t>(), first["updated_at"].get<std::int64_t>());
    // The row is now a payment out, but the update must not have opened that series.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences WHERE doc_type = 'payment_out'"), 0);
    // The next payment out is the first of its series.
    EXPECT_EQ(b.ok("payments_record", {{"input", payment("out", "supplier_id", s, 1)}})["voucher_no"],
              "PAY/26-27/0001");
}

TEST(PaymentsUpdate, RefusalsInOrder) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    // All three are recorded before the lock is set; afterwards the one dated 2026-03-15 would be
    // refused.
    const json early = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100, "2026-03-15")}});
    const json later = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100, "2026-04-05")}});
    const json gone = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    b.ok("payments_delete", {{"id", gone["id"]}});
    lock_books_until(b, "2026-03-31");
    // The id is json so that a plain 4040 and an id taken from a reply fit the same field.
    struct Case {
        json id;
        json input;
        std::string expected;
    };
    // The lock is tested against both the stored date and the new one. Moving 2026-03-15 to
    // 2026-04-10 fails on the old date, and moving 2026-04-05 to 2026-03-20 fails on the new one.
    // A deleted payment is reported like one that never existed.
    const Case cases[] = {
        // The input is checked before the payment is looked up.
        {4040, payment("in", "customer_id", c, 0), "Amount must be positive"},
        {4040, payment("in", "customer_id", c, 100), "Payment not found"},
        {gone["id"], payment("in", "customer_id", c, 100), "Payment not found"},
        // Neither out of the locked period nor into it.
        {early["id"], payment("in", "customer_id", c, 100, "2026-04-10"), kLocked31Mar2026},
        {later["id"], payment("in", "customer_id", c, 100, "2026-03-20"), kLocked31Mar2026},
        {later["id"], payment("in", "customer_id", 4040, 100), "Database error: FOREIGN KEY constraint failed"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(b.refusal("payments_update", {{"id", k.id}, {"input", k.input}}), k.expected) << k.input.dump();
    // Whole rows are compared, updated_at included, so a refused update must leave even the
    // timestamp alone.
    EXPECT_EQ(b.ok("payments_get", {{"id", later["id"]}}), later);
    EXPECT_EQ(b.ok("payments_get", {{"id", early["id"]}}), early);
}

TEST(PaymentsDelete, SoftDeletesOnceAndKeepsTheNumberUsed) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const json row = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}});
    EXPECT_EQ(b.ok("payments_delete", {{"id", row["id"]}}), nullptr);
    EXPECT_EQ(b.ok("payments_get", {{"id", row["id"]}}), nullptr);
    // A second delete finds no live row and gets the same answer as an unknown id.
    EXPECT_EQ(b.refusal("payments_delete", {{"id", row["id"]}}), "Payment not found");
    EXPECT_EQ(b.refusal("payments_delete", {{"id", 4040}}), "Payment not found");
    // The row stays in the table, with the moment of deletion also written as its last update.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments WHERE deleted_at IS NOT NULL AND deleted_at = updated_at"), 1);
    EXPECT_EQ(b.ok("payments_list").size(), 0u);
    // The deleted payment still holds 0001, so the series moves on to 0002 and does not hand the
    // number out twice.
    EXPECT_EQ(b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100)}})["voucher_no"],
              "RCP/26-27/0002");
}

TEST(PaymentsDelete, RefusesInsideTheLockedPeriod) {
    Books b;
    const std::int64_t c = add_customer(b, "Asha");
    const json row = b.ok("payments_record", {{"input", payment("in", "customer_id", c, 100, "2026-03-15")}});
    // Set after recording, since the payment's own date falls inside the locked period.
    lock_books_until(b, "2026-03-31");
    EXPECT_EQ(b.refusal("payments_delete", {{"id", row["id"]}}), kLocked31Mar2026);
    // The refused delete leaves the payment readable and unchanged.
    EXPECT_EQ(b.ok("payments_get", {{"id", row["id"]}}), row);
}

TEST(PaymentsList, NewestFirstWithSearch) {
    Books b;
    const std::int64_t asha = add_customer(b, "Asha Traders");
    const std::int64_t bharat = add_supplier(b, "Bharat Pipes");
    // Returns the saved row, of which only the last call below needs the id.
    auto record = [&](json in) { return b.ok("payments_record", {{"input", in}}); };
    record(payment("in", "customer_id", asha, 100, "2026-05-01"));                      // RCP/26-27/0001
    json ref = payment("out", "supplier_id", bharat, 100, "2026-05-03");
    // The percent sign is part of the stored reference, for the "50%" search below.
    ref["reference_no"] = "UTR 50%";
    record(ref);                                                                         // PAY/26-27/0001
    record(payment("in", "customer_id", asha, 100, "2026-05-03"));                      // RCP/26-27/0002
    const json deleted = record(payment("in", "customer_id", asha, 100, "2026-05-09"));  // RCP/26-27/0003
    // This has the latest date, so it would head the list if deleted rows were shown.
    b.ok("payments_delete", {{"id", deleted["id"]}});
    struct Case {
        json search;
        std::vector<std::string> expected;
    };
    // Rows run from the latest date back; of the two dated 2026-05-03, the one recorded later
    // comes first. A null search and an empty one both give the full list. Otherwise the text may
    // match anywhere in the party name, number or reference, so "R_P" finds RCP in both receipts.
    // The leading space in " asha" is searched for as typed, and no field has it before that name.
    const Case cases[] = {
        {nullptr, {"RCP/26-27/0002", "PAY/26-27/0001", "RCP/26-27/0001"}},
        {"", {"RCP/26-27/0002", "PAY/26-27/0001", "RCP/26-27/0001"}},
        {"asha", {"RCP/26-27/0002", "RCP/26-27/0001"}},          // the customer's name, any ASCII case
        {"PIPES", {"PAY/26-27/0001"}},                            // the supplier's name
        {"0002", {"RCP/26-27/0002"}},                             // the number
        {"utr 5", {"PAY/26-27/0001"}},                            // the reference
        {"50%", {"PAY/26-27/0001"}},
        {"R_P", {"RCP/26-27/0002", "RCP/26-27/0001"}},            // "_" is a wildcard
        {" asha", {}},                                            // untrimmed
        {"0003", {}},                                             // deleted payments never show
    };
    for (const auto& k : cases) {
        // The dumped search text names the failing case, and the vectors must agree in order as
        // well as in content.
        EXPECT_EQ(numbers(b.ok("payments_list", {{"search", k.search}})), k.expected) << k.search.dump();
    }
}
