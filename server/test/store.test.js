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

test('fees held by tables of an earlier run are refunded at the next start', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-store-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'db.sqlite');
  let store = new Store(file);
  const user = store.createUser({ username: 'a', name: 'A', mobile: '9000000001' });
  store.deposit(user.id, 5000);
  assert.equal(store.payFee(user.id, '111111', 7000), false, 'the balances do not cover the fee');
  assert.equal(store.payFee(user.id, '111111', 3000), true);
  store.close();

  store = new Store(file);
  assert.equal(store.refundAllHeld(), 1);
  assert.equal(store.userById(user.id).main_paise, 5000);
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
