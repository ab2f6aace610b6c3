'use strict';
// Attacks on money: referral bonuses from made-up sign-ups played into withdrawable winnings,
// withdrawals without a verified number, payment types that name inherited properties, and
// deposits to any account through the deposit page.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServers, post, devOtp, createUser, signedInPeer, assertMoneyConserved, balanceOf, newMobile,
} = require('./support/peers');
const { startServers } = require('../src/main');
const { FakeClock } = require('./support/fake_clock');

async function signUp(servers, referral) {
  const mobile = newMobile();
  const reply = await post(servers, '/signup', { mobile_no: mobile, name: 'Fake', username: `fake${mobile}`, email: '', referral_code: referral });
  assert.equal(reply.status, 1, reply.message);
  return { ...reply.data, mobile };
}

async function verify(servers, account) {
  const otp = await devOtp(servers, account.mobile, 'verify');
  const reply = await post(servers, '/otp_verify', { token: account.token, numeric_id: account.numeric_id, otp });
  assert.equal(reply.status, 1, reply.message);
}

test('money', async (t) => {
  const servers = await startTestServers();
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('a referral bonus waits for the verified number, is paid once, and can be played but not withdrawn', async () => {
    const attacker = await createUser(servers, { money: 10 });
    const unverified = await signUp(servers, attacker.referral_code);
    assert.deepEqual(balanceOf(servers, unverified.numeric_id), { main: 0, win: 0 }, 'nothing before the number is verified');
    const before = await post(servers, '/referral_records', { token: attacker.token });
    assert.deepEqual(before.data.map((record) => record.amount), [0]);

    // Eight referred accounts each lose their bonus to the attacker at a table of two.
    const attackerPeer = await signedInPeer(servers, attacker);
    peers.push(attackerPeer);
    for (let round = 0; round < 8; round += 1) {
      const fake = round === 0 ? unverified : await signUp(servers, attacker.referral_code);
      await verify(servers, fake);
      await verify(servers, fake).catch(() => {});
      assert.deepEqual(balanceOf(servers, fake.numeric_id), { main: 10, win: 0 });
      const fakePeer = await signedInPeer(servers, fake);
      peers.push(fakePeer);
      const mark = attackerPeer.mark();
      const seat = await attackerPeer.emit('joinPublicTabel', { token: attacker.token, no_of_players: '2', room_fee: '10' });
      assert.equal(seat.status, 1, seat.message);
      const other = await fakePeer.emit('joinPublicTabel', { token: fake.token, no_of_players: '2', room_fee: '10' });
      assert.equal(other.table.room, seat.table.room);
      await attackerPeer.waitFor('startGame', (p) => p.table.room === seat.table.room, { since: mark });
      assert.equal((await fakePeer.emit('leaveTable', { token: fake.token, room: seat.table.room })).status, 1);
      await attackerPeer.waitFor('end_game', (p) => p.room === seat.table.room, { since: mark });
    }
    // Rs. 80 of bonuses reached the attacker, but as bonus money in the main balance: the win
    // balance holds only what the attacker's own deposit won in the first game.
    assert.deepEqual(balanceOf(servers, attacker.numeric_id), { main: 80, win: 10 });
    const withdrawal = await post(servers, '/withdrawal_request', { token: attacker.token, amount: '50', payment_type: 'google_pay', upi_id: 'x@y' });
    assert.equal(withdrawal.status, 0);
    assert.equal(withdrawal.message, 'Withdrawal amount must be greater than 50 and not more than win amount.');
    const records = await post(servers, '/referral_records', { token: attacker.token });
    assert.deepEqual(records.data.map((record) => record.amount), Array(8).fill(10));
  });

  await t.test('withdrawals need a verified number', async () => {
    const account = await signUp(servers, '');
    const id = servers.store.userByNumericId(account.numeric_id).id;
    servers.store.credit(id, 'P', 0, 10000);
    const request = () => post(servers, '/withdrawal_request', { token: account.token, amount: '60', payment_type: 'phonepe', mobile_no: account.mobile });
    const refused = await request();
    assert.deepEqual([refused.status, refused.message], [0, 'Please verify your mobile number before withdrawing']);
    await verify(servers, account);
    assert.equal((await request()).status, 1);
    assert.deepEqual(balanceOf(servers, account.numeric_id), { main: 0, win: 40 });
  });

  await t.test('payment types, paths and field names that name inherited properties find nothing', async () => {
    const user = await createUser(servers);
    servers.store.credit(servers.store.userByNumericId(user.numeric_id).id, 'P', 0, 10000);
    for (const type of ['__proto__', 'constructor', 'toString', 'hasOwnProperty', 'valueOf']) {
      for (const amount of ['0', '0.01', '60']) {
        const reply = await post(servers, '/withdrawal_request', { token: user.token, amount, payment_type: type, mobile_no: user.mobile, upi_id: 'a@b' });
        assert.deepEqual([reply.status, reply.message], [0, 'Invalid payment type'], `${type} ${amount}`);
      }
    }
    assert.equal(servers.store.withdrawals(servers.store.userByNumericId(user.numeric_id).id).length, 0);
    for (const path of ['constructor', '__proto__', 'toString', 'hasOwnProperty']) {
      const reply = await fetch(`${servers.apiUrl}${path}`, { method: 'POST', body: new URLSearchParams({ token: user.token }) });
      assert.equal(reply.status, 404, path);
      assert.equal((await reply.json()).status, 0);
    }
    const odd = new URLSearchParams([['__proto__', 'x'], ['token', user.token], ['constructor', 'y'], ['name', 'Odd Fields']]);
    const renamed = await (await fetch(`${servers.apiUrl}profile_update`, { method: 'POST', body: odd })).json();
    assert.equal(renamed.status, 1, renamed.message);
    assert.equal(renamed.data.username, 'Odd Fields');
  });
});

