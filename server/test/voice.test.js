'use strict';
// The voice relay: token checks, forwarding between the members of a channel, and the limits a
// public relay needs. The match server's side: private rooms hand each seat its own token.
const test = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { VoiceRelay, VoiceTokens, KIND } = require('../src/voice');
const { LIMITS } = require('../src/limits');
const { FakeClock } = require('./support/fake_clock');
const { startTestServers, createUser, signedInPeer, assertMoneyConserved } = require('./support/peers');

const SECRET = 'a voice secret for the tests only';
const DEADLINE_MS = 3000;

// `seated` answers for the match server; by default everyone is seated.
async function startRelay(t, limits = {}, seated = () => true) {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const all = { ...LIMITS, ...limits };
  const tokens = new VoiceTokens({ secret: SECRET, clock, lifetimeMs: all.voiceTokenLifetimeMs });
  const relay = new VoiceRelay({ tokens, clock, limits: all, seated });
  const port = await relay.listen(0, '127.0.0.1');
  const clients = [];
  t.after(async () => {
    for (const client of clients) client.socket.terminate();
    await relay.close();
  });
  const connect = () => Client.connect(`ws://127.0.0.1:${port}/voice`).then((client) => {
    clients.push(client);
    return client;
  });
  return { clock, tokens, relay, connect };
}

