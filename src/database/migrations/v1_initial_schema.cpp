#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 1: the 22 tables of the books. Every table is STRICT; money is paise, quantities are
// thousandths, percentages hundredths, times Unix milliseconds, business dates 'YYYY-MM-DD'.
const std::string_view kInitialSchema = R"sql(
-- System tables.
CREATE TABLE schema_migrations (
    version    INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    applied_at INTEGER NOT NULL
) STRICT;

CREATE TABLE settings (
    key        TEXT PRIMARY KEY,
    value      TEXT,
    updated_at INTEGER NOT NULL
) STRICT;

CREATE TABLE company_profile (
    id                         INTEGER PRIMARY KEY CHECK (id = 1),
    uuid                       TEXT NOT NULL UNIQUE,
    name                       TEXT NOT NULL,
    legal_name                 TEXT,
    gstin                      TEXT,
    state_code                 TEXT,
    address_line1              TEXT,
    address_line2              TEXT,
    city                       TEXT,
    state                      TEXT,
    pincode                    TEXT,
    phone                      TEXT,
    email                      TEXT,
    logo_path                  TEXT,
    financial_year_start_month INTEGER NOT NULL DEFAULT 4,
    created_at                 INTEGER NOT NULL,
    updated_at                 INTEGER NOT NULL
) STRICT;

CREATE TABLE document_sequences (
    id          INTEGER PRIMARY KEY,
    doc_type    TEXT NOT NULL,
    fin_year    TEXT NOT NULL,
    prefix      TEXT NOT NULL DEFAULT '',
    suffix      TEXT NOT NULL DEFAULT '',
    padding     INTEGER NOT NULL DEFAULT 4,
    next_number INTEGER NOT NULL DEFAULT 1,
    updated_at  INTEGER NOT NULL,
    UNIQUE (doc_type, fin_year)
) STRICT;

-- Masters.
CREATE TABLE units (
    id         INTEGER PRIMARY KEY,
    uuid       TEXT NOT NULL UNIQUE,
    name       TEXT NOT NULL,
    symbol     TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER
) STRICT;
CREATE UNIQUE INDEX ux_units_name ON units(name) WHERE deleted_at IS NULL;

CREATE TABLE categories (
    id          INTEGER PRIMARY KEY,
    uuid        TEXT NOT NULL UNIQUE,
    name        TEXT NOT NULL,
    parent_id   INTEGER REFERENCES categories(id),
    description TEXT,
    created_at  INTEGER NOT NULL,
    updated_at  INTEGER NOT NULL,
    deleted_at  INTEGER
) STRICT;
CREATE INDEX ix_categories_parent ON categories(parent_id);

CREATE TABLE brands (
    id          INTEGER PRIMARY KEY,
    uuid        TEXT NOT NULL UNIQUE,
    name        TEXT NOT NULL,
    description TEXT,
    created_at  INTEGER NOT NULL,
    updated_at  INTEGER NOT NULL,
    deleted_at  INTEGER
) STRICT;
CREATE UNIQUE INDEX ux_brands_name ON brands(name) WHERE deleted_at IS NULL;

CREATE TABLE tax_rates (
    id         INTEGER PRIMARY KEY,
    uuid       TEXT NOT NULL UNIQUE,
    name       TEXT NOT NULL,
    rate       INTEGER NOT NULL,
    cess_rate  INTEGER NOT NULL DEFAULT 0,
    is_active  INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER
) STRICT;

