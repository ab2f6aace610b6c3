'use strict';
// Whole games over Socket.IO: a public table of four and a private room of two, played to the end.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServers, post, createUser, signedInPeer, assertMoneyConserved, balanceOf, seededDice, tinyPng,
} = require('./support/peers');
const { Bot } = require('./support/bot');

const GAME_DEADLINE_MS = 60000;

function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not happen within ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Relays of rolls and moves reach only the other players.
function assertNoEcho(bot) {
  for (const { event, payload } of bot.peer.events) {
    if (event === 'dice_rolled') assert.notEqual(payload.position, bot.seat, 'own roll relayed back');
    if (event === 'move_made') assert.notEqual(payload.player_index, bot.seat, 'own move relayed back');
  }
}

test('match games', async (t) => {
  const servers = await startTestServers();
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('a four-player public table is played to the end with ranks and winnings', async () => {
    servers.match.setDiceScript('*', seededDice(7, 20000));
    const users = [];
    for (let i = 0; i < 4; i += 1) users.push(await createUser(servers, { money: 100 }));
    const bots = [];
    for (const user of users) {
      const peer = await signedInPeer(servers, user);
      peers.push(peer);
      const bot = new Bot(peer);
      const reply = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '4', room_fee: '20' });
      assert.equal(reply.status, 1, reply.message);
      assert.equal(typeof reply.table.room, 'string');
      assert.equal(reply.table.users.length, 4);
      assert.equal(reply.game_started, false);
      assert.ok(reply.timerStart > 0);
      bot.seated(reply);
      bots.push(bot);
    }
    assert.equal(new Set(bots.map((bot) => bot.room)).size, 1, 'all four at one table');
    assert.deepEqual(bots.map((bot) => bot.seat), [0, 1, 2, 3]);
    // The fee left the main balance as the players sat down.
    assert.deepEqual(balanceOf(servers, users[0].numeric_id), { main: 80, win: 0 });

    const ends = await withDeadline(Promise.all(bots.map((bot) => bot.finished)), GAME_DEADLINE_MS, 'end_game');
    const end = ends[0];
    assert.equal(end.room, bots[0].room);
    const completes = bots[0].peer.received('complete_turn');
    assert.equal(completes.length, 3);
    assert.deepEqual(completes.map((entry) => entry.rank), [1, 2, 3]);
    const rankOfSeat = new Map(completes.map((entry) => [entry.player_position, entry.rank]));
    const prizeOfRank = { 1: 40, 2: 24, 3: 16 };
    for (const entry of end.game_data) {
      assert.equal(entry.rank, rankOfSeat.get(entry.player_index) || 0);
      assert.equal(entry.amount, prizeOfRank[entry.rank] || 0);
      assert.equal(entry.name, users[entry.player_index].username);
      assert.equal(entry.numeric_id, Number(users[entry.player_index].numeric_id));
    }
    for (const [seat, user] of users.entries()) {
      const amount = prizeOfRank[rankOfSeat.get(seat)] || 0;
      assert.deepEqual(balanceOf(servers, user.numeric_id), { main: 80, win: amount }, `seat ${seat}`);
      const record = await post(servers, '/auto_login', { token: user.token });
      assert.equal(record.data.total_match, 1);
      assert.equal(record.data.total_win, amount > 0 ? 1 : 0);
      const games = await post(servers, '/game_history', { token: user.token });
      assert.deepEqual(games.data.map((g) => [g.room, g.fees, g.pl]), [[bots[0].room, 20, amount - 20]]);
      const wallet = bots[seat].peer.received('wallet_update').at(-1);
      assert.deepEqual(wallet, { main_wallet: 80, win_wallet: amount });
    }
    for (const bot of bots) {
      assert.deepEqual(bot.refusals, [], 'the bots play only legal moves');
      assertNoEcho(bot);
    }
    assert.ok(bots.some((bot) => bot.peer.received('token_killed').length > 0), 'a game this long has captures');
  });

  await t.test('a private room is created, joined by code and colour, and played', async () => {
    servers.match.setDiceScript('*', seededDice(11, 20000));
    const host = await createUser(servers, { money: 50 });
    const guest = await createUser(servers, { money: 60 });
    const poor = await createUser(servers, { money: 10 });
    const hostPeer = await signedInPeer(servers, host);
    const guestPeer = await signedInPeer(servers, guest);
    const poorPeer = await signedInPeer(servers, poor);
    peers.push(hostPeer, guestPeer, poorPeer);

    const refusedCreate = await poorPeer.emit('createTable', { token: poor.token, no_of_players: '2', room_fee: '50' });
    assert.deepEqual(refusedCreate, { status: 0, message: 'Not enough amount in both wallet to create the game.' });
    assert.equal((await hostPeer.emit('createTable', { token: host.token, no_of_players: '5', room_fee: '50' })).status, 0);
    const created = await hostPeer.emit('createTable', { token: host.token, no_of_players: '2', room_fee: '50' });
    assert.equal(created.status, 1);
    assert.match(created.room, /^[1-9]\d{5}$/);

    const png = tinyPng();
    const pictured = await post(servers, '/profile_update', { token: guest.token }, { profile_pic: png });
    assert.equal(pictured.status, 1);
    const wrongCode = await guestPeer.emit('joinTable', { token: guest.token, room: '000000', color: '1' });
    assert.deepEqual(wrongCode, { status: 0, message: 'Invalid room code' });
    const hostBot = new Bot(hostPeer);
    const guestBot = new Bot(guestPeer);
    const hostSeat = await hostPeer.emit('joinTable', { token: host.token, room: created.room, color: '2' });
    assert.equal(hostSeat.status, 1);
    assert.equal(hostSeat.position, 2, 'the chosen colour is the seat');
    hostBot.seated(hostSeat);
    const poorJoin = await poorPeer.emit('joinTable', { token: poor.token, room: created.room, color: '0' });
    assert.deepEqual(poorJoin, { status: 0, message: 'Not enough amount in both wallet to play the game.' });
    const guestSeat = await guestPeer.emit('joinTable', { token: guest.token, room: created.room, color: '2' });
    assert.equal(guestSeat.position, 0, 'a taken colour gives the free seat');
    guestBot.seated(guestSeat);

    const joined = await hostPeer.waitFor('playerJoin', (p) => p.room === created.room);
    assert.deepEqual(joined, { room: created.room, position: 0, name: guest.username, profile: pictured.data.profilepic });
    const started = await guestPeer.waitFor('startGame');
    assert.equal(started.game_started, true);
    assert.equal(started.table.room_type, 'private');
    assert.equal(started.table.users[2].name, host.username);
    assert.equal(started.table.users[2].profile_pic, '', 'no picture: an empty text');
    assert.equal(started.table.users[0].profile_pic, pictured.data.profilepic);
    assert.equal(started.table.users[1].is_active, false);
    const full = await poorPeer.emit('joinTable', { token: poor.token, room: created.room, color: '0' });
    assert.equal(full.status, 0);

    const [end] = await withDeadline(Promise.all([hostBot.finished, guestBot.finished]), GAME_DEADLINE_MS, 'end_game');
    const winner = end.game_data.find((entry) => entry.rank === 1);
    assert.equal(winner.amount, 100);
    assert.equal(end.game_data.filter((entry) => entry.rank > 0).length, 1);
    const winnerUser = winner.player_index === 2 ? host : guest;
    const loserUser = winner.player_index === 2 ? guest : host;
    assert.equal(balanceOf(servers, winnerUser.numeric_id).win, 100);
    assert.equal(balanceOf(servers, loserUser.numeric_id).win, 0);
    assert.equal(balanceOf(servers, guest.numeric_id).main, 10);
    assert.equal(balanceOf(servers, host.numeric_id).main, 0);
    // The table is gone: both are free to play again.
    assert.equal((await hostPeer.emit('join', { token: host.token })).joined, 0);
    assert.equal((await hostPeer.emit('join_previous', {})).status, 0);
  });
});
