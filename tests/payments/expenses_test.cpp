/*
 * Takes expenses through create, update, delete and list, and checks the reply, the refusal text
 * and the rows. expense() gives an input that is accepted as it stands and with() lays changes
 * over it, so a case shows just what it alters. Voucher numbers carry much of the proof: they come
 * from a series per financial year, which starts in April, and a refused create doesn't use one
 * up. Some cases hold two faults at once to fix which one is named first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payments/support.hpp"

using namespace ferovanta;
using json = nlohmann::ordered_json;
using namespace ferovanta::test_support;

namespace {

// A null category is sent as a null category_id, not left out, and means no category.
json expense(const std::string& date = "2026-05-10", std::int64_t amount = 100000, const json& category = nullptr) {
    return {{"category_id", category}, {"doc_date", date}, {"amount", amount}, {"mode", "cash"}};
}

// base is taken by value, so the caller's copy stays as it was. A change to null sets the key to
// null; it doesn't take the key away.
json with(json base, const json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) base[it.key()] = it.value();
    return base;
}

std::vector<std::string> numbers(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["voucher_no"]);
    return out;
}

// count() returns the single number a query yields, so it serves to fetch an id as well.
std::int64_t category_id(Books& b, const std::string& name) {
    return b.count("SELECT id FROM expense_categories WHERE name = '" + name + "' AND deleted_at IS NULL");
}

}  // namespace

TEST(ExpensesCreate, RefusalsComeInOrderAndWriteNothing) {
    Books b;
    const json good = expense();
    const std::string mode = "Mode must be cash, UPI, card, cheque or bank";
    const std::string bad_date = "Enter a real date (YYYY-MM-DD) from the year 2000 on";
    // The pairs of faults fix the order amount, GST, date, mode: with amount 0 and GST -1 the
    // amount is named, with GST -1 and no date the GST. Amounts are in hundredths of a rupee: the
    // limit ₹99,99,99,999.00 is 99,999,999,900, and 99,999,999,901 is the first value past it. A
    // date of blanks counts as missing, but a date with a space after it is not trimmed into a
    // good one.
    const std::pair<json, std::string> cases[] = {
        {with(good, {{"amount", 0}, {"tax_amount", -1}}), "Amount must be positive"},
        {with(good, {{"amount", -1}}), "Amount must be positive"},
        {with(good, {{"amount", 99'999'999'901}, {"tax_amount", -1}}), "Amount can't be more than ₹99,99,99,999.00"},
        {with(good, {{"tax_amount", -1}, {"doc_date", ""}}), "GST can't be negative"},
        {with(good, {{"tax_amount", 99'999'999'901}}), "GST can't be more than ₹99,99,99,999.00"},
        {with(good, {{"doc_date", "   "}, {"mode", "Cash"}}), "Date is required"},
        {with(good, {{"doc_date", "2026-13-01"}, {"mode", "Cash"}}), bad_date},  // checked before the mode
        {with(good, {{"doc_date", "2026-05-10 "}}), bad_date},
        {with(good, {{"doc_date", "1999-04-01"}}), bad_date},
        {with(good, {{"mode", "Cash"}}), mode},
        {with(good, {{"mode", "UPI"}}), mode},
        {with(good, {{"mode", "credit"}}), mode},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(b.refusal("expenses_create", {{"input", input}}), expected) << input.dump();
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expenses"), 0);
    // No counter row either, so a refusal leaves no gap in the numbers.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences"), 0);
}

TEST(ExpensesCreate, UnreadableInputIsAnArgumentError) {
    Books b;
    const std::string pre = "invalid args `input` for command `expenses_create`: ";
    // tax_amount may be left out, as expense() does, but not sent as null, whereas category_id may
    // be null. An amount has to be a whole JSON number; neither "100" nor 100.5 is converted.
    const std::pair<json, std::string> cases[] = {
        {{{"doc_date", "2026-05-10"}, {"mode", "cash"}}, pre + "missing field `amount`"},
        {{{"amount", 1}, {"mode", "cash"}}, pre + "missing field `doc_date`"},
        {with(expense(), {{"amount", "100"}}), pre + "invalid type: string \"100\", expected i64"},
        {with(expense(), {{"amount", 100.5}}), pre + "invalid type: floating point `100.5`, expected i64"},
        {with(expense(), {{"tax_amount", nullptr}}), pre + "invalid type: null, expected i64"},
        {with(expense(), {{"category_id", "2"}}), pre + "invalid type: string \"2\", expected i64"},
        {with(expense(), {{"payee", false}}), pre + "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(b.refusal("expenses_create", {{"input", input}}), expected) << input.dump();
}

TEST(ExpensesCreate, AnswersTheSavedRowWithItsNumber) {
    Books b;
    const std::int64_t rent = category_id(b, "Rent");
    json in = expense("2026-05-10", 100000, rent);
    // Text is trimmed, and a field with nothing left, like this payee, comes back as null.
    in["payee"] = "   ";
    in["reference_no"] = " BILL-7 ";
    in["notes"] = " May rent ";
    in["mode"] = "upi";
    const json row = b.ok("expenses_create", {{"input", in}});
    EXPECT_EQ(keys_of(row), (std::vector<std::string>{"id", "uuid", "category_id", "category_name", "doc_date",
                                                      "voucher_no", "payee", "amount", "tax_amount", "mode",
                                                      "reference_no", "notes", "created_at", "updated_at"}));
    EXPECT_EQ(row["voucher_no"], "EXP/26-27/0001");
    EXPECT_EQ(row["category_id"], rent);
    EXPECT_EQ(row["category_name"], "Rent");
    EXPECT_EQ(row["payee"], nullptr);
    // Left out of the input, GST is 0 rather than null.
    EXPECT_EQ(row["tax_amount"], 0);
    EXPECT_EQ(row["mode"], "upi");
    EXPECT_EQ(row["reference_no"], "BILL-7");
    EXPECT_EQ(row["notes"], "May rent");
    EXPECT_EQ(row["created_at"], row["updated_at"]);
    EXPECT_EQ(row["uuid"].get<std::string>().size(), 36u);
    // The last day of March belongs to the year before; no category is none.
    const json march = b.ok("expenses_create", {{"input", with(expense("2026-03-31"), {{"tax_amount", 18000}})}});
    EXPECT_EQ(march["voucher_no"], "EXP/25-26/0001");
    EXPECT_EQ(march["category_name"], nullptr);
    EXPECT_EQ(march["tax_amount"], 18000);
    // The March expense drew on the 25-26 series, so 26-27 goes on from 0001 to 0002.
    EXPECT_EQ(b.ok("expenses_create", {{"input", expense()}})["voucher_no"], "EXP/26-27/0002");
}

TEST(ExpensesCreate, AFailedCreateUsesNoNumber) {
    Books b;
    // No category has id 4040, so the insert breaks the foreign key; that comes back as a database
    // error, not as a message about the category.
    const commands::Reply r = b.call("expenses_create", {{"input", expense("2026-05-10", 100, 4040)}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "DATABASE");
    EXPECT_EQ(r.value["message"], "Database error: FOREIGN KEY constraint failed");
    // The lock takes in its last day: an expense dated 2026-03-31 itself is refused.
    lock_books_until(b, "2026-03-31");
    EXPECT_EQ(b.refusal("expenses_create", {{"input", expense("2026-03-31")}}), kLocked31Mar2026);
    // The create that failed on its category was of this same financial year, yet the series still
    // starts at 0001.
    EXPECT_EQ(b.ok("expenses_create", {{"input", expense()}})["voucher_no"], "EXP/26-27/0001");
    // A deleted category's id is accepted.
    const std::int64_t rent = category_id(b, "Rent");
    b.exec("UPDATE expense_categories SET deleted_at = 1 WHERE id = " + std::to_string(rent));
    EXPECT_EQ(b.ok("expenses_create", {{"input", expense("2026-05-10", 100, rent)}})["category_name"], "Rent");
}

TEST(ExpensesUpdate, KeepsTheNumberAcrossFinancialYears) {
    Books b;
    const json row = b.ok("expenses_create", {{"input", expense("2026-03-31")}});
    json in = expense("2026-04-02", 5000, category_id(b, "Electricity"));
    in["payee"] = " Power Co ";
    in["tax_amount"] = 900;
    const json up = b.ok("expenses_update", {{"id", row["id"]}, {"input", in}});
    EXPECT_EQ(up["voucher_no"], "EXP/25-26/0001");
    EXPECT_EQ(up["doc_date"], "2026-04-02");
    EXPECT_EQ(up["category_name"], "Electricity");
    EXPECT_EQ(up["payee"], "Power Co");
    EXPECT_EQ(up["amount"], 5000);
    EXPECT_EQ(up["tax_amount"], 900);
    EXPECT_EQ(up["uuid"], row["uuid"]);
    EXPECT_EQ(up["created_at"], row["created_at"]);
    // The move into April didn't touch the counter of the new year: the number stays as first
    // given, even though it names the year before.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM document_sequences WHERE fin_year = '2026-27'"), 0);
}

TEST(ExpensesWrite, BooksLockAndMissingRows) {
    Books b;
    const json march = b.ok("expenses_create", {{"input", expense("2026-03-15")}});
    const json april = b.ok("expenses_create", {{"input", expense("2026-04-05")}});
    const json gone = b.ok("expenses_create", {{"input", expense("2026-04-06")}});
    b.ok("expenses_delete", {{"id", gone["id"]}});
    lock_books_until(b, "2026-03-31");
    struct Case {
        const char* command;
        json args;
        std::string expected;
    };
    // An amount of 0 is named before the missing row, and a deleted expense is treated as missing.
    // The lock is tested against both dates: the stored date of the March expense blocks a move to
    // May, and the new date of the April one blocks a move back into March.
    const Case cases[] = {
        {"expenses_update", {{"id", 4040}, {"input", expense("2026-05-01", 0)}}, "Amount must be positive"},
        {"expenses_update", {{"id", 4040}, {"input", expense()}}, "Expense not found"},
        {"expenses_update", {{"id", gone["id"]}, {"input", expense()}}, "Expense not found"},
        {"expenses_delete", {{"id", gone["id"]}}, "Expense not found"},
        {"expenses_update", {{"id", march["id"]}, {"input", expense("2026-05-01")}}, kLocked31Mar2026},
        {"expenses_update", {{"id", april["id"]}, {"input", expense("2026-03-20")}}, kLocked31Mar2026},
        {"expenses_delete", {{"id", march["id"]}}, kLocked31Mar2026},
    };
    for (const auto& c : cases) EXPECT_EQ(b.refusal(c.command, c.args), c.expected) << c.args.dump();
    // The two are the March and April rows, still carrying equal times, so no refused write
    // touched them.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expenses WHERE deleted_at IS NULL AND updated_at = created_at"), 2);
    EXPECT_EQ(b.ok("expenses_delete", {{"id", april["id"]}}), nullptr);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM expenses WHERE id = " + april["id"].dump() +
                      " AND deleted_at IS NOT NULL AND deleted_at = updated_at"),
              1);
}

TEST(ExpensesList, NewestFirstWithSearch) {
    Books b;
    const std::int64_t rent = category_id(b, "Rent");
    const std::int64_t power = category_id(b, "Electricity");
    // The dates don't follow the numbers: 0005 is the oldest, and 0002 and 0003 share a day.
    b.ok("expenses_create", {{"input", expense("2026-05-01", 100, rent)}});                            // 0001
    b.ok("expenses_create", {{"input", with(expense("2026-05-03"), {{"payee", "Office Rent Ltd"}})}});  // 0002
    b.ok("expenses_create", {{"input", expense("2026-05-03", 100, power)}});                           // 0003
    const json dropped = b.ok("expenses_create", {{"input", expense("2026-05-09", 100, rent)}});       // 0004
    b.ok("expenses_delete", {{"id", dropped["id"]}});
    b.ok("expenses_create", {{"input", expense("2026-04-30")}});                                        // 0005
    struct Case {
        json search;
        std::vector<std::string> expected;
    };
    // On the shared day the later number comes first. Search ignores case and looks in the number,
    // the payee and the category name: "rent" finds 0001 by its category and 0002 by its payee,
    // while the deleted 0004, also under Rent, stays out. With its leading space, " rent" fits
    // inside Office Rent Ltd but not the category Rent.
    const Case cases[] = {
        {nullptr, {"EXP/26-27/0003", "EXP/26-27/0002", "EXP/26-27/0001", "EXP/26-27/0005"}},
        {"", {"EXP/26-27/0003", "EXP/26-27/0002", "EXP/26-27/0001", "EXP/26-27/0005"}},
        {"rent", {"EXP/26-27/0002", "EXP/26-27/0001"}},  // the category and the payee
        {"ELECTRIC", {"EXP/26-27/0003"}},
        {"0005", {"EXP/26-27/0005"}},
        {"0004", {}},
        {" rent", {"EXP/26-27/0002"}},  // untrimmed: "Office Rent Ltd" only
    };
    for (const auto& k : cases)
        EXPECT_EQ(numbers(b.ok("expenses_list", {{"search", k.search}})), k.expected) << k.search.dump();
    // A category deleted later still names its expenses and finds them.
    b.exec("UPDATE expense_categories SET deleted_at = 1 WHERE id = " + std::to_string(power));
    const json found = b.ok("expenses_list", {{"search", "electricity"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["category_name"], "Electricity");
}