CREATE TABLE products (
    id                INTEGER PRIMARY KEY,
    uuid              TEXT NOT NULL UNIQUE,
    name              TEXT NOT NULL,
    sku               TEXT,
    barcode           TEXT,
    hsn_code          TEXT,
    category_id       INTEGER REFERENCES categories(id),
    brand_id          INTEGER REFERENCES brands(id),
    base_unit_id      INTEGER NOT NULL REFERENCES units(id),
    secondary_unit_id INTEGER REFERENCES units(id),
    conversion_factor INTEGER,
    tax_rate_id       INTEGER REFERENCES tax_rates(id),
    mrp               INTEGER,
    purchase_price    INTEGER,
    sale_price        INTEGER,
    wholesale_price   INTEGER,
    reorder_level     INTEGER NOT NULL DEFAULT 0,
    rack              TEXT,
    is_service        INTEGER NOT NULL DEFAULT 0,
    is_active         INTEGER NOT NULL DEFAULT 1,
    image_path        TEXT,
    notes             TEXT,
    created_at        INTEGER NOT NULL,
    updated_at        INTEGER NOT NULL,
    deleted_at        INTEGER
) STRICT;
CREATE UNIQUE INDEX ux_products_sku ON products(sku) WHERE sku IS NOT NULL AND deleted_at IS NULL;
CREATE UNIQUE INDEX ux_products_barcode ON products(barcode) WHERE barcode IS NOT NULL AND deleted_at IS NULL;
CREATE INDEX ix_products_name ON products(name);
CREATE INDEX ix_products_category ON products(category_id);
CREATE INDEX ix_products_brand ON products(brand_id);
CREATE INDEX ix_products_active ON products(is_active) WHERE deleted_at IS NULL;

CREATE TABLE product_barcodes (
    id         INTEGER PRIMARY KEY,
    product_id INTEGER NOT NULL REFERENCES products(id),
    unit_id    INTEGER REFERENCES units(id),
    barcode    TEXT NOT NULL,
    created_at INTEGER NOT NULL
) STRICT;
CREATE UNIQUE INDEX ux_product_barcodes_code ON product_barcodes(barcode);
CREATE INDEX ix_product_barcodes_product ON product_barcodes(product_id);

CREATE TABLE product_stock (
    product_id       INTEGER PRIMARY KEY REFERENCES products(id),
    quantity_on_hand INTEGER NOT NULL DEFAULT 0,
    average_cost     INTEGER NOT NULL DEFAULT 0,
    stock_value      INTEGER NOT NULL DEFAULT 0,
    last_movement_at INTEGER,
    updated_at       INTEGER NOT NULL
) STRICT;

-- Parties: two tables of one shape.
CREATE TABLE suppliers (
    id                   INTEGER PRIMARY KEY,
    uuid                 TEXT NOT NULL UNIQUE,
    name                 TEXT NOT NULL,
    company_name         TEXT,
    gstin                TEXT,
    state_code           TEXT,
    phone                TEXT,
    email                TEXT,
    address_line1        TEXT,
    address_line2        TEXT,
    city                 TEXT,
    state                TEXT,
    pincode              TEXT,
    opening_balance      INTEGER NOT NULL DEFAULT 0,
    opening_balance_date TEXT,
    credit_limit         INTEGER NOT NULL DEFAULT 0,
    is_active            INTEGER NOT NULL DEFAULT 1,
    notes                TEXT,
    created_at           INTEGER NOT NULL,
    updated_at           INTEGER NOT NULL,
    deleted_at           INTEGER
) STRICT;
CREATE INDEX ix_suppliers_name ON suppliers(name);
CREATE INDEX ix_suppliers_phone ON suppliers(phone);

CREATE TABLE customers (
    id                   INTEGER PRIMARY KEY,
    uuid                 TEXT NOT NULL UNIQUE,
    name                 TEXT NOT NULL,
    company_name         TEXT,
    gstin                TEXT,
    state_code           TEXT,
    phone                TEXT,
    email                TEXT,
    address_line1        TEXT,
    address_line2        TEXT,
    city                 TEXT,
    state                TEXT,
    pincode              TEXT,
    opening_balance      INTEGER NOT NULL DEFAULT 0,
    opening_balance_date TEXT,
    credit_limit         INTEGER NOT NULL DEFAULT 0,
    is_active            INTEGER NOT NULL DEFAULT 1,
    notes                TEXT,
    created_at           INTEGER NOT NULL,
    updated_at           INTEGER NOT NULL,
    deleted_at           INTEGER
) STRICT;
CREATE INDEX ix_customers_name ON customers(name);
CREATE INDEX ix_customers_phone ON customers(phone);

