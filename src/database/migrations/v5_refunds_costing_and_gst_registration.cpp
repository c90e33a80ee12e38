#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 5: a payment may name either kind of party in either direction (a cash refund to a
// customer, a supplier's refund of a debit note); a purchase remembers how it was paid; stock
// movements say how they are costed, so costing can be re-run in date order; the shop's GST
// registration and books lock; and the GST rates in force from 22 September 2025.
const std::string_view kRefundsCostingAndGstRegistration = R"sql(
-- A CHECK cannot be altered in place: rebuild both payment tables, keeping every id.
CREATE TABLE payments_v5 (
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
    created_by   TEXT,
    CHECK ((customer_id IS NULL) <> (supplier_id IS NULL))
) STRICT;

INSERT INTO payments_v5 (id, uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode,
                         reference_no, notes, created_at, updated_at, deleted_at, created_by)
SELECT id, uuid, direction, customer_id, supplier_id, voucher_no, doc_date, amount, mode,
       reference_no, notes, created_at, updated_at, deleted_at, created_by
FROM payments;

CREATE TABLE payment_allocations_v5 (
    id             INTEGER PRIMARY KEY,
    payment_id     INTEGER NOT NULL REFERENCES payments_v5(id),
    document_table TEXT NOT NULL CHECK (document_table IN ('sales','purchases')),
    document_id    INTEGER NOT NULL,
    amount         INTEGER NOT NULL,
    created_at     INTEGER NOT NULL
) STRICT;

INSERT INTO payment_allocations_v5 (id, payment_id, document_table, document_id, amount, created_at)
SELECT id, payment_id, document_table, document_id, amount, created_at
FROM payment_allocations;

DROP TABLE payment_allocations;
DROP TABLE payments;

-- The rename carries the allocations' foreign key across to the new payments.
ALTER TABLE payments_v5 RENAME TO payments;
ALTER TABLE payment_allocations_v5 RENAME TO payment_allocations;

CREATE INDEX ix_payments_customer ON payments(customer_id);
CREATE INDEX ix_payments_supplier ON payments(supplier_id);
CREATE INDEX ix_payments_date ON payments(doc_date);
CREATE INDEX ix_payment_alloc_payment ON payment_allocations(payment_id);
CREATE INDEX ix_payment_alloc_document ON payment_allocations(document_table, document_id);

-- How each purchase was paid, from the payment it raised for itself (a correction of a bill
-- paid by UPI used to turn its payment into cash). A purchase without an allocation stays NULL.
ALTER TABLE purchases ADD COLUMN payment_mode TEXT;
UPDATE purchases SET payment_mode = (
    SELECT p.mode FROM payment_allocations a JOIN payments p ON p.id = a.payment_id
    WHERE a.document_table = 'purchases' AND a.document_id = purchases.id
    ORDER BY a.id LIMIT 1
);

-- Costing kinds of the movements already recorded.
ALTER TABLE stock_movements ADD COLUMN costing TEXT NOT NULL DEFAULT 'average'
    CHECK (costing IN ('fixed','average','reverse'));
UPDATE stock_movements SET costing = 'fixed'
    WHERE quantity_in > 0 AND movement_type IN ('opening','purchase');
-- A manual adjustment into stock.
UPDATE stock_movements SET costing = 'fixed'
    WHERE quantity_in > 0 AND movement_type = 'adjustment' AND reference_table IS NULL;
-- The reversal of a cancelled or corrected purchase goes out at the purchase's own rate.
UPDATE stock_movements SET
    costing = 'reverse',
    rate = COALESCE((
        SELECT m.rate FROM stock_movements m
        WHERE m.reference_table = 'purchases'
          AND m.reference_id = stock_movements.reference_id
          AND m.product_id = stock_movements.product_id
          AND m.movement_type = 'purchase'
        ORDER BY m.id LIMIT 1
    ), rate)
    WHERE movement_type = 'adjustment' AND reference_table = 'purchases' AND quantity_out > 0;

CREATE INDEX IF NOT EXISTS ix_stock_movements_product_dated ON stock_movements(product_id, doc_date, id);

-- Existing shops keep charging GST.
ALTER TABLE company_profile ADD COLUMN gst_registration TEXT NOT NULL DEFAULT 'regular'
    CHECK (gst_registration IN ('regular','composition','unregistered'));
ALTER TABLE company_profile ADD COLUMN books_locked_until TEXT;

-- The rates the defaults lack, each only when no live rate has that value.
INSERT INTO tax_rates (uuid, name, rate, created_at, updated_at)
SELECT lower(hex(randomblob(16))), 'GST 3%', 300,
       CAST(strftime('%s','now') AS INTEGER) * 1000, CAST(strftime('%s','now') AS INTEGER) * 1000
WHERE NOT EXISTS (SELECT 1 FROM tax_rates WHERE rate = 300 AND deleted_at IS NULL);
INSERT INTO tax_rates (uuid, name, rate, created_at, updated_at)
SELECT lower(hex(randomblob(16))), 'GST 40%', 4000,
       CAST(strftime('%s','now') AS INTEGER) * 1000, CAST(strftime('%s','now') AS INTEGER) * 1000
WHERE NOT EXISTS (SELECT 1 FROM tax_rates WHERE rate = 4000 AND deleted_at IS NULL);
)sql";

}  // namespace ferovanta::database::migrations::scripts