// A relay client that keeps every frame it gets and how it was closed.
class Client {
  constructor(socket) {
    this.socket = socket;
    this.frames = [];
    this.closed = new Promise((resolve) => socket.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
    socket.on('message', (data) => this.frames.push(Buffer.from(data)));
    socket.on('error', () => {});
  }

  static connect(url) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url);
      socket.once('open', () => resolve(new Client(socket)));
      socket.once('error', reject);
    });
  }

  join(token, channel, uid) {
    this.socket.send(Buffer.concat([Buffer.from([KIND.JOIN]), Buffer.from(JSON.stringify({ token, channel, uid, info: 'test' }))]));
  }

  async joined(token, channel, uid) {
    this.join(token, channel, uid);
    const frame = await this.waitFor((f) => f[0] === KIND.JOINED);
    return JSON.parse(frame.subarray(1).toString());
  }

  audio(sequence, packet) {
    const head = Buffer.alloc(3);
    head[0] = KIND.AUDIO;
    head.writeUInt16BE(sequence, 1);
    this.socket.send(Buffer.concat([head, packet]));
  }

  audioFrames() {
    return this.frames.filter((f) => f[0] === KIND.AUDIO).map((f) => ({
      speaker: f.readUInt32BE(1), sequence: f.readUInt16BE(5), packet: f.subarray(7),
    }));
  }

  async waitFor(predicate, ms = DEADLINE_MS) {
    const end = Date.now() + ms;
    for (;;) {
      const found = this.frames.find(predicate);
      if (found) return found;
      if (Date.now() > end) throw new Error('no such frame');
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }

  // Resolves once the socket has had time to deliver what is in flight.
  async settle() {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('tokens: the right one admits; wrong, expired, other-channel and other-user ones are refused with a reason', async (t) => {
  const { clock, tokens, connect } = await startRelay(t);
  const good = tokens.issue('123456', 77, 'T');
  const other = new VoiceTokens({ secret: 'another secret, another server', clock, lifetimeMs: 1000 });
  const expired = tokens.issue('123456', 77, 'T');
  clock.advance(LIMITS.voiceTokenLifetimeMs + 1000);
  const fresh = tokens.issue('123456', 77, 'T');
  const tampered = fresh.replace('.77.', '.78.');
  const cases = [
    { name: 'good', token: fresh, channel: '123456', uid: 77, close: null },
    { name: 'signed by another secret', token: other.issue('123456', 77, 'T'), channel: '123456', uid: 77, close: [4001, 'wrong token'] },
    { name: 'fields changed after signing', token: tampered, channel: '123456', uid: 78, close: [4001, 'wrong token'] },
    { name: 'not a token', token: 'hello', channel: '123456', uid: 77, close: [4001, 'wrong token'] },
    { name: 'missing', token: undefined, channel: '123456', uid: 77, close: [4001, 'wrong token'] },
    { name: 'expired', token: expired, channel: '123456', uid: 77, close: [4002, 'token expired'] },
    { name: 'other channel', token: fresh, channel: '654321', uid: 77, close: [4003, 'token for another channel'] },
    { name: 'other user', token: fresh, channel: '123456', uid: 78, close: [4004, 'token for another user'] },
  ];
  assert.ok(good);
  for (const entry of cases) {
    const client = await connect();
    if (entry.close === null) {
      const joined = await client.joined(entry.token, entry.channel, entry.uid);
      assert.deepEqual(joined, { channel: '123456', uid: 77, members: [] }, entry.name);
      client.socket.close();
      await client.closed;
    } else {
      client.join(entry.token, entry.channel, entry.uid);
      const closed = await client.closed;
      assert.deepEqual([closed.code, closed.reason], entry.close, entry.name);
      assert.equal(client.frames.length, 0, `${entry.name}: nothing is sent to a refused client`);
    }
  }
});

test('frames of a speaker reach every other member of the channel, with the speaker named, and nobody else', async (t) => {
  const { tokens, connect } = await startRelay(t);
  const [a, b, c, stranger] = await Promise.all([connect(), connect(), connect(), connect()]);
  await a.joined(tokens.issue('100', 1, 'T'), '100', 1);
  assert.deepEqual((await b.joined(tokens.issue('100', 2, 'T'), '100', 2)).members, [1]);
  assert.deepEqual((await c.joined(tokens.issue('100', 3, 'T'), '100', 3)).members, [1, 2]);
  await stranger.joined(tokens.issue('200', 9, 'T'), '200', 9);
  await a.waitFor((f) => f[0] === KIND.USER_JOINED && f.readUInt32BE(1) === 3);

  const packets = [Buffer.from([1, 2, 3]), Buffer.alloc(200, 7)];
  a.audio(1, packets[0]);
  a.audio(2, packets[1]);
  for (const listener of [b, c]) {
    await listener.waitFor((f) => f[0] === KIND.AUDIO && f.readUInt16BE(5) === 2);
    assert.deepEqual(listener.audioFrames(), [
      { speaker: 1, sequence: 1, packet: packets[0] },
      { speaker: 1, sequence: 2, packet: packets[1] },
    ]);
  }
  await a.settle();
  assert.deepEqual(a.audioFrames(), [], 'a speaker does not hear himself');
  assert.deepEqual(stranger.audioFrames(), [], 'another channel hears nothing');

  // A muted member's frames go nowhere, and the others are told he muted.
  a.socket.send(Buffer.from([KIND.MUTE, 1]));
  await b.waitFor((f) => f[0] === KIND.MUTE);
  a.audio(3, packets[0]);
  await b.settle();
  assert.equal(b.audioFrames().length, 2);

  b.socket.close();
  const left = await c.waitFor((f) => f[0] === KIND.USER_LEFT);
  assert.equal(left.readUInt32BE(1), 2);

  // The same user joining again (a rejoin on a new connection) replaces his earlier connection.
  const again = await connect();
  await again.joined(tokens.issue('100', 3, 'T'), '100', 3);
  assert.deepEqual(await c.closed, { code: 4011, reason: 'joined again elsewhere' });
  again.audio(9, packets[0]);
  await a.waitFor((f) => f[0] === KIND.AUDIO && f.readUInt32BE(1) === 3);
});

test('limits: frame size, frames per second, members per channel, connections per address, idle and join time-outs', async (t) => {
  const limits = { voiceMembersPerChannel: 2, voiceConnectionsPerAddress: 5, voiceFrames: { perSecond: 50, burst: 10 } };
  const { clock, tokens, connect } = await startRelay(t, limits);

  const big = await connect();
  await big.joined(tokens.issue('1', 1, 'T'), '1', 1);
  big.socket.send(Buffer.alloc(LIMITS.voiceMaxFrameBytes + 1, KIND.AUDIO));
  assert.equal((await big.closed).code, 1009, 'a frame over the size limit closes the connection');

  const speaker = await connect();
  const listener = await connect();
  await speaker.joined(tokens.issue('2', 1, 'T'), '2', 1);
  await listener.joined(tokens.issue('2', 2, 'T'), '2', 2);
  const third = await connect();
  third.join(tokens.issue('2', 3, 'T'), '2', 3);
  assert.deepEqual(await third.closed, { code: 4005, reason: 'channel is full' });

  // The virtual clock stands still: only the burst passes, the rest is dropped, and a speaker
  // who goes on far past it is closed as a flood.
  for (let i = 0; i < 15; i += 1) speaker.audio(i, Buffer.from([i]));
  await listener.settle();
  assert.equal(listener.audioFrames().length, 10);
  for (let i = 0; i < 20; i += 1) speaker.audio(100 + i, Buffer.from([i]));
  assert.deepEqual(await speaker.closed, { code: 4010, reason: 'too many frames' });

  const extra = await Promise.all([connect(), connect(), connect(), connect()]);
  const lastOne = await connect();
  assert.deepEqual(await lastOne.closed, { code: 4006, reason: 'too many connections from this address' });

  // A connection that never joins, and a member that goes quiet, are closed on the relay's clock.
  clock.advance(LIMITS.voiceJoinTimeoutMs);
  for (const idle of extra) assert.deepEqual(await idle.closed, { code: 4008, reason: 'join timed out' });
  clock.advance(LIMITS.voiceIdleMs);
  assert.deepEqual(await listener.closed, { code: 4009, reason: 'idle' });
});

test('an address that keeps presenting bad tokens is made to wait, and a good token passes again later', async (t) => {
  const policy = { free: 3, baseMs: 1000, maxMs: 60000, lockAfter: 50, lockMs: 3600000, maxLockMs: 3600000, forgetMs: 3600000 };
  const { clock, tokens, connect } = await startRelay(t, { voiceJoinFailures: policy });
  const refusedWith = async (token) => {
    const client = await connect();
    client.join(token, '9', 1);
    return (await client.closed).code;
  };
  const codes = [];
  for (let i = 0; i < 5; i += 1) codes.push(await refusedWith('wrong'));
  assert.deepEqual(codes, [4001, 4001, 4001, 4013, 4013]);
  assert.equal(await refusedWith(tokens.issue('9', 1, 'T')), 4013, 'even a good token waits its turn');
  clock.advance(1000);
  const client = await connect();
  assert.equal((await client.joined(tokens.issue('9', 1, 'T'), '9', 1)).uid, 1);
});

test('garbage is refused: text frames, unknown kinds and a join that is not JSON close the connection', async (t) => {
  const { tokens, connect } = await startRelay(t);
  const cases = [
    (client) => client.socket.send('hello'),
    (client) => client.socket.send(Buffer.from([KIND.AUDIO, 0, 1, 2])),
    (client) => client.socket.send(Buffer.concat([Buffer.from([KIND.JOIN]), Buffer.from('{not json')])),
    (client) => client.socket.send(Buffer.concat([Buffer.from([KIND.JOIN]), Buffer.from(JSON.stringify({ token: tokens.issue('1', 1, 'T'), channel: '../1', uid: 1 }))])),
    async (client) => {
      await client.joined(tokens.issue('3', 1, 'T'), '3', 1);
      client.socket.send(Buffer.from([99]));
    },
  ];
  for (const send of cases) {
    const client = await connect();
    await send(client);
    assert.deepEqual(await client.closed, { code: 4007, reason: 'bad frame' });
  }
});

test('a private room hands each seat its own voice token for the room; a public room hands none', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  const [host, guest] = await Promise.all([createUser(servers, { money: 20 }), createUser(servers, { money: 20 })]);
  const hostPeer = await signedInPeer(servers, host);
  const guestPeer = await signedInPeer(servers, guest);
  t.after(() => {
    hostPeer.close();
    guestPeer.close();
  });
  const created = await hostPeer.emit('createTable', { token: host.token, no_of_players: '2', room_fee: '0' });
  assert.equal(created.status, 1, created.message);
  const { room } = created;
  const hostReply = await hostPeer.emit('joinTable', { token: host.token, room, color: '0' });
  const guestReply = await guestPeer.emit('joinTable', { token: guest.token, room, color: '0' });
  for (const [reply, user] of [[hostReply, host], [guestReply, guest]]) {
    assert.equal(reply.status, 1, reply.message);
    const mine = reply.table.users[reply.position];
    assert.equal(servers.voiceTokens.refusal(mine.agora_token, room, Number(user.numeric_id)), null);
    for (const entry of reply.table.users) if (entry !== mine) assert.equal(entry.agora_token, '', 'only the receiver gets a token');
  }
  const rejoin = await guestPeer.emit('join_previous', { token: guest.token });
  assert.equal(servers.voiceTokens.refusal(rejoin.table.users[rejoin.position].agora_token, room, Number(guest.numeric_id)), null);

  const player = await createUser(servers, { money: 20 });
  const publicPeer = await signedInPeer(servers, player);
  t.after(() => publicPeer.close());
  const publicReply = await publicPeer.emit('joinPublicTabel', { token: player.token, no_of_players: '2', room_fee: '10' });
  assert.equal(publicReply.status, 1, publicReply.message);
  assert.deepEqual(publicReply.table.users.map((entry) => entry.agora_token), ['', '', '', '']);
});

test('a voice token admits only while its user is seated at its table: those who left are refused, a member who leaves or whose table closes is dropped, and a later table with the same code refuses the old tokens', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock });
  t.after(() => servers.close());
  const users = await Promise.all([0, 1, 2, 3, 4].map(() => createUser(servers, { money: 20 })));
  const peers = await Promise.all(users.map((user) => signedInPeer(servers, user)));
  t.after(() => peers.forEach((peer) => peer.close()));
  const relayClients = [];
  t.after(() => relayClients.forEach((client) => client.socket.terminate()));
  const relayClient = async () => {
    const client = await Client.connect(servers.voiceUrl);
    relayClients.push(client);
    return client;
  };
  const uid = (i) => Number(users[i].numeric_id);
  const createRoom = async () => {
    const created = await peers[0].emit('createTable', { token: users[0].token, no_of_players: '4', room_fee: '10' });
    assert.equal(created.status, 1, created.message);
    return created.room;
  };
  const sit = async (i, room, color) => {
    const reply = await peers[i].emit('joinTable', { token: users[i].token, room, color: String(color) });
    assert.equal(reply.status, 1, reply.message);
    return reply.table.users[reply.position].agora_token;
  };
  const leave = async (i, room) => assert.equal((await peers[i].emit('leaveTable', { token: users[i].token, room })).status, 1);

  const room = await createRoom();
  const hostToken = await sit(0, room, 0);
  const oldTokens = [];
  for (const i of [1, 2, 3]) {
    oldTokens.push(await sit(i, room, i));
    await leave(i, room);
    assert.equal(servers.store.userByNumericId(users[i].numeric_id).main_paise, 2000, 'refunded');
  }

  const host = await relayClient();
  await host.joined(hostToken, room, uid(0));
  for (const [n, token] of oldTokens.entries()) {
    const stale = await relayClient();
    stale.join(token, room, uid(n + 1));
    assert.deepEqual(await stale.closed, { code: 4014, reason: 'not seated at this table' }, `player ${n + 1} left the table`);
    assert.equal(stale.audioFrames().length, 0);
  }

  // The player seated now is let in, hears the host, and is dropped the moment he leaves.
  const fourth = await relayClient();
  assert.deepEqual((await fourth.joined(await sit(4, room, 1), room, uid(4))).members, [uid(0)]);
  for (let i = 0; i < 20; i += 1) host.audio(i, Buffer.from([i]));
  await fourth.waitFor((f) => f[0] === KIND.AUDIO && f.readUInt16BE(5) === 19);
  assert.equal(fourth.audioFrames().length, 20);
  await leave(4, room);
  assert.deepEqual(await fourth.closed, { code: 4014, reason: 'not seated at this table' });

  // Nobody else comes: the table closes, and its last member goes with it.
  clock.advance(servers.match.timing.waitMs);
  assert.deepEqual(await host.closed, { code: 4014, reason: 'not seated at this table' });

  // The code comes round again for another table: the host is seated there, but his token of
  // the first table does not open the new one's channel, while his new token does.
  servers.match.newRoomCode = () => room;
  assert.equal(await createRoom(), room);
  const newToken = await sit(0, room, 0);
  const replay = await relayClient();
  replay.join(hostToken, room, uid(0));
  assert.deepEqual(await replay.closed, { code: 4014, reason: 'not seated at this table' });
  const again = await relayClient();
  assert.equal((await again.joined(newToken, room, uid(0))).uid, uid(0));
  assertMoneyConserved(servers);
});

