'use strict';
// The voice relay: players of a private room talk to each other through it. A client connects
// over WebSocket, presents the access token the match server gave it for the room ("agora_token"),
// and from then on every Opus frame it sends goes to the other members of its channel.
//
// Tokens are "v2.CHANNEL.TABLE.UID.EXPIRY.SIGNATURE": the signature is HMAC-SHA-256 over the
// other fields under a secret that only the match server and the relay know, so a token names
// exactly one user in one channel of one table until it expires. Room codes are used again by
// later tables, so the table's own id is in the token too, and a token admits only while the
// match server says that user is still seated at that table; a member whose seat goes is
// dropped. A refused client is closed with one of the close codes below and a reason a person
// can read.
//
// Every message is a binary WebSocket frame whose first byte says what it is:
//   client -> relay  JOIN 0x01 + JSON {token, channel, uid, info}   (first message, within joinTimeoutMs)
//                    AUDIO 0x03 + u16 sequence + Opus packet
//                    MUTE 0x06 + u8 muted
//                    KEEPALIVE 0x07
//   relay -> client  JOINED 0x02 + JSON {channel, uid, members: [uid...]}
//                    AUDIO 0x03 + u32 speaker + u16 sequence + Opus packet
//                    USER_JOINED 0x04 + u32 uid, USER_LEFT 0x05 + u32 uid
//                    MUTE 0x06 + u32 uid + u8 muted
// Numbers are big-endian.
const crypto = require('node:crypto');
const http = require('node:http');
const { WebSocketServer } = require('ws');
const { EventBucket } = require('./match');
const { Backoff, Concurrency, ConnectionGuard, addressKey } = require('./limits');

const KIND = { JOIN: 1, JOINED: 2, AUDIO: 3, USER_JOINED: 4, USER_LEFT: 5, MUTE: 6, KEEPALIVE: 7 };

const CLOSE = {
  wrongToken: [4001, 'wrong token'],
  expired: [4002, 'token expired'],
  otherChannel: [4003, 'token for another channel'],
  otherUser: [4004, 'token for another user'],
  channelFull: [4005, 'channel is full'],
  tooManyConnections: [4006, 'too many connections from this address'],
  badFrame: [4007, 'bad frame'],
  joinTimeout: [4008, 'join timed out'],
  idle: [4009, 'idle'],
  flood: [4010, 'too many frames'],
  replaced: [4011, 'joined again elsewhere'],
  tooManyChannels: [4012, 'no channel is free right now'],
  tooManyRefusals: [4013, 'too many refused joins, try again later'],
  notSeated: [4014, 'not seated at this table'],
  shuttingDown: [1001, 'relay shutting down'],
};

const TOKEN_VERSION = 'v2';
const TABLE_ID = /^[A-Za-z0-9_-]{1,32}$/;
const MAX_CHANNEL_LENGTH = 64;
const MAX_UID = 0xffffffff;

function sign(secret, channel, tableId, uid, expiry) {
  return crypto.createHmac('sha256', secret).update(`${TOKEN_VERSION}|${channel}|${tableId}|${uid}|${expiry}`).digest('base64url');
}

function validChannel(channel) {
  return typeof channel === 'string' && channel.length > 0 && channel.length <= MAX_CHANNEL_LENGTH && /^[0-9A-Za-z_-]+$/.test(channel);
}

function validUid(uid) {
  return Number.isSafeInteger(uid) && uid >= 0 && uid <= MAX_UID;
}

// Issues and checks access tokens. `secret` is a server setting shared with the match server.
class VoiceTokens {
  constructor({ secret, clock, lifetimeMs }) {
    if (!secret || String(secret).length < 16) throw new Error('the voice secret must have at least 16 characters');
    this.secret = String(secret);
    this.clock = clock;
    this.lifetimeMs = lifetimeMs;
  }

  issue(channel, uid, tableId) {
    if (!TABLE_ID.test(String(tableId))) throw new Error('a voice token needs the table id');
    const expiry = Math.floor((this.clock.now() + this.lifetimeMs) / 1000);
    return `${TOKEN_VERSION}.${channel}.${tableId}.${uid}.${expiry}.${sign(this.secret, channel, tableId, uid, expiry)}`;
  }

  // { tableId } when the token admits `uid` to `channel` now, else { refusal: [code, reason] }.
  check(token, channel, uid) {
    const parts = typeof token === 'string' && token.length <= 512 ? token.split('.') : [];
    if (parts.length !== 6 || parts[0] !== TOKEN_VERSION || !TABLE_ID.test(parts[2]) || !/^\d{1,10}$/.test(parts[3]) || !/^\d{1,12}$/.test(parts[4])) {
      return { refusal: CLOSE.wrongToken };
    }
    const [, tokenChannel, tableId, tokenUid, expiry, signature] = parts;
    const expected = Buffer.from(sign(this.secret, tokenChannel, tableId, tokenUid, expiry));
    const given = Buffer.from(signature);
    if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) return { refusal: CLOSE.wrongToken };
    if (tokenChannel !== channel) return { refusal: CLOSE.otherChannel };
    if (Number(tokenUid) !== uid) return { refusal: CLOSE.otherUser };
    if (Number(expiry) * 1000 <= this.clock.now()) return { refusal: CLOSE.expired };
    return { tableId };
  }

  // null when the token admits `uid` to `channel` now, else the [code, reason] to close with.
  refusal(token, channel, uid) {
    return this.check(token, channel, uid).refusal || null;
  }
}