test('outside test mode the deposit page asks the owner to sign in with a code before it credits', async (t) => {
  const lines = [];
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, clock, log: (line) => lines.push(line) });
  t.after(() => servers.close());
  const user = servers.store.createUser({ username: 'payer', name: 'P', mobile: '9811112222' });
  const url = `${servers.apiUrl}testtxn/${servers.store.numericId(user)}`;
  const submit = async (fields) => (await fetch(url, { method: 'POST', body: new URLSearchParams(fields) })).text();
  const messageOf = (html) => /data-message="(\w+)"/.exec(html)?.[1];
  const lastCode = () => /one-time password for 9811112222 \(deposit\): (\d{6})/.exec(lines.filter((line) => line.includes('(deposit)')).at(-1) || '')?.[1];
  const main = () => servers.store.userById(user.id).main_paise;

  const page = await (await fetch(url)).text();
  assert.match(page, /value="send_code"/);
  assert.doesNotMatch(page, /name="amount"/, 'no payment before sign-in');
  assert.doesNotMatch(page, /payer|9811112222/, 'the page does not show whose account it is');
  assert.doesNotMatch(page, /98\D*2222|••/, 'nor any part of its number');

  assert.equal(messageOf(await submit({ amount: '100', action: 'pay' })), 'failed', 'a payment without a code');
  assert.equal(messageOf(await submit({ amount: '100', action: 'pay', otp: '123456' })), 'failed', 'a made-up code');
  assert.equal(main(), 0);
  assert.match(await submit({ action: 'send_code' }), /name="otp"/);
  const code = lastCode();
  assert.match(code, /^\d{6}$/);
  assert.equal(messageOf(await submit({ amount: '100', action: 'pay', otp: code === '000000' ? '000001' : '000000' })), 'failed');
  // Three wrong codes: the next try must wait, as on the sign-in codes.
  assert.match(await submit({ amount: '100', action: 'pay', otp: code }), /Please wait before trying again: 2 seconds/);
  clock.advance(2000);
  assert.equal(messageOf(await submit({ amount: '100', action: 'pay', otp: code })), 'sucess');
  assert.equal(messageOf(await submit({ amount: '100', action: 'pay', otp: code })), 'failed', 'a code pays once');
  assert.equal(messageOf(await submit({ action: 'cancel' })), 'cancel');
  assert.equal(main(), 10000);
  assert.equal(servers.store.ledger().deposits, 10000);
});
