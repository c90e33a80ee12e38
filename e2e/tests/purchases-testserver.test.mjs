// A supplier's bill through its life over the test server, as the pages send it: recorded paid,
// returned in part, corrected, cancelled and deleted, with the stock, the supplier's balance, the
// payments and the numbering read back after each step, and the refusals answered in words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startTestserver } from '../lib/testserver.mjs';

let server;

before(async () => {
  server = await startTestserver();
});

after(() => server?.stop());

const call = (name, args = {}) => server.call(name, args);
async function ok(name, args) {
  const body = await call(name, args);
  assert.ok('ok' in body, `${name}: ${JSON.stringify(body)}`);
  return body.ok;
}
async function refusal(name, args) {
  const body = await call(name, args);
  assert.ok('err' in body, `${name} succeeded: ${JSON.stringify(body)}`);
  return typeof body.err === 'string' ? body.err : body.err.message;
}

test('a bill, its debit note, a correction, a cancellation and a deletion', async () => {
  const units = await ok('units_list', {});
  const piece = units.find((u) => u.symbol === 'Pcs').id;
  const rates = await ok('tax_rates_list', {});
  const gst18 = rates.find((r) => r.rate === 1800).id;
  const pipe = await ok('products_create', {
    input: { name: 'Pipe', base_unit_id: piece, tax_rate_id: gst18, opening_stock: 10000, opening_stock_rate: 5000,
      opening_stock_date: '2026-04-01' },
  });
  const shah = await ok('suppliers_create', { input: { name: 'Shah', opening_balance: 50000 } });
  const stock = async () => {
    const p = await ok('products_get', { id: pipe.id });
    return [p.quantity_on_hand, p.average_cost, p.stock_value];
  };
  const owed = () => ok('supplier_outstanding', { id: shah.id });
  const payments = async () =>
    (await ok('payments_list', {})).map((p) => `${p.voucher_no} ${p.direction} ${p.amount} ${p.settles}`);
  const line = (quantity) => ({ product_id: pipe.id, unit_id: piece, quantity, rate: 6000 });

  const input = { supplier_id: shah.id, doc_date: '2026-05-10', supplier_invoice_no: 'SH-11', paid_amount: 30000,
    payment_mode: 'upi', items: [line(10000)] };
  const bill = await ok('purchases_create', { input });
  assert.equal(bill.voucher_no, 'PUR/26-27/0001');
  assert.equal(bill.total, 70800);
  assert.deepEqual(await stock(), [20000, 5500, 110000]);
  assert.equal(await owed(), 50000 + 70800 - 30000);
  assert.deepEqual(await payments(), ['PAY/26-27/0001 out 30000 PUR/26-27/0001']);
  assert.equal(await refusal('purchases_create', { input }),
    'Bill SH-11 from this supplier is already entered as PUR/26-27/0001');
  assert.equal(await refusal('purchases_create', { input: { ...input, doc_date: '2026-13-01' } }),
    'Enter a real date (YYYY-MM-DD) from the year 2000 on');
  assert.equal(await refusal('purchases_create', { input: { doc_date: '2026-05-10' } }),
    'invalid args `input` for command `purchases_create`: missing field `items`');

  const note = { supplier_id: shah.id, original_id: bill.id, doc_date: '2026-05-12', paid_amount: 10000,
    items: [line(4000)] };
  const returned = await ok('purchase_returns_create', { input: note });
  assert.equal(returned.voucher_no, 'PRET/26-27/0001');
  assert.equal(returned.original_voucher_no, 'PUR/26-27/0001');
  assert.deepEqual(await stock(), [16000, 5375, 86000]);
  assert.equal(await owed(), 50000 + 70800 - 30000 - 28300 + 10000);
  assert.deepEqual(await payments(),
    ['RCP/26-27/0001 in 10000 PRET/26-27/0001', 'PAY/26-27/0001 out 30000 PUR/26-27/0001']);
  assert.equal(await refusal('purchase_returns_create', { input: { ...note, items: [line(6001)] } }),
    'Only 6 of Pipe can go back against PUR/26-27/0001: 10 bought, 4 already returned');
  assert.equal(await refusal('purchases_delete', { id: bill.id }),
    'This bill has returns against it. Cancel or delete those first.');

  const fixed = { supplier_id: shah.id, doc_date: '2026-05-10', supplier_invoice_no: 'SH-11', items: [line(3000)] };
  assert.equal(await refusal('purchases_revise', { id: bill.id, input: fixed }),
    'The corrected bill no longer covers the returns made against it (PRET/26-27/0001). Cancel those returns ' +
      'first, or keep their supplier and items on the bill.');
  const corrected = await ok('purchases_revise', { id: bill.id, input: { ...fixed, items: [line(8000)] } });
  assert.equal(corrected.voucher_no, 'PUR/26-27/0002');
  assert.equal(corrected.revised_from_id, bill.id);
  assert.equal((await ok('purchases_get', { id: returned.id })).original_purchase_id, corrected.id);
  assert.equal((await ok('purchases_get', { id: bill.id })).cancel_reason, 'Replaced by a corrected voucher');
  assert.equal((await stock())[0], 14000);
  assert.equal(await owed(), 50000 + 56600 - 28300 + 10000);
  assert.deepEqual(await payments(), ['RCP/26-27/0001 in 10000 PRET/26-27/0001']);

  await ok('purchases_cancel', { id: returned.id, reason: 'sent back by mistake' });
  await ok('purchases_cancel', { id: corrected.id });
  assert.equal((await stock())[0], 10000);
  assert.equal(await owed(), 50000);
  assert.deepEqual(await payments(), []);
  assert.equal(await refusal('purchases_cancel', { id: corrected.id }), 'This voucher is already cancelled');

  for (const v of [returned, corrected, bill]) assert.equal(await ok('purchases_delete', { id: v.id }), null);
  assert.equal(await refusal('purchases_delete', { id: bill.id }), 'Purchase not found');
  assert.equal(await ok('purchases_get', { id: bill.id }), null);
  assert.deepEqual(await ok('purchases_list', {}), []);
  assert.equal((await ok('purchases_create', { input: { ...input, paid_amount: 0 } })).voucher_no, 'PUR/26-27/0003');
});
