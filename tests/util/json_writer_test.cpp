// The list replies are written as text instead of built as trees; the page must not see a byte
// of difference. Every case here is written both ways and compared with nlohmann's dump of the
// tree (compact, UTF-8 kept, invalid bytes replaced), which is what the replies were before.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/expenses/expenses.hpp"
#include "services/payments/history.hpp"
#include "services/payments/payments.hpp"
#include "services/purchases/detail.hpp"
#include "services/reports/records.hpp"
#include "services/sales/detail.hpp"
#include "services/stock/ledger.hpp"
#include "services/stock/summary.hpp"
#include "util/json_writer.hpp"

namespace ferovanta {
namespace {

using json = nlohmann::ordered_json;

std::string tree_text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The ends of the range are the risky integers to write: kMin has no positive counterpart in 64
// bits, so code that negates before taking digits would overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Texts a shop's books hold or a damaged file may: plain, escaped, Unicode, broken UTF-8.
const std::vector<std::string>& texts() {
    // Built once and shared by reference. The order matters to the list reply test, where a text's
    // place decides which fields are null. The text with a NUL passes its length, 10, because the
    // constructor without one would stop after "nul".
    static const std::vector<std::string> t = {
        "",
        "INV/26-27/0001",
        "Deliver to \"gate 2\"",
        "C:\\shop\\bills",
        "line one\nline two\ttabbed\r\n",
        std::string("nul\0inside", 10),
        "\x01\x08\x0c\x1f and \x7f",
        "ग्राहक शर्मा",
        "₹ 1,00,000.00 — paid",
        "emoji \xF0\x9F\x94\xA8 hammer",
        "lone byte \xFF here",
        "cut short \xE0\xA4",
        "overlong \xC0\xAF slash",
        "surrogate \xED\xA0\x80 half",
        "beyond \xF4\x90\x80\x80 range",
        "\xE0\xA4\x95\xE0",  // a whole letter, then a broken one at the very end
        "</script><!--",
    };
    return t;
}

TEST(JsonWriter, ScalarsAndTextsMatchTheTreeByteForByte) {
    for (const auto& s : texts()) {
        // PrintToString shows control and ill-formed bytes as escapes, so a failure names its text
        // legibly.
        SCOPED_TRACE(testing::PrintToString(s));
        std::string out;
        util::JsonWriter w(out);
        w.value(s);
        EXPECT_EQ(out, tree_text(json(s)));
    }
    // Each element is a std::int64_t because a braced list in a range-for must deduce to one type;
    // a bare -1 would be an int and would not compile.
    for (std::int64_t v : {kMin, kMin + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{7}, kMax - 1, kMax}) {
        std::string out;
        util::JsonWriter w(out);
        w.value(v);
        EXPECT_EQ(out, tree_text(json(v))) << v;
    }
}

// Plain texts are recognised several bytes at a time: a byte that needs escaping or checking is
// found at every place in and across those blocks, and at the ragged end.
TEST(JsonWriter, AnEscapedOrCheckedByteIsFoundAnywhereInTheText) {
    const std::string plain = "abcdefghijklmnopqrstu";  // two blocks of eight and a tail
    // The quote, the backslash and the control bytes need escapes, \xFF and the cut-short \xE0\xA4
    // need replacing, and \x7f, the space and the valid \xC3\xA9 must come out unchanged. The NUL
    // is built by count, since the literal "\0" would convert to an empty string.
    const std::vector<std::string> odd = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", " ",
                                          "\xFF", "\xC3\xA9", "\xE0\xA4"};
    // The bound takes in the end of the text, so the place runs from 0 to 21: 0 to 7 in the first
    // block, 8 to 15 in the second, 16 to 20 in the tail, and 21 after the last letter.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        for (const auto& o : odd) {
            // The first length ends the text right after the odd bytes, the second puts the
            // remaining letters behind them. At place 3 that gives "abc" plus the odd bytes, then
            // the same followed by "defg" up to "u", so \xE0\xA4 is met both at the end of the
            // text and before a letter.
            for (const std::size_t length : {at, plain.size()}) {
                // The length is never below the place, so the unsigned subtraction cannot wrap. At
                // place 21 the second substr starts at the size, which is allowed and gives an
                // empty text.
                const std::string s = plain.substr(0, at) + o + plain.substr(at, length - at);
                SCOPED_TRACE(testing::PrintToString(s));
                std::string out;
                util::JsonWriter w(out);
                w.value(s);
                EXPECT_EQ(out, tree_text(json(s)));
            }
        }
    }
}

