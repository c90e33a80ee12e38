// The command-level transport that scripts, benchmarks and later tests use: the real core over
// loopback HTTP, without a window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { displayEnvironment, removeFolder, stopEnvironment } from '../lib/app.mjs';
import { startTestserver } from '../lib/testserver.mjs';

let server;
let token;
let dataDir;

before(async () => {
  server = await startTestserver();
  const match = /^READY (http:\/\/127\.0\.0\.1:\d+) ([0-9a-f]{32,})$/.exec(server.line);
  assert.ok(match, `READY line has the documented form: ${server.line}`);
  ({ token, dataDir } = server);
});

after(async () => {
  await server?.stop();
  await stopEnvironment();
});

const invoke = (name, args, headers) => server.invoke(name, args, headers);

test('answers commands by name with ok or err', async () => {
  const cases = [
    ['greet', { name: 'Asha' }, { ok: 'Hello, Asha! The Ferovanta backend is alive.' }],
    ['units_get', {}, { err: 'invalid args `id` for command `units_get`: command units_get missing required key id' }],
    ['Units_list', {}, { err: 'Command Units_list not found' }],
    ['greet', [], { err: 'invalid args `name` for command `greet`: command greet missing required key name' }],
  ];
  for (const [name, args, expected] of cases) {
    const { status, body } = await invoke(name, args);
    assert.equal(status, 200, name);
    assert.deepEqual(body, expected, name);
  }
});

test('a fresh data folder is migrated and seeded', async () => {
  const { body } = await invoke('db_health', {});
  assert.equal(body.ok.schema_version, 10);
  assert.equal(body.ok.connected, true);
  assert.equal(body.ok.products, 0);
  assert.ok(body.ok.units > 0 && body.ok.tax_rates > 0);
  assert.deepEqual(Object.keys(body.ok), ['connected', 'schema_version', 'db_path', 'units', 'tax_rates', 'products']);
  const settings = (await invoke('get_settings', {})).body.ok;
  assert.equal(settings.seeded, '1');
  assert.equal(settings.backup_passphrase_set, '0');
});

test('refuses requests without the token', async () => {
  for (const headers of [{}, { 'X-Ferovanta-Token': 'wrong' }, { 'X-Ferovanta-Token': token.slice(1) }]) {
    const { status } = await invoke('greet', { name: 'x' }, headers);
    assert.equal(status, 403);
  }
});

test('task commands answer through the pool with the same texts', async () => {
  const { body } = await invoke('trade_request_link', {});
  assert.deepEqual(body, {
    err: 'invalid args `computerId` for command `trade_request_link`: command trade_request_link missing required key computerId',
  });
});

test('exports land in the data folder given to the server', async () => {
  const { readFileSync } = await import('node:fs');
  const kinds = [
    ['gstr3b', 'Table,Description,Taxable Value,IGST,CGST,SGST/UTGST,Cess\r\n'],
    ['gstr1_b2b', 'GSTIN/UIN of Recipient,Receiver Name,Invoice Number,Invoice date,Invoice Value,Place Of Supply,Reverse Charge,Applicable % of Tax Rate,Invoice Type,E-Commerce GSTIN,Rate,Taxable Value,Cess Amount\r\n'],
  ];
  for (const [kind, start] of kinds) {
    const { body } = await invoke('export_report', { kind, from: '2026-05-01', to: '2026-05-31' });
    assert.equal(typeof body.ok, 'string', JSON.stringify(body));
    assert.match(body.ok, new RegExp(`^${dataDir}/exports/${kind.replaceAll('_', '-')}-\\d{13}\\.csv$`));
    const text = readFileSync(body.ok, 'utf8');
    assert.ok(text.startsWith(`\ufeff${start}`), JSON.stringify(text));
  }
  const history = await invoke('export_payment_history', { filter: {} });
  assert.match(history.body.ok, new RegExp(`^${dataDir}/exports/payment-history-\\d{13}\\.csv$`));
  assert.equal(readFileSync(history.body.ok, 'utf8'),
    '\ufeffDate,Voucher No,Type,Party,Mode,Reference,Against bill,Money in,Money out,Notes\r\n');
  assert.deepEqual((await invoke('export_report', { kind: 'GSTR3B' })).body,
    { err: { code: 'MESSAGE', message: "Unknown report 'GSTR3B'" } });
});

test('page mode answers only requests that name the server itself', async () => {
  const { request } = await import('node:http');
  const pages = await startTestserver({ args: ['--pages'] });
  try {
    const [, port, pagesToken] = /^READY http:\/\/127\.0\.0\.1:(\d+) ([0-9a-f]+)$/.exec(pages.line);
    // node:http sends the Host header it is given, as a browser on a rebound name would.
    const get = (host) =>
      new Promise((resolve, reject) => {
        const req = request({ host: '127.0.0.1', port, path: '/', headers: { Host: host } }, (res) => {
          let body = '';
          res.on('data', (chunk) => (body += chunk));
          res.on('end', () => resolve({ status: res.statusCode, body }));
        });
        req.on('error', reject);
        req.end();
      });
    for (const host of [`127.0.0.1:${port}`, `localhost:${port}`]) {
      const { status, body } = await get(host);
      assert.equal(status, 200, host);
      assert.ok(body.includes(`<meta name="ferovanta-token" content="${pagesToken}">`), host);
    }
    for (const host of [`rebound.example:${port}`, 'rebound.example', `127.0.0.1:${Number(port) + 1}`, '127.0.0.1']) {
      const { status, body } = await get(host);
      assert.equal(status, 403, host);
      assert.ok(!body.includes(pagesToken), host);
    }
  } finally {
    await pages.stop();
  }
});

test('a SIGTERM or SIGINT sent at once after READY ends the server the normal way, every time', async () => {
  // A stored passphrase (the keyring of the shared session bus) and a change not yet backed up:
  // the first stop below writes the backup on exit, as the normal way does.
  const env = await displayEnvironment();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fv-testserver-stop-'));
  try {
    const setUp = await startTestserver({ dataDir: dir, env });
    await setUp.call('set_setting', { key: 'backup_passphrase', value: 'counter book 2026' });
    await setUp.call('set_setting', { key: 'local_backup_interval_hours', value: '12' });
    setUp.child.kill('SIGKILL');
    await once(setUp.child, 'exit');

    const signals = ['SIGTERM', 'SIGTERM', 'SIGTERM', 'SIGTERM', 'SIGTERM', 'SIGTERM', 'SIGINT', 'SIGINT'];
    for (const [i, signal] of signals.entries()) {
      const started = await startTestserver({ dataDir: dir, env });
      let said = '';
      started.child.stdout.on('data', (d) => (said += d));
      const exited = once(started.child, 'exit');
      started.child.kill(signal);
      const outcome = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 15_000))]);
      if (outcome === 'still running') started.child.kill('SIGKILL');
      assert.deepEqual(outcome, [0, null], `start ${i + 1}, ${signal}: ${said}`);
      if (i === 0) assert.match(said, /backup written on exit/);
    }
  } finally {
    removeFolder(dir);
  }
});
