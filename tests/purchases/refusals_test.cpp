// Every refusal of the purchase commands, in the order the commands meet them: the argument
// reader, the input checks, creation, and cancel / delete / correct. Each refusal leaves the books
// exactly as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "purchases/support.hpp"

namespace ferovanta::purchases_test {
namespace {

// A supplier with one paid bill of ten nails (SB-1, PUR/26-27/0001), dated 10 May.
struct Billed {
    Books b;
    // The nail is kept in pieces and not in boxes, the bolt is on no bill, and other is a supplier
    // with no bill; the refusals below rely on these gaps.
    std::int64_t piece = 0, box = 0, nail = 0, bolt = 0, supplier = 0, other = 0, bill_id = 0;

    Billed() {
        piece = base_unit(b);
        box = unit_named(b, "Box");
        nail = new_product(b, "Nail", {{"tax_rate_id", tax_rate_id(b, 1800)}});
        bolt = new_product(b, "Bolt");
        supplier = new_supplier(b, "Shah");
        other = new_supplier(b, "Rao");
        // Ten nails at ₹10.00 make 10000, and 18% GST brings that to 11800, so the 5000 paid
        // leaves the bill part paid and records a payment that a later case needs.
        json input = with_supplier(bill(json::array({line(nail, piece, 10000, 1000)})));
        input["supplier_invoice_no"] = "SB-1";
        input["paid_amount"] = 5000;
        bill_id = b.ok("purchases_create", {{"input", input}}).value("id", std::int64_t{0});
    }
    // Takes its input by value and returns the changed copy, so calls can be nested.
    json with_supplier(json input) const {
        input["supplier_id"] = supplier;
        return input;
    }
    // A valid bill for the cases to spoil in one place: one nail, ₹10.00 before GST.
    json one_nail() const { return with_supplier(bill(json::array({line(nail, piece, 1000, 1000)}))); }
    // A return against the fixture's bill, dated the day after it. Quantity is in thousandths, so
    // 1000 sends back one nail and 10001 is just past the ten bought.
    json note(std::int64_t quantity) const {
        json n = with_supplier(bill(json::array({line(nail, piece, quantity, 1000)}), "2026-05-11"));
        n["original_id"] = bill_id;
        return n;
    }
};

using Args = json;
// One refusal. The call prepares the books and returns the command that should be refused without
// running it, so the test can take its snapshots between the two.
struct Case {
    const char* what;
    std::function<std::pair<std::string, Args>(Billed&)> call;
    // Compared with the whole message, so any change of wording in the service must be made here
    // too.
    std::string refusal;
};

std::pair<std::string, Args> create(json input) { return {"purchases_create", {{"input", std::move(input)}}}; }
// Wraps an input that Billed::note has built into the command's arguments; the two share a name
// but do different halves of the work.
std::pair<std::string, Args> note(json input) { return {"purchase_returns_create", {{"input", std::move(input)}}}; }

// Replaces or adds one key. A null value stays in the object as null, which the reader treats
// differently from an absent key: a null paid amount is refused.
json with(json base, const char* key, json value) {
    base[key] = std::move(value);
    return base;
}
json with_line(json base, const char* key, json value) {
    base["items"][0][key] = std::move(value);
    return base;
}
// Here first is an array of kind, percent and amount for the discount on the total, and extra is
// the list of steps taken after it.
json steps(json base, json first, json extra) {
    base["bill_discount_kind"] = first[0];
    base["bill_discount_percent"] = first[1];
    base["bill_discount_amount"] = first[2];
    base["extra_discounts"] = std::move(extra);
    return base;
}

// Opens the refusals that come from reading the arguments. Refusals from later checks carry the
// bare message, so the prefix also shows which stage answered.
const std::string kArgs = "invalid args `input` for command `purchases_create`: ";

// Inputs are mostly valid but for one fault, so that an earlier check doesn't answer in place of
// the one meant. Where two fields are missing, the expected text shows that the date is asked for
// before the items.
TEST(PurchaseRefusals, EachRefusalInOrderAnswersItsTextAndLeavesNothing) {
    const Case cases[] = {
        // Reading the input.
        {"input not an object", [](Billed&) { return create("x"); },
         kArgs + "invalid type: string \"x\", expected struct PurchaseInput"},
        {"date and items missing", [](Billed&) { return create(json::object({{"notes", "n"}})); },
         kArgs + "missing field `doc_date`"},
        {"items missing", [](Billed&) { return create(json::object({{"doc_date", "2026-05-10"}})); },
         kArgs + "missing field `items`"},
        {"null paid amount", [](Billed& s) { return create(with(s.one_nail(), "paid_amount", nullptr)); },
         kArgs + "invalid type: null, expected i64"},
        {"null extra discounts", [](Billed& s) { return create(with(s.one_nail(), "extra_discounts", nullptr)); },
         kArgs + "invalid type: null, expected a sequence"},
        {"line not an object", [](Billed&) { return create(bill(json::array({"x"}))); },
         kArgs + "invalid type: string \"x\", expected struct PurchaseItemInput"},
        {"line without a rate",
         [](Billed& s) { return create(bill(json::array({{{"product_id", s.nail}, {"unit_id", 1}, {"quantity", 1}}}))); },
         kArgs + "missing field `rate`"},
        {"quantity 1.5", [](Billed& s) { return create(with_line(s.one_nail(), "quantity", 1.5)); },
         kArgs + "invalid type: floating point `1.5`, expected i64"},
        {"quantity as text", [](Billed& s) { return create(with_line(s.one_nail(), "quantity", "1500")); },
         kArgs + "invalid type: string \"1500\", expected i64"},
        {"discount kind flat", [](Billed& s) { return create(with_line(s.one_nail(), "discount_kind", "flat")); },
         kArgs + "unknown variant `flat`, expected `percent` or `amount`"},
        {"eleven positions",
         [](Billed&) { return create(json::array({nullptr, nullptr, "2026-05-10", nullptr, nullptr, 0, nullptr,
                                                   "percent", 0, 0, json::array()})); },
         kArgs + "invalid length 11, expected struct PurchaseInput with 12 elements"},
        {"line of three", [](Billed&) { return create(bill(json::array({json::array({1, 2, 3})}))); },
         kArgs + "invalid length 3, expected struct PurchaseItemInput with 7 elements"},
        // The input's own checks, before any lock.
        {"no items", [](Billed&) { return create(bill(json::array())); }, "Add at least one item"},
        {"blank date", [](Billed& s) { return create(with(s.one_nail(), "doc_date", "  ")); },
         "Document date is required"},
        {"not a date", [](Billed& s) { return create(with(s.one_nail(), "doc_date", "2026-02-30")); },
         "Enter a real date (YYYY-MM-DD) from the year 2000 on"},
        {"before 2000", [](Billed& s) { return create(with(s.one_nail(), "doc_date", "1999-12-31")); },
         "Enter a real date (YYYY-MM-DD) from the year 2000 on"},
        {"negative paid", [](Billed& s) { return create(with(s.one_nail(), "paid_amount", -1)); },
         "Paid amount can't be negative"},
        {"zero quantity", [](Billed& s) { return create(with_line(s.one_nail(), "quantity", 0)); },
         "Line 1: quantity must be more than zero"},
        {"negative rate", [](Billed& s) { return create(with_line(s.one_nail(), "rate", -1)); },
         "Line 1: rate can't be negative"},
        {"negative rupee discount",
         [](Billed& s) {
             // The kind is switched to amount as well, so that the rupee value is the discount in
             // force and the one checked.
             return create(with_line(with_line(s.one_nail(), "discount_kind", "amount"), "discount_amount", -1));
         },
         "Line 1: discount can't be negative"},
        {"rupee discount past the line",
         [](Billed& s) {
             // One piece at 1000 paise makes a line of ₹10.00, so 1001 is past it by a single
             // paisa.
             return create(with_line(with_line(s.one_nail(), "discount_kind", "amount"), "discount_amount", 1001));
         },
         "Line 1: discount can't be more than the line amount (₹10.00)"},
        {"percent past 100", [](Billed& s) { return create(with_line(s.one_nail(), "discount_percent", 10001)); },
         "Line 1: discount must be between 0 and 100%"},
        {"six extra discounts",
         [](Billed& s) {
             // The steps give no percent and so read as zero, leaving their number as the one
             // thing wrong.
             json six = json::array();
             for (int i = 0; i < 6; ++i) six.push_back({{"kind", "percent"}});
             return create(steps(s.one_nail(), {"percent", 0, 0}, six));
         },
         "A bill can take at most 5 extra discounts"},
        {"negative discount on total",
         [](Billed& s) { return create(steps(s.one_nail(), {"amount", 0, -1}, json::array())); },
         "Discount on total can't be negative"},
        {"extra discount past what is left",
         [](Billed& s) {
             // The discount on the total takes 400 from 1000 and leaves 600, so an extra discount
             // of 601 is one paisa too much. The ₹6.00 in the text is what is left after the
             // earlier discount, not the bill's full value.
             return create(steps(s.one_nail(), {"amount", 0, 400}, json::array({{{"kind", "amount"}, {"amount", 601}}})));
         },
         "Extra discount 1 can't be more than what is left of the bill before GST (₹6.00)"},
        {"extra discount past 100 %",
         [](Billed& s) {
             // The first extra step is valid, so the text must name the second. Counting starts at
             // 1 and leaves out the discount on the total. Percents are in hundredths, so 10001 is
             // 100.01%.
             return create(steps(s.one_nail(), {"percent", 0, 0},
                                 json::array({{{"kind", "percent"}}, {{"kind", "percent"}, {"percent", 10001}}})));
         },
         "Extra discount 2 must be between 0 and 100%"},
        {"quantity past the pages' cap",
         [](Billed& s) { return create(with_line(s.one_nail(), "quantity", 9'999'999'001)); },
         "Line 1: quantity can't be more than 99,99,999.000"},
        {"rate past the pages' cap",
         [](Billed& s) { return create(with_line(s.one_nail(), "rate", 99'999'999'901)); },
         "Line 1: rate can't be more than ₹99,99,99,999.00"},
        // Creation, inside the transaction.
        {"inside the books lock",
         [](Billed& s) {
             // The lock is set after Billed has saved its own bill; set earlier, it would have
             // stopped the fixture itself.
             lock_books_until(s.b, "2026-05-31");
             return create(s.one_nail());
         },
         "The books are locked up to 31 May 2026. Change the lock in Settings to add or change anything dated on or "
         "before it."},
        {"bill entered already", [](Billed& s) { return create(with(s.one_nail(), "supplier_invoice_no", "sb-1")); },
         "Bill sb-1 from this supplier is already entered as PUR/26-27/0001"},
        {"deleted product",
         [](Billed& s) {
             // Marks the product deleted directly in the table, so the case does not depend on the
             // rules of a product command.
             s.b.exec("UPDATE products SET deleted_at = 1 WHERE id = " + std::to_string(s.bolt));
             return create(bill(json::array({line(s.bolt, s.piece, 1000, 100)})));
         },
         "Product not found"},
        {"a unit the product is not kept in",
         [](Billed& s) { return create(bill(json::array({line(s.nail, s.box, 3000, 100)}))); },
         "Line 1: choose one of the product's units"},
        {"return against a cancelled bill",
         [](Billed& s) {
             // The return itself stays valid; the state of the bill it names is what makes it
             // refused.
             s.b.ok("purchases_cancel", {{"id", s.bill_id}});
             return note(s.note(1000));
         },
         "The bill this return is against is no longer a live purchase"},
        {"return against a debit note",
         [](Billed& s) { return note(with(s.note(1000), "original_id", s.b.ok("purchase_returns_create", {{"input", s.note(1000)}})["id"])); },
         "The bill this return is against is no longer a live purchase"},
        {"return to another supplier", [](Billed& s) { return note(with(s.note(1000), "supplier_id", s.other)); },
         "A return must be to the same supplier as bill PUR/26-27/0001"},
        {"return without a supplier", [](Billed& s) { return note(with(s.note(1000), "supplier_id", nullptr)); },
         "A return must be to the same supplier as bill PUR/26-27/0001"},
        {"return of a product not on the bill",
         [](Billed& s) { return note(with(s.note(1000), "items", json::array({line(s.bolt, s.piece, 1000, 100)}))); },
         "Bolt isn't on bill PUR/26-27/0001"},
        {"return of more than was bought", [](Billed& s) { return note(s.note(10001)); },
         "Only 10 of Nail can go back against PUR/26-27/0001: 10 bought, 0 already returned"},
        {"paid past the total", [](Billed& s) { return create(with(s.one_nail(), "paid_amount", 1201)); },
         "Paid amount can't be more than the bill total"},
        {"refund past the note's total", [](Billed& s) { return note(with(s.note(1000), "paid_amount", 1201)); },
         "Paid amount can't be more than the bill total"},
        // Cancel, delete, correct.
        {"cancel of an unknown id", [](Billed&) { return std::pair<std::string, Args>{"purchases_cancel", {{"id", 99}}}; },
         "Purchase not found"},
        {"cancel twice",
         [](Billed& s) {
             // The first cancel must succeed, and the second is handed back for the test to run.
             s.b.ok("purchases_cancel", {{"id", s.bill_id}});
             return std::pair<std::string, Args>{"purchases_cancel", {{"id", s.bill_id}}};
         },
         "This voucher is already cancelled"},
        {"cancel of a bill with a live return",
         [](Billed& s) {
             // A return of one nail out of ten is enough to hold the bill in place.
             s.b.ok("purchase_returns_create", {{"input", s.note(1000)}});
             return std::pair<std::string, Args>{"purchases_cancel", {{"id", s.bill_id}}};
         },
         "This bill has returns against it. Cancel or delete those first."},
        {"cancel inside the books lock",
         [](Billed& s) {
             // The lock ends on the bill's own date, which shows that the last locked day is
             // itself locked.
             lock_books_until(s.b, "2026-05-10");
             return std::pair<std::string, Args>{"purchases_cancel", {{"id", s.bill_id}}};
         },
         "The books are locked up to 10 May 2026. Change the lock in Settings to add or change anything dated on or "
         "before it."},
        {"cancel of a replaced voucher",
         [](Billed& s) {
             // A correction saves a new voucher and cancels the old one. The new one is the second
             // purchase in these books, hence the #2 in the expected text.
             const json fixed = s.b.ok("purchases_revise", {{"id", s.bill_id}, {"input", s.one_nail()}});
             // A voucher that was replaced is cancelled; only a damaged row can be live and replaced.
             s.b.exec("UPDATE purchases SET status = 'confirmed' WHERE id = " + std::to_string(s.bill_id));
             return std::pair<std::string, Args>{"purchases_cancel", {{"id", s.bill_id}}};
         },
         "This voucher was already replaced by a newer one (#2). Cancel that one instead."},
        {"cancel of a bill whose payment went elsewhere too",
         [](Billed& s) {
             // Gives the bill's payment a second allocation of one paisa to another document.
             // Selecting from payments picks up the payment's id without having to know it.
             s.b.exec("INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
                      "SELECT id, 'purchases', 999, 1, 0 FROM payments");
             return std::pair<std::string, Args>{"purchases_cancel", {{"id", s.bill_id}}};
         },
         "The payment recorded against this voucher has since been applied to other invoices. Adjust that payment "
         "first, then cancel or delete this voucher."},
        {"delete twice",
         [](Billed& s) {
             // Unlike a second cancel, which says the voucher is already cancelled, a second
             // delete no longer finds the bill at all.
             s.b.ok("purchases_delete", {{"id", s.bill_id}});
             return std::pair<std::string, Args>{"purchases_delete", {{"id", s.bill_id}}};
         },
         "Purchase not found"},
        {"delete of a bill with a live return",
         [](Billed& s) {
             // Deleting is held back by a live return just as cancelling is, with the same text.
             s.b.ok("purchase_returns_create", {{"input", s.note(1000)}});
             return std::pair<std::string, Args>{"purchases_delete", {{"id", s.bill_id}}};
         },
         "This bill has returns against it. Cancel or delete those first."},
        {"correction of a cancelled voucher",
         [](Billed& s) {
             // A correction needs a live voucher, so it answers here with the same text as a
             // second cancel.
             s.b.ok("purchases_cancel", {{"id", s.bill_id}});
             return std::pair<std::string, Args>{"purchases_revise", {{"id", s.bill_id}, {"input", s.one_nail()}}};
         },
         "This voucher is already cancelled"},
        {"correction that fails validation",
         [](Billed& s) {
             // The new input goes through the same checks as a new bill. The comparisons after the
             // refusal show that the old bill was not cancelled on the way.
             return std::pair<std::string, Args>{"purchases_revise",
                                                 {{"id", s.bill_id}, {"input", with(s.one_nail(), "doc_date", "")}}};
         },
         "Document date is required"},
        {"correction into the books lock",
         [](Billed& s) {
             // The lock stops a day short of the bill's date of 10 May, so the old voucher is free
             // to change and the new date of 1 May is what gets refused.
             lock_books_until(s.b, "2026-05-09");
             return std::pair<std::string, Args>{
                 "purchases_revise", {{"id", s.bill_id}, {"input", with(s.one_nail(), "doc_date", "2026-05-01")}}};
         },
         "The books are locked up to 09 May 2026. Change the lock in Settings to add or change anything dated on or "
         "before it."},
        {"correction that no longer covers its returns",
         [](Billed& s) {
             // Six nails have gone back and the corrected bill would hold five. Supplier and
             // product stay the same, so the quantity alone falls short.
             s.b.ok("purchase_returns_create", {{"input", s.note(6000)}});
             return std::pair<std::string, Args>{"purchases_revise",
                                                 {{"id", s.bill_id}, {"input", with_line(s.one_nail(), "quantity", 5000)}}};
         },
         "The corrected bill no longer covers the returns made against it (PRET/26-27/0001). Cancel those returns "
         "first, or keep their supplier and items on the bill."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New books for each case, so the ids and voucher numbers quoted in the texts hold
        // whatever the other cases do.
        Billed s;
        // This runs the case's preparation and so must come before the snapshots; otherwise its
        // own cancels, returns and locks would count as changes made by the refused command.
        auto [command, args] = c.call(s);
        const Trail before = trail(s.b);
        // Counts live vouchers besides the trail, so a correction that cancelled the old bill and
        // then failed without rolling back would show up as one fewer.
        const std::int64_t live = s.b.count("SELECT COUNT(*) FROM purchases WHERE status = 'confirmed' "
                                            "AND deleted_at IS NULL");
        const Stock nails = stock_of(s.b, s.nail);
        // The command runs here for the first time, between the two sets of readings.
        EXPECT_EQ(s.b.refusal(command, args), c.refusal);
        EXPECT_EQ(trail(s.b), before);
        EXPECT_EQ(stock_of(s.b, s.nail), nails);
        EXPECT_EQ(s.b.count("SELECT COUNT(*) FROM purchases WHERE status = 'confirmed' AND deleted_at IS NULL"), live);
    }
}

// No check of the service's own answers for an unknown supplier; the refusal comes from the
// database's constraint as a general database error.
TEST(PurchaseRefusals, AnUnknownSupplierEndsInTheForeignKeyError) {
    Billed s;
    const Trail before = trail(s.b);
    // Uses the raw reply because the test needs the error code as well as the message.
    const commands::Reply r = s.b.call("purchases_create", {{"input", with(s.one_nail(), "supplier_id", 4242)}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["code"], "DATABASE");
    // Looks for the constraint's name alone, since the rest of the message is the database's
    // wording.
    EXPECT_NE(r.value["message"].get<std::string>().find("FOREIGN KEY"), std::string::npos) << r.value.dump();
    // Even when the failure comes from the database itself, the whole transaction must be undone.
    EXPECT_EQ(trail(s.b), before);
}

}  // namespace
}  // namespace ferovanta::purchases_test
