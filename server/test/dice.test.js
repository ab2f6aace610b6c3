'use strict';
// Dice anyone can check: the rolls follow from the seed revealed at the end, the seed matches the
// commitment sent at the start, scripted test rolls say so, and the connection probes answer.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { TableDice, rollFromSeed, commitmentOf } = require('../src/dice');
const { Table } = require('../src/table');
const { FakeClock } = require('./support/fake_clock');
const {
  startTestServers, createUser, signedInPeer, assertMoneyConserved,
} = require('./support/peers');
const { Bot } = require('./support/bot');

const SEED = Buffer.from([...Array(32).keys()]);
// Worked out apart from the server's code (another language's HMAC); roll 15's first byte is 254,
// so it shows that bytes of 252 and above are skipped.
const SEED_COMMITMENT = '630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd';
const FIRST_ROLLS_OF_123456 = [5, 2, 2, 2, 2, 4, 4, 4, 3, 1, 1, 1, 3, 5, 2, 2, 4, 3, 3, 3];

function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

test('rolls are HMAC-SHA-256 of the seed, mapped to 1..6 without bias', () => {
  assert.equal(commitmentOf(SEED), SEED_COMMITMENT);
  assert.deepEqual(FIRST_ROLLS_OF_123456.map((_, i) => rollFromSeed(SEED, '123456', i + 1)), FIRST_ROLLS_OF_123456);
  const first = crypto.createHmac('sha256', SEED).update('123456:15:0').digest();
  assert.ok(first[0] >= 252 && first[1] < 252, 'roll 15 is the case of a skipped byte');
  assert.equal(rollFromSeed(SEED, '123456', 15), (first[1] % 6) + 1);

  // Without bias: folding all 256 byte values onto six faces would give 5 and 6 a share of 42/256
  // each, about 1,560 short of the fair 100,000 in 600,000 rolls; the fair rule stays within the
  // band (about 3.5 standard deviations), and with a fixed seed the count is the same every run.
  const counts = [0, 0, 0, 0, 0, 0];
  const rolls = 600000;
  for (let n = 1; n <= rolls; n += 1) counts[rollFromSeed(SEED, '123456', n) - 1] += 1;
  for (const count of counts) assert.ok(Math.abs(count - rolls / 6) < 1000, `counts ${counts}`);
});

test('a table commits at the start and reveals at the end; its rolls follow from the seed', () => {
  const clock = new FakeClock();
  const sent = [];
  const dice = new TableDice({ room: '123456', seed: SEED });
  const table = new Table({
    room: '123456', roomType: 'public', size: 2, feePaise: 1000, clock, dice,
    timing: { waitMs: 120000, turnMs: 30000, graceMs: 5000 },
    send: (seats, event, payload) => sent.push({ seats, event, payload }),
  });
  table.addPlayer({ userId: 1, numericId: 11, name: 'a', profilePic: '' }, 0);
  assert.equal(table.snapshot(0).dice_commitment, undefined, 'no commitment while the table waits');
  assert.equal(table.rejoinSnapshot(0).dice_rolls, undefined);
  table.addPlayer({ userId: 2, numericId: 12, name: 'b', profilePic: '' }, 2);
  table.startIfFull();
  const start = sent.find((entry) => entry.event === 'startGame').payload;
  assert.equal(start.dice_commitment, SEED_COMMITMENT);
  assert.equal(table.rejoinSnapshot(0).dice_commitment, SEED_COMMITMENT, 'a rejoin gets it too');
  assert.ok(!JSON.stringify(sent).includes(SEED.toString('hex')), 'the seed stays secret until the end');

  // Rolls are numbered across seats and turns; nothing can be moved, so every roll passes the turn
  // (or gives a bonus roll on a six).
  const acks = [];
  for (let i = 0; i < 6 && table.status === 'playing' && table.phase === 'roll'; i += 1) {
    table.roll(table.current, (ack) => acks.push(ack));
  }
  assert.ok(acks.length >= 2);
  acks.forEach((ack, i) => {
    assert.equal(ack.roll_number, i + 1);
    assert.equal(ack.dice, FIRST_ROLLS_OF_123456[i]);
    assert.equal(ack.scripted, undefined);
  });
  const relays = sent.filter((entry) => entry.event === 'dice_rolled').map((entry) => entry.payload);
  assert.deepEqual(relays.map((relay) => [relay.roll_number, relay.dice_value, relay.position]),
    acks.map((ack) => [ack.roll_number, ack.dice, ack.position]));
  // A player who rejoins gets every roll so far, so that the ones he missed can be checked too.
  assert.deepEqual(table.rejoinSnapshot(2).dice_rolls, relays.map(({ room, ...roll }) => roll));

  table.leave(2);
  const end = sent.find((entry) => entry.event === 'end_game').payload;
  assert.equal(end.dice_seed, SEED.toString('hex'));
  assert.equal(end.roll_count, acks.length);
});

