'use strict';
// Attacks on the match server: filling the room codes with tables, flooding idle sockets with
// the online count, flooding the server with events, and opening many connections.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServers, createUser, Peer, signedInPeer } = require('./support/peers');
const { FakeClock } = require('./support/fake_clock');
const { TEST_LIMITS } = require('../src/limits');

async function withPeers(t, extra = {}) {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock, ...extra });
  const peers = [];
  t.after(async () => {
    for (const peer of peers) peer.close();
    await servers.close();
  });
  const connect = async (user) => {
    const peer = user ? await signedInPeer(servers, user) : await Peer.connect(servers);
    peers.push(peer);
    return peer;
  };
  return { clock, servers, connect };
}

const create = (peer, user, fee = '0') => peer.emit('createTable', { token: user.token, no_of_players: '2', room_fee: fee });

test('a user opens a few rooms at most; they expire with the wait and the user may open more', async (t) => {
  const { clock, servers, connect } = await withPeers(t);
  const user = await createUser(servers);
  const peer = await connect(user);
  const replies = [];
  for (let i = 0; i < 50; i += 1) replies.push(await create(peer, user));
  const opened = replies.filter((reply) => reply.status === 1);
  assert.equal(opened.length, TEST_LIMITS.tablesPerUser);
  assert.deepEqual(new Set(replies.slice(TEST_LIMITS.tablesPerUser).map((reply) => reply.message)),
    new Set(['You have too many open rooms; play in one or wait until it closes']));
  assert.equal(servers.match.tables.size, TEST_LIMITS.tablesPerUser);

  clock.advance(20 * 1000);
  assert.equal(servers.match.tables.size, 0, 'unjoined rooms close when the wait runs out');
  assert.equal((await create(peer, user)).status, 1);
});

test('room codes are found in bounded time and refused with a message when tables are near the limit', async (t) => {
  const { servers, connect } = await withPeers(t, { limits: { ...TEST_LIMITS, maxOpenTables: 6, tablesPerUser: 100 } });
  const users = await Promise.all([0, 1].map(() => createUser(servers, { money: 10 })));
  const peers = await Promise.all(users.map((user) => connect(user)));
  const replies = [];
  for (let i = 0; i < 8; i += 1) replies.push(await create(peers[0], users[0]));
  assert.deepEqual(replies.map((reply) => reply.status), [1, 1, 1, 1, 1, 1, 0, 0]);
  assert.equal(replies[6].message, 'No room is free right now, please try again later');
  const seat = await peers[1].emit('joinPublicTabel', { token: users[1].token, no_of_players: '2', room_fee: '10' });
  assert.deepEqual(seat, { status: 0, message: 'No room is free right now, please try again later' });
  assert.deepEqual(await peers[1].emit('get_online_players', {}), { count: 2 }, 'the server keeps answering');

  // The search itself is bounded: with every code taken it gives up instead of spinning.
  const match = servers.match;
  const full = { ...match.limits, maxOpenTables: Infinity };
  const taken = { size: 0, has: () => true };
  assert.equal(match.newRoomCode.call({ tables: taken, limits: full }), null);
});

test('the online count goes only to signed-in sockets, one message for a burst of sign-ins', async (t) => {
  const { clock, servers, connect } = await withPeers(t);
  const idle = await Promise.all(Array.from({ length: 20 }, () => connect()));
  const watcher = await connect(await createUser(servers));
  const users = await Promise.all(Array.from({ length: 10 }, () => createUser(servers)));
  await Promise.all(users.map((user) => connect(user)));
  clock.advance(TEST_LIMITS.broadcastIntervalMs);
  const last = await watcher.waitFor('broadcast_count', (payload) => payload.count === 11);
  assert.deepEqual(last, { count: 11 });
  assert.deepEqual(watcher.received('broadcast_count'), [{ count: 1 }, { count: 11 }], 'the first sign-in, then the burst in one');
  // A round trip on each idle socket: anything sent before it has arrived.
  for (const peer of idle) await peer.emit('ping', {});
  assert.equal(idle.reduce((sum, peer) => sum + peer.received('broadcast_count').length, 0), 0);
});

test('a socket that floods events is refused and then closed; others go on', async (t) => {
  const { servers, connect } = await withPeers(t, { limits: { ...TEST_LIMITS, socketEvents: { perSecond: 5, burst: 10 } } });
  const flooder = await connect();
  const calm = await connect();
  const closed = new Promise((resolve) => flooder.socket.on('disconnect', resolve));
  const acks = await Promise.all(Array.from({ length: 20 }, () => flooder.emit('ping', {})));
  assert.deepEqual(acks.map((ack) => ack.status), [...Array(10).fill(1), ...Array(10).fill(0)]);
  assert.equal(acks[10].message, 'Too many requests, please slow down');
  flooder.socket.emit('ping', {});
  assert.equal(await closed, 'io server disconnect');
  assert.deepEqual(await calm.emit('ping', {}), { status: 1 });
  assert.equal(servers.match.io.sockets.sockets.size, 1);
});

test('connections per address are capped', async (t) => {
  const { servers, connect } = await withPeers(t, { limits: { ...TEST_LIMITS, socketsPerAddress: 3 } });
  const kept = await Promise.all([0, 1, 2].map(() => connect()));
  const extra = await connect();
  const reason = await new Promise((resolve) => {
    if (!extra.socket.connected) resolve('io server disconnect');
    extra.socket.on('disconnect', resolve);
  });
  assert.equal(reason, 'io server disconnect');
  assert.deepEqual(await kept[0].emit('ping', {}), { status: 1 });
  kept[0].close();
  for (let i = 0; i < 100 && servers.match.socketsPerAddress.counts.get('127.0.0.1') !== 2; i += 1) await new Promise((resolve) => setImmediate(resolve));
  const again = await connect();
  assert.deepEqual(await again.emit('ping', {}), { status: 1 }, 'a closed connection frees its place');
});

test('transport connections that never open a socket are capped per address too', async (t) => {
  const { Socket } = require('engine.io-client');
  const { servers } = await withPeers(t, { limits: { ...TEST_LIMITS, socketsPerAddress: 2 } });
  const raw = [];
  t.after(() => raw.forEach((connection) => connection.close()));
  const open = () => new Promise((resolve) => {
    const connection = new Socket(`ws://127.0.0.1:${servers.socketPort}`, { path: '/socket.io/', transports: ['websocket'] });
    raw.push(connection);
    connection.on('open', () => resolve('open'));
    connection.on('error', () => resolve('refused'));
  });
  const results = [];
  for (let i = 0; i < 5; i += 1) results.push(await open());
  assert.deepEqual(results, ['open', 'open', 'open', 'open', 'refused']);
});
