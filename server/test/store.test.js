'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Store } = require('../src/store');

function ledgerBalanced(store) {
  const ledger = store.ledger();
  return ledger.balances + ledger.held === ledger.deposits - ledger.withdrawals;
}

test('fees held for tables that were not stored are refunded at the next start, those of stored tables stay held', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-store-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'db.sqlite');
  let store = new Store(file);
  const user = store.createUser({ username: 'a', name: 'A', mobile: '9000000001' });
  store.deposit(user.id, 5000);
  assert.equal(store.payFee(user.id, '111111', 7000), false, 'the balances do not cover the fee');
  assert.equal(store.payFee(user.id, '111111', 3000), true);
  assert.equal(store.payFee(user.id, '222222', 1000), true);
  store.saveTableState('222222', '{}');
  store.close();

  store = new Store(file);
  assert.equal(store.refundHeldWithoutTable(), 1);
  assert.equal(store.userById(user.id).main_paise, 4000);
  assert.equal(store.ledger().held, 1000, 'the stored table still holds its fee');
  assert.ok(ledgerBalanced(store));
  store.close();
});

test('a settlement must pay out exactly the fees held', () => {
  const store = new Store(':memory:');
  const a = store.createUser({ username: 'a', name: 'A', mobile: '9000000001' });
  const b = store.createUser({ username: 'b', name: 'B', mobile: '9000000002' });
  store.deposit(a.id, 2000);
  store.deposit(b.id, 1000);
  store.credit(b.id, 'B', 0, 1000);
  store.payFee(a.id, '222222', 2000);
  store.payFee(b.id, '222222', 2000);
  assert.equal(store.userById(b.id).win_paise, 0, 'the main balance first, then the win balance');
  const players = (amountA) => [{ userId: a.id, seat: 0, rank: 1, amountPaise: amountA }, { userId: b.id, seat: 2, rank: 0, amountPaise: 0 }];
  assert.throws(() => store.settleGame({ room: '222222', roomType: 'public', feePaise: 2000, players: players(4001) }), /pays 4001/);
  assert.equal(store.gameRecords(a.id).length, 0, 'nothing of a refused settlement is kept');
  store.settleGame({ room: '222222', roomType: 'public', feePaise: 2000, players: players(4000) });
  assert.equal(store.userById(a.id).win_paise, 4000);
  assert.deepEqual(store.matchCounts(a.id), { total: 1, won: 1 });
  assert.ok(ledgerBalanced(store));
  store.close();
});

test('a database of the earlier shape gets the new columns and keeps its keys, balances and paid bonuses', (t) => {
  const Database = require('better-sqlite3');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-store-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'db.sqlite');
  new Store(file).close();
  // Write the rows an earlier version would have: the referral bonus paid at sign-up, no bonus
  // kept apart, keys without a last use.
  const raw = new Database(file);
  for (const [table, column] of [['users', 'bonus_paise'], ['users', 'referral_paid'], ['held_fees', 'bonus_paise'], ['transactions', 'bonus_paise'], ['sessions', 'last_used_at']]) {
    raw.exec(`ALTER TABLE ${table} DROP COLUMN ${column}`);
  }
  raw.exec(`INSERT INTO users (username, name, mobile, referral_code, created_at) VALUES ('a', 'A', '9000000001', 'AAAA', 1)`);
  raw.exec(`INSERT INTO users (username, name, mobile, referral_code, referred_by, main_paise, created_at) VALUES ('b', 'B', '9000000002', 'BBBB', 1, 1000, 1)`);
  raw.exec(`INSERT INTO transactions (user_id, txn_type, status, main_paise, win_paise, created_at) VALUES (2, 'B', 'S', 1000, 0, 1)`);
  raw.exec(`INSERT INTO sessions (token_hash, user_id, created_at) VALUES ('${require('node:crypto').createHash('sha256').update('old-key').digest('hex')}', 2, ${Date.now()})`);
  raw.close();

  const store = new Store(file);
  t.after(() => store.close());
  assert.equal(store.userForToken('old-key').username, 'b');
  assert.equal(store.markMobileVerified(2), false, 'the bonus paid at sign-up is not paid again');
  assert.equal(store.userById(2).main_paise, 1000);
  const ledger = store.ledger();
  assert.ok(ledgerBalanced(store));
  assert.equal(ledger.bonusBalances + ledger.bonusHeld, ledger.bonuses);
});

test('fees paid with bonus money are paid out as bonus money, in proportion and to the paisa', () => {
  const store = new Store(':memory:');
  const a = store.createUser({ username: 'a', name: 'A', mobile: '9000000010' });
  const referred = ['b', 'c', 'd'].map((name, i) => store.createUser({ username: name, name, mobile: `900000002${i}`, referrer: a }));
  const players = [a, ...referred];
  for (const player of referred) assert.equal(store.markMobileVerified(player.id), true);
  // Fees of 10.01: a pays with a deposit; b, c and d with their bonus first and 0.01 of deposit.
  for (const [player, paise] of [[a, 1001], [referred[0], 1], [referred[1], 1], [referred[2], 1001]]) store.deposit(player.id, paise);
  for (const player of players) assert.equal(store.payFee(player.id, '444444', 1001), true);
  const held = store.db.prepare('SELECT SUM(bonus_paise) AS bonus, SUM(main_paise + win_paise) AS total FROM held_fees').get();
  assert.deepEqual(held, { bonus: 3000, total: 4004 });
  const prizes = [2002, 1201, 801, 0];
  store.settleGame({
    room: '444444', roomType: 'public', feePaise: 1001,
    players: players.map((player, seat) => ({ userId: player.id, seat, rank: seat + 1, amountPaise: prizes[seat] })),
  });
  const after = players.map((player) => store.userById(player.id));
  // 3000 of the 4004 paise were bonus: each prize carries that share as bonus money in the
  // main balance (899.85 rounds up to 900 so that the shares add up), the rest is winnings.
  assert.deepEqual(after.map((user) => user.bonus_paise), [1500, 900, 600, 0]);
  assert.deepEqual(after.map((user) => user.main_paise), [1500, 900, 600, 1000]);
  assert.deepEqual(after.map((user) => user.win_paise), [502, 301, 201, 0]);
  const ledger = store.ledger();
  assert.equal(ledger.bonusBalances, ledger.bonuses);
  assert.ok(ledgerBalanced(store));
  store.close();
});
