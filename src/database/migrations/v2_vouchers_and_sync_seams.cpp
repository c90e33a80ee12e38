#include "database/migrations/scripts.hpp"

namespace ferovanta::database::migrations::scripts {

// Version 2: a correction is a cancel and re-issue, recorded on the voucher itself; the invoice
// extras of the company profile; authorship columns; and the sync, staff and trade-network
// tables, created empty so that a database never needs a rewrite when those features arrive.
const std::string_view kVouchersAndSyncSeams = R"sql(
ALTER TABLE sales ADD COLUMN cancelled_at INTEGER;
ALTER TABLE sales ADD COLUMN cancel_reason TEXT;
ALTER TABLE sales ADD COLUMN revised_from_id INTEGER REFERENCES sales(id);
ALTER TABLE purchases ADD COLUMN cancelled_at INTEGER;
ALTER TABLE purchases ADD COLUMN cancel_reason TEXT;
ALTER TABLE purchases ADD COLUMN revised_from_id INTEGER REFERENCES purchases(id);

CREATE INDEX IF NOT EXISTS idx_sales_revised_from ON sales(revised_from_id);
CREATE INDEX IF NOT EXISTS idx_purchases_revised_from ON purchases(revised_from_id);

-- Everything a printed GST invoice needs in its header and footer.
ALTER TABLE company_profile ADD COLUMN invoice_terms TEXT;
ALTER TABLE company_profile ADD COLUMN bank_name TEXT;
ALTER TABLE company_profile ADD COLUMN bank_account TEXT;
ALTER TABLE company_profile ADD COLUMN bank_ifsc TEXT;
ALTER TABLE company_profile ADD COLUMN upi_id TEXT;
ALTER TABLE company_profile ADD COLUMN signature_path TEXT;

ALTER TABLE sales ADD COLUMN created_by TEXT;
ALTER TABLE purchases ADD COLUMN created_by TEXT;
ALTER TABLE payments ADD COLUMN created_by TEXT;
ALTER TABLE expenses ADD COLUMN created_by TEXT;
ALTER TABLE stock_movements ADD COLUMN created_by TEXT;

CREATE TABLE IF NOT EXISTS outbox (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    entity       TEXT NOT NULL,
    entity_uuid  TEXT NOT NULL,
    op           TEXT NOT NULL CHECK (op IN ('insert', 'update', 'delete')),
    payload_json TEXT,
    hlc          INTEGER NOT NULL,
    device_id    TEXT NOT NULL,
    created_at   INTEGER NOT NULL,
    synced_at    INTEGER
) STRICT;
CREATE INDEX IF NOT EXISTS idx_outbox_unsynced ON outbox(synced_at) WHERE synced_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_outbox_entity ON outbox(entity, entity_uuid);

CREATE TABLE IF NOT EXISTS sync_state (
    entity          TEXT PRIMARY KEY,
    last_pulled_hlc INTEGER NOT NULL DEFAULT 0,
    last_pulled_at  INTEGER,
    updated_at      INTEGER NOT NULL
) STRICT;

CREATE TABLE IF NOT EXISTS trade_partners (
    id             INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid           TEXT NOT NULL UNIQUE,
    org_id         TEXT NOT NULL UNIQUE,
    name           TEXT NOT NULL,
    direction      TEXT NOT NULL CHECK (direction IN ('supplier', 'customer')),
    supplier_id    INTEGER REFERENCES suppliers(id),
    customer_id    INTEGER REFERENCES customers(id),
    inbound_policy TEXT NOT NULL DEFAULT 'propose' CHECK (inbound_policy IN ('none', 'propose', 'auto')),
    status         TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active', 'blocked')),
    created_at     INTEGER NOT NULL,
    updated_at     INTEGER NOT NULL,
    deleted_at     INTEGER
) STRICT;

CREATE TABLE IF NOT EXISTS partner_documents (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid         TEXT NOT NULL UNIQUE,
    partner_id   INTEGER NOT NULL REFERENCES trade_partners(id),
    direction    TEXT NOT NULL CHECK (direction IN ('inbound', 'outbound')),
    doc_type     TEXT NOT NULL CHECK (doc_type IN ('requirement', 'order', 'invoice')),
    remote_ref   TEXT,
    doc_date     TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    status       TEXT NOT NULL DEFAULT 'pending'
                     CHECK (status IN ('pending', 'approved', 'rejected', 'posted', 'failed')),
    purchase_id  INTEGER REFERENCES purchases(id),
    sale_id      INTEGER REFERENCES sales(id),
    note         TEXT,
    created_at   INTEGER NOT NULL,
    updated_at   INTEGER NOT NULL,
    deleted_at   INTEGER
) STRICT;
CREATE INDEX IF NOT EXISTS idx_partner_docs_inbox ON partner_documents(direction, status, doc_date DESC);

CREATE TABLE IF NOT EXISTS partner_product_map (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    partner_id  INTEGER NOT NULL REFERENCES trade_partners(id),
    remote_code TEXT NOT NULL,
    product_id  INTEGER NOT NULL REFERENCES products(id),
    created_at  INTEGER NOT NULL,
    UNIQUE (partner_id, remote_code)
) STRICT;

CREATE TABLE IF NOT EXISTS users (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid          TEXT NOT NULL UNIQUE,
    username      TEXT NOT NULL UNIQUE,
    display_name  TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    role          TEXT NOT NULL DEFAULT 'staff' CHECK (role IN ('owner', 'manager', 'staff')),
    active        INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    last_login_at INTEGER,
    created_at    INTEGER NOT NULL,
    updated_at    INTEGER NOT NULL,
    deleted_at    INTEGER
) STRICT;

CREATE INDEX IF NOT EXISTS idx_product_barcodes_lookup ON product_barcodes(barcode);
)sql";

}  // namespace ferovanta::database::migrations::scripts