function uidFrame(kind, uid, extra = Buffer.alloc(0)) {
  const head = Buffer.alloc(5);
  head[0] = kind;
  head.writeUInt32BE(uid, 1);
  return Buffer.concat([head, extra]);
}

// One connected client.
class Member {
  constructor(relay, socket, address) {
    this.relay = relay;
    this.socket = socket;
    this.address = address;
    this.channel = null;
    this.tableId = null;
    this.uid = null;
    this.muted = false;
    this.frames = new EventBucket(relay.clock, relay.limits.voiceFrames);
    this.idleTimer = null;
    this.joinTimer = relay.clock.setTimeout(() => this.close(CLOSE.joinTimeout), relay.limits.voiceJoinTimeoutMs);
    this.closed = false;
  }

  touch() {
    if (this.idleTimer !== null) this.relay.clock.clearTimeout(this.idleTimer);
    this.idleTimer = this.relay.clock.setTimeout(() => this.close(CLOSE.idle), this.relay.limits.voiceIdleMs);
  }

  close([code, reason]) {
    if (this.closed) return;
    this.closed = true;
    this.stopTimers();
    this.relay.leave(this);
    this.socket.close(code, reason);
  }

  stopTimers() {
    if (this.joinTimer !== null) this.relay.clock.clearTimeout(this.joinTimer);
    if (this.idleTimer !== null) this.relay.clock.clearTimeout(this.idleTimer);
    this.joinTimer = null;
    this.idleTimer = null;
  }

  send(frame) {
    // A listener that does not keep up loses frames rather than growing the relay's memory.
    if (this.socket.readyState === 1 && this.socket.bufferedAmount < this.relay.limits.voiceMaxBufferedBytes) {
      this.socket.send(frame, { binary: true });
    }
  }
}

class VoiceRelay {
  // options: tokens (VoiceTokens), seated(tableId, channel, uid) (the match server's answer to
  // "is this user seated at this table now"), clock, limits (limits.js), log
  constructor({ tokens, seated, clock, limits, log }) {
    if (typeof seated !== 'function') throw new Error('the voice relay needs to know who is seated');
    this.tokens = tokens;
    this.seated = seated;
    this.clock = clock;
    this.limits = limits;
    this.log = log || (() => {});
    this.channels = new Map();
    this.members = new Set();
    this.addresses = new Concurrency(limits.voiceConnectionsPerAddress);
    this.refusals = new Backoff(clock, limits.voiceJoinFailures);
    this.server = http.createServer((req, res) => {
      res.writeHead(404);
      res.end();
    });
    this.server.headersTimeout = 20 * 1000;
    this.server.requestTimeout = 30 * 1000;
    this.guard = new ConnectionGuard(clock, {
      perAddress: 2 * limits.voiceConnectionsPerAddress, total: limits.voiceConnections, firstRequestMs: limits.firstRequestMs,
    }).attach(this.server);
    this.wss = new WebSocketServer({
      server: this.server, path: '/voice', maxPayload: limits.voiceMaxFrameBytes, perMessageDeflate: false,
    });
    this.wss.on('connection', (socket, request) => this.onConnection(socket, request));
  }

  onConnection(socket, request) {
    const address = addressKey(request.socket.remoteAddress);
    socket.on('error', () => {});
    if (!this.addresses.acquire(address)) {
      socket.close(...CLOSE.tooManyConnections);
      return;
    }
    const member = new Member(this, socket, address);
    this.members.add(member);
    socket.on('message', (data, isBinary) => this.onMessage(member, data, isBinary));
    socket.on('close', () => {
      member.closed = true;
      member.stopTimers();
      this.leave(member);
      if (this.members.delete(member)) this.addresses.release(address);
    });
  }

  onMessage(member, data, isBinary) {
    if (member.closed) return;
    if (!isBinary || !Buffer.isBuffer(data) || data.length === 0) return member.close(CLOSE.badFrame);
    const kind = data[0];
    if (member.channel === null) {
      if (kind !== KIND.JOIN) return member.close(CLOSE.badFrame);
      return this.join(member, data.subarray(1));
    }
    member.touch();
    // Every frame, whatever its kind, is paid for out of the same allowance.
    const verdict = member.frames.take();
    if (verdict === 'flood') return member.close(CLOSE.flood);
    if (kind === KIND.AUDIO) return verdict === 'ok' ? this.forwardAudio(member, data) : this.checkAudio(member, data);
    if (kind === KIND.MUTE && data.length === 2) {
      const muted = data[1] !== 0;
      // Only a change is news to the others.
      if (verdict !== 'ok' || muted === member.muted) return undefined;
      member.muted = muted;
      return this.broadcast(member, uidFrame(KIND.MUTE, member.uid, Buffer.from([muted ? 1 : 0])));
    }
    if (kind === KIND.KEEPALIVE && data.length === 1) return undefined;
    return member.close(CLOSE.badFrame);
  }

