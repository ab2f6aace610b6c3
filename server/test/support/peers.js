'use strict';
// Test peers: a web API caller, signed-up users with money, Socket.IO clients that record every
// event, and the money check.
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { PNG } = require('pngjs');
const { startServers } = require('../../src/main');

const DEADLINE_MS = 5000;
let mobileCounter = 0;

function startTestServers(extra = {}) {
  return startServers({ testMode: true, db: ':memory:', apiPort: 0, socketPort: 0, log: false, ...extra });
}

// Posts a form: URL-encoded, or multipart when `files` (name -> Buffer) is given.
async function post(servers, path, fields = {}, files = null) {
  let body;
  if (files) {
    body = new FormData();
    for (const [name, value] of Object.entries(fields)) body.append(name, value);
    for (const [name, bytes] of Object.entries(files)) body.append(name, new Blob([bytes], { type: 'image/png' }), `${name}.png`);
  } else {
    body = new URLSearchParams(fields);
  }
  const response = await fetch(`${servers.apiUrl}${path.replace(/^\//, '')}`, { method: 'POST', body });
  return response.json();
}

async function getJson(servers, path) {
  const response = await fetch(`${servers.apiUrl}${path.replace(/^\//, '')}`);
  return response.json();
}

async function devOtp(servers, mobile, purpose) {
  const reply = await getJson(servers, `dev/otp?mobile_no=${encodeURIComponent(mobile)}&purpose=${purpose}`);
  assert.equal(reply.status, 1, `no OTP for ${mobile}`);
  return reply.data.otp;
}

function newMobile() {
  mobileCounter += 1;
  return `9${String(process.pid % 100000).padStart(5, '0')}${String(mobileCounter).padStart(4, '0')}`;
}

async function deposit(servers, numericId, amount) {
  const response = await fetch(`${servers.apiUrl}testtxn/${numericId}`, {
    method: 'POST', body: new URLSearchParams({ amount: String(amount), action: 'pay' }),
  });
  return response.text();
}

// A verified user, with `money` rupees deposited when given. Returns the user record plus mobile.
async function createUser(servers, { name, money = 0, referral = '' } = {}) {
  const mobile = newMobile();
  const username = name || `player${mobile.slice(-5)}`;
  const signup = await post(servers, '/signup', {
    email: `${username}@example.test`, mobile_no: mobile, name: username, app_version: '6', referral_code: referral, username,
  });
  assert.equal(signup.status, 1, signup.message);
  const otp = await devOtp(servers, mobile, 'verify');
  const verified = await post(servers, '/otp_verify', { token: signup.data.token, numeric_id: signup.data.numeric_id, otp });
  assert.equal(verified.status, 1, verified.message);
  if (money > 0) await deposit(servers, verified.data.numeric_id, money);
  return { ...verified.data, mobile };
}

// A Socket.IO client that keeps every event it receives, so that a test can wait for an
// event that may already have arrived.
class Peer {
  constructor(socket) {
    this.socket = socket;
    this.events = [];
    this.waiters = [];
    socket.onAny((event, payload) => {
      this.events.push({ event, payload });
      this.waiters = this.waiters.filter((waiter) => !waiter.check());
    });
  }

  static connect(servers) {
    return new Promise((resolve, reject) => {
      const socket = io(`http://127.0.0.1:${servers.socketPort}`, { transports: ['websocket'], forceNew: true, reconnection: false });
      const peer = new Peer(socket);
      const timer = setTimeout(() => reject(new Error('connect timed out')), DEADLINE_MS);
      socket.once('connect', () => {
        clearTimeout(timer);
        resolve(peer);
      });
      socket.once('connect_error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
    });
  }

  mark() {
    return this.events.length;
  }

  emit(event, payload, ms = DEADLINE_MS) {
    return new Promise((resolve, reject) => {
      this.socket.timeout(ms).emit(event, payload, (error, reply) => (error ? reject(new Error(`no ack for ${event}`)) : resolve(reply)));
    });
  }

  // The first event named `event` at or after `since` that satisfies `predicate`.
  waitFor(event, predicate = () => true, { since = 0, ms = DEADLINE_MS } = {}) {
    return new Promise((resolve, reject) => {
      const waiter = {
        check: () => {
          const found = this.events.slice(since).find((entry) => entry.event === event && predicate(entry.payload));
          if (!found) return false;
          clearTimeout(waiter.timer);
          resolve(found.payload);
          return true;
        },
      };
      if (waiter.check()) return;
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((other) => other !== waiter);
        reject(new Error(`no ${event} within ${ms} ms`));
      }, ms);
      this.waiters.push(waiter);
    });
  }

  received(event, since = 0) {
    return this.events.slice(since).filter((entry) => entry.event === event).map((entry) => entry.payload);
  }

  close() {
    this.socket.close();
  }
}

// A connected peer that has registered with "join".
async function signedInPeer(servers, user) {
  const peer = await Peer.connect(servers);
  const reply = await peer.emit('join', { token: user.token });
  assert.equal(reply.status, 1);
  return peer;
}

function assertMoneyConserved(servers) {
  const ledger = servers.store.ledger();
  assert.ok(ledger.balances >= 0 && ledger.held >= 0);
  assert.equal(ledger.balances + ledger.held, ledger.deposits - ledger.withdrawals,
    `money leaked: ${JSON.stringify(ledger)}`);
  // Bonus money never leaves: every bonus paid is still in some main balance or held fee, so
  // nothing withdrawn came from a bonus.
  assert.equal(ledger.bonusBalances + ledger.bonusHeld, ledger.bonuses, `bonus money leaked: ${JSON.stringify(ledger)}`);
  assert.equal(ledger.bonusOverMain, 0, 'a bonus part larger than its main balance');
}

function balanceOf(servers, numericId) {
  const user = servers.store.userByNumericId(numericId);
  return { main: user.main_paise / 100, win: user.win_paise / 100 };
}

// A small real PNG picture; `seed` varies its pixels (and so its bytes).
function tinyPng(width = 3, height = 2, seed = 0) {
  const png = new PNG({ width, height });
  for (let i = 0; i < png.data.length; i += 1) png.data[i] = (i * 37 + seed * 101) % 256;
  return PNG.sync.write(png);
}

// Deterministic dice: a long pseudo-random sequence from a seed.
function seededDice(seed, count) {
  let state = seed >>> 0;
  const values = [];
  for (let i = 0; i < count; i += 1) {
    state = (state * 1664525 + 1013904223) >>> 0;
    values.push(1 + (state >>> 16) % 6);
  }
  return values;
}

module.exports = {
  startTestServers, post, getJson, devOtp, deposit, createUser, Peer, signedInPeer, assertMoneyConserved, balanceOf,
  seededDice, newMobile, tinyPng,
};
