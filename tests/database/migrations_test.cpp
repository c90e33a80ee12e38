/*
 * Drives the schema migrations over throwaway database files and checks the version, schema, rows
 * and log they leave behind. The upgrade tests share one path: build a file at an older version,
 * insert rows with plain SQL that fits that version, take a snapshot as text, call run_migrations,
 * then compare the same queries again. Rows must go in after the build and before the run, since
 * the migrations' data steps only touch what is already there. The failure tests stop a run part
 * way and look for leftovers. Supplier bills get extra attention: stored keys are compared with
 * the program's own key function, and the duplicate check is exercised through the real purchase
 * service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "database/db.hpp"
#include "database/migrations.hpp"
#include "database/seed.hpp"
#include "services/purchases/create.hpp"
#include "support.hpp"
#include "util/text.hpp"

namespace ferovanta::database {
namespace {

using testing::apply_migration;
using testing::build_at_version;
using testing::count;
using testing::count_of;
using testing::exec;
using testing::LogCapture;
using testing::open_db;
using testing::schema_objects;
using testing::schema_shape;
using testing::TempDir;
using testing::user_version;

// Indexed by version minus one: kNames[0] belongs to version 1 and kNames[9] to version 10. Log
// lines and the rows of schema_migrations are both compared with these texts, so a new migration
// needs its name appended here, and a renamed one fails several tests at once.
const char* const kNames[] = {
    "initial_schema",
    "vouchers_and_sync_seams",
    "trade_network_wiring",
    "flat_and_bill_discounts",
    "refunds_costing_and_gst_registration",
    "supplier_registration_and_extra_discounts",
    "supplier_bill_key",
    "balance_indexes",
    "sale_buyer_and_bill_key",
    "bill_key_controls_and_marks",
};
// Follows the program's own constant, so the loops below grow with it. The literal 10 in
// MigrationsList is what makes a new migration fail there until this table of names has been
// extended.
constexpr std::int64_t kLatest = migrations::kLatestVersion;

// Reads only column 0, which is why callers glue several columns into one text with ||. In SQL a
// NULL operand makes the whole || result NULL, so nullable columns have to be wrapped in IFNULL by
// the caller. A failing query is recorded as a test failure and yields an empty list, which lets
// the calling test go on.
std::vector<std::string> strings(Db& db, const std::string& sql) {
    auto rows = db.read([&](Conn& c) { return c.query_all(sql, {}, [](const Row& r) { return r.get<std::string>(0); }); });
    EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().display());
    return rows.ok() ? rows.value() : std::vector<std::string>{};
}

// The purchases whose stored bill key is not the one the program gives their number: none is kept
// for no number or a blank one.
std::vector<std::int64_t> keys_unlike_the_programs(Db& db) {
    auto keyed = db.read([](Conn& c) {
        return c.query_all("SELECT id, supplier_invoice_no, supplier_invoice_key FROM purchases ORDER BY id", {},
                           [](const Row& r) {
                               return std::tuple{r.get<std::int64_t>(0), r.get<std::optional<std::string>>(1),
                                                 r.get<std::optional<std::string>>(2)};
                           });
    });
    EXPECT_TRUE(keyed.ok());
    // An empty result means that every key is right, so a failed read must not return one. No
    // purchase inserted here has the id -1, so callers that expect an empty list fail as well.
    if (!keyed.ok()) return {-1};
    std::vector<std::int64_t> wrong;
    for (const auto& [id, number, key] : keyed.value()) {
        // A missing number and one that the key function trims down to nothing both end as an
        // empty want, and the next line turns that into NULL.
        const std::string want = number ? util::bill_number_key(*number) : "";
        // Compares optionals, so a stored empty string counts as wrong where NULL is expected.
        // Number ' SB-7 ' wants 'sb-7'; number '   ' wants NULL.
        if (key != (want.empty() ? std::nullopt : std::optional<std::string>(want))) wrong.push_back(id);
    }
    return wrong;
}

// The reference for upgraded databases: the shape of a file that went through all migrations from
// version 0. The shape is copied out before the locals go, and db, declared after dir, is
// destroyed first, so the handle is released before the directory object.
std::vector<std::string> fresh_shape() {
    TempDir dir;
    auto db = open_db(dir.db_path());
    EXPECT_TRUE(run_migrations(*db).ok());
    return schema_shape(*db);
}

// Other tests rely on this numbering without checking it themselves: all()[8] is used as version
// 9, and kNames[v - 1] as the name of version v. A gap or a swap in the list would make them test
// the wrong step.
TEST(MigrationsList, VersionsAndNamesInOrder) {
    const auto& list = migrations::all();
    // Fatal on purpose: the loop below reads kNames[i] for every entry of the list, and a list
    // longer than the array would read past its end.
    ASSERT_EQ(list.size(), 10u);
    ASSERT_EQ(kLatest, 10);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].version, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(list[i].name, kNames[i]);
        EXPECT_FALSE(list[i].sql.empty());
    }
}

TEST(MigrationsRun, NewFileIsBroughtToTheLatestVersion) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    LogCapture log;
    auto from = run_migrations(*db);
    ASSERT_TRUE(from.ok()) << from.error().display();
    // run_migrations returns the version it found, not the one it reached, hence 0 for a new file.
    // The version reached is read back from the file on the next line.
    EXPECT_EQ(from.value(), 0);
    EXPECT_EQ(user_version(*db), kLatest);

    // The log tells the story in order.
    std::vector<std::string> expected{"current schema version: 0"};
    for (int v = 1; v <= kLatest; ++v) {
        expected.push_back(fmt::format("applying migration {} ({})", v, kNames[v - 1]));
        expected.push_back(fmt::format("migration {} applied", v));
    }
    // Each search starts where the previous hit ended, so a line that exists but comes too early
    // is reported as missing. The expected texts are closed after the number, by " (" or "
    // applied", so the line for migration 1 cannot match that of migration 10.
    std::size_t at = 0;
    for (const auto& line : expected) {
        const auto found = log.text().find(line, at);
        // Fatal because a miss leaves found at npos, and adding the line's length to that would
        // wrap round to a small offset and make the later searches meaningless.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log.text();
        at = found + line.size();
    }

    auto rows = db->read([](Conn& c) {
        return c.query_all("SELECT version, name, applied_at FROM schema_migrations ORDER BY version", {},
                           [](const Row& r) {
                               // The bound tells the unit: a current time in seconds is about a
                               // thousand times smaller and would fail, while one in milliseconds
                               // passes.
                               EXPECT_GT(r.get<std::int64_t>(2), 1'600'000'000'000);  // Unix milliseconds
                               return fmt::format("{} {}", r.get<std::int64_t>(0), r.get<std::string>(1));
                           });
    });
    ASSERT_TRUE(rows.ok());
    // Checked fatally before the loop indexes the rows by v - 1.
    ASSERT_EQ(rows.value().size(), static_cast<std::size_t>(kLatest));
    for (int v = 1; v <= kLatest; ++v) EXPECT_EQ(rows.value()[v - 1], fmt::format("{} {}", v, kNames[v - 1]));

    // Compared as an exact list, so a table added by a migration has to be entered here too, at
    // its place in the order SQLite returns. That order is by bytes, where the underscore precedes
    // the small letters: product_stock comes before products. SQLite's own sqlite_ tables are
    // filtered out.
    const std::vector<std::string> tables{
        "brands", "categories", "company_profile", "customers", "document_sequences", "expense_categories",
        "expenses", "outbox", "partner_documents", "partner_product_map", "payment_allocations", "payments",
        "product_barcodes", "product_stock", "products", "purchase_items", "purchases", "sale_items", "sales",
        "schema_migrations", "settings", "stock_movements", "suppliers", "sync_state", "tax_rates",
        "trade_partners", "units", "users"};
    EXPECT_EQ(strings(*db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                           "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
              tables);
    // Counts the tables that are not STRICT. In a STRICT table SQLite rejects a value that does
    // not fit the column's declared type instead of storing it as it is, and a migration that
    // creates or rebuilds a table without the keyword would lose that quietly.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                         "AND name NOT LIKE 'sqlite_%' AND strict = 0"),
              0);

    // Also exact and in byte order. The indexes SQLite makes by itself for UNIQUE and PRIMARY KEY
    // constraints are named sqlite_autoindex_ and are left out by the query, so only those created
    // by name have to be listed.
    std::vector<std::string> indexes{
        "idx_outbox_entity", "idx_outbox_unsynced", "idx_partner_docs_inbox", "idx_partner_docs_remote",
        "idx_product_barcodes_lookup", "idx_purchases_revised_from", "idx_sales_revised_from",
        "idx_trade_partners_remote", "ix_categories_parent", "ix_customers_name", "ix_customers_phone",
        "ix_expenses_category", "ix_expenses_date", "ix_payment_alloc_document", "ix_payment_alloc_payment",
        "ix_payments_customer_balance", "ix_payments_date", "ix_payments_supplier_balance",
        "ix_product_barcodes_product",
        "ix_products_active", "ix_products_brand", "ix_products_category", "ix_products_name",
        "ix_purchase_items_product", "ix_purchase_items_purchase", "ix_purchases_date", "ix_purchases_supplier_balance",
        "ix_purchases_supplier_bill", "ix_purchases_type", "ix_sale_items_product", "ix_sale_items_sale", "ix_sales_customer_balance", "ix_sales_date",
        "ix_sales_type", "ix_stock_movements_product", "ix_stock_movements_product_date",
        "ix_stock_movements_product_dated", "ix_stock_movements_reference", "ix_suppliers_name",
        "ix_suppliers_phone", "ux_brands_name", "ux_expense_categories_name", "ux_product_barcodes_code",
        "ux_products_barcode", "ux_products_sku", "ux_purchases_voucher", "ux_sales_invoice", "ux_units_name"};
    EXPECT_EQ(strings(*db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY name"),
              indexes);
    // Names tell unique from plain; idx_partner_docs_remote is the one unique idx_.
    EXPECT_EQ(strings(*db, "SELECT m.name FROM sqlite_master m, pragma_index_list(m.tbl_name) l "
                           "WHERE m.type = 'index' AND l.name = m.name AND l.\"unique\" = 1 "
                           "AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name"),
              (std::vector<std::string>{"idx_partner_docs_remote", "ux_brands_name", "ux_expense_categories_name",
                                        "ux_product_barcodes_code", "ux_products_barcode", "ux_products_sku",
                                        "ux_purchases_voucher", "ux_sales_invoice", "ux_units_name"}));

    // The migration's own GST rates, before any seed.
    EXPECT_EQ(strings(*db, "SELECT id || ' ' || name || ' ' || rate || ' ' || length(uuid) || ' ' || "
                           "(uuid GLOB '*[^0-9a-f]*') || ' ' || (created_at % 1000) FROM tax_rates ORDER BY id"),
              (std::vector<std::string>{"1 GST 3% 300 32 0 0", "2 GST 40% 4000 32 0 0"}));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

TEST(MigrationsRun, DatabaseAtTheLatestVersionIsLeftAlone) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(run_migrations(*db).ok());
    const auto before = schema_objects(*db);
    // Takes the time each migration was applied along with its version. A run that deleted and
    // wrote the same rows again would leave the versions alike but change the times.
    const auto applied = strings(*db, "SELECT version || ':' || applied_at FROM schema_migrations ORDER BY version");
    LogCapture log;
    auto from = run_migrations(*db);
    ASSERT_TRUE(from.ok());
    EXPECT_EQ(from.value(), kLatest);
    EXPECT_NE(log.text().find(fmt::format("current schema version: {}", kLatest)), std::string::npos);
    EXPECT_EQ(count_of(log.text(), "applying migration"), 0u);
    // Broader than the count before it: "applied" is no part of "applying", so this one catches a
    // completion line that was logged without its start line.
    EXPECT_EQ(count_of(log.text(), "applied"), 0u);
    EXPECT_EQ(schema_objects(*db), before);
    EXPECT_EQ(strings(*db, "SELECT version || ':' || applied_at FROM schema_migrations ORDER BY version"), applied);
}

// A database written by a newer release is opened as it is: nothing runs and nothing is refused.
TEST(MigrationsRun, DatabaseAboveTheLatestVersionIsOpenedUnchanged) {
    // One above the newest known version, 11 at present, is enough to stand for any later release.
    const std::int64_t newer = kLatest + 1;
    TempDir dir;
    {
        // The inner block closes this connection before the file is opened again, so what the
        // second one sees has come from the file and not from state held by the first.
        auto db = open_db(dir.db_path());
        ASSERT_TRUE(run_migrations(*db).ok());
        ASSERT_TRUE(seed::run(*db).ok());
        // The extra table is foreign to every migration here. With it in the snapshot, the later
        // comparison also shows that unknown tables are neither dropped nor altered.
        exec(*db, fmt::format("CREATE TABLE from_a_newer_release (id INTEGER PRIMARY KEY) STRICT; "
                              "PRAGMA user_version={};",
                              newer));
    }
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    const auto before = schema_objects(*db);
    LogCapture log;
    auto from = run_migrations(*db);
    ASSERT_TRUE(from.ok()) << from.error().display();
    EXPECT_EQ(from.value(), newer);
    // Seeding follows the migrations on start in this order, so it has to cope with such a file as
    // well. The schema comparison below comes after it and covers both calls.
    EXPECT_TRUE(seed::run(*db).ok());
    EXPECT_EQ(user_version(*db), newer);
    EXPECT_EQ(schema_objects(*db), before);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM schema_migrations"), kLatest);
    EXPECT_NE(log.text().find(fmt::format("current schema version: {}", newer)), std::string::npos);
    EXPECT_EQ(count_of(log.text(), "applying migration"), 0u);

    // Even an empty file that claims a newer version gets no tables of ours.
    TempDir other;
    {
        // The decision rests on user_version and not on which tables exist. Here the version is 11
        // and there are no tables, and sqlite_master must remain empty, so not even
        // schema_migrations may be created on the way.
        auto blank = open_db(other.db_path());
        exec(*blank, fmt::format("PRAGMA user_version={}", newer));
        auto from_newer = run_migrations(*blank);
        ASSERT_TRUE(from_newer.ok());
        EXPECT_EQ(from_newer.value(), newer);
        EXPECT_EQ(count(*blank, "SELECT COUNT(*) FROM sqlite_master"), 0);
    }
}

// Rows that an older release could have written at any version from 1 to 5.
void insert_older_books(Db& db) {
    // Names only columns that exist at version 1, so one script fits every version the tests
    // build; columns added later take their defaults. Quantities are in thousandths and tax rates
    // in hundredths of a percent: purchase 61 holds 10000 at rate 500, which makes 5000, and 18 %
    // on top gives its total of 5900. Fixed ids with gaps make a renumbered row easy to notice.
    // The rows with odd references, such as movement 106 that names purchase 999, exercise
    // branches of migration 5.
    exec(db, R"sql(
INSERT INTO company_profile (id, uuid, name, created_at, updated_at) VALUES (1, 'co-1', 'Old Shop', 10, 10);
INSERT INTO units (id, uuid, name, symbol, created_at, updated_at) VALUES (7, 'u-7', 'Pieces', 'Pcs', 10, 10);
INSERT INTO tax_rates (id, uuid, name, rate, created_at, updated_at, deleted_at) VALUES
    (13, 't-13', 'GST 18%', 1800, 10, 10, NULL),
    (14, 't-14', 'Three percent', 300, 10, 10, NULL),
    (15, 't-15', 'GST 40% (old)', 4000, 10, 10, 99);
INSERT INTO products (id, uuid, name, base_unit_id, tax_rate_id, created_at, updated_at)
    VALUES (11, 'p-11', 'Door hinge', 7, 13, 10, 10);
INSERT INTO customers (id, uuid, name, created_at, updated_at) VALUES (21, 'c-21', 'Ravi', 10, 10);
INSERT INTO suppliers (id, uuid, name, created_at, updated_at) VALUES (31, 's-31', 'Jain Traders', 10, 10);
INSERT INTO sales (id, uuid, customer_id, invoice_no, doc_date, subtotal, total, paid_amount, payment_mode,
                   created_at, updated_at)
    VALUES (41, 'sa-41', 21, 'INV/24-25/0001', '2024-05-01', 10000, 11800, 11800, 'cash', 10, 10);
INSERT INTO sale_items (id, uuid, sale_id, product_id, unit_id, quantity, base_quantity, rate, taxable_value,
                        tax_rate, line_total, created_at)
    VALUES (51, 'si-51', 41, 11, 7, 1000, 1000, 10000, 10000, 1800, 11800, 10);
INSERT INTO purchases (id, uuid, supplier_id, voucher_no, doc_date, total, paid_amount, created_at, updated_at)
    VALUES (61, 'pu-61', 31, 'PUR/24-25/0001', '2024-04-01', 5900, 5900, 10, 10),
           (62, 'pu-62', 31, 'PUR/24-25/0002', '2024-04-02', 1180, 0, 10, 10);
INSERT INTO purchase_items (id, uuid, purchase_id, product_id, unit_id, quantity, base_quantity, rate,
                            created_at)
    VALUES (71, 'pi-71', 61, 11, 7, 10000, 10000, 500, 10),
           (72, 'pi-72', 62, 11, 7, 2000, 2000, 500, 10);
INSERT INTO payments (id, uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode,
                      created_at, updated_at)
    VALUES (81, 'pay-81', 'in', 21, NULL, 'RCP/24-25/0001', '2024-05-01', 11800, 'cash', 10, 10),
           (82, 'pay-82', 'out', NULL, 31, 'PAY/24-25/0001', '2024-04-01', 5900, 'upi', 10, 10);
INSERT INTO payment_allocations (id, payment_id, document_table, document_id, amount, created_at)
    VALUES (91, 81, 'sales', 41, 11800, 10), (92, 82, 'purchases', 61, 5900, 10);
INSERT INTO stock_movements (id, uuid, product_id, movement_type, reference_table, reference_id, doc_date,
                             quantity_in, quantity_out, rate, created_at)
    VALUES (101, 'm-101', 11, 'opening', 'products', 11, '2024-04-01', 5000, 0, 400, 10),
           (102, 'm-102', 11, 'purchase', 'purchases', 61, '2024-04-01', 10000, 0, 500, 10),
           (103, 'm-103', 11, 'sale', 'sales', 41, '2024-05-01', 0, 1000, 450, 10),
           (104, 'm-104', 11, 'adjustment', NULL, NULL, '2024-05-02', 2000, 0, 420, 10),
           (105, 'm-105', 11, 'adjustment', 'purchases', 61, '2024-05-03', 0, 3000, 460, 10),
           (106, 'm-106', 11, 'adjustment', 'purchases', 999, '2024-05-04', 0, 1000, 470, 10),
           (107, 'm-107', 11, 'adjustment', NULL, NULL, '2024-05-05', 0, 500, 430, 10);
INSERT INTO expense_categories (id, uuid, name, created_at, updated_at) VALUES (5, 'e-5', 'Rent', 10, 10);
INSERT INTO expenses (id, uuid, category_id, doc_date, amount, created_at, updated_at)
    VALUES (8, 'x-8', 5, '2024-05-01', 100000, 10, 10);
INSERT INTO settings (key, value, updated_at) VALUES ('seeded', '1', 10);
)sql");
}

// Starts once from each version below the latest, so each migration is met both as the first step
// over filled tables and as a later one. The expected results are the same for all starting
// points, except for the data steps of migration 5 at the end.
TEST(MigrationsUpgrade, OlderVersionsReachTheLatestKeepingIdsAndFillingNewColumns) {
    // Computed once, before the loop, because it does not depend on the starting version.
    const auto expected_shape = fresh_shape();
    for (std::int64_t n = 1; n < kLatest; ++n) {
        SCOPED_TRACE(fmt::format("from version {}", n));
        TempDir dir;
        auto db = open_db(dir.db_path());
        ASSERT_TRUE(db);
        build_at_version(*db, n);
        ASSERT_EQ(user_version(*db), n);
        insert_older_books(*db);
        // A release from version 9 on writes the buyer's GSTIN with every sale ('' for none).
        if (n >= 9) exec(*db, "UPDATE sales SET buyer_gstin = ''");

        // Begins after the build, so a line about a version up to n can only stem from the run
        // under test.
        LogCapture log;
        auto from = run_migrations(*db);
        ASSERT_TRUE(from.ok()) << from.error().display();
        EXPECT_EQ(from.value(), n);
        EXPECT_EQ(user_version(*db), kLatest);
        EXPECT_NE(log.text().find(fmt::format("current schema version: {}", n)), std::string::npos);
        // Exactly the later migrations, in order.
        std::size_t at = 0;
        for (int v = 1; v <= kLatest; ++v) {
            const std::string line = fmt::format("applying migration {} ({})", v, kNames[v - 1]);
            // A migration already in the file must not be announced again. Starting at version 3,
            // the lines for 1 to 3 must be absent and those for 4 to 10 present in rising order.
            if (v <= n) {
                EXPECT_EQ(log.text().find(line), std::string::npos) << line;
                continue;
            }
            const auto found = log.text().find(line, at);
            ASSERT_NE(found, std::string::npos) << line;
            // Leaving the position at the start of the hit is enough here, because every version's
            // line differs from the next.
            at = found;
        }
        // All rows are joined into one text, so a missing, doubled or misnamed entry shows up in a
        // single comparison. The inner ordered query fixes the order in which group_concat meets
        // the rows. The text starts "1 initial_schema, 2 vouchers_and_sync_seams".
        EXPECT_EQ(strings(*db, "SELECT group_concat(version || ' ' || name, ', ') FROM "
                               "(SELECT * FROM schema_migrations ORDER BY version)"),
                  (std::vector<std::string>{[] {
                      std::string all;
                      for (int v = 1; v <= kLatest; ++v) all += fmt::format("{}{} {}", v > 1 ? ", " : "", v, kNames[v - 1]);
                      return all;
                  }()}));

        // The schema ends exactly as a new database's.
        EXPECT_EQ(schema_shape(*db), expected_shape);

        // Every row keeps its id and values.
        const std::pair<const char*, const char*> ids[] = {
            {"units", "7"},          {"products", "11"},       {"customers", "21"},
            {"suppliers", "31"},     {"sales", "41"},          {"sale_items", "51"},
            {"purchases", "61,62"},  {"purchase_items", "71,72"}, {"payments", "81,82"},
            {"payment_allocations", "91,92"}, {"stock_movements", "101,102,103,104,105,106,107"},
            {"expense_categories", "5"},      {"expenses", "8"},  {"company_profile", "1"},
        };
        // Ids matter beyond the foreign keys: payment_allocations and stock_movements point at
        // their documents by table name and number, which no foreign key can guard. A table
        // rebuilt with new ids would pass the foreign key check and still attach payments to the
        // wrong bill. IFNULL turns the NULL that group_concat gives for an emptied table into a
        // readable mismatch.
        for (const auto& [table, want] : ids) {
            EXPECT_EQ(strings(*db, fmt::format("SELECT IFNULL(group_concat(id), '') FROM (SELECT id FROM {} "
                                               "ORDER BY id)",
                                               table)),
                      std::vector<std::string>{want})
                << table;
        }
        // The pieces run together without separators. "in21-11800cashnull" is direction in,
        // customer 21, no supplier, amount 11800, mode cash and no creator; "out-315900upinull" is
        // direction out, no customer, supplier 31, amount 5900, mode upi and no creator.
        EXPECT_EQ(strings(*db, "SELECT direction || IFNULL(customer_id, '-') || IFNULL(supplier_id, '-') || amount "
                               "|| mode || IFNULL(created_by, 'null') FROM payments ORDER BY id"),
                  (std::vector<std::string>{"in21-11800cashnull", "out-315900upinull"}));
        // Read as payment 81, table sales, document 41, amount 11800, then payment 82, table
        // purchases, document 61, amount 5900.
        EXPECT_EQ(strings(*db, "SELECT payment_id || document_table || document_id || amount FROM "
                               "payment_allocations ORDER BY id"),
                  (std::vector<std::string>{"81sales4111800", "82purchases615900"}));
        // The rebuilt allocations point at the rebuilt payments.
        EXPECT_EQ(strings(*db, "SELECT \"table\" FROM pragma_foreign_key_list('payment_allocations')"),
                  std::vector<std::string>{"payments"});
        // A rebuilt table must still satisfy the rows that refer to it, and this looks at all
        // tables at once after the last step.
        EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

        // Columns of the later scripts describe the older rows.
        const std::pair<const char*, const char*> filled[] = {
            {"SELECT bill_discount_kind || bill_discount_percent || bill_discount_amount || "
             "IFNULL(bill_discount_extra, 'null') || IFNULL(cancelled_at, 'null') || IFNULL(revised_from_id, 'null') "
             "FROM sales",
             "amount00nullnullnull"},
            {"SELECT bill_discount_kind || bill_discount_percent || bill_discount_amount || "
             "IFNULL(bill_discount_extra, 'null') FROM purchases WHERE id = 61",
             "amount00null"},
            {"SELECT discount_kind || bill_discount_amount FROM sale_items", "percent0"},
            {"SELECT group_concat(discount_kind || bill_discount_amount) FROM purchase_items", "percent0,percent0"},
            // A shop of no state and a customer of none: no place to keep, and no GSTIN.
            {"SELECT IFNULL(place_of_supply_state, 'null') || '|' || buyer_gstin FROM sales", "null|"},
            {"SELECT gst_registration FROM suppliers", "regular"},
            {"SELECT gst_registration FROM customers", "regular"},
            {"SELECT gst_registration || IFNULL(books_locked_until, 'null') || IFNULL(invoice_terms, 'null') || name "
             "FROM company_profile",
             "regularnullnullOld Shop"},
        };
        // Each query returns exactly one row, either because its table holds one, because an id is
        // given, or because group_concat joins the rows. The wanted texts do not depend on n: a
        // column already there at the build takes its default on insert, a later one is filled by
        // its migration, and both must agree.
        for (const auto& [sql, want] : filled) EXPECT_EQ(strings(*db, sql), std::vector<std::string>{want}) << sql;

        // From version 5 on, the data steps ran during the build over empty tables, before the old
        // rows were inserted, so there is nothing of theirs to see. Below that, purchase 61 gets
        // its mode 'upi' from payment 82, which allocation 92 ties to it. Purchase 62 has no
        // allocation and keeps NULL.
        if (n < 5) {
            // Migration 5's data steps ran over these rows.
            EXPECT_EQ(strings(*db, "SELECT id || ':' || IFNULL(payment_mode, 'null') FROM purchases ORDER BY id"),
                      (std::vector<std::string>{"61:upi", "62:null"}));
            // Stock coming in is 'fixed' and keeps its rate, as 101, 102 and 104 show. Stock going
            // out is 'average' for the sale 103 and the plain adjustment 107. An outgoing
            // adjustment that names a purchase is 'reverse': 105 goes from 460 to 500, the rate at
            // which purchase 61 brought the product in, while 106 names purchase 999, which does
            // not exist, and so keeps its own 470.
            EXPECT_EQ(strings(*db, "SELECT id || ':' || costing || ':' || rate FROM stock_movements ORDER BY id"),
                      (std::vector<std::string>{"101:fixed:400", "102:fixed:500", "103:average:450", "104:fixed:420",
                                                "105:reverse:500", "106:reverse:470", "107:average:430"}));
            // A live 3 % rate of any name stops the insert; a deleted 40 % one does not.
            EXPECT_EQ(strings(*db, "SELECT id || ' ' || name || ' ' || rate || ' ' || length(uuid) FROM tax_rates "
                                   "ORDER BY id"),
                      (std::vector<std::string>{"13 GST 18% 1800 4", "14 Three percent 300 4",
                                                "15 GST 40% (old) 4000 4", "16 GST 40% 4000 32"}));
        }
    }
}

// The supplier-bill check as the books at version 6 ran it.
constexpr const char* kCheckAtSix =
    "SELECT COALESCE(voucher_no, '') FROM purchases "
    "WHERE supplier_id = ?1 AND doc_type = 'purchase' AND status <> 'cancelled' AND deleted_at IS NULL "
    "AND supplier_invoice_no IS NOT NULL AND TRIM(supplier_invoice_no) = TRIM(?2) COLLATE NOCASE LIMIT 1";

// What the supplier-bill check answers for a new bill from `supplier` numbered `number`: the
// voucher it clashes with, or "" when the bill would be taken. The bill is always rolled back.
std::string check_after(Db& db, std::int64_t supplier, const std::string& number) {
    services::purchases::PurchaseInput in;
    in.supplier_id = supplier;
    in.doc_date = "2026-05-10";
    in.supplier_invoice_no = number;
    // Product 11 and unit 7 come from insert_older_books, so this helper works only on a book
    // filled by it. Quantity 1000 is one piece.
    in.items.push_back({11, 7, 1000, 500, services::DiscountKind::Percent, 0, 0});
    std::string answer;
    // Returning an error is what undoes the write, so the callback reports one even when the bill
    // was accepted. A refusal by create_purchase leaves through FV_CHECK first and carries its own
    // message, which lets the text alone tell the two outcomes apart. Several probes can therefore
    // run on one book without clashing with each other.
    const Status s = db.write([&](Tx& tx) -> Status {
        FV_CHECK(services::purchases::create_purchase(tx, in, false, {}));
        return AppError::message("taken");
    });
    const std::string text = s.ok() ? "committed" : s.error().display();
    // Built from the number as the program shows it and not as it was typed, since the probes
    // contain tabs and invisible characters around the number.
    const std::string refusal =
        fmt::format("Bill {} from this supplier is already entered as ", util::bill_number_shown(number));
    if (text == "taken") return "";
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the refusal. What remains after it is the voucher: "... already entered as
    // PUR/24-25/0003" gives "PUR/24-25/0003".
    if (text.rfind(refusal, 0) == 0) return text.substr(refusal.size());
    // Reached when the bill failed for some other reason, such as a missing product. Without this
    // an unrelated error could pass for an answer; "?" equals no voucher and not the empty text
    // either.
    ADD_FAILURE() << number << ": " << text;
    return "?";
}

// Asks the old query directly, because the service code in this program needs columns that a book
// at version 6 does not have yet. No matching row gives "", the same answer as check_after uses
// for a bill that would be taken.
std::string check_at_six(Db& db, std::int64_t supplier, const std::string& number) {
    auto r = db.read([&](Conn& c) { return c.query_optional_value<std::string>(kCheckAtSix, {supplier, number}); });
    EXPECT_TRUE(r.ok());
    return r.ok() && r.value() ? *r.value() : "";
}

// A book made at version 6 keeps every bill through migration 7, each bill gets the key the
// program itself would give its number, and the supplier-bill check answers as it did, now also
// for numbers that other white space surrounds.
TEST(MigrationsUpgrade, SupplierBillsAreKeyedAndTheCheckAnswersAsBefore) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    // The last version before supplier_bill_key, so the key column is added and filled over the
    // bills inserted next.
    build_at_version(*db, 6);
    insert_older_books(*db);
    // Bills 63, 64 and 70 are live ones that differ in what surrounds the number. Bills 65 to 69
    // each miss one condition of the check: cancelled, a return, deleted, a blank number, no
    // supplier. The last statement adds ids 100 to 124 under a supplier of their own, so they
    // cannot answer a probe meant for supplier 31. Each wraps its number in one white space
    // character: n = 0 stores a tab, 'Ws-0' and a tab.
    exec(*db, R"sql(
INSERT INTO suppliers (id, uuid, name, created_at, updated_at) VALUES (32, 's-32', 'Rao and Sons', 10, 10);
INSERT INTO purchases (id, uuid, doc_type, supplier_id, voucher_no, supplier_invoice_no, doc_date, status,
                       created_at, updated_at, deleted_at) VALUES
    (63, 'pu-63', 'purchase', 31, 'PUR/24-25/0003', ' SB-7 ', '2024-04-03', 'confirmed', 10, 10, NULL),
    (64, 'pu-64', 'purchase', 31, 'PUR/24-25/0004', char(9) || 'sb-8' || char(10), '2024-04-04', 'confirmed',
     10, 10, NULL),
    (65, 'pu-65', 'purchase', 31, 'PUR/24-25/0005', 'SB-9', '2024-04-05', 'cancelled', 10, 10, NULL),
    (66, 'pu-66', 'purchase_return', 31, 'PRET/24-25/0001', 'SB-10', '2024-04-06', 'confirmed', 10, 10, NULL),
    (67, 'pu-67', 'purchase', 31, 'PUR/24-25/0006', 'SB-11', '2024-04-07', 'confirmed', 10, 10, 20),
    (68, 'pu-68', 'purchase', 31, 'PUR/24-25/0007', '   ', '2024-04-08', 'confirmed', 10, 10, NULL),
    (69, 'pu-69', 'purchase', NULL, 'PUR/24-25/0008', 'SB-12', '2024-04-09', 'confirmed', 10, 10, NULL),
    (70, 'pu-70', 'purchase', 31, 'PUR/24-25/0009', char(12288) || 'ÜNI-1' || char(160), '2024-04-10', 'confirmed',
     10, 10, NULL);
-- One bill for each White_Space character, on both sides of its number.
WITH ws(n, cp) AS (VALUES (0, 9), (1, 10), (2, 11), (3, 12), (4, 13), (5, 32), (6, 133), (7, 160), (8, 5760),
    (9, 8192), (10, 8193), (11, 8194), (12, 8195), (13, 8196), (14, 8197), (15, 8198), (16, 8199), (17, 8200),
    (18, 8201), (19, 8202), (20, 8232), (21, 8233), (22, 8239), (23, 8287), (24, 12288))
INSERT INTO purchases (id, uuid, doc_type, supplier_id, voucher_no, supplier_invoice_no, doc_date, created_at,
                       updated_at)
SELECT 100 + n, 'pu-ws-' || n, 'purchase', 32, 'PUR/24-25/1' || printf('%03d', n),
       char(cp) || 'Ws-' || n || char(cp), '2024-04-11', 10, 10 FROM ws;
)sql");
    // The key is left out, since it does not exist at version 6 and filling it is the very change
    // expected. quote() shows the stored number exactly, with its spaces, and makes NULL differ
    // from a blank text.
    const std::string rows_sql =
        "SELECT group_concat(row, ';') FROM (SELECT id || '|' || doc_type || '|' || IFNULL(supplier_id, '-') || '|' || "
        "IFNULL(voucher_no, '-') || '|' || quote(supplier_invoice_no) || '|' || status || '|' || "
        "IFNULL(deleted_at, '-') || '|' || total AS row FROM purchases ORDER BY id)";
    const auto rows_before = strings(*db, rows_sql);
    // Two bills from the older books, eight listed one by one and twenty-five from the white space
    // list.
    ASSERT_EQ(count(*db, "SELECT COUNT(*) FROM purchases"), 35);

    // at_six and after differ only where white space other than the plain space is involved.
    // SQLite's TRIM with one argument strips spaces alone, so "\tSB-7" missed ' SB-7 ' before and
    // finds it now. NOCASE folds ASCII letters only and the key does likewise, so "üni-1" still
    // does not meet the stored 'ÜNI-1', whereas "Üni-1" does.
    const struct {
        const char* what;
        std::int64_t supplier;
        std::string number;
        std::string at_six, after;
    } probes[] = {
        {"the same number", 31, "SB-7", "PUR/24-25/0003", "PUR/24-25/0003"},
        {"other case and spaces", 31, "  sb-7 ", "PUR/24-25/0003", "PUR/24-25/0003"},
        {"a tab before it", 31, "\tSB-7", "", "PUR/24-25/0003"},
        {"stored with a tab and a newline", 31, "SB-8", "", "PUR/24-25/0004"},
        {"stored between an ideographic and a no-break space", 31, "\u00a0Üni-1", "", "PUR/24-25/0009"},
        {"a cancelled bill's number", 31, "SB-9", "", ""},
        {"a debit note's number", 31, "SB-10", "", ""},
        {"a deleted bill's number", 31, "SB-11", "", ""},
        {"a bill without a supplier", 31, "SB-12", "", ""},
        {"another supplier", 32, "SB-7", "", ""},
        {"another number", 31, "SB-70", "", ""},
        {"a letter beyond ASCII in another case", 31, "üni-1", "", ""},
    };
    // Has to run before the upgrade: it establishes that the old answers in the table are what the
    // book really gave, so the comparison afterwards has a proven starting point.
    for (const auto& p : probes) EXPECT_EQ(check_at_six(*db, p.supplier, p.number), p.at_six) << p.what;

    ASSERT_TRUE(run_migrations(*db).ok());
    EXPECT_EQ(user_version(*db), kLatest);
    // Every row as it was.
    EXPECT_EQ(strings(*db, rows_sql), rows_before);
    // Covers cancelled, deleted and supplierless bills too, because the key depends on the number
    // alone and the check applies its other conditions separately.
    EXPECT_EQ(keys_unlike_the_programs(*db), std::vector<std::int64_t>{});
    // GLOB respects case and must match the whole text, so a key counts only if the leading white
    // space is gone and 'Ws' became 'ws'. The trailing star would accept anything left at the end;
    // that side is covered by the comparison just above.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM purchases WHERE supplier_invoice_key GLOB 'ws-[0-9]*'"), 25);
    EXPECT_EQ(strings(*db, "SELECT supplier_invoice_key FROM purchases WHERE id = 70"),
              std::vector<std::string>{"Üni-1"});

    for (const auto& p : probes) EXPECT_EQ(check_after(*db, p.supplier, p.number), p.after) << p.what;
    // Taken once more after the probes, which proves that each trial bill was rolled back.
    EXPECT_EQ(strings(*db, rows_sql), rows_before);
}

// A failing migration (here made to fail after its script, row and version have all run) leaves
// the database at the version before it, with no trace of its own schema; the next run resumes.
TEST(MigrationsFailure, FailedMigrationLeavesThePreviousVersionAndNoPartialSchema) {
    const auto expected_shape = fresh_shape();
    for (std::int64_t k = 1; k <= kLatest; ++k) {
        SCOPED_TRACE(fmt::format("failing migration {}", k));
        // The reference is built the ordinary way up to the version before the failure. For k = 1
        // that is version 0, a file without any tables.
        TempDir reference_dir;
        auto reference = open_db(reference_dir.db_path());
        build_at_version(*reference, k - 1);

        TempDir dir;
        auto db = open_db(dir.db_path());
        ASSERT_TRUE(db);
        LogCapture log;
        int hook_calls = 0;
        // The hook is called once per migration, after its script and bookkeeping but before the
        // commit, so an error returned here fails the migration at the latest possible moment.
        // That is the hardest case for the rollback, since everything has already been written.
        auto from = run_migrations(*db, [&](Conn& conn, const migrations::Migration& m) -> Status {
            ++hook_calls;
            // Inside the migration's transaction everything of it is in place.
            auto v = migrations::schema_version(conn);
            // Asked through the connection handed in, which sees its own uncommitted version.
            EXPECT_TRUE(v.ok() && v.value() == m.version);
            if (m.version == k) return AppError::database("disk I/O error");
            return {};
        });
        ASSERT_FALSE(from.ok());
        EXPECT_EQ(from.error().display(), "Database error: disk I/O error");
        // Called for migrations 1 to k and not after, so the run stops at the first failure. The
        // earlier ones had committed separately, which is why the version below is k - 1 and not
        // 0.
        EXPECT_EQ(hook_calls, k);
        EXPECT_EQ(user_version(*db), k - 1);
        // Compares the stored objects of both files, so a table that the failed script had
        // created, dropped or rebuilt would show.
        EXPECT_EQ(schema_objects(*db), schema_objects(*reference));
        // Autocommit is on only when no transaction is open. If the failed one were left hanging,
        // later writes on this connection would join it and be lost with it.
        EXPECT_TRUE(db->lock()->is_autocommit());
        // With k = 1 the rollback also takes schema_migrations away, and counting its rows would
        // be an error by itself.
        if (k > 1) {
            EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM schema_migrations"), k - 1);
        }
        EXPECT_NE(log.text().find(fmt::format("applying migration {} ({})", k, kNames[k - 1])), std::string::npos);
        // The completion line may be logged only once the migration has held, so a reader of the
        // log can trust it. The start line is there in either case and names the step that failed.
        EXPECT_EQ(log.text().find(fmt::format("migration {} applied", k)), std::string::npos);

        // Runs on the same connection and without the hook. It must take up at version k - 1 and
        // end with the same shape as a new file, so the aborted attempt leaves nothing that
        // hinders a second one.
        auto resumed = run_migrations(*db);
        ASSERT_TRUE(resumed.ok()) << resumed.error().display();
        EXPECT_EQ(resumed.value(), k - 1);
        EXPECT_EQ(user_version(*db), kLatest);
        EXPECT_EQ(schema_shape(*db), expected_shape);
    }
}

// The balance indexes come over a book of version 6 without changing a row or a balance, and the
// balances are then read from the indexes alone.
TEST(MigrationsUpgrade, BalanceIndexesKeepEveryRowAndEveryBalance) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    // Two versions before the balance indexes, so the book also passes through the bill key
    // migration on the way.
    build_at_version(*db, 6);
    // Holds rows that must count and rows that must not: sale 43 is cancelled, sale 44 and payment
    // 83 are deleted, and sale 45 has no customer. Customer 22 is deleted but still has an opening
    // balance and a live sale.
    exec(*db, R"sql(
INSERT INTO customers (id, uuid, name, opening_balance, created_at, updated_at, deleted_at) VALUES
    (21, 'c-21', 'Ravi', 50000, 10, 10, NULL), (22, 'c-22', 'Gone', 700, 10, 10, 99);
INSERT INTO suppliers (id, uuid, name, opening_balance, created_at, updated_at) VALUES
    (31, 's-31', 'Jain Traders', 1000, 10, 10);
INSERT INTO sales (id, uuid, doc_type, customer_id, invoice_no, doc_date, total, status, created_at, updated_at,
                   deleted_at) VALUES
    (41, 'sa-41', 'sale', 21, 'INV/1', '2026-05-01', 11800, 'confirmed', 10, 10, NULL),
    (42, 'sa-42', 'sale_return', 21, 'CRN/1', '2026-05-02', 1180, 'confirmed', 10, 10, NULL),
    (43, 'sa-43', 'sale', 21, 'INV/2', '2026-05-03', 99900, 'cancelled', 10, 10, NULL),
    (44, 'sa-44', 'sale', 21, 'INV/3', '2026-05-04', 77700, 'confirmed', 10, 10, 5),
    (45, 'sa-45', 'sale', NULL, 'INV/4', '2026-05-05', 500, 'confirmed', 10, 10, NULL),
    (46, 'sa-46', 'sale', 22, 'INV/5', '2026-05-06', 300, 'confirmed', 10, 10, NULL);
INSERT INTO purchases (id, uuid, doc_type, supplier_id, voucher_no, doc_date, total, status, created_at, updated_at)
    VALUES (61, 'pu-61', 'purchase', 31, 'PUR/1', '2026-05-01', 5900, 'confirmed', 10, 10),
           (62, 'pu-62', 'purchase_return', 31, 'DBN/1', '2026-05-02', 590, 'confirmed', 10, 10);
INSERT INTO payments (id, uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, created_at,
                      updated_at, deleted_at) VALUES
    (81, 'pa-81', 'in', 21, NULL, 'RCP/1', '2026-05-03', 2000, 10, 10, NULL),
    (82, 'pa-82', 'out', 21, NULL, 'RFD/1', '2026-05-04', 300, 10, 10, NULL),
    (83, 'pa-83', 'in', 21, NULL, 'RCP/2', '2026-05-05', 4000, 10, 10, 7),
    (84, 'pa-84', 'out', NULL, 31, 'PAY/1', '2026-05-05', 1000, 10, 10, NULL);
)sql");
    // The first three texts dump the rows and the last two sum balances. The code below picks the
    // sums by position, as dumps[3] and dumps[4], so a new query belongs at the end.
    const char* const dumps[] = {
        "SELECT group_concat(id || customer_id || doc_type || status || total || IFNULL(deleted_at, '-')) FROM "
        "(SELECT * FROM sales ORDER BY id)",
        "SELECT group_concat(id || supplier_id || doc_type || total) FROM (SELECT * FROM purchases ORDER BY id)",
        "SELECT group_concat(id || direction || IFNULL(customer_id, '-') || IFNULL(supplier_id, '-') || amount) FROM "
        "(SELECT * FROM payments ORDER BY id)",
        // The balances as the reports and the dashboard sum them.
        "SELECT group_concat(id || ':' || (opening_balance + COALESCE((SELECT SUM(CASE WHEN doc_type = 'sale' THEN "
        "total WHEN doc_type = 'sale_return' THEN -total ELSE 0 END) FROM sales WHERE customer_id = c.id AND "
        "deleted_at IS NULL AND status <> 'cancelled'), 0) - COALESCE((SELECT SUM(CASE WHEN direction = 'in' THEN "
        "amount ELSE -amount END) FROM payments WHERE customer_id = c.id AND deleted_at IS NULL), 0))) "
        "FROM (SELECT * FROM customers ORDER BY id) c",
        "SELECT group_concat(id || ':' || (opening_balance + COALESCE((SELECT SUM(CASE WHEN doc_type = 'purchase' "
        "THEN total WHEN doc_type = 'purchase_return' THEN -total ELSE 0 END) FROM purchases WHERE supplier_id = s.id "
        "AND deleted_at IS NULL AND status <> 'cancelled'), 0) - COALESCE((SELECT SUM(CASE WHEN direction = 'out' "
        "THEN amount ELSE -amount END) FROM payments WHERE supplier_id = s.id AND deleted_at IS NULL), 0))) "
        "FROM (SELECT * FROM suppliers ORDER BY id) s",
    };
    std::vector<std::vector<std::string>> before;
    for (const char* sql : dumps) before.push_back(strings(*db, sql));
    // Customer 21 starts at 50000, adds sale 41 with 11800, takes off the return of 1180 and the
    // receipt of 2000, and adds back the 300 paid out: 58920. Customer 22 has 700 + 300 = 1000.
    // Fixed numbers are needed because a before and after comparison alone would accept a query
    // that is wrong both times.
    EXPECT_EQ(before[3], std::vector<std::string>{"21:58920,22:1000"});
    // 1000 opening + 5900 bought - 590 returned - 1000 paid = 5310.
    EXPECT_EQ(before[4], std::vector<std::string>{"31:5310"});

    auto from = run_migrations(*db);
    ASSERT_TRUE(from.ok()) << from.error().display();
    EXPECT_EQ(from.value(), 6);
    EXPECT_EQ(user_version(*db), kLatest);
    for (std::size_t i = 0; i < std::size(dumps); ++i) EXPECT_EQ(strings(*db, dumps[i]), before[i]) << dumps[i];

    // Each balance sum reads its index alone.
    std::string plan;
    // Both plans are gathered in one text, since each index is looked for by its own name and
    // table. The plan depends on the wording of the query, so it is taken for exactly the sums
    // verified above.
    for (const char* sql : {dumps[3], dumps[4]}) {
        auto rows = db->read([&](Conn& c) {
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail; the ones before it are
            // numbers that link the steps.
            return c.query_all(std::string("EXPLAIN QUERY PLAN ") + sql, {},
                               [](const Row& r) { return r.get<std::string>(3); });
        });
        ASSERT_TRUE(rows.ok());
        for (const auto& line : rows.value()) plan += line + "\n";
    }
    // COVERING means that SQLite answers from the index without visiting the table, which holds
    // only while every column of the sum is in the index. Adding a column to a query but not to
    // its index would bring back a table lookup per row and fail here. The deleted_at IS NULL
    // condition appears in the plan as deleted_at=?.
    for (const char* index : {"sales USING COVERING INDEX ix_sales_customer_balance (customer_id=? AND deleted_at=?)",
                              "payments USING COVERING INDEX ix_payments_customer_balance (customer_id=? AND "
                              "deleted_at=?)",
                              "purchases USING COVERING INDEX ix_purchases_supplier_balance (supplier_id=? AND "
                              "deleted_at=?)",
                              "payments USING COVERING INDEX ix_payments_supplier_balance (supplier_id=? AND "
                              "deleted_at=?)"})
        EXPECT_NE(plan.find(std::string("SEARCH ") + index), std::string::npos) << index << "\n" << plan;
}

// Every sale of a book at version 8 is kept as the GST files showed it on the day of the upgrade:
// the place of supply they computed (kept state, else the customer's, else the state in the
// customer's GSTIN, else the shop's) and the GSTIN when it is not blank. Nothing else moves.
TEST(MigrationsUpgrade, SalesKeepThePlaceAndBuyerTheirGstFilesShowed) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    // The last version before sale_buyer_and_bill_key, so the buyer's GSTIN is not kept with the
    // sales yet.
    build_at_version(*db, 8);
    // Each customer reaches a different step of the fallback, and the shop's state, 27, is used by
    // none of them, so a result of 27 can only come from the shop. Sale 48 has a kept state, 33,
    // that differs from its customer's 29.
    exec(*db, R"sql(
INSERT INTO company_profile (id, uuid, name, state_code, created_at, updated_at) VALUES (1, 'co-1', 'Shop', '27', 10, 10);
INSERT INTO customers (id, uuid, name, state_code, gstin, created_at, updated_at, deleted_at) VALUES
    (21, 'c-21', 'Of a state', '29', NULL, 10, 10, NULL),
    (22, 'c-22', 'Registered', '29', '29AAACK1234K1ZL', 10, 10, NULL),
    (23, 'c-23', 'GSTIN alone', NULL, '33AAACK1234K1ZF', 10, 10, NULL),
    (24, 'c-24', 'Of nothing', NULL, NULL, 10, 10, NULL),
    (25, 'c-25', 'Blank GSTIN', '29', '  ', 10, 10, NULL),
    (26, 'c-26', 'Deleted', '07', '07AAACK1234K1ZR', 10, 10, 99);
INSERT INTO sales (id, uuid, doc_type, customer_id, invoice_no, doc_date, place_of_supply_state, is_interstate,
                   original_sale_id, total, status, created_at, updated_at, deleted_at) VALUES
    (41, 'sa-41', 'sale', 21, 'INV/1', '2026-05-01', NULL, 1, NULL, 100, 'confirmed', 10, 10, NULL),
    (42, 'sa-42', 'sale', 22, 'INV/2', '2026-05-02', NULL, 1, NULL, 100, 'confirmed', 10, 10, NULL),
    (43, 'sa-43', 'sale', 23, 'INV/3', '2026-05-03', NULL, 1, NULL, 100, 'confirmed', 10, 10, NULL),
    (44, 'sa-44', 'sale', 24, 'INV/4', '2026-05-04', NULL, 0, NULL, 100, 'confirmed', 10, 10, NULL),
    (45, 'sa-45', 'sale', NULL, 'INV/5', '2026-05-05', NULL, 0, NULL, 100, 'confirmed', 10, 10, NULL),
    (46, 'sa-46', 'sale', 25, 'INV/6', '2026-05-06', NULL, 1, NULL, 100, 'cancelled', 10, 10, NULL),
    (47, 'sa-47', 'sale', 26, 'INV/7', '2026-05-07', NULL, 1, NULL, 100, 'confirmed', 10, 10, 5),
    (48, 'sa-48', 'sale', 21, 'INV/8', '2026-05-08', '33', 1, NULL, 100, 'confirmed', 10, 10, NULL),
    (49, 'sa-49', 'sale_return', 22, 'CRN/1', '2026-05-09', NULL, 1, 42, 50, 'confirmed', 10, 10, NULL),
    (50, 'sa-50', 'sale_return', NULL, 'CRN/2', '2026-05-10', NULL, 0, 45, 50, 'confirmed', 10, 10, NULL);
)sql");
    // Every column here has to stay as it was, including updated_at: filling in the place and the
    // GSTIN must not make old sales look freshly edited.
    const std::string others =
        "SELECT group_concat(row, ';') FROM (SELECT id || doc_type || IFNULL(customer_id, '-') || is_interstate || "
        "total || status || IFNULL(deleted_at, '-') || IFNULL(original_sale_id, '-') || updated_at AS row FROM sales "
        "ORDER BY id)";
    const auto before = strings(*db, others);

    ASSERT_TRUE(run_migrations(*db).ok());
    EXPECT_EQ(user_version(*db), kLatest);
    EXPECT_EQ(strings(*db, others), before);

    // Sale 43's customer has no state, so the first two digits of '33AAACK1234K1ZF' give 33. Sale
    // 44's customer has neither, which leaves the shop's 27. Sale 46 finds a GSTIN of blanks and
    // keeps an empty text. Cancelled and deleted sales are filled like the others, and a deleted
    // customer still supplies its values, as sale 47 shows.
    const struct {
        std::int64_t sale;
        const char* what;
        const char* place;
        const char* gstin;
    } cases[] = {
        {41, "a customer of a state", "29", ""},
        {42, "a registered customer", "29", "29AAACK1234K1ZL"},
        {43, "a customer with a GSTIN and no state", "33", "33AAACK1234K1ZF"},
        {44, "a customer of nothing", "27", ""},
        {45, "a walk-in sale", "27", ""},
        {46, "a cancelled sale to a blank GSTIN", "29", ""},
        {47, "a deleted sale to a deleted customer", "07", "07AAACK1234K1ZR"},
        {48, "a sale whose state was kept", "33", ""},
        {49, "a registered customer's note", "29", "29AAACK1234K1ZL"},
        {50, "a walk-in note", "27", ""},
    };
    for (const auto& c : cases) {
        // NULL is spelled out so that it differs from an empty GSTIN: sale 41 must read "29|", and
        // "29|null" would fail.
        EXPECT_EQ(strings(*db, fmt::format("SELECT IFNULL(place_of_supply_state, 'null') || '|' || "
                                           "IFNULL(buyer_gstin, 'null') FROM sales WHERE id = {}",
                                           c.sale)),
                  std::vector<std::string>{fmt::format("{}|{}", c.place, c.gstin)})
            << c.what;
    }
}

// The bill key drops the invisible characters a bill arrives wrapped in, as one set with the
// White_Space ones, at both ends only; the stored bills are keyed again by the upgrade.
TEST(MigrationsUpgrade, StoredBillsAreKeyedWithoutInvisibleCharactersAtTheirEnds) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    build_at_version(*db, 8);
    const struct {
        const char* number;
        const char* key;  // "" for NULL
    } bills[] = {
        {"\uFEFFSW-500", "sw-500"},
        {"SW-500\u200B", "sw-500"},
        {"\u2060 \uFEFFSw-500\u00A0\u200B\t", "sw-500"},
        {"SW\u200B-500", "sw\u200B-500"},
        {"\uFEFF\u200B\u2060", ""},
        {"  ", ""},
    };
    exec(*db, "INSERT INTO suppliers (id, uuid, name, created_at, updated_at) VALUES (31, 's-31', 'Jain', 10, 10)");
    for (std::size_t i = 0; i < std::size(bills); ++i) {
        auto done = db->read([&](Conn& c) {
            // The number is bound as a parameter, so the invisible bytes reach the table exactly
            // as written in the list. Row i gets id 60 + i, which the check below uses to find it
            // again.
            return c.execute("INSERT INTO purchases (id, uuid, supplier_id, voucher_no, supplier_invoice_no, doc_date, "
                             "created_at, updated_at) VALUES (?1, ?2, 31, ?3, ?4, '2026-05-01', 10, 10)",
                             {static_cast<std::int64_t>(60 + i), fmt::format("pu-{}", i), fmt::format("PUR/{}", i),
                              std::string(bills[i].number)});
        });
        ASSERT_TRUE(done.ok()) << done.error().display();
    }
    ASSERT_TRUE(run_migrations(*db).ok());
    for (std::size_t i = 0; i < std::size(bills); ++i) {
        EXPECT_EQ(strings(*db, fmt::format("SELECT IFNULL(supplier_invoice_key, '') FROM purchases WHERE id = {}",
                                           60 + i)),
                  std::vector<std::string>{bills[i].key})
            << bills[i].number;
    }
}

// The bill key also drops control characters and the other default-ignorable marks at either
// end. The upgrade keys again the bills the release before keyed: each gets the key the program
// now gives its number (checked over every code point around the ones trimmed, at the front, the
// back and both ends), and two live bills of one supplier whose keys now meet both stay, as after
// the upgrade before: the key's index is not unique, and such a pair is what books kept before
// the keys hold anyway.
TEST(MigrationsUpgrade, StoredBillsAreKeyedAgainWithoutControlsAndMarksAtTheirEnds) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    // Built only to version 8, so that migration 9 can be applied below on its own over these
    // bills and leave its keys for migration 10 to replace.
    build_at_version(*db, 8);
    insert_older_books(*db);
    // Bills 63 to 68 are traced by hand further down. The recursive part counts through each span
    // of code points and stores every one in three forms: at both ends, in front and behind. The
    // spans reach past the trimmed characters on purpose, so a key that loses too much is caught
    // as well as one that loses too little: code point 65 gives 'ACp-65A', whose letters must
    // survive. Surrogates lie in none of the spans, as they have no valid UTF-8 form.
    exec(*db, R"sql(
INSERT INTO suppliers (id, uuid, name, created_at, updated_at) VALUES (32, 's-32', 'Rao and Sons', 10, 10);
INSERT INTO purchases (id, uuid, supplier_id, voucher_no, supplier_invoice_no, doc_date, created_at, updated_at)
VALUES
    (63, 'pu-63', 31, 'PUR/24-25/0003', 'SW-9', '2024-04-03', 10, 10),
    (64, 'pu-64', 31, 'PUR/24-25/0004', 'SW-9' || char(0x200E), '2024-04-04', 10, 10),
    (65, 'pu-65', 31, 'PUR/24-25/0005', char(7, 0x2066) || 'CT-1' || char(0x2069, 0xAD), '2024-04-05', 10, 10),
    (66, 'pu-66', 31, 'PUR/24-25/0006', 'TW-700' || char(7), '2024-04-06', 10, 10),
    (67, 'pu-67', 31, 'PUR/24-25/0007', char(0x200F, 0x180E, 0xFEFF, 27), '2024-04-07', 10, 10),
    (68, 'pu-68', 31, 'PUR/24-25/0008', 'A' || char(0x200D) || '-1' || char(0xE0001, 0xE0020), '2024-04-08', 10, 10);
WITH RECURSIVE
  span(lo, hi) AS (VALUES (0x1, 0x2FF), (0x340, 0x35F), (0x610, 0x62F), (0x1150, 0x116F), (0x1670, 0x168F),
      (0x17B0, 0x17BF), (0x1800, 0x181F), (0x1FF0, 0x207F), (0x2FF0, 0x300F), (0x3160, 0x316F), (0xFDF0, 0xFFFF),
      (0x1BC90, 0x1BCAF), (0x1D170, 0x1D17F), (0xDFFF0, 0xE0010), (0xE007E, 0xE0081), (0xE00FE, 0xE0101),
      (0xE01EE, 0xE01F1), (0xE0FF0, 0xE100F)),
  cp(c, hi) AS (SELECT lo, hi FROM span UNION ALL SELECT c + 1, hi FROM cp WHERE c < hi),
  form(f) AS (VALUES (0), (1), (2))
INSERT INTO purchases (uuid, supplier_id, voucher_no, supplier_invoice_no, doc_date, created_at, updated_at)
SELECT 'pu-cp-' || c || '-' || f, 32, 'PUR/CP/' || c || '/' || f,
       CASE f WHEN 0 THEN char(c) || 'Cp-' || c || char(c) WHEN 1 THEN char(c) || 'Cp-' || c
              ELSE 'Cp-' || c || char(c) END,
       '2024-04-11', 10, 10
  FROM cp, form;
)sql");
    // Index 8 holds version 9. Applying this single step gives the book the state a release at
    // that version would have left.
    apply_migration(*db, migrations::all()[8]);
    ASSERT_EQ(user_version(*db), 9);
    // What the release before made of them: the mark kept two keys of one bill apart.
    EXPECT_EQ(strings(*db, "SELECT hex(supplier_invoice_key) FROM purchases WHERE id IN (63, 64) ORDER BY id"),
              (std::vector<std::string>{"73772D39", "73772D39E2808E"}));
    // The number is written in hex because the differences at stake are invisible and would be
    // unreadable in a failure message. The key is left out, since this upgrade is meant to change
    // it.
    const std::string rows_sql =
        "SELECT group_concat(row, ';') FROM (SELECT id || '|' || uuid || '|' || supplier_id || '|' || voucher_no || "
        "'|' || hex(supplier_invoice_no) || '|' || status || '|' || IFNULL(deleted_at, '-') AS row FROM purchases "
        "ORDER BY id)";
    const auto rows_before = strings(*db, rows_sql);
    // Guards against a span list that silently yields nothing, which would let the comparison of
    // keys pass without testing much. The spans hold 1788 code points, and three forms of each
    // make 5364 bills.
    ASSERT_GT(count(*db, "SELECT COUNT(*) FROM purchases WHERE supplier_id = 32"), 5000);

    // Only migration 10 is left to run at this point, so whatever changes in the keys is its
    // doing.
    ASSERT_TRUE(run_migrations(*db).ok());
    EXPECT_EQ(user_version(*db), kLatest);
    EXPECT_EQ(strings(*db, rows_sql), rows_before);
    const auto wrong = keys_unlike_the_programs(*db);
    // Prints the number of differences and the first id instead of thousands of ids. That id
    // contains the clue: its uuid names the code point and the form.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " keys differ from the program's, the first for purchase "
                               << (wrong.empty() ? 0 : wrong.front());
    // In hex, 73772D39 is "sw-9", now the same for both bills. Bill 67 consists of trimmed
    // characters alone and gets NULL. Bill 68 loses the two marks at its end but keeps E2808D, the
    // joiner between "a" and "-1".
    EXPECT_EQ(strings(*db, "SELECT id || ':' || CASE WHEN supplier_invoice_key IS NULL THEN 'NULL' "
                           "ELSE hex(supplier_invoice_key) END FROM purchases WHERE id BETWEEN 63 AND 68 ORDER BY id"),
              (std::vector<std::string>{"63:73772D39", "64:73772D39", "65:63742D31", "66:74772D373030", "67:NULL",
                                        "68:61E2808D2D31"}));
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM purchases WHERE id IN (63, 64) AND status = 'confirmed' "
                         "AND deleted_at IS NULL"),
              2);

    // The check now meets them whatever marks the number comes with; a mark inside still counts.
    const std::string sw9 = check_after(*db, 31, "SW-9");
    // Two live bills share this key and either one is a right answer, so the test fixes no order
    // between them. The next probe must then name the same one.
    EXPECT_TRUE(sw9 == "PUR/24-25/0003" || sw9 == "PUR/24-25/0004") << sw9;
    EXPECT_EQ(check_after(*db, 31, "\u200fsw-9\u00ad"), sw9);
    EXPECT_EQ(check_after(*db, 31, "CT-1"), "PUR/24-25/0005");
    EXPECT_EQ(check_after(*db, 31, "\u200eTW-700"), "PUR/24-25/0006");
    // Without the mark inside, the number is a different one from bill 68's, and the bill is
    // taken. The probe after it carries the inner mark and an extra one at the end, and meets bill
    // 68.
    EXPECT_EQ(check_after(*db, 31, "A-1"), "");
    EXPECT_EQ(check_after(*db, 31, "a\u200d-1\u2060"), "PUR/24-25/0008");
    EXPECT_EQ(strings(*db, rows_sql), rows_before);
}

// Here the script itself breaks off, unlike the test above where the failure follows a complete
// script. The file claims version 0 but already has a table that migration 1 wants to create.
TEST(MigrationsFailure, ScriptErrorOnAFileThatAlreadyHasTables) {
    TempDir dir;
    auto db = open_db(dir.db_path());
    ASSERT_TRUE(db);
    exec(*db, "CREATE TABLE units (id INTEGER PRIMARY KEY)");
    auto from = run_migrations(*db);
    ASSERT_FALSE(from.ok());
    // SQLite's own message has to come through with the table's name, since that is what tells a
    // user which object is in the way.
    EXPECT_EQ(from.error().display(), "Database error: table units already exists");
    EXPECT_EQ(user_version(*db), 0);
    // The table that was there before stays, and nothing else remains: whatever the script had
    // created by the time it failed was rolled back with it.
    EXPECT_EQ(strings(*db, "SELECT name FROM sqlite_master ORDER BY name"), std::vector<std::string>{"units"});
}

}  // namespace
}  // namespace ferovanta::database