-- Purchase bills and debit notes.
CREATE TABLE purchases (
    id                    INTEGER PRIMARY KEY,
    uuid                  TEXT NOT NULL UNIQUE,
    doc_type              TEXT NOT NULL DEFAULT 'purchase' CHECK (doc_type IN ('purchase','purchase_return')),
    original_purchase_id  INTEGER REFERENCES purchases(id),
    supplier_id           INTEGER REFERENCES suppliers(id),
    voucher_no            TEXT,
    supplier_invoice_no   TEXT,
    doc_date              TEXT NOT NULL,
    place_of_supply_state TEXT,
    is_interstate         INTEGER NOT NULL DEFAULT 0,
    subtotal              INTEGER NOT NULL DEFAULT 0,
    discount_amount       INTEGER NOT NULL DEFAULT 0,
    cgst_amount           INTEGER NOT NULL DEFAULT 0,
    sgst_amount           INTEGER NOT NULL DEFAULT 0,
    igst_amount           INTEGER NOT NULL DEFAULT 0,
    cess_amount           INTEGER NOT NULL DEFAULT 0,
    round_off             INTEGER NOT NULL DEFAULT 0,
    total                 INTEGER NOT NULL DEFAULT 0,
    paid_amount           INTEGER NOT NULL DEFAULT 0,
    status                TEXT NOT NULL DEFAULT 'confirmed' CHECK (status IN ('draft','confirmed','cancelled')),
    notes                 TEXT,
    created_at            INTEGER NOT NULL,
    updated_at            INTEGER NOT NULL,
    deleted_at            INTEGER
) STRICT;
CREATE INDEX ix_purchases_supplier ON purchases(supplier_id);
CREATE INDEX ix_purchases_date ON purchases(doc_date);
CREATE INDEX ix_purchases_type ON purchases(doc_type);
CREATE UNIQUE INDEX ux_purchases_voucher ON purchases(doc_type, voucher_no)
    WHERE voucher_no IS NOT NULL AND deleted_at IS NULL;

CREATE TABLE purchase_items (
    id               INTEGER PRIMARY KEY,
    uuid             TEXT NOT NULL UNIQUE,
    purchase_id      INTEGER NOT NULL REFERENCES purchases(id),
    product_id       INTEGER NOT NULL REFERENCES products(id),
    description      TEXT,
    unit_id          INTEGER NOT NULL REFERENCES units(id),
    quantity         INTEGER NOT NULL,
    base_quantity    INTEGER NOT NULL,
    rate             INTEGER NOT NULL,
    discount_percent INTEGER NOT NULL DEFAULT 0,
    discount_amount  INTEGER NOT NULL DEFAULT 0,
    taxable_value    INTEGER NOT NULL DEFAULT 0,
    tax_rate         INTEGER NOT NULL DEFAULT 0,
    cgst_amount      INTEGER NOT NULL DEFAULT 0,
    sgst_amount      INTEGER NOT NULL DEFAULT 0,
    igst_amount      INTEGER NOT NULL DEFAULT 0,
    cess_amount      INTEGER NOT NULL DEFAULT 0,
    line_total       INTEGER NOT NULL DEFAULT 0,
    created_at       INTEGER NOT NULL
) STRICT;
CREATE INDEX ix_purchase_items_purchase ON purchase_items(purchase_id);
CREATE INDEX ix_purchase_items_product ON purchase_items(product_id);