test('every frame counts against the allowance, mute frames included, and a mute goes out only when it changes', async (t) => {
  const { tokens, connect } = await startRelay(t, { voiceFrames: { perSecond: 50, burst: 10 } });
  const speaker = await connect();
  const listener = await connect();
  await speaker.joined(tokens.issue('5', 1, 'T'), '5', 1);
  await listener.joined(tokens.issue('5', 2, 'T'), '5', 2);
  const mutes = () => listener.frames.filter((f) => f[0] === KIND.MUTE).map((f) => f[5]);

  // The virtual clock stands still, so the burst of 10 is all there is.
  for (const muted of [1, 1, 1, 0, 0]) speaker.socket.send(Buffer.from([KIND.MUTE, muted]));
  for (let i = 0; i < 5; i += 1) speaker.socket.send(Buffer.from([KIND.KEEPALIVE]));
  speaker.audio(1, Buffer.from([1]));
  await listener.settle();
  assert.deepEqual(mutes(), [1, 0], 'only the changes are forwarded');
  assert.equal(listener.audioFrames().length, 0, 'mute and keepalive frames used up the allowance');

  for (let i = 0; i < 400; i += 1) speaker.socket.send(Buffer.from([KIND.MUTE, i % 2]));
  assert.deepEqual(await speaker.closed, { code: 4010, reason: 'too many frames' });
  assert.deepEqual(mutes(), [1, 0], 'the flood reached nobody');
});