// One object with every kind of field, nested pieces and containers, empty and not.
template <class Out>
void mixed_fields(Out& out, const std::string& text) {
    // Out is a template parameter so that the same calls feed both the written text and the tree.
    // Keys, their order and their values then cannot drift apart between the two sides.
    out.field("text", text);
    // Optionals come empty and filled, for text and for integers. How an empty one looks is not
    // spelled out here: the writer only has to agree with the tree.
    out.field("absent_text", std::optional<std::string>());
    out.field("present_text", std::optional<std::string>(text));
    out.field("min", kMin);
    out.field("max", kMax);
    out.field("absent_id", std::optional<std::int64_t>());
    out.field("present_id", std::optional<std::int64_t>(kMin));
    out.field("yes", true);
    out.field("no", false);
    out.field("empty_list", json::array());
    // A ready-made tree inside a written object. The second step carries the text itself, so
    // escaping and replacing are compared inside nested values too.
    out.field("steps", json::array({{{"kind", "percent"}, {"percent", 250}, {"amount", 0}}, {{"kind", text}}}));
    out.field("q\"uoted \xFF key", std::int64_t{1});
}

// A key spelled in the code goes out as it is only when nothing in it needs escaping; any other,
// spelled in the code or made at run time, is escaped as the tree escapes it.
TEST(JsonWriter, KeysInTheCodeAndMadeAtRunTimeMatchTheTree) {
    // Checked while compiling, so a wrong answer stops the build; it also obliges JsonKey's
    // constructor and plain() to stay usable in constant expressions.
    static_assert(util::JsonKey("bill_discount_steps").plain());
    static_assert(!util::JsonKey("q\"uote").plain());
    static_assert(!util::JsonKey("back\\slash").plain());
    static_assert(!util::JsonKey("tab\tkey").plain());
    static_assert(!util::JsonKey("ग्राहक").plain());
    static_assert(util::JsonKey("del \x7f").plain());  // nlohmann leaves DEL as it is
    const auto literal_keys = [](auto& out, const std::string& text) {
        out.field("id", std::int64_t{1});
        out.field("q\"uote", text);
        out.field("back\\slash", text);
        out.field("tab\tkey", text);
        out.field("ग्राहक", text);
        out.field("broken \xFF", text);
        out.field("del \x7f", text);
        out.field("", text);
    };
    const auto runtime_keys = [](auto& out, const std::string& text) {
        out.field(text, std::int64_t{2});
        // The prefixes keep the three keys of one object distinct. A tree holds a key once, so a
        // repeated key could make the two sides differ for a reason this test is not about.
        const std::string other = "k" + text;
        out.field(std::string_view(other), text);
        const std::string third = "!" + text;
        // A char pointer ends at the first NUL: for "nul\0inside" this key is "!nul", while the
        // string_view key above keeps all eleven bytes.
        out.field(third.c_str(), text);
    };
    for (const auto& s : texts()) {
        SCOPED_TRACE(testing::PrintToString(s));
        json tree = json::array({util::tree_of(s, literal_keys), util::tree_of(s, runtime_keys)});
        std::string out;
        util::JsonWriter w(out);
        // One writer carries both objects, so the comma between them and the fresh start of the
        // second object's fields are compared as well. Each begin needs its end, innermost first,
        // and the literal keys come first as in the tree.
        w.begin_array();
        for (const auto& fields : {0, 1}) {
            w.begin_object();
            if (fields == 0)
                literal_keys(w, s);
            else
                runtime_keys(w, s);
            w.end_object();
        }
        w.end_array();
        EXPECT_EQ(out, tree_text(tree));
    }
}

// A text field goes out with its key in one piece when it is short and plain, else on its own:
// texts of every length across that limit, plain or ending in a byte to escape or to check,
// under keys short and long, owned, borrowed, present or absent, all give the tree's text.
TEST(JsonWriter, TextFieldsOfEveryLengthMatchTheTree) {
    const auto fields = [](auto& out, const std::string& text) {
        const std::string_view view = text;
        out.field("t", text);
        out.field("v", view);
        out.field("o", std::optional<std::string>(text));
        out.field("ov", std::optional<std::string_view>(view));
        out.field("none", std::optional<std::string_view>());
        out.field("n", std::int64_t{-12});
        out.field("key_of_forty_eight_bytes_written_in_the_code_xyz", text);
        out.field("key_of_forty_nine_bytes_written_in_the_code_xyzzz", text);
        // Same length as the key above but a different last letter, because the keys of one object
        // must stay distinct.
        out.field("key_of_forty_nine_bytes_written_in_the_code_xyzzv", view);
        out.field("key_of_forty_nine_bytes_written_in_the_code_xyzzn", std::int64_t{7});
    };
    // Holds the two keys to the lengths their names claim, so an edit cannot quietly bring both to
    // the same side of the limit.
    static_assert(util::JsonKey("key_of_forty_eight_bytes_written_in_the_code_xyz").text().size() == 48);
    static_assert(util::JsonKey("key_of_forty_nine_bytes_written_in_the_code_xyzzz").text().size() == 49);
    std::vector<std::string> rows;
    for (std::size_t length = 0; length <= 140; ++length) {
        std::string plain(length, 'x');
        // Cycling letters, unlike one repeated letter, let a piece copied to the wrong place show
        // in the result.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<char>('a' + i % 26);
        rows.push_back(plain);
        if (length > 0) {
            // Dropping the first letter makes room for the ending: "abc" becomes "bc" plus a
            // quote, still three bytes, while the two-byte \xC3\xA9 makes it four. Length 0 is
            // left out because substr(1) on an empty string throws.
            for (const char* last : {"\"", "\n", "\xFF", "\xC3\xA9"}) rows.push_back(plain.substr(1) + last);
        }
    }
    json tree = json::array();
    for (const auto& s : rows) tree.push_back(util::tree_of(s, fields));
    EXPECT_EQ(util::list_text(rows, fields), tree_text(tree));
}