  join(member, body) {
    let request;
    try {
      request = JSON.parse(body.toString('utf8'));
    } catch {
      return member.close(CLOSE.badFrame);
    }
    if (!request || typeof request !== 'object') return member.close(CLOSE.badFrame);
    const channel = request.channel;
    const uid = request.uid;
    if (!validChannel(channel) || !validUid(uid)) return member.close(CLOSE.badFrame);
    // An address that keeps presenting bad tokens waits longer and longer between tries.
    if (this.refusals.check(member.address).waitMs > 0) return member.close(CLOSE.tooManyRefusals);
    const { tableId, refusal: tokenRefusal } = this.tokens.check(request.token, channel, uid);
    const refusal = tokenRefusal || (this.seated(tableId, channel, uid) ? null : CLOSE.notSeated);
    if (refusal) {
      this.refusals.note(member.address);
      this.log(`voice: refused uid ${uid} for channel ${channel}: ${refusal[1]}`);
      return member.close(refusal);
    }
    let members = this.channels.get(channel);
    const earlier = members && [...members].find((other) => other.uid === uid);
    if (earlier) earlier.close(CLOSE.replaced);
    members = this.channels.get(channel);
    if (!members && this.channels.size >= this.limits.voiceMaxChannels) return member.close(CLOSE.tooManyChannels);
    if (members && members.size >= this.limits.voiceMembersPerChannel) return member.close(CLOSE.channelFull);
    if (!members) {
      members = new Set();
      this.channels.set(channel, members);
    }
    this.stopJoinTimer(member);
    member.channel = channel;
    member.tableId = tableId;
    member.uid = uid;
    member.touch();
    const others = [...members].map((other) => other.uid);
    members.add(member);
    member.send(Buffer.concat([Buffer.from([KIND.JOINED]), Buffer.from(JSON.stringify({ channel, uid, members: others }))]));
    for (const other of members) if (other !== member && other.muted) member.send(uidFrame(KIND.MUTE, other.uid, Buffer.from([1])));
    this.broadcast(member, uidFrame(KIND.USER_JOINED, uid));
    this.log(`voice: uid ${uid} joined channel ${channel} (${members.size} in it)`);
    return undefined;
  }

  stopJoinTimer(member) {
    if (member.joinTimer !== null) this.clock.clearTimeout(member.joinTimer);
    member.joinTimer = null;
  }

  checkAudio(member, data) {
    return data.length < 4 ? member.close(CLOSE.badFrame) : undefined;
  }

  forwardAudio(member, data) {
    if (data.length < 4) return member.close(CLOSE.badFrame);
    if (member.muted) return undefined;
    // The speaker's number goes in front of the sequence number and the packet.
    const frame = Buffer.allocUnsafe(data.length + 4);
    frame[0] = KIND.AUDIO;
    frame.writeUInt32BE(member.uid, 1);
    data.copy(frame, 5, 1);
    return this.broadcast(member, frame);
  }

  broadcast(from, frame) {
    const members = this.channels.get(from.channel);
    if (!members) return;
    for (const other of members) if (other !== from) other.send(frame);
  }

  // The match server says the seats of a table changed (a player left, the table closed):
  // members of that table who are no longer seated are dropped.
  recheck(tableId, channel) {
    for (const member of [...(this.channels.get(channel) || [])]) {
      if (member.tableId === tableId && !this.seated(tableId, channel, member.uid)) {
        this.log(`voice: uid ${member.uid} dropped from channel ${member.channel}: no longer seated`);
        member.close(CLOSE.notSeated);
      }
    }
  }

  leave(member) {
    if (member.channel === null) return;
    const members = this.channels.get(member.channel);
    if (members && members.delete(member)) {
      for (const other of members) other.send(uidFrame(KIND.USER_LEFT, member.uid));
      if (members.size === 0) this.channels.delete(member.channel);
    }
    member.channel = null;
  }

  listen(port, host) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, host, () => {
        this.server.off('error', reject);
        resolve(this.server.address().port);
      });
    });
  }

  async close() {
    for (const member of [...this.members]) member.close(CLOSE.shuttingDown);
    for (const socket of this.wss.clients) socket.terminate();
    await new Promise((resolve) => this.wss.close(() => resolve()));
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(() => resolve()));
  }
}

module.exports = { VoiceRelay, VoiceTokens, KIND, CLOSE };
