'use strict';
// Limits on what one caller may try: growing delays after repeated attempts, a lock after too
// many, and a concurrency count. They run on the server's clock, so that tests can drive them on
// a virtual one. Everything is kept in memory and bounded in the number of keys.

const HOUR = 3600 * 1000;
const MINUTE = 60 * 1000;

// The key of a caller's address: IPv4 as it is (also when written inside IPv6), IPv6 by its
// first 64 bits, since one subscriber is usually given a whole /64 to pick addresses from.
function addressKey(address) {
  const text = String(address || '').toLowerCase();
  const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/.exec(text);
  if (mapped) return mapped[1];
  if (!text.includes(':')) return text;
  const [head, tail = ''] = text.split('::');
  const headGroups = head ? head.split(':') : [];
  const tailGroups = tail ? tail.split(':') : [];
  const missing = Math.max(0, 8 - headGroups.length - tailGroups.length);
  const groups = text.includes('::') ? [...headGroups, ...Array(missing).fill('0'), ...tailGroups] : headGroups;
  return `${groups.slice(0, 4).map((group) => group.replace(/^0+(?=.)/, '')).join(':')}::/64`;
}

// Counts attempts per key. The first `free` attempts pass at once; each further one must wait
// baseMs, then twice that, and so on up to maxMs. At `lockAfter` attempts the key is locked for
// lockMs, doubled for each lock in a row up to maxLockMs, and its count starts again. A key left
// alone for forgetMs (and not locked) is forgotten.
class Backoff {
  constructor(clock, policy, maxKeys = 100000) {
    this.clock = clock;
    this.policy = policy;
    this.maxKeys = maxKeys;
    this.entries = new Map();
  }

  entry(key) {
    const now = this.clock.now();
    let entry = this.entries.get(key);
    if (entry && entry.lockedUntil <= now && now - Math.max(entry.lastAt, entry.lockedUntil) > this.policy.forgetMs) {
      this.entries.delete(key);
      entry = undefined;
    }
    return entry;
  }

  // { waitMs, locked }: how long the key must still wait before its next attempt.
  check(key) {
    const entry = this.entry(key);
    const now = this.clock.now();
    if (!entry) return { waitMs: 0, locked: false };
    if (entry.lockedUntil > now) return { waitMs: entry.lockedUntil - now, locked: true };
    return { waitMs: Math.max(0, entry.nextAt - now), locked: false };
  }

  // Records one attempt (a send, or a failed guess).
  note(key) {
    const now = this.clock.now();
    let entry = this.entry(key);
    if (!entry) {
      if (this.entries.size >= this.maxKeys) this.entries.delete(this.entries.keys().next().value);
      entry = { count: 0, nextAt: 0, lockedUntil: 0, locks: 0, lastAt: now };
      this.entries.set(key, entry);
    }
    const { free, baseMs, maxMs, lockAfter, lockMs, maxLockMs } = this.policy;
    entry.count += 1;
    entry.lastAt = now;
    if (entry.count >= lockAfter) {
      entry.locks += 1;
      entry.lockedUntil = now + Math.min(lockMs * 2 ** (entry.locks - 1), maxLockMs);
      entry.count = 0;
      entry.nextAt = 0;
    } else if (entry.count >= free) {
      entry.nextAt = now + Math.min(baseMs * 2 ** (entry.count - free), maxMs);
    }
  }

  clear(key) {
    this.entries.delete(key);
  }
}

// How many of something one key holds at once (uploads in progress, open connections).
class Concurrency {
  constructor(limit) {
    this.limit = limit;
    this.counts = new Map();
  }

  // True and counted when the key is under its limit; release() gives the place back.
  acquire(key) {
    const count = this.counts.get(key) || 0;
    if (count >= this.limit) return false;
    this.counts.set(key, count + 1);
    return true;
  }

  release(key) {
    const count = (this.counts.get(key) || 0) - 1;
    if (count > 0) this.counts.set(key, count);
    else this.counts.delete(key);
  }
}

// How many times a key did something within a sliding window (invitations to one user, say).
// Only the times inside the window are kept, so a key holds at most `count` of them.
class WindowCount {
  constructor(clock, { count, windowMs }, maxKeys = 100000) {
    this.clock = clock;
    this.count = count;
    this.windowMs = windowMs;
    this.maxKeys = maxKeys;
    this.times = new Map();
  }

