'use strict';
// Turn flow details over Socket.IO: rejoining mid-turn, refusals of anything a client may not
// do, relays of emoji and chat, and the lobby events.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServers, createUser, Peer, signedInPeer, assertMoneyConserved, deposit,
} = require('./support/peers');

async function scriptDice(servers, room, values) {
  const response = await fetch(`${servers.apiUrl}dev/dice`, { method: 'POST', body: new URLSearchParams({ room, values: values.join(',') }) });
  assert.equal((await response.json()).status, 1);
}

// Two players seated at a started public table. Seat 0 is `first`, seat 2 is `second`.
async function twoPlayerTable(servers, peers, dice) {
  const first = await createUser(servers, { money: 50 });
  const second = await createUser(servers, { money: 50 });
  const firstPeer = await signedInPeer(servers, first);
  const secondPeer = await signedInPeer(servers, second);
  peers.push(firstPeer, secondPeer);
  const firstSeat = await firstPeer.emit('joinPublicTabel', { token: first.token, no_of_players: '2', room_fee: '10' });
  const secondSeat = await secondPeer.emit('joinPublicTabel', { token: second.token, no_of_players: '2', room_fee: '10' });
  assert.equal(firstSeat.position, 0);
  assert.equal(secondSeat.position, 2);
  const room = firstSeat.table.room;
  assert.equal(secondSeat.table.room, room);
  await firstPeer.waitFor('startGame');
  await scriptDice(servers, room, dice);
  return { first, second, firstPeer, secondPeer, room };
}

function move(room, seat, token, value, queue) {
  return {
    room, player_index: String(seat), token_index: String(token), dice_value: String(value), skip_turn: 'False',
    pending_dices: JSON.stringify(queue),
  };
}