-- Sale invoices, bills of supply and credit notes.
CREATE TABLE sales (
    id                    INTEGER PRIMARY KEY,
    uuid                  TEXT NOT NULL UNIQUE,
    doc_type              TEXT NOT NULL DEFAULT 'sale' CHECK (doc_type IN ('sale','sale_return')),
    original_sale_id      INTEGER REFERENCES sales(id),
    customer_id           INTEGER REFERENCES customers(id),
    invoice_no            TEXT,
    doc_date              TEXT NOT NULL,
    place_of_supply_state TEXT,
    is_interstate         INTEGER NOT NULL DEFAULT 0,
    price_tier            TEXT NOT NULL DEFAULT 'retail' CHECK (price_tier IN ('retail','wholesale')),
    subtotal              INTEGER NOT NULL DEFAULT 0,
    discount_amount       INTEGER NOT NULL DEFAULT 0,
    cgst_amount           INTEGER NOT NULL DEFAULT 0,
    sgst_amount           INTEGER NOT NULL DEFAULT 0,
    igst_amount           INTEGER NOT NULL DEFAULT 0,
    cess_amount           INTEGER NOT NULL DEFAULT 0,
    round_off             INTEGER NOT NULL DEFAULT 0,
    total                 INTEGER NOT NULL DEFAULT 0,
    paid_amount           INTEGER NOT NULL DEFAULT 0,
    payment_mode          TEXT,
    status                TEXT NOT NULL DEFAULT 'confirmed' CHECK (status IN ('draft','confirmed','cancelled')),
    notes                 TEXT,
    created_at            INTEGER NOT NULL,
    updated_at            INTEGER NOT NULL,
    deleted_at            INTEGER
) STRICT;
CREATE INDEX ix_sales_customer ON sales(customer_id);
CREATE INDEX ix_sales_date ON sales(doc_date);
CREATE INDEX ix_sales_type ON sales(doc_type);
CREATE UNIQUE INDEX ux_sales_invoice ON sales(doc_type, invoice_no)
    WHERE invoice_no IS NOT NULL AND deleted_at IS NULL;

CREATE TABLE sale_items (
    id               INTEGER PRIMARY KEY,
    uuid             TEXT NOT NULL UNIQUE,
    sale_id          INTEGER NOT NULL REFERENCES sales(id),
    product_id       INTEGER NOT NULL REFERENCES products(id),
    description      TEXT,
    unit_id          INTEGER NOT NULL REFERENCES units(id),
    quantity         INTEGER NOT NULL,
    base_quantity    INTEGER NOT NULL,
    rate             INTEGER NOT NULL,
    mrp              INTEGER,
    cost_price       INTEGER NOT NULL DEFAULT 0,
    discount_percent INTEGER NOT NULL DEFAULT 0,
    discount_amount  INTEGER NOT NULL DEFAULT 0,
    taxable_value    INTEGER NOT NULL DEFAULT 0,
    tax_rate         INTEGER NOT NULL DEFAULT 0,
    cgst_amount      INTEGER NOT NULL DEFAULT 0,
    sgst_amount      INTEGER NOT NULL DEFAULT 0,
    igst_amount      INTEGER NOT NULL DEFAULT 0,
    cess_amount      INTEGER NOT NULL DEFAULT 0,
    line_total       INTEGER NOT NULL DEFAULT 0,
    created_at       INTEGER NOT NULL
) STRICT;
CREATE INDEX ix_sale_items_sale ON sale_items(sale_id);
CREATE INDEX ix_sale_items_product ON sale_items(product_id);

-- The stock ledger: the source of truth for inventory.
CREATE TABLE stock_movements (
    id                 INTEGER PRIMARY KEY,
    uuid               TEXT NOT NULL UNIQUE,
    product_id         INTEGER NOT NULL REFERENCES products(id),
    movement_type      TEXT NOT NULL CHECK (movement_type IN
                           ('opening','purchase','sale','purchase_return','sale_return','adjustment')),
    reference_table    TEXT,
    reference_id       INTEGER,
    reference_item_id  INTEGER,
    doc_date           TEXT NOT NULL,
    quantity_in        INTEGER NOT NULL DEFAULT 0,
    quantity_out       INTEGER NOT NULL DEFAULT 0,
    balance_quantity   INTEGER NOT NULL DEFAULT 0,
    rate               INTEGER NOT NULL DEFAULT 0,
    value_in           INTEGER NOT NULL DEFAULT 0,
    value_out          INTEGER NOT NULL DEFAULT 0,
    average_cost_after INTEGER NOT NULL DEFAULT 0,
    notes              TEXT,
    created_at         INTEGER NOT NULL
) STRICT;
CREATE INDEX ix_stock_movements_product ON stock_movements(product_id, id);
CREATE INDEX ix_stock_movements_product_date ON stock_movements(product_id, doc_date);
CREATE INDEX ix_stock_movements_reference ON stock_movements(reference_table, reference_id);