  recent(key) {
    const since = this.clock.now() - this.windowMs;
    const times = (this.times.get(key) || []).filter((at) => at > since);
    if (times.length > 0) this.times.set(key, times);
    else this.times.delete(key);
    return times;
  }

  // True and counted when the key has room left in the window.
  take(key) {
    const times = this.recent(key);
    if (times.length >= this.count) return false;
    if (times.length === 0 && this.times.size >= this.maxKeys) this.times.delete(this.times.keys().next().value);
    times.push(this.clock.now());
    this.times.set(key, times);
    return true;
  }
}

// Guards a listening server's descriptors: open connections per address and in all are capped
// (one over a cap is closed at once), and a connection that has not completed a request (or a
// WebSocket upgrade) within `firstRequestMs` of opening is closed. What happens after the first
// request is the server's own business: keep-alive time-outs, WebSocket pings and the like.
class ConnectionGuard {
  constructor(clock, { perAddress, total, firstRequestMs }) {
    this.clock = clock;
    this.firstRequestMs = firstRequestMs;
    this.total = total;
    this.open = 0;
    this.addresses = new Concurrency(perAddress);
    this.pending = new Map(); // socket -> timer, until its first request
  }

  attach(server) {
    server.on('connection', (socket) => this.admit(socket));
    server.on('request', (req) => this.served(req.socket));
    server.on('upgrade', (req) => this.served(req.socket));
    return this;
  }

  admit(socket) {
    const key = addressKey(socket.remoteAddress);
    if (this.open >= this.total || !this.addresses.acquire(key)) {
      socket.destroy();
      return;
    }
    this.open += 1;
    this.pending.set(socket, this.clock.setTimeout(() => {
      this.pending.delete(socket);
      socket.destroy();
    }, this.firstRequestMs));
    socket.once('close', () => {
      this.served(socket);
      this.open -= 1;
      this.addresses.release(key);
    });
  }

  served(socket) {
    const timer = this.pending.get(socket);
    if (timer === undefined) return;
    this.clock.clearTimeout(timer);
    this.pending.delete(socket);
  }

  countOf(address) {
    return this.addresses.counts.get(addressKey(address)) || 0;
  }
}

// Seconds in a refusal message, rounded up so that "0 seconds" is never shown.
function waitText(ms) {
  const seconds = Math.ceil(ms / 1000);
  if (seconds < 120) return seconds === 1 ? '1 second' : `${seconds} seconds`;
  return `${Math.ceil(seconds / 60)} minutes`;
}

