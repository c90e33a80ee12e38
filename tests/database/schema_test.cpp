/*
 * Drives a table of SQL statements through the migrated schema and compares what SQLite answers
 * with the expected text. A loop takes the rows one at a time: it opens a new database file, runs
 * the migrations, then the seed, then the row's setup, and last the statement under test. The
 * migrations come before the seed because the seed fills tables that they create. Several rows
 * lean on seeded data, such as base unit 1 or the unit named Box, so a change to the seed can
 * alter results here.
 */
#include <gtest/gtest.h>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "support.hpp"

namespace ferovanta::database {
namespace {

using testing::open_db;
using testing::TempDir;

// The constraints that the tables themselves hold, each tried on a fresh, seeded database: the
// setup runs first, then the statement, which must pass or fail with the given SQLite text.
TEST(DatabaseSchema, TableConstraints) {
    // One row of the table. The setup is a std::string because one row joins the shared party rows
    // with more SQL, while the other fields are plain literals.
    struct Case {
        const char* what;
        std::string setup;
        const char* statement;
        // The text leaves out the "Database error: " prefix, which the loop puts in front. It is
        // matched whole, so rewording a CHECK in the schema, down to the spaces in its list,
        // breaks the row that quotes it.
        const char* error;  // empty: must succeed
    };
    // Both parties get the fixed id 1 so that payments can name them directly. The text ends in a
    // semicolon, so a row can append further statements to it.
    const std::string party = "INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (1, 'c', 'C', 1, 1);"
                              "INSERT INTO suppliers (id, uuid, name, created_at, updated_at) VALUES (1, 's', 'S', 1, 1);";
    // Several refused inserts have an accepted neighbour that marks where the rule ends. 'box'
    // goes in beside the seeded 'Box', but a second 'Box' does not. NULLs count as distinct in a
    // UNIQUE index, so two products without sku can coexist. In the payment check, two parties
    // give 0 <> 0 and none gives 1 <> 1, both false, while a customer alone gives 0 <> 1 and
    // passes. An allocation needs an existing payment, yet sale 404 is accepted, so the table
    // itself does not check document_id.
    const Case cases[] = {
        {"second company row", "",
         "INSERT INTO company_profile (id, uuid, name, created_at, updated_at) VALUES (2, 'x', 'Two', 1, 1)",
         "CHECK constraint failed: id = 1"},
        {"company row 1 again, ignored", "",
         "INSERT OR IGNORE INTO company_profile (id, uuid, name, created_at, updated_at) VALUES (1, 'x', 'Two', 1, 1)",
         ""},
        {"units differing in case", "",
         "INSERT INTO units (uuid, name, symbol, created_at, updated_at) VALUES ('u', 'box', 'bx', 1, 1)", ""},
        {"same unit name twice", "",
         "INSERT INTO units (uuid, name, symbol, created_at, updated_at) VALUES ('u', 'Box', 'bx', 1, 1)",
         "UNIQUE constraint failed: units.name"},
        {"deleted brand's name again",
         "INSERT INTO brands (uuid, name, created_at, updated_at, deleted_at) VALUES ('b1', 'Jaquar', 1, 1, 2)",
         "INSERT INTO brands (uuid, name, created_at, updated_at) VALUES ('b2', 'Jaquar', 1, 1)", ""},
        {"two products without sku",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) VALUES ('p1', 'A', 1, 1, 1)",
         "INSERT INTO products (uuid, name, base_unit_id, created_at, updated_at) VALUES ('p2', 'B', 1, 1, 1)", ""},
        {"same sku twice",
         "INSERT INTO products (uuid, name, sku, base_unit_id, created_at, updated_at) VALUES ('p1', 'A', 'S1', 1, 1, 1)",
         "INSERT INTO products (uuid, name, sku, base_unit_id, created_at, updated_at) VALUES ('p2', 'B', 'S1', 1, 1, 1)",
         "UNIQUE constraint failed: products.sku"},
        {"text into money", "",
         "INSERT INTO products (uuid, name, base_unit_id, mrp, created_at, updated_at) VALUES ('p', 'A', 1, 'abc', 1, 1)",
         "cannot store TEXT value in INTEGER column products.mrp"},
        {"payment with both parties", party,
         "INSERT INTO payments (uuid, direction, customer_id, supplier_id, doc_date, amount, created_at, updated_at) "
         "VALUES ('p', 'in', 1, 1, '2025-01-01', 100, 1, 1)",
         "CHECK constraint failed: (customer_id IS NULL) <> (supplier_id IS NULL)"},
        {"payment with no party", party,
         "INSERT INTO payments (uuid, direction, doc_date, amount, created_at, updated_at) "
         "VALUES ('p', 'in', '2025-01-01', 100, 1, 1)",
         "CHECK constraint failed: (customer_id IS NULL) <> (supplier_id IS NULL)"},
        {"refund paid out to a customer", party,
         "INSERT INTO payments (uuid, direction, customer_id, doc_date, amount, created_at, updated_at) "
         "VALUES ('p', 'out', 1, '2025-01-01', 100, 1, 1)",
         ""},
        {"credit is no payment mode", party,
         "INSERT INTO payments (uuid, direction, customer_id, doc_date, amount, mode, created_at, updated_at) "
         "VALUES ('p', 'in', 1, '2025-01-01', 100, 'credit', 1, 1)",
         "CHECK constraint failed: mode IN ('cash','upi','card','cheque','bank')"},
        {"allocation of a missing payment", "",
         "INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
         "VALUES (404, 'sales', 1, 100, 1)",
         "FOREIGN KEY constraint failed"},
        {"allocation to a missing sale",
         party + "INSERT INTO payments (id, uuid, direction, customer_id, doc_date, amount, created_at, updated_at) "
                 "VALUES (1, 'p', 'in', 1, '2025-01-01', 100, 1, 1);",
         "INSERT INTO payment_allocations (payment_id, document_table, document_id, amount, created_at) "
         "VALUES (1, 'sales', 404, 100, 1)",
         ""},
        {"unknown costing kind",
         "INSERT INTO products (id, uuid, name, base_unit_id, created_at, updated_at) VALUES (1, 'p', 'A', 1, 1, 1)",
         "INSERT INTO stock_movements (uuid, product_id, movement_type, doc_date, costing, created_at) "
         "VALUES ('m', 1, 'opening', '2025-01-01', 'lifo', 1)",
         "CHECK constraint failed: costing IN ('fixed','average','reverse')"},
        {"unknown bill discount kind", "",
         "INSERT INTO sales (uuid, doc_date, bill_discount_kind, created_at, updated_at) "
         "VALUES ('s', '2025-01-01', 'voucher', 1, 1)",
         "CHECK constraint failed: bill_discount_kind IN ('percent','amount')"},
        {"same invoice number twice",
         "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, created_at, updated_at) "
         "VALUES ('s1', 'sale', 'INV/1', '2025-01-01', 1, 1)",
         "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, created_at, updated_at) "
         "VALUES ('s2', 'sale', 'INV/1', '2025-01-01', 1, 1)",
         "UNIQUE constraint failed: sales.doc_type, sales.invoice_no"},
        {"a credit note may share the text",
         "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, created_at, updated_at) "
         "VALUES ('s1', 'sale', 'INV/1', '2025-01-01', 1, 1)",
         "INSERT INTO sales (uuid, doc_type, invoice_no, doc_date, created_at, updated_at) "
         "VALUES ('s2', 'sale_return', 'INV/1', '2025-01-01', 1, 1)",
         ""},
        {"declined is no partner status", "",
         "INSERT INTO trade_partners (uuid, org_id, name, direction, status, created_at, updated_at) "
         "VALUES ('t', 'org', 'W', 'supplier', 'declined', 1, 1)",
         "CHECK constraint failed: status IN ('pending', 'active', 'blocked')"},
        {"documents without remote id coexist",
         "INSERT INTO trade_partners (id, uuid, org_id, name, direction, created_at, updated_at) "
         "VALUES (1, 't', 'org', 'W', 'supplier', 1, 1);"
         "INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, payload_json, created_at, "
         "updated_at) VALUES ('d1', 1, 'outbound', 'requirement', '2025-01-01', '{}', 1, 1)",
         "INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, payload_json, created_at, "
         "updated_at) VALUES ('d2', 1, 'outbound', 'requirement', '2025-01-01', '{}', 1, 1)",
         ""},
        {"same remote id twice",
         "INSERT INTO trade_partners (id, uuid, org_id, name, direction, created_at, updated_at) "
         "VALUES (1, 't', 'org', 'W', 'supplier', 1, 1);"
         "INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, payload_json, created_at, "
         "updated_at, remote_id) VALUES ('d1', 1, 'inbound', 'invoice', '2025-01-01', '{}', 1, 1, 'r-1')",
         "INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, payload_json, created_at, "
         "updated_at, remote_id) VALUES ('d2', 1, 'inbound', 'invoice', '2025-01-01', '{}', 1, 1, 'r-1')",
         "UNIQUE constraint failed: partner_documents.remote_id"},
    };
    // Rows reuse ids such as 1 and uuids such as 'p', which would collide if they shared one
    // database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto db = open_db(dir.db_path());
        // A failed ASSERT leaves the whole test, so trouble here also skips the remaining rows.
        ASSERT_TRUE(db);
        ASSERT_TRUE(run_migrations(*db).ok());
        ASSERT_TRUE(seed::run(*db).ok());
        if (!c.setup.empty()) testing::exec(*db, c.setup);
        // The callback hands back the result of execute, so a refusal arrives in r as a value to
        // inspect. The allocation of payment 404 is refused only while foreign keys are enforced,
        // which SQLite sets per connection.
        auto r = db->read([&](Conn& conn) { return conn.execute(c.statement); });
        // The field is a C string, so a zero first character means that no error is expected.
        if (*c.error == '\0') {
            EXPECT_TRUE(r.ok()) << r.error().display();
        } else {
            // ASSERT rather than EXPECT, because the next check reads the error, which belongs to
            // a failed result.
            ASSERT_FALSE(r.ok());
            // For the repeated sku the full text is "Database error: UNIQUE constraint failed:
            // products.sku".
            EXPECT_EQ(r.error().display(), std::string("Database error: ") + c.error);
        }
    }
}

}  // namespace
}  // namespace ferovanta::database