-- Money received and paid. This first form ties money in to customers and money out to
-- suppliers; version 5 replaces it.
CREATE TABLE payments (
    id           INTEGER PRIMARY KEY,
    uuid         TEXT NOT NULL UNIQUE,
    direction    TEXT NOT NULL CHECK (direction IN ('in','out')),
    customer_id  INTEGER REFERENCES customers(id),
    supplier_id  INTEGER REFERENCES suppliers(id),
    voucher_no   TEXT,
    doc_date     TEXT NOT NULL,
    amount       INTEGER NOT NULL,
    mode         TEXT NOT NULL DEFAULT 'cash' CHECK (mode IN ('cash','upi','card','cheque','bank')),
    reference_no TEXT,
    notes        TEXT,
    created_at   INTEGER NOT NULL,
    updated_at   INTEGER NOT NULL,
    deleted_at   INTEGER,
    CHECK ((direction = 'in'  AND customer_id IS NOT NULL AND supplier_id IS NULL) OR
           (direction = 'out' AND supplier_id IS NOT NULL AND customer_id IS NULL))
) STRICT;
CREATE INDEX ix_payments_customer ON payments(customer_id);
CREATE INDEX ix_payments_supplier ON payments(supplier_id);
CREATE INDEX ix_payments_date ON payments(doc_date);

CREATE TABLE payment_allocations (
    id             INTEGER PRIMARY KEY,
    payment_id     INTEGER NOT NULL REFERENCES payments(id),
    document_table TEXT NOT NULL CHECK (document_table IN ('sales','purchases')),
    document_id    INTEGER NOT NULL,
    amount         INTEGER NOT NULL,
    created_at     INTEGER NOT NULL
) STRICT;
CREATE INDEX ix_payment_alloc_payment ON payment_allocations(payment_id);
CREATE INDEX ix_payment_alloc_document ON payment_allocations(document_table, document_id);

-- Running costs of the shop.
CREATE TABLE expense_categories (
    id          INTEGER PRIMARY KEY,
    uuid        TEXT NOT NULL UNIQUE,
    name        TEXT NOT NULL,
    description TEXT,
    created_at  INTEGER NOT NULL,
    updated_at  INTEGER NOT NULL,
    deleted_at  INTEGER
) STRICT;
CREATE UNIQUE INDEX ux_expense_categories_name ON expense_categories(name) WHERE deleted_at IS NULL;

CREATE TABLE expenses (
    id           INTEGER PRIMARY KEY,
    uuid         TEXT NOT NULL UNIQUE,
    category_id  INTEGER REFERENCES expense_categories(id),
    doc_date     TEXT NOT NULL,
    voucher_no   TEXT,
    payee        TEXT,
    amount       INTEGER NOT NULL,
    tax_amount   INTEGER NOT NULL DEFAULT 0,
    mode         TEXT NOT NULL DEFAULT 'cash' CHECK (mode IN ('cash','upi','card','cheque','bank')),
    reference_no TEXT,
    notes        TEXT,
    created_at   INTEGER NOT NULL,
    updated_at   INTEGER NOT NULL,
    deleted_at   INTEGER
) STRICT;
CREATE INDEX ix_expenses_category ON expenses(category_id);
CREATE INDEX ix_expenses_date ON expenses(doc_date);
)sql";

}  // namespace ferovanta::database::migrations::scripts
