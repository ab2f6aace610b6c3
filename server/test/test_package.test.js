'use strict';
// The update download's test package: its bytes match the digest published beside it, its size
// is bounded, and it exists only in test mode.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { packageDigest, DEFAULT_BYTES } = require('../src/test_package');
const { startTestServers } = require('./support/peers');
const { startServers } = require('../src/main');

test('test package and digest', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());

  for (const [query, size] of [['', 64 * 1024], ['?bytes=1', 1], ['?bytes=100000', 100000]]) {
    await t.test(`package${query || ' (default size)'} matches its published digest`, async () => {
      const reply = await fetch(`${servers.apiUrl}dev/update/quorvel.apk${query}`);
      assert.equal(reply.status, 200);
      assert.equal(reply.headers.get('content-length'), String(size));
      const bytes = Buffer.from(await reply.arrayBuffer());
      assert.equal(bytes.length, size);
      const published = (await (await fetch(`${servers.apiUrl}dev/update/quorvel.apk.sha256${query}`)).text()).trim();
      assert.equal(crypto.createHash('sha256').update(bytes).digest('hex'), published);
    });
  }

  await t.test('sizes out of range are refused', async () => {
    for (const bad of ['0', '-1', 'abc', String(64 * 1024 * 1024 + 1), '1e6']) {
      const reply = await fetch(`${servers.apiUrl}dev/update/quorvel.apk?bytes=${bad}`);
      assert.equal(reply.status, 400, bad);
    }
  });
});

test('the client build trusts the default test package', () => {
  const settings = fs.readFileSync(path.join(__dirname, '..', '..', 'cmake', 'BuildSettings.cmake'), 'utf8');
  const configured = /set\(TOLVANI_UPDATE_SHA256 "([0-9a-f]*)"/.exec(settings);
  assert.ok(configured, 'TOLVANI_UPDATE_SHA256 is set');
  assert.equal(configured[1], packageDigest(DEFAULT_BYTES));
  assert.match(settings, /set\(TOLVANI_UPDATE_URL "http:\/\/127\.0\.0\.1:4100\/dev\/update\/quorvel\.apk"/);
});

test('the test package exists only in test mode', async (t) => {
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, log: false });
  t.after(() => servers.close());
  assert.equal((await fetch(`${servers.apiUrl}dev/update/quorvel.apk`)).status, 404);
});
