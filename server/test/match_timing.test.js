'use strict';
// Waits that run out, on a server started with shortened waits: lives lost through missed turns,
// and tables aborted when nobody comes. Tests wait for the events, never for a fixed time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServers, createUser, signedInPeer, assertMoneyConserved, balanceOf } = require('./support/peers');

test('timed play', async (t) => {
  const servers = await startTestServers({ turnMs: 60, graceMs: 20, waitMs: 400 });
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('missed turns cost lives; the idle player is out and the other wins', async () => {
    servers.match.setDiceScript('*', [3, 3, 3, 3, 3, 3, 3, 3, 3, 3]);
    const idle = await createUser(servers, { money: 30 });
    const active = await createUser(servers, { money: 30 });
    const idlePeer = await signedInPeer(servers, idle);
    const activePeer = await signedInPeer(servers, active);
    peers.push(idlePeer, activePeer);
    const idleSeat = await idlePeer.emit('joinPublicTabel', { token: idle.token, no_of_players: '2', room_fee: '30' });
    const room = idleSeat.table.room;
    // The active player rolls whenever a roll phase is his; the idle one never answers.
    activePeer.socket.on('make_diceroll', (p) => {
      if (p.position === 2) activePeer.socket.emit('dice_rolled', { room, pending_dices: '[]' }, () => {});
    });
    await activePeer.emit('joinPublicTabel', { token: active.token, no_of_players: '2', room_fee: '30' });
    const out = await activePeer.waitFor('playerLeft', (p) => p.position === 0, { ms: 10000 });
    assert.deepEqual(out, { room, position: 0 });
    const lives = activePeer.received('life_deduct');
    assert.deepEqual(lives, [0, 1, 2].map(() => ({ room, position: 0, moved: false })));
    assert.deepEqual(await idlePeer.waitFor('playerLeft'), { room, position: 0 }, 'the player who is out is told');
    const end = await activePeer.waitFor('end_game');
    assert.deepEqual(end.game_data.map((entry) => [entry.rank, entry.amount]), [[0, 0], [0, 0], [1, 60], [0, 0]]);
    assert.deepEqual(balanceOf(servers, active.numeric_id), { main: 0, win: 60 });
    assert.deepEqual(balanceOf(servers, idle.numeric_id), { main: 0, win: 0 });
  });

  await t.test('a table nobody fills is aborted and the fees go back', async () => {
    const early = await createUser(servers, { money: 25 });
    const leaver = await createUser(servers, { money: 25 });
    const earlyPeer = await signedInPeer(servers, early);
    const leaverPeer = await signedInPeer(servers, leaver);
    peers.push(earlyPeer, leaverPeer);
    const seat = await earlyPeer.emit('joinPublicTabel', { token: early.token, no_of_players: '4', room_fee: '20' });
    const room = seat.table.room;
    await leaverPeer.emit('joinPublicTabel', { token: leaver.token, no_of_players: '4', room_fee: '20' });
    assert.deepEqual(balanceOf(servers, early.numeric_id), { main: 5, win: 0 });
    assert.equal((await leaverPeer.emit('leaveTable', { token: leaver.token, room })).status, 1);
    assert.deepEqual(await earlyPeer.waitFor('playerLeft'), { room, position: 1 });
    assert.deepEqual(balanceOf(servers, leaver.numeric_id), { main: 25, win: 0 });
    const abort = await earlyPeer.waitFor('startGameAbort', () => true, { ms: 5000 });
    assert.deepEqual(abort, { table: { room } });
    assert.deepEqual(balanceOf(servers, early.numeric_id), { main: 25, win: 0 });
    assert.equal((await earlyPeer.emit('join', { token: early.token })).joined, 0);
    assert.equal(leaverPeer.received('startGameAbort').length, 0, 'the player who left is not at the table any more');
  });
});