TEST(JsonWriter, ListsOfRecordsMatchTheTree) {
    // A function template cannot be passed as an argument by its bare name, so a generic lambda
    // wraps it.
    const auto fields = [](auto& out, const std::string& text) { mixed_fields(out, text); };
    json tree = json::array();
    for (const auto& s : texts()) tree.push_back(util::tree_of(s, fields));
    EXPECT_EQ(util::list_text(texts(), fields), tree_text(tree));
    EXPECT_EQ(util::list_text(std::vector<std::string>{}, fields), "[]");
}

template <class Row>
std::string trees(const std::vector<Row>& rows) {
    // Starts as an array because a default json is null, and an empty list must give "[]".
    json a = json::array();
    for (const auto& r : rows) a.push_back(to_json(r));
    return tree_text(a);
}

// Each list reply, written and built, on rows with nulls, every text above and extreme integers.
TEST(JsonWriter, ListRepliesAreTheTreesText) {
    using namespace services;
    std::vector<sales::SaleHeader> sales_rows;
    std::vector<stock::StockLedgerRow> ledger;
    std::vector<stock::StockSummaryRow> summary;
    std::vector<payments::PaymentHistoryRow> history;
    std::vector<payments::PaymentRow> payment_rows;
    std::vector<purchases::PurchaseHeader> purchase_rows;
    std::vector<reports::RegisterRow> register_rows;
    std::vector<reports::OutstandingRow> outstanding;
    std::vector<reports::DaybookRow> daybook;
    std::vector<expenses::ExpenseRow> expense_rows;
    std::int64_t n = 0;
    for (const auto& s : texts()) {
        // The count goes up before anything reads it, so the first row has n = 1 and is odd. Odd
        // rows get filled optionals and kMax, even rows get nulls and kMin.
        const bool odd = ++n % 2 == 1;
        const std::int64_t big = odd ? kMax : kMin;
        // A text at an even place fills no optional field, but still reaches the plain ones such
        // as uuid.
        const std::optional<std::string> opt = odd ? std::optional<std::string>(s) : std::nullopt;
        const std::optional<std::int64_t> id = odd ? std::optional<std::int64_t>(big) : std::nullopt;

        sales::SaleHeader h;
        h.id = big;
        h.uuid = s;
        h.doc_type = "sale";
        h.customer_id = id;
        h.customer_name = opt;
        h.invoice_no = s;
        h.doc_date = "2026-05-10";
        h.is_interstate = odd;
        h.price_tier = "retail";
        h.subtotal = big;
        // The opposite end from big on odd rows, so one record holds both extremes.
        h.round_off = odd ? kMin : -1;
        h.bill_discount_kind = odd ? DiscountKind::Percent : DiscountKind::Amount;
        // Two steps, one of each kind, compare the separator inside the nested list. h is new in
        // each round, so these steps do not carry over into the even rows.
        if (odd) h.bill_discount_steps = {DiscountStep{DiscountKind::Percent, 1000, 0}, DiscountStep{DiscountKind::Amount, 0, kMax}};
        h.payment_mode = opt;
        h.status = odd ? "confirmed" : "cancelled";
        h.cancel_reason = opt;
        h.revised_from_id = id;
        h.original_sale_id = id;
        h.original_invoice_no = opt;
        h.original_doc_date = opt;
        h.notes = opt;
        h.created_at = big;
        h.updated_at = n;
        sales_rows.push_back(h);

        stock::StockLedgerRow l;
        l.id = n;
        l.product_id = big;
        l.product_name = opt;
        l.movement_type = odd ? "adjustment" : "opening_balance";
        l.reference_table = opt;
        l.reference_id = id;
        l.doc_date = s;
        l.quantity_in = big;
        l.quantity_out = -n;
        l.balance_quantity = kMin;
        l.rate = kMax;
        l.notes = opt;
        l.reversible = odd;
        l.created_at = big;
        ledger.push_back(l);

        stock::StockSummaryRow r;
        r.product_id = big;
        r.name = s;
        r.sku = opt;
        r.unit_symbol = opt;
        r.quantity_on_hand = odd ? kMin : -1;
        r.is_low = odd;
        // The opposite of is_low, so a mix-up of the two flags would show.
        r.is_service = !odd;
        summary.push_back(r);

        payments::PaymentHistoryRow p;
        p.source = "payment";
        p.id = big;
        p.side = "sale";
        p.direction = "in";
        p.kind = s;
        p.doc_date = "2025-01-31";
        p.voucher_no = opt;
        p.customer_id = id;
        p.party_name = s;
        p.mode = "upi";
        p.reference_no = opt;
        p.against = opt;
        p.notes = opt;
        p.amount = big;
        history.push_back(p);

        payments::PaymentRow q;
        q.id = n;
        q.uuid = s;
        q.direction = "out";
        q.supplier_id = id;
        q.party_name = opt;
        q.voucher_no = opt;
        q.doc_date = s;
        q.amount = big;
        q.mode = "cash";
        q.notes = opt;
        q.settles = opt;
        // The two times take opposite ends, so swapping them would change the text.
        q.created_at = kMin;
        q.updated_at = kMax;
        payment_rows.push_back(q);

        purchases::PurchaseHeader ph;
        ph.id = big;
        ph.uuid = s;
        ph.doc_type = "purchase";
        ph.supplier_id = id;
        ph.supplier_name = opt;
        ph.voucher_no = opt;
        ph.supplier_invoice_no = s;
        ph.doc_date = s;
        ph.is_interstate = odd;
        ph.subtotal = big;
        ph.round_off = odd ? kMin : -1;
        ph.bill_discount_kind = odd ? DiscountKind::Percent : DiscountKind::Amount;
        // A single step here, against two in the sale row, and with the lowest amount instead of
        // the highest.
        if (odd) ph.bill_discount_steps = {DiscountStep{DiscountKind::Amount, 0, kMin}};
        ph.payment_mode = opt;
        ph.status = s;
        ph.cancel_reason = opt;
        ph.revised_from_id = id;
        ph.original_purchase_id = id;
        ph.original_voucher_no = opt;
        ph.original_doc_date = opt;
        ph.notes = opt;
        ph.created_at = kMin;
        ph.updated_at = big;
        purchase_rows.push_back(ph);

        // These three rows are filled by position, so the values follow the order of the members
        // in each struct. Moving a member there can shift values into a neighbour of the same type
        // without a compile error.
        register_rows.push_back({s, opt, opt, big, -n, kMin});
        outstanding.push_back({big, s, opt, odd ? kMin : kMax});
        daybook.push_back({s, odd ? "sale" : "payment", opt, opt, big, kMin, n});

        expenses::ExpenseRow e;
        e.id = big;
        e.uuid = s;
        e.category_id = id;
        e.category_name = opt;
        e.doc_date = s;
        e.voucher_no = opt;
        e.payee = opt;
        e.amount = big;
        e.tax_amount = kMin;
        e.mode = s;
        e.reference_no = opt;
        e.notes = opt;
        e.created_at = n;
        e.updated_at = big;
        expense_rows.push_back(e);
    }
    // Each list is compared whole, the written text against the built one. A field added to a row
    // type should also be set in the loop above, or it is compared only at its default.
    EXPECT_EQ(sales::list_json_text(sales_rows), trees(sales_rows));
    EXPECT_EQ(stock::list_json_text(ledger), trees(ledger));
    EXPECT_EQ(stock::list_json_text(summary), trees(summary));
    EXPECT_EQ(payments::list_json_text(history), trees(history));
    EXPECT_EQ(payments::list_json_text(payment_rows), trees(payment_rows));
    EXPECT_EQ(purchases::list_json_text(purchase_rows), trees(purchase_rows));
    EXPECT_EQ(reports::list_json_text(register_rows), trees(register_rows));
    EXPECT_EQ(reports::list_json_text(outstanding), trees(outstanding));
    EXPECT_EQ(reports::list_json_text(daybook), trees(daybook));
    EXPECT_EQ(expenses::list_json_text(expense_rows), trees(expense_rows));
    EXPECT_EQ(sales::list_json_text({}), "[]");
}

}  // namespace
}  // namespace ferovanta
