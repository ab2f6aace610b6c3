'use strict';
// Test mode's seeded histories: long lists made of real money operations, so the records the
// client scrolls through agree with the balances and the money check.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServers, post, createUser, assertMoneyConserved, balanceOf } = require('./support/peers');

async function seed(servers, fields) {
  const reply = await fetch(`${servers.apiUrl}dev/history`, { method: 'POST', body: new URLSearchParams(fields) });
  return reply.json();
}

test('seeded histories', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('games, transactions and referrals come back in the record keys, money exact', async () => {
    const user = await createUser(servers);
    const before = balanceOf(servers, user.numeric_id);
    assert.equal((await seed(servers, { mobile_no: user.mobile, games: '40', referrals: '6' })).status, 1);
    const games = await post(servers, '/game_history', { token: user.token });
    assert.equal(games.data.length, 40);
    assert.deepEqual(games.data.slice(0, 2).map((g) => [g.fees, g.pl]), [[10, 10], [20, -20]]);
    const transactions = await post(servers, '/transactions_history', { token: user.token });
    // Each game: a deposit and the fee, and the winnings when won.
    assert.equal(transactions.data.length, 40 * 2 + 20);
    for (const key of ['status', 'txn_amount', 'txn_main_amount', 'txn_win_amount', 'txn_type', 'created_at']) {
      assert.ok(key in transactions.data[0], key);
    }
    const referrals = await post(servers, '/referral_records', { token: user.token });
    assert.deepEqual(referrals.data.map((r) => r.amount), [10, 0, 10, 0, 10, 0]);
    // Won games paid twice the fee they cost; the deposits paid the fees.
    let wonPaise = 0;
    for (let i = 0; i < 40; i += 2) wonPaise += 2 * 1000 * (1 + (i % 5));
    const after = balanceOf(servers, user.numeric_id);
    assert.equal(Math.round(after.win * 100) - Math.round(before.win * 100), wonPaise);
    assert.equal(after.main, before.main);
  });

  await t.test('counts out of range and unknown numbers are refused', async () => {
    const user = await createUser(servers);
    const cases = [
      [{ mobile_no: user.mobile, games: '2001' }, 0],
      [{ mobile_no: user.mobile, games: '-1' }, 0],
      [{ mobile_no: user.mobile, referrals: 'many' }, 0],
      [{ mobile_no: '0000000000', games: '1' }, 0],
      [{ mobile_no: user.mobile, games: '0', referrals: '0' }, 1],
    ];
    for (const [fields, status] of cases) assert.equal((await seed(servers, fields)).status, status, JSON.stringify(fields));
  });
});