test('match flow', async (t) => {
  const servers = await startTestServers();
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('a player who drops mid-turn rejoins with join_previous and plays on', async () => {
    const { first, second, firstPeer, secondPeer, room } = await twoPlayerTable(servers, peers, [6, 4, 3]);
    const rolled = await firstPeer.emit('dice_rolled', { room, pending_dices: '[]' });
    assert.deepEqual(rolled, { status: 1, dice: 6, dices_rolled: [6], room, position: 0, roll_number: 1, scripted: true });
    assert.deepEqual(await secondPeer.waitFor('dice_rolled'), { room, position: 0, dice_value: 6, roll_number: 1, scripted: true });
    firstPeer.close();

    const back = await Peer.connect(servers);
    peers.push(back);
    const join = await back.emit('join', { token: first.token });
    assert.equal(join.status, 1);
    assert.equal(join.joined, 1);
    assert.match(join.server_time, /^\d+$/);
    const snapshot = await back.emit('join_previous', {});
    assert.equal(snapshot.status, 1);
    assert.equal(snapshot.position, 0);
    assert.equal(snapshot.game_started, true);
    assert.equal(snapshot.current_turn_type, 'roll');
    assert.deepEqual(snapshot.dices_rolled, [6, 0], 'the queue and the slot of the coming roll');
    assert.equal(snapshot.table.current_turn, 0);
    assert.ok(snapshot.turn_start_at > 0 && snapshot.turn_start_at <= 30);
    assert.equal(snapshot.table.users[0].life, 3);

    const mark = back.mark();
    assert.deepEqual(await back.emit('dice_rolled', { room, pending_dices: '[6]' }), {
      status: 1, dice: 4, dices_rolled: [6, 4], room, position: 0, roll_number: 2, scripted: true,
    });
    assert.deepEqual(await back.waitFor('make_move', () => true, { since: mark }), { room, position: 0, dices_rolled: [6, 4] });
    back.close();

    const again = await Peer.connect(servers);
    peers.push(again);
    await again.emit('join', { token: first.token });
    const moving = await again.emit('join_previous', {});
    assert.equal(moving.current_turn_type, 'move');
    assert.deepEqual(moving.dices_rolled, [6, 4]);
    assert.deepEqual(await again.emit('move_made', move(room, 0, 0, 6, [6, 4])), { status: 1 });
    assert.deepEqual(await secondPeer.waitFor('move_made'), { room, player_index: 0, token_index: 0, dice_value: 6 });
    assert.deepEqual(await again.emit('move_made', move(room, 0, 0, 4, [4])), { status: 1 });
    const next = await secondPeer.waitFor('make_diceroll', (p) => p.position === 2);
    assert.deepEqual(next.tokens.find((entry) => entry.user_id === first.numeric_id).tokens, [4, -1, -1, -1]);
    assert.deepEqual(next.dices_rolled, []);
    assert.equal((await secondPeer.emit('leaveTable', { token: second.token, room })).status, 1);
    assert.equal((await again.waitFor('end_game')).game_data[0].rank, 1);
  });

  await t.test('out-of-turn rolls, moves for another seat, illegal moves and strangers are refused', async () => {
    const { first, second, firstPeer, secondPeer, room } = await twoPlayerTable(servers, peers, [6, 2, 5]);
    assert.deepEqual(await secondPeer.emit('dice_rolled', { room, pending_dices: '[]' }), { status: 0, message: 'It is not your turn' });
    assert.deepEqual(await firstPeer.emit('dice_rolled', { room: '999999', pending_dices: '[]' }), { status: 0, message: 'You are not in this room' });

    const stranger = await createUser(servers, { money: 10 });
    const strangerPeer = await signedInPeer(servers, stranger);
    const anonymous = await Peer.connect(servers);
    peers.push(strangerPeer, anonymous);
    assert.equal((await strangerPeer.emit('dice_rolled', { room, pending_dices: '[]' })).status, 0);
    assert.deepEqual(await anonymous.emit('dice_rolled', { room, pending_dices: '[]' }), { status: 0, message: 'Please sign in again' });
    const forged = await anonymous.emit('join', { token: 'forged' });
    assert.equal(forged.status, 0);
    assert.equal(forged.joined, 0);
    // A socket that acts for one user cannot act for another with that user's key.
    const hijack = await strangerPeer.emit('joinTable', { token: second.token, room, color: '0' });
    assert.deepEqual(hijack, { status: 0, message: 'This connection belongs to another user' });

    // The pending queue a client sends is not believed: the server's own queue counts.
    assert.deepEqual(await firstPeer.emit('dice_rolled', { room, pending_dices: '[6,6]' }), {
      status: 1, dice: 6, dices_rolled: [6], room, position: 0, roll_number: 1, scripted: true,
    });
    assert.equal((await firstPeer.emit('move_made', move(room, 0, 0, 6, [6]))).message, 'You must roll the dice first');
    await firstPeer.emit('dice_rolled', { room, pending_dices: '[6]' });
    const mark = firstPeer.mark();
    const cases = [
      [secondPeer, move(room, 2, 0, 6, [6, 2]), 'It is not your turn'],
      [firstPeer, move(room, 2, 0, 6, [6, 2]), 'You can move only your own tokens'],
      [firstPeer, move(room, 0, 0, 5, [6, 5]), 'That value was not rolled'],
      [firstPeer, move(room, 0, 0, 2, [6, 2]), 'That token cannot move by that value'],
      [firstPeer, move(room, 0, 7, 6, [6, 2]), 'Invalid token'],
      [firstPeer, { room, player_index: '0' }, 'Invalid token'],
    ];
    for (const [peer, payload, message] of cases) {
      assert.deepEqual(await peer.emit('move_made', payload), { status: 0, message }, JSON.stringify(payload));
    }
    // Each refusal is followed by the true positions, since the client walks on any reply.
    const resync = await firstPeer.waitFor('tokenList', () => true, { since: mark });
    assert.deepEqual(resync.tokens.map((entry) => entry.tokens), [[-1, -1, -1, -1], [-1, -1, -1, -1]]);
    assert.equal(secondPeer.received('move_made').length, 0, 'nothing was relayed');

    assert.deepEqual(await firstPeer.emit('move_made', move(room, 0, 1, 6, [6, 2])), { status: 1 });
    assert.deepEqual(await firstPeer.emit('move_made', move(room, 0, 1, 2, [2])), { status: 1 });
    const tokens = await firstPeer.emit('requestTokens', { room });
    assert.equal(tokens.status, 1);
    const list = await firstPeer.waitFor('tokenList', (p) => p.tokens.some((entry) => entry.tokens[1] === 2));
    assert.deepEqual(list.tokens.find((entry) => entry.user_id === first.numeric_id).tokens, [-1, 2, -1, -1]);
    assert.equal(typeof list.tokens[0].user_id, 'string');

    // A player who leaves a running game forfeits: the other wins the pot.
    assert.equal((await firstPeer.emit('leaveTable', { token: first.token, room })).status, 1);
    const end = await secondPeer.waitFor('end_game');
    assert.deepEqual(end.game_data.map((entry) => [entry.rank, entry.amount]), [[0, 0], [0, 0], [1, 20], [0, 0]]);
    assert.deepEqual(await secondPeer.waitFor('playerLeft'), { room, position: 0 });
  });

  await t.test('the development expiry takes a life at once, and the last one takes the seat', async () => {
    // Every roll of seat 2 is scripted: an unscripted six would give it a second roll phase.
    const { firstPeer, secondPeer, room } = await twoPlayerTable(servers, peers, [2, 2, 2]);
    const expire = async (target) => {
      const response = await fetch(`${servers.apiUrl}dev/expire`, { method: 'POST', body: new URLSearchParams({ room: target }) });
      return (await response.json()).status;
    };
    assert.equal(await expire('999999'), 0, 'no such room');
    // Seat 0 misses its roll, seat 2 rolls a 2 with nothing to move, and so on: seat 0 misses three times.
    for (let miss = 1; miss <= 3; miss += 1) {
      const mark = secondPeer.mark();
      assert.equal(await expire(room), 1);
      assert.deepEqual(await secondPeer.waitFor('life_deduct', () => true, { since: mark }), { room, position: 0, moved: false });
      if (miss === 3) break;
      await secondPeer.waitFor('make_diceroll', (p) => p.position === 2, { since: mark });
      // The roll is handled before its acknowledgement, so seat 0 is in turn again after it.
      assert.equal((await secondPeer.emit('dice_rolled', { room, pending_dices: '[]' })).status, 1);
    }
    assert.deepEqual(await secondPeer.waitFor('playerLeft'), { room, position: 0 });
    const end = await secondPeer.waitFor('end_game');
    assert.deepEqual(end.game_data.map((entry) => entry.rank), [0, 0, 1, 0]);
    assert.equal(await expire(room), 0, 'an ended table has no phase to expire');
  });

  await t.test('emoji and chat reach only the other players, as text values', async () => {
    const { firstPeer, secondPeer, room } = await twoPlayerTable(servers, peers, []);
    assert.equal((await firstPeer.emit('send_emoji', { room, position: '2', emoji_index: '4' })).status, 1);
    assert.deepEqual(await secondPeer.waitFor('received_emoji'), { room, position: '0', emoji_index: '4' });
    assert.equal((await secondPeer.emit('send_message', { room, position: '2', message: 'hi "there"' })).status, 1);
    assert.deepEqual(await firstPeer.waitFor('received_message'), { room, position: '2', message: 'hi "there"' });
    assert.equal((await firstPeer.emit('send_message', { room, position: '0', message: '' })).status, 1, 'an empty text is relayed');
    assert.equal((await firstPeer.emit('send_emoji', { room, position: '0', emoji_index: 'x' })).status, 0);
    assert.equal((await firstPeer.emit('send_message', { room, position: '0', message: 'x'.repeat(501) })).status, 0);
    assert.equal((await firstPeer.emit('send_emoji', { room: '1', position: '0', emoji_index: '1' })).status, 0);
    assert.equal(firstPeer.received('received_emoji').length, 0, 'no echo to the sender');
    assert.deepEqual(secondPeer.received('received_message').map((p) => p.position), ['0'], 'only the first player\'s text');
  });

  await t.test('lobby events: registration, counts, server time, open tables, probes, wallet updates', async () => {
    const user = await createUser(servers, { money: 30 });
    // The count goes to signed-in sockets only.
    const watcher = await signedInPeer(servers, await createUser(servers));
    peers.push(watcher);
    const peer = await Peer.connect(servers);
    peers.push(peer);
    const before = (await watcher.emit('get_online_players', {})).count;
    const mark = watcher.mark();
    const join = await peer.emit('join', { token: user.token });
    assert.equal(join.joined, 0);
    assert.equal((await watcher.waitFor('broadcast_count', () => true, { since: mark })).count, before + 1);
    const time = await peer.emit('srever_time', {});
    assert.ok(Math.abs(Number(time.server_time) - Date.now()) < 60000);
    assert.equal(typeof time.server_time, 'string');

    const seat = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '3', room_fee: '20' });
    assert.equal(seat.status, 1);
    assert.equal(seat.table.no_of_players, 3);
    assert.equal(seat.table.room_fee, 20);
    assert.deepEqual(await peer.waitFor('wallet_update'), { main_wallet: 10, win_wallet: 0 });
    const list = await watcher.emit('get_online_players_in_table', { no_of_players: '3' });
    assert.ok(list.list.some((entry) => entry.fee === 20 && entry.players === 1));
    assert.deepEqual((await watcher.emit('get_online_players_in_table', { no_of_players: '2' })).list.filter((e) => e.fee === 20), []);
    assert.equal((await peer.emit('join', { token: user.token })).joined, 1, 'seated at a waiting table');
    const again = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '4', room_fee: '20' });
    assert.equal(again.table.room, seat.table.room, 'one table at a time: the seat held is returned');

    assert.deepEqual(await peer.emit('ping', { pingCount: '1' }), { status: 1 });
    assert.deepEqual(await peer.emit('knock_knock', { test: 'Hello' }), { status: 1, test: 'Hello' });
    const refused = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '3', room_fee: 'lots' });
    assert.equal(refused.status, 0);
    // Payloads sent as JSON text are read the same way.
    const asText = await peer.emit('leaveTable', JSON.stringify({ token: user.token, room: seat.table.room }));
    assert.equal(asText.status, 1);
    assert.deepEqual(await peer.waitFor('wallet_update', (p) => p.main_wallet === 30), { main_wallet: 30, win_wallet: 0 });
    await deposit(servers, user.numeric_id, 5);
    assert.deepEqual(await peer.waitFor('wallet_update', (p) => p.main_wallet === 35), { main_wallet: 35, win_wallet: 0 });
    peer.socket.emit('go_in_background', {});
    assert.deepEqual(await peer.emit('requestTokens', { room: seat.table.room }), { status: 0, message: 'You are not in this room' });
  });
});