// The limits of a public server. A code (6 digits) allows 5 wrong guesses; a number's failures
// count across resends; a number sees at most a few codes an hour.
const LIMITS = {
  otpLifetimeMs: 5 * MINUTE,
  otpGuessesPerCode: 5,
  numberSends: { free: 1, baseMs: 30 * 1000, maxMs: 15 * MINUTE, lockAfter: 6, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  numberFailures: { free: 3, baseMs: 2 * 1000, maxMs: 5 * MINUTE, lockAfter: 10, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  addressSends: { free: 10, baseMs: 10 * 1000, maxMs: 10 * MINUTE, lockAfter: 30, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 6 * HOUR },
  addressFailures: { free: 20, baseMs: 1000, maxMs: MINUTE, lockAfter: 60, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 6 * HOUR },
  addressSignups: { free: 5, baseMs: MINUTE, maxMs: 30 * MINUTE, lockAfter: 20, lockMs: 6 * HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  // Password work (scrypt) and reset mails, per address and per account.
  addressPasswordWork: { free: 10, baseMs: 1000, maxMs: MINUTE, lockAfter: 60, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: HOUR },
  accountPasswordFailures: { free: 3, baseMs: 2000, maxMs: 5 * MINUTE, lockAfter: 10, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  resetMails: { free: 1, baseMs: MINUTE, maxMs: HOUR, lockAfter: 5, lockMs: 6 * HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  resetLinkLifetimeMs: HOUR,
  // Sign-in keys: unused for 30 days, or 180 days old, they expire; a user keeps at most 5.
  sessionIdleMs: 30 * 24 * HOUR,
  sessionMaxAgeMs: 180 * 24 * HOUR,
  sessionsPerUser: 5,
  // Pictures: one profile picture and one document per account, replaced ones deleted, and a
  // day's upload budget.
  uploadBytesPerDay: 20 * 1024 * 1024,
  uploadsPerAddress: 4,
  bodyDeadlineMs: 60 * 1000,
  httpConnectionsPerAddress: 32,
  // Every listener: connections per address and in all, and the time a new connection has to
  // send its first request. The totals together stay well below the process's descriptors.
  firstRequestMs: 10 * 1000,
  apiConnections: 2000,
  socketConnections: 4000,
  pushConnections: { perAddress: 40, total: 3000 },
  identityConnections: { perAddress: 16, total: 500 },
  voiceConnections: 2000,
  // Invitations that reach one user, and that one user sends to another, within an hour.
  invitesPerInvitee: { count: 10, windowMs: HOUR },
  invitesPerPair: { count: 3, windowMs: HOUR },
  // "not registered" answers to one address: asking number after number learns who has an account.
  addressUnknownNumbers: { free: 10, baseMs: 2000, maxMs: 5 * MINUTE, lockAfter: 50, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 6 * HOUR },
  // The deposit page's codes, counted apart from sign-in: wrong codes per address and number
  // together, so that nobody else's guesses lock the owner out.
  depositNumberSends: { free: 1, baseMs: 30 * 1000, maxMs: 15 * MINUTE, lockAfter: 6, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  depositFailures: { free: 3, baseMs: 2 * 1000, maxMs: 5 * MINUTE, lockAfter: 10, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: 24 * HOUR },
  // The match server.
  tablesPerUser: 3,
  tablesPerAddress: 10,
  maxOpenTables: 10000,
  socketsPerAddress: 32,
  socketEvents: { perSecond: 20, burst: 60 },
  broadcastIntervalMs: 1000,
  // The voice relay. An Opus packet is at most 1275 bytes; 20 ms frames make 50 a second.
  voiceTokenLifetimeMs: 6 * HOUR,
  voiceMaxFrameBytes: 1500,
  voiceFrames: { perSecond: 60, burst: 100 },
  voiceMembersPerChannel: 4,
  voiceConnectionsPerAddress: 8,
  voiceMaxChannels: 10000,
  voiceIdleMs: 20 * 1000,
  voiceJoinTimeoutMs: 5 * 1000,
  voiceMaxBufferedBytes: 64 * 1024,
  // Refused joins (wrong, expired or other tokens) from one address.
  voiceJoinFailures: { free: 20, baseMs: 1000, maxMs: MINUTE, lockAfter: 100, lockMs: HOUR, maxLockMs: 24 * HOUR, forgetMs: HOUR },
};

// Test mode: the same limits, looser, so that end-to-end runs that sign up and log in a few
// users from one address pass; every limit still exists.
const TEST_LIMITS = {
  ...LIMITS,
  numberSends: { ...LIMITS.numberSends, free: 8, baseMs: 1000, maxMs: 10 * 1000, lockAfter: 20 },
  numberFailures: { ...LIMITS.numberFailures, free: 6, baseMs: 1000, lockAfter: 15 },
  addressSends: { ...LIMITS.addressSends, free: 2000, lockAfter: 5000 },
  addressFailures: { ...LIMITS.addressFailures, free: 500, lockAfter: 2000 },
  addressSignups: { ...LIMITS.addressSignups, free: 2000, lockAfter: 5000 },
  addressPasswordWork: { ...LIMITS.addressPasswordWork, free: 200, lockAfter: 1000 },
  accountPasswordFailures: { ...LIMITS.accountPasswordFailures, free: 5 },
  resetMails: { ...LIMITS.resetMails, free: 3, baseMs: 1000 },
  tablesPerAddress: 1000,
  httpConnectionsPerAddress: 1000,
  pushConnections: { ...LIMITS.pushConnections, perAddress: 1000 },
  identityConnections: { ...LIMITS.identityConnections, perAddress: 200 },
  invitesPerInvitee: { ...LIMITS.invitesPerInvitee, count: 100 },
  invitesPerPair: { ...LIMITS.invitesPerPair, count: 50 },
  addressUnknownNumbers: { ...LIMITS.addressUnknownNumbers, free: 500, lockAfter: 2000 },
  socketsPerAddress: 1000,
  socketEvents: { perSecond: 200, burst: 400 },
  broadcastIntervalMs: 200,
  voiceConnectionsPerAddress: 1000,
};

module.exports = { Backoff, Concurrency, WindowCount, ConnectionGuard, addressKey, waitText, LIMITS, TEST_LIMITS };