test('dice over the match server', async (t) => {
  const servers = await startTestServers();
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  async function seatedBots(count, fee) {
    const bots = [];
    for (let i = 0; i < count; i += 1) {
      const user = await createUser(servers, { money: 50 });
      const peer = await signedInPeer(servers, user);
      peers.push(peer);
      const bot = new Bot(peer);
      const reply = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: String(count), room_fee: String(fee) });
      assert.equal(reply.status, 1, reply.message);
      bot.seated(reply);
      bots.push(bot);
    }
    return bots;
  }

  await t.test('every roll a player saw follows from the revealed seed, which matches the commitment', async () => {
    const bots = await seatedBots(2, 10);
    const [end] = await withDeadline(Promise.all(bots.map((bot) => bot.finished)), 60000, 'end_game');
    const room = bots[0].room;
    const seed = Buffer.from(end.dice_seed, 'hex');
    assert.equal(seed.length, 32);
    for (const bot of bots) {
      const start = bot.peer.received('startGame')[0];
      assert.equal(start.dice_commitment, crypto.createHash('sha256').update(seed).digest('hex'));
      // What one client sees: its own rolls in acknowledgements, the other's as relays.
      const seen = [
        ...bot.rollAcks.map((ack) => ({ n: ack.roll_number, value: ack.dice, room: ack.room })),
        ...bot.peer.received('dice_rolled').map((relay) => ({ n: relay.roll_number, value: relay.dice_value, room: relay.room })),
      ].sort((a, b) => a.n - b.n);
      assert.deepEqual(seen.map((roll) => roll.n), Array.from({ length: end.roll_count }, (_, i) => i + 1), 'every roll, once');
      for (const roll of seen) {
        assert.equal(roll.room, room);
        assert.equal(roll.value, rollFromSeed(seed, room, roll.n), `roll ${roll.n}`);
      }
    }
  });

  await t.test('a test seed for a waiting table is committed to; scripted rolls say so', async () => {
    const seedHex = crypto.randomBytes(32).toString('hex');
    const first = await createUser(servers, { money: 50 });
    const firstPeer = await signedInPeer(servers, first);
    peers.push(firstPeer);
    const seated = await firstPeer.emit('joinPublicTabel', { token: first.token, no_of_players: '2', room_fee: '5' });
    const room = seated.table.room;
    const devDice = async (fields) => {
      const response = await fetch(`${servers.apiUrl}dev/dice`, { method: 'POST', body: new URLSearchParams(fields) });
      return (await response.json()).status;
    };
    assert.equal(await devDice({ room, seed: 'not hex' }), 0);
    assert.equal(await devDice({ room, seed: seedHex }), 1);

    const second = await createUser(servers, { money: 50 });
    const secondPeer = await signedInPeer(servers, second);
    peers.push(secondPeer);
    await secondPeer.emit('joinPublicTabel', { token: second.token, no_of_players: '2', room_fee: '5' });
    const start = await firstPeer.waitFor('startGame');
    assert.equal(start.dice_commitment, commitmentOf(Buffer.from(seedHex, 'hex')));
    assert.equal(await devDice({ room, seed: seedHex }), 0, 'a running table keeps its seed');

    // A scripted value is marked; once the script is used up the seed's rolls come back.
    assert.equal(await devDice({ room, values: '3' }), 1);
    const scripted = await firstPeer.emit('dice_rolled', { room, pending_dices: '[]' });
    assert.deepEqual([scripted.dice, scripted.roll_number, scripted.scripted], [3, 1, true]);
    const relayed = await secondPeer.waitFor('dice_rolled');
    assert.equal(relayed.scripted, true);
    await secondPeer.waitFor('make_diceroll', (p) => p.position === 2);
    const derived = await secondPeer.emit('dice_rolled', { room, pending_dices: '[]' });
    assert.equal(derived.roll_number, 2);
    assert.equal(derived.scripted, undefined);
    assert.equal(derived.dice, rollFromSeed(Buffer.from(seedHex, 'hex'), room, 2));
    const rejoin = await firstPeer.emit('join_previous', {});
    assert.deepEqual(rejoin.dice_rolls, [
      { roll_number: 1, position: 0, dice_value: 3, scripted: true },
      { roll_number: 2, position: 2, dice_value: derived.dice },
    ]);
    assert.equal((await secondPeer.emit('leaveTable', { token: second.token, room })).status, 1);
    const end = await firstPeer.waitFor('end_game');
    assert.equal(end.dice_seed, seedHex);
    assert.equal(end.roll_count, 2);
  });

  await t.test('"ping" is answered by an acknowledgement and "pong"; "knock_knock" both ways', async () => {
    const user = await createUser(servers);
    const peer = await signedInPeer(servers, user);
    peers.push(peer);
    const cases = [
      { event: 'ping', payload: { pingCount: '7' }, ack: { status: 1 }, echo: 'pong', echoed: {} },
      { event: 'knock_knock', payload: { test: 'Hello' }, ack: { status: 1, test: 'Hello' }, echo: 'knock_knock', echoed: { test: 'Hello' } },
      { event: 'knock_knock', payload: { test: 'x'.repeat(2000) }, ack: { status: 1, test: 'x'.repeat(500) }, echo: 'knock_knock', echoed: { test: 'x'.repeat(500) } },
      { event: 'knock_knock', payload: {}, ack: { status: 1, test: '' }, echo: 'knock_knock', echoed: { test: '' } },
    ];
    for (const { event, payload, ack, echo, echoed } of cases) {
      const mark = peer.mark();
      assert.deepEqual(await peer.emit(event, payload), ack, event);
      assert.deepEqual(await peer.waitFor(echo, () => true, { since: mark }), echoed, event);
    }
  });
});
