// Matching an inbound invoice's lines to the shop's products.
#include <gtest/gtest.h>

#include "purchases/support.hpp"
#include "trade/invoice.hpp"
#include "trade/support.hpp"

namespace ferovanta::trade_test {
namespace {

using purchases_test::new_product;

// Checks which product each line of an inbound invoice is matched to, and the exact reply of the
// preview command. Tests set up products and, through map(), remembered codes, then preview()
// stores the payload as a new document and asks for it by id. A code is looked up in the partner's
// remembered codes first, then among SKUs, then among barcodes. The reply is ready when no line
// lacks a product.
struct Preview : ::testing::Test {
    Books b;
    std::int64_t partner = add_partner(b, "org-w", "Wholesale Co");
    std::int64_t other = add_partner(b, "org-o", "Other Co", "active", "L2");

    // Writes the row by SQL, so the code is stored exactly as given and may belong to either
    // partner.
    void map(std::int64_t p, const std::string& code, std::int64_t product) {
        b.exec(fmt::format("INSERT INTO partner_product_map (partner_id, remote_code, product_id, created_at) "
                           "VALUES ({}, '{}', {}, 1)",
                           p, code, product));
    }
    // Stores a new document on each call, with a remote id of its own, so one test can preview
    // several payloads.
    json preview(const json& payload) {
        const std::int64_t doc = add_document(b, partner, payload, "r" + std::to_string(++docs));
        return b.ok("trade_preview_invoice", {{"documentId", doc}});
    }
    int docs = 0;
};

TEST_F(Preview, MatchingRules) {
    const std::int64_t a = new_product(b, "Alpha", {{"sku", "HW-1"}});
    // Beta's barcode and Gamma's SKU are the same code but for case, so a lookup that ignores case
    // has to choose between them.
    const std::int64_t bcode = new_product(b, "Beta", {{"barcode", "hw-1x"}});
    const std::int64_t c = new_product(b, "Gamma", {{"sku", "HW-1X"}});  // an SKU beats another product's barcode
    const std::int64_t gone = new_product(b, "Gone", {{"sku", "OLD"}});
    // An inactive product is still matched, unlike a deleted one.
    const std::int64_t idle = new_product(b, "Idle", {{"barcode", "890123"}, {"is_active", false}});
    const std::int64_t extra = new_product(b, "Extra");
    // Codes in this table take no part in the matching: EXTRA-1 finds nothing below.
    b.exec(fmt::format("INSERT INTO product_barcodes (product_id, barcode, created_at) VALUES ({}, 'EXTRA-1', 1)",
                       extra));
    map(partner, "CAPS", a);        // the map compares exactly
    map(partner, "HW-1X", bcode);   // the map wins over every SKU and barcode
    map(partner, "OLD-MAP", gone);  // a deleted product is passed over
    map(other, "MINE", a);          // only the document's own partner counts
    // Deleted only after its mapping was written, so the row still points at it. The lookup then
    // goes on to SKUs and barcodes and finds "Old Again"; the deleted product's own SKU, OLD,
    // finds nothing.
    b.ok("products_delete", {{"id", gone}});
    new_product(b, "Old Again", {{"barcode", "old-map"}});

    // Outer blanks are ignored in a lookup. "HW-1X" meets the remembered code exactly and gives
    // Beta, but "hw-1x" misses it, because that comparison minds case, and falls to Gamma's SKU,
    // which comes before Beta's barcode. "caps" misses the remembered CAPS in the same way and no
    // SKU or barcode helps it. An empty, blank or null code matches nothing.
    struct Case {
        json code;
        const char* product;  // nullptr: no product
    } cases[] = {
        {"caps", nullptr},           {"CAPS", "Alpha"},  {"  hw-1 ", "Alpha"}, {"HW-1X", "Beta"},
        {"hw-1x", "Gamma"},          {"OLD-MAP", "Old Again"}, {"MINE", nullptr}, {"890123", "Idle"},
        {"EXTRA-1", nullptr},        {"", nullptr},       {" \t", nullptr},   {nullptr, nullptr},
        {"OLD", nullptr},
    };
    json items = json::array();
    for (const auto& cs : cases) items.push_back({{"code", cs.code}, {"name", "n"}, {"qty_milli", 1}, {"rate_paise", 1}});
    const json got = preview({{"items", items}});
    // Stops here if a line was dropped, since the loop pairs replies with cases by position.
    ASSERT_EQ(got["lines"].size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const json& line = got["lines"][i];
        EXPECT_EQ(line["code"], cases[i].code) << i;  // as sent, blanks included
        if (cases[i].product == nullptr) {
            EXPECT_TRUE(line["product_id"].is_null() && line["product_name"].is_null()) << cases[i].code << line.dump();
        } else {
            EXPECT_EQ(line["product_name"], cases[i].product) << cases[i].code;
        }
    }
    // One line without a product is enough to make the whole invoice not ready.
    EXPECT_EQ(got["ready"], false);
    (void)c;
    (void)idle;
}

TEST_F(Preview, LowestIdAmongProductsOfOneCodeInOtherCase) {
    const std::int64_t first = new_product(b, "First", {{"sku", "ab-1"}});
    new_product(b, "Second", {{"sku", "AB-2"}});
    // Set by SQL, past the product command, to get two SKUs that differ only in case.
    b.exec("UPDATE products SET sku = 'AB-1' WHERE name = 'Second'");
    // Neither spelling equals ab-1 or AB-1 exactly, so both products fit equally well and the
    // lower id decides. Without a fixed rule the same invoice could be matched differently from
    // one preview to the next.
    const json got = preview({{"items", {invoice_line("Ab-1", "x", 1, 1), invoice_line("aB-1", "y", 1, 1)}}});
    EXPECT_EQ(got["lines"][0]["product_id"], first);
    EXPECT_EQ(got["lines"][1]["product_id"], first);
    EXPECT_EQ(got["ready"], true);
}

TEST_F(Preview, TheReplyInItsOrder) {
    const std::int64_t p = new_product(b, "Paint", {{"sku", "P1"}});
    const json got = preview({{"invoice_no", "W-9"},
                              {"items", {{{"code", "P1"}, {"name", "Paint 1L"}, {"qty_milli", 2000}, {"unit", "L"},
                                          {"rate_paise", 15000}, {"hsn", "3208"}}}}});
    // The id is copied from the reply, so it is not tested here. The line's unit and hsn are not
    // passed on, a missing discount becomes 0 and a missing date null.
    const json want = {{"document_id", got["document_id"]},
                       {"partner_name", "Wholesale Co"},
                       {"invoice_no", "W-9"},
                       {"date", nullptr},
                       {"lines",
                        {{{"code", "P1"}, {"name", "Paint 1L"}, {"qty_milli", 2000}, {"rate_paise", 15000},
                          {"discount_percent", 0}, {"product_id", p}, {"product_name", "Paint"}}}},
                       {"ready", true}};
    // Comparing the text rather than the values also fixes the order of the keys.
    EXPECT_EQ(got.dump(), want.dump());
    const json empty = preview({{"items", json::array()}});
    EXPECT_EQ(empty["lines"], json::array());
    // With no lines there is none without a product, so the reply is ready; posting such an
    // invoice is refused all the same.
    EXPECT_EQ(empty["ready"], true);
    EXPECT_TRUE(empty["invoice_no"].is_null() && empty["date"].is_null());
}

TEST_F(Preview, DocumentsThatCannotBePreviewed) {
    const std::int64_t doc = add_document(b, partner, json{{"items", json::array()}}, "gone");
    // Deletion is a mark on the row, and a marked document gets the same answer as an id that does
    // not exist.
    b.exec(fmt::format("UPDATE partner_documents SET deleted_at = 1 WHERE id = {}", doc));
    EXPECT_EQ(b.refusal("trade_preview_invoice", {{"documentId", doc}}), "Document not found");
    EXPECT_EQ(b.refusal("trade_preview_invoice", {{"documentId", 999}}), "Document not found");
    // Valid JSON but without the items, so reading it fails on the missing field and not on the
    // syntax.
    const std::int64_t bad = add_document_text(b, partner, "{}", "bad");
    EXPECT_EQ(b.refusal("trade_preview_invoice", {{"documentId", bad}}).rfind("That invoice could not be read: missing field `items`", 0), 0u);
}

}  // namespace
}  // namespace ferovanta::trade_test
