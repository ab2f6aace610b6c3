'use strict';
// The stand-in push service: devices register for a subscriber id and a secret key, then hold a
// Socket.IO connection on which their notifications arrive. The match server sends through
// send(); nothing outside this process can send. Anyone on the network can reach it, so
// registrations per address, subscribers, queued notifications and their sizes are bounded.
const crypto = require('node:crypto');
const http = require('node:http');
const { Server } = require('socket.io');
const { ConnectionGuard, addressKey, LIMITS } = require('./limits');

const PUSH_LIMITS = {
  maxSubscribers: 10000,
  registrationsPerAddressPerHour: 30,
  queuedPerSubscriber: 20,
  maxNotificationBytes: 4096,
  maxBodyBytes: 1024,
  socketsPerAddress: 20,
  wrongKeysPerSocket: 3,
  connections: LIMITS.pushConnections,
  firstRequestMs: LIMITS.firstRequestMs,
};

const REAL_CLOCK = { now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (timer) => clearTimeout(timer) };

const APP_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function keyDigest(key) {
  return crypto.createHash('sha256').update(key).digest();
}

class PushService {
  constructor({ clock, log, limits } = {}) {
    this.clock = clock || REAL_CLOCK;
    this.log = log || (() => {});
    this.limits = { ...PUSH_LIMITS, ...(limits || {}) };
    this.subscribers = new Map(); // id -> { appId, keyDigest, queue, sockets }
    this.registrations = new Map(); // address -> { since, count }
    this.socketsByAddress = new Map();
    this.server = http.createServer((req, res) => this.onRequest(req, res));
    this.server.headersTimeout = 10 * 1000;
    this.server.requestTimeout = 20 * 1000;
    this.guard = new ConnectionGuard(this.clock, { ...this.limits.connections, firstRequestMs: this.limits.firstRequestMs }).attach(this.server);
    this.io = new Server(this.server, { serveClient: false, maxHttpBufferSize: 4096 });
    this.io.on('connection', (socket) => this.onConnection(socket));
  }

  reply(res, code, body) {
    res.writeHead(code, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
  }

  // POST /players with app_id (form or JSON): a new subscriber. The key is shown once; only its
  // digest is kept.
  onRequest(req, res) {
    if (req.method !== 'POST' || req.url !== '/players') return this.reply(res, 404, { status: 0, message: 'Not found' });
    const address = addressKey(req.socket.remoteAddress);
    let body = '';
    let tooLarge = false;
    req.on('data', (chunk) => {
      body += chunk;
      if (body.length > this.limits.maxBodyBytes) {
        tooLarge = true;
        req.destroy();
      }
    });
    req.on('end', () => {
      if (tooLarge) return undefined;
      const appId = new URLSearchParams(body).get('app_id') || '';
      if (!APP_ID.test(appId)) return this.reply(res, 400, { status: 0, message: 'Invalid app_id' });
      if (!this.allowRegistration(address)) return this.reply(res, 429, { status: 0, message: 'Too many registrations' });
      if (this.subscribers.size >= this.limits.maxSubscribers) this.forgetOldest();
      const id = crypto.randomUUID();
      const key = crypto.randomBytes(24).toString('base64url');
      this.subscribers.set(id, { appId: appId.toLowerCase(), keyDigest: keyDigest(key), queue: [], sockets: new Set() });
      return this.reply(res, 200, { status: 1, id, key });
    });
    return undefined;
  }

  allowRegistration(address) {
    const now = this.clock.now();
    const entry = this.registrations.get(address);
    if (!entry || now - entry.since > 3600 * 1000) {
      this.registrations.set(address, { since: now, count: 1 });
      return true;
    }
    entry.count += 1;
    return entry.count <= this.limits.registrationsPerAddressPerHour;
  }

  forgetOldest() {
    for (const [id, subscriber] of this.subscribers) {
      if (subscriber.sockets.size === 0) {
        this.subscribers.delete(id);
        return;
      }
    }
  }

  // A socket must present the subscriber's id and key ("subscribe") before anything reaches it.
  onConnection(socket) {
    const address = addressKey(socket.handshake.address);
    const open = (this.socketsByAddress.get(address) || 0) + 1;
    if (open > this.limits.socketsPerAddress) {
      socket.disconnect(true);
      return;
    }
    this.socketsByAddress.set(address, open);
    let wrongKeys = 0;
    let bound = null;
    socket.on('disconnect', () => {
      this.socketsByAddress.set(address, (this.socketsByAddress.get(address) || 1) - 1);
      if (bound) bound.sockets.delete(socket);
    });
    socket.on('subscribe', (payload, ack) => {
      const answer = typeof ack === 'function' ? ack : () => {};
      const id = payload && typeof payload.id === 'string' ? payload.id : '';
      const key = payload && typeof payload.key === 'string' ? payload.key : '';
      const subscriber = this.subscribers.get(id);
      if (bound || !subscriber || !crypto.timingSafeEqual(subscriber.keyDigest, keyDigest(key))) {
        wrongKeys += 1;
        answer({ status: 0, message: 'Unknown subscriber' });
        if (wrongKeys >= this.limits.wrongKeysPerSocket) socket.disconnect(true);
        return;
      }
      bound = subscriber;
      subscriber.sockets.add(socket);
      answer({ status: 1 });
      const waiting = subscriber.queue.splice(0);
      for (const notification of waiting) socket.emit('notification', notification);
    });
  }

  // Sends one notification: { title, body, data, buttons }. Answers whether the subscriber is
  // known; one that is not connected gets it when it next subscribes.
  send(subscriberId, { title, body, data, buttons }) {
    const subscriber = this.subscribers.get(String(subscriberId || ''));
    if (!subscriber) return false;
    const notification = {
      id: crypto.randomUUID(),
      title: String(title || '').slice(0, 200),
      body: String(body || '').slice(0, 500),
      data: data && typeof data === 'object' ? data : {},
      buttons: Array.isArray(buttons) ? buttons.slice(0, 3).map((b) => ({ id: String(b.id).slice(0, 40), text: String(b.text).slice(0, 40) })) : [],
      sent_at: this.clock.now(),
    };
    if (Buffer.byteLength(JSON.stringify(notification)) > this.limits.maxNotificationBytes) return false;
    if (subscriber.sockets.size === 0) {
      subscriber.queue.push(notification);
      if (subscriber.queue.length > this.limits.queuedPerSubscriber) subscriber.queue.shift();
      return true;
    }
    for (const socket of subscriber.sockets) socket.emit('notification', notification);
    return true;
  }

  async close() {
    await new Promise((resolve) => this.io.close(() => resolve()));
  }
}

module.exports = { PushService, PUSH_LIMITS };
