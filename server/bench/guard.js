'use strict';
// What each attack on the voice relay, the identity and push services, the invitations and the
// deposit page gets now. Servers whose event loop is measured run in their own process; the
// others in this one. Public limits throughout, except where a figure says otherwise.
//   node bench/guard.js [voice|mute|scrypt|descriptors|invites|deposit|oracle ...]
const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const WebSocket = require('ws');
const { KIND } = require('../src/voice');
const { LIMITS } = require('../src/limits');
const { startServers } = require('../src/main');
const { Peer, createUser, signedInPeer, assertMoneyConserved } = require('../test/support/peers');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');
// The pinging player's events are not limited: its round trips are the measurement.
const PINGS = { socketEvents: { perSecond: 1e6, burst: 1e6 } };

// A server process in test mode with the public limits; resolves to its addresses.
function startServerProcess(extra = {}) {
  const script = `const { startServers } = require(${JSON.stringify(MAIN)});
const { LIMITS } = require(${JSON.stringify(path.join(__dirname, '..', 'src', 'limits.js'))});
const PINGS = ${JSON.stringify(PINGS)};
startServers({ testMode: true, db: ':memory:', apiPort: 0, socketPort: 0, log: false, limits: { ...LIMITS, ...PINGS, ...${JSON.stringify(extra)} } })
  .then((s) => console.log(JSON.stringify({ apiUrl: s.apiUrl, socketPort: s.socketPort, voiceUrl: s.voiceUrl, identityUrl: s.identityUrl,
    identityPort: s.identityPort, pushPort: s.pushPort, apiPort: s.apiPort, voicePort: s.voicePort })));`;
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
    process.once('exit', () => child.kill());
    process.once('SIGTERM', () => process.exit(1));
    child.stdout.once('data', (data) => resolve({ child, ...JSON.parse(String(data)) }));
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (value) => `${value.toFixed(1)} ms`;
const sleep = (time) => new Promise((resolve) => setTimeout(resolve, time));

// Round trips of "ping" on the match server until `done()` says stop (at least `least`).
async function pingTimes(peer, done, least = 20) {
  const times = [];
  while (times.length < least || !done()) {
    const start = process.hrtime.bigint();
    await peer.emit('ping', {});
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return times;
}

const roundTrips = (times) => `median ${ms(percentile(times, 50))}, p99 ${ms(percentile(times, 99))}, p99.9 ${ms(percentile(times, 99.9))}, `
  + `floor ${ms(Math.min(...times))}, max ${ms(Math.max(...times))} (${times.length} pings)`;

class RelayClient {
  constructor(url) {
    this.socket = new WebSocket(url);
    this.frames = [];
    this.socket.on('message', (data) => this.frames.push(Buffer.from(data)));
    this.socket.on('error', () => {});
    this.closed = new Promise((resolve) => this.socket.on('close', (code, reason) => resolve(`${code} ${reason}`)));
    this.opened = new Promise((resolve) => this.socket.once('open', resolve));
  }

  async join(token, channel, uid) {
    await this.opened;
    this.socket.send(Buffer.concat([Buffer.from([KIND.JOIN]), Buffer.from(JSON.stringify({ token, channel, uid, info: 'bench' }))]));
    for (let i = 0; i < 200; i += 1) {
      if (this.frames.some((f) => f[0] === KIND.JOINED)) return 'joined';
      if (this.socket.readyState > 1) return this.closed;
      await sleep(5);
    }
    return 'no answer';
  }

  count(kind) {
    return this.frames.filter((f) => f[0] === kind).length;
  }
}

// A private room of `size` with its creator seated; `seat(i)` seats another user, answering his token.
async function privateRoom(servers, users, peers, size) {
  const created = await peers[0].emit('createTable', { token: users[0].token, no_of_players: String(size), room_fee: '10' });
  const seat = async (i, color) => {
    const reply = await peers[i].emit('joinTable', { token: users[i].token, room: created.room, color: String(color) });
    return reply.table.users[reply.position].agora_token;
  };
  return { room: created.room, seat };
}

// Three players sit and leave (refunded), then try the voice channel with their old tokens.
async function staleVoiceTokens() {
  const servers = await startServers({ testMode: true, db: ':memory:', apiPort: 0, socketPort: 0, log: false });
  try {
    const users = await Promise.all([0, 1, 2, 3, 4].map(() => createUser(servers, { money: 20 })));
    const peers = await Promise.all(users.map((user) => signedInPeer(servers, user)));
    const { room, seat } = await privateRoom(servers, users, peers, 4);
    const host = new RelayClient(servers.voiceUrl);
    await host.join(await seat(0, 0), room, Number(users[0].numeric_id));
    const stale = [];
    for (const i of [1, 2, 3]) {
      const token = await seat(i, i);
      await peers[i].emit('leaveTable', { token: users[i].token, room });
      stale.push([i, token]);
    }
    const answers = [];
    const clients = [];
    for (const [i, token] of stale) {
      const client = new RelayClient(servers.voiceUrl);
      clients.push(client);
      answers.push(await client.join(token, room, Number(users[i].numeric_id)));
    }
    const fourth = new RelayClient(servers.voiceUrl);
    const fourthAnswer = await fourth.join(await seat(4, 1), room, Number(users[4].numeric_id));
    for (let i = 0; i < 20; i += 1) {
      const frame = Buffer.alloc(7);
      frame[0] = KIND.AUDIO;
      frame.writeUInt16BE(i, 1);
      host.socket.send(frame);
    }
    await sleep(300);
    const heard = Math.max(...clients.map((client) => client.count(KIND.AUDIO)));
    console.log(`voice: old tokens of players who left: ${answers.join('; ')}; most frames heard with an old token: ${heard} of 20; `
      + `the seated fourth player: ${fourthAnswer}, heard ${fourth.count(KIND.AUDIO)} of 20`);
    assertMoneyConserved(servers);
    for (const client of [host, fourth, ...clients]) client.socket.terminate();
    peers.forEach((peer) => peer.close());
  } finally {
    await servers.close();
  }
}

// Users and seated peers of a server in another process.
async function seatedPair(server) {
  const users = await Promise.all([0, 1, 2].map(() => createUser(server, { money: 20 })));
  const peers = await Promise.all(users.map((user) => signedInPeer(server, user)));
  const { room, seat } = await privateRoom(server, users, peers, 3);
  return { users, peers, room, tokens: [await seat(0, 0), await seat(1, 1)] };
}

// One member sends 400,000 mute frames as fast as it can; another listens; a third player pings.
async function muteFlood() {
  const server = await startServerProcess({ tablesPerAddress: 1000, socketsPerAddress: 1000, voiceConnectionsPerAddress: 1000, httpConnectionsPerAddress: 1000 });
  try {
    const { users, peers, room, tokens } = await seatedPair(server);
    const speaker = new RelayClient(server.voiceUrl);
    const listener = new RelayClient(server.voiceUrl);
    await speaker.join(tokens[0], room, Number(users[0].numeric_id));
    await listener.join(tokens[1], room, Number(users[1].numeric_id));
    const idle = await pingTimes(peers[2], () => true, 200);
    let sent = 0;
    let closedAs = null;
    speaker.closed.then((why) => { closedAs = why; });
    const start = process.hrtime.bigint();
    const flood = (async () => {
      while (sent < 400000 && closedAs === null && speaker.socket.readyState === 1) {
        for (let i = 0; i < 1000 && speaker.socket.readyState === 1; i += 1, sent += 1) speaker.socket.send(Buffer.from([KIND.MUTE, sent % 2]));
        await new Promise((resolve) => setImmediate(resolve));
      }
    })();
    const busy = await pingTimes(peers[2], () => closedAs !== null || sent >= 400000, 50);
    await flood;
    await sleep(300);
    const floodMs = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(`mute flood: ${sent} mute frames sent in ${ms(floodMs)}; sender closed: ${closedAs || 'no'}; listener got ${listener.count(KIND.MUTE)} mute frames; `
      + `match round trips idle ${roundTrips(idle)}; during the flood ${roundTrips(busy)}`);
    peers.forEach((peer) => peer.close());
    speaker.socket.terminate();
    listener.socket.terminate();
  } finally {
    server.child.kill();
  }
}

function identityLogin(server, password) {
  const challenge = crypto.createHash('sha256').update('v'.repeat(43)).digest('base64url');
  const fields = {
    response_type: 'code', client_id: '27', redirect_uri: 'tolvani://auth/callback', state: 's', code_challenge: challenge, code_challenge_method: 'S256', login: 'nobody', password,
  };
  return fetch(`${server.identityUrl}login`, { method: 'POST', body: new URLSearchParams(fields), redirect: 'manual' }).then((r) => r.text());
}

// 20 wrong identity logins at once (the hour's allowance of one address) while a player pings.
// The identity service's connections per address are raised so that all 20 are let in at once.
async function scryptWork() {
  const server = await startServerProcess({ identityConnections: { perAddress: 64, total: 500 } });
  try {
    const user = await createUser(server);
    const peer = await signedInPeer(server, user);
    const idle = await pingTimes(peer, () => true, 200);
    let finished = false;
    const start = process.hrtime.bigint();
    const work = Promise.all(Array.from({ length: 20 }, () => identityLogin(server, 'wrong'))).then((replies) => { finished = true; return replies; });
    const busy = await pingTimes(peer, () => finished, 10);
    const replies = await work;
    const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    const wrong = replies.filter((reply) => reply.includes('Wrong login or password')).length;
    console.log(`scrypt: 20 wrong logins (${wrong} checked) answered in ${ms(elapsed)}; match round trips idle ${roundTrips(idle)}; during them ${roundTrips(busy)}`);
    peer.close();
  } finally {
    server.child.kill();
  }
}

function openRaw(port, localAddress = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress });
    const entry = { socket, open: false };
    socket.once('connect', () => { entry.open = true; resolve(entry); });
    socket.once('error', () => resolve(entry));
    socket.once('close', () => { entry.open = false; });
  });
}

// One address opens idle connections to a service as fast as it can; then the other listeners
// are tried.
async function descriptors() {
  const server = await startServerProcess();
  try {
    for (const [name, port, count] of [['identity service', server.identityPort, 20200], ['push service', server.pushPort, 5000]]) {
      const start = Date.now();
      const held = [];
      for (let i = 0; i < count; i += 200) held.push(...await Promise.all(Array.from({ length: Math.min(200, count - i) }, () => openRaw(port))));
      await sleep(200);
      const open = held.filter((entry) => entry.open).length;
      const api = await fetch(`${server.apiUrl}app_version`).then((r) => r.status).catch((e) => e.code || e.message);
      const peer = await Peer.connect(server).then((p) => { p.close(); return 'connects'; }).catch((e) => e.message);
      console.log(`descriptors: ${count} idle connections to the ${name} from one address in ${Date.now() - start} ms: ${open} held open; web API answers ${api}; a match socket ${peer}`);
      await sleep(LIMITS.firstRequestMs + 500);
      console.log(`descriptors: ${LIMITS.firstRequestMs / 1000} s later, ${held.filter((entry) => entry.open).length} of them still open`);
      for (const entry of held) entry.socket.destroy();
    }
  } finally {
    server.child.kill();
  }
}

// Two accounts of one address, three rooms each, invite a stranger 20 times from each room.
async function invites() {
  const servers = await startServers({ testMode: true, db: ':memory:', apiPort: 0, socketPort: 0, log: false, limits: { invitesPerInvitee: LIMITS.invitesPerInvitee, invitesPerPair: LIMITS.invitesPerPair } });
  try {
    const stranger = await createUser(servers);
    const reg = await (await fetch(`${servers.pushUrl}players`, { method: 'POST', body: new URLSearchParams({ app_id: 'b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e' }) })).json();
    servers.store.updateUser(servers.store.userByNumericId(stranger.numeric_id).id, { device: JSON.stringify({ onesignal_id: reg.id }) });
    let delivered = 0;
    const original = servers.push.send.bind(servers.push);
    servers.push.send = (...args) => { delivered += 1; return original(...args); };
    const inviters = await Promise.all([0, 1].map(() => createUser(servers, { money: 10 })));
    const peers = await Promise.all(inviters.map((user) => signedInPeer(servers, user)));
    const start = Date.now();
    let attempts = 0;
    for (const [i, peer] of peers.entries()) {
      for (let r = 0; r < 3; r += 1) {
        const { room } = await peer.emit('createTable', { token: inviters[i].token, no_of_players: '2', room_fee: '0' });
        for (let n = 0; n < 20; n += 1, attempts += 1) await peer.emit('invite', { token: inviters[i].token, room, numeric_id: stranger.numeric_id });
      }
    }
    console.log(`invites: ${attempts} invitations from 2 accounts of one address in 6 rooms: ${delivered} notifications reached the stranger in ${Date.now() - start} ms`);
    peers.forEach((peer) => peer.close());
  } finally {
    await servers.close();
  }
}

function postFrom(url, fields, localAddress) {
  return new Promise((resolve, reject) => {
    const body = new URLSearchParams(fields).toString();
    const request = http.request(url, { method: 'POST', localAddress, headers: { 'content-type': 'application/x-www-form-urlencoded', 'content-length': Buffer.byteLength(body) } }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(text));
    });
    request.on('error', reject);
    request.end(body);
  });
}

// Outside test mode: an outsider who knows only a numeric id sends 86 wrong codes through the
// deposit page; then the owner signs in.
async function depositLockout() {
  const lines = [];
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, log: (line) => lines.push(line) });
  try {
    const mobile = '9833334444';
    const user = servers.store.createUser({ username: 'owner', name: 'O', mobile });
    const url = `${servers.apiUrl}testtxn/${servers.store.numericId(user)}`;
    const answers = {};
    await postFrom(url, { action: 'send_code' }, '127.0.0.2');
    for (let i = 0; i < 86; i += 1) {
      const page = await postFrom(url, { action: 'pay', amount: '10', otp: String(100000 + i) }, '127.0.0.2');
      const text = /<h2>([^<]*)<\/h2>/.exec(page)?.[1].replace(/\d+ (seconds?|minutes)/, 'N $1') || '?';
      answers[text] = (answers[text] || 0) + 1;
    }
    const sent = JSON.parse(await postFrom(`${servers.apiUrl}send_login_otp`, { mobile_no: mobile }, '127.0.0.1'));
    const code = /one-time password for 9833334444 \(login\): (\d{6})/.exec(lines.filter((l) => l.includes('(login)')).at(-1) || '')?.[1];
    const login = JSON.parse(await postFrom(`${servers.apiUrl}verify_login_otp`, { mobile_no: mobile, otp: code || '' }, '127.0.0.1'));
    console.log(`deposit: 86 wrong codes from another address: ${JSON.stringify(answers)}; then the owner's sign-in code: "${sent.message}", sign-in "${login.message}"`);
  } finally {
    await servers.close();
  }
}

// The number behind an account: the deposit page's text, then every number of a pattern tried
// on /verify_login_otp, as fast as one address can.
async function oracle() {
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, log: false });
  try {
    const mobile = '9812348586';
    const user = servers.store.createUser({ username: 'victim', name: 'V', mobile });
    const page = await (await fetch(`${servers.apiUrl}testtxn/${servers.store.numericId(user)}`)).text();
    const shown = page.includes('8586') || page.includes('•') ? 'part' : 'nothing';
    const start = Date.now();
    const answers = {};
    let found = null;
    for (let middle = 0; middle < 10000 && !found; middle += 1) {
      const candidate = `98${String(middle).padStart(4, '0')}8586`;
      for (const otp of ['', '000000']) {
        const reply = await (await fetch(`${servers.apiUrl}verify_login_otp`, { method: 'POST', body: new URLSearchParams({ mobile_no: candidate, otp }) })).json();
        const text = reply.message.replace(/\d+ (seconds?|minutes)/, 'N $1');
        answers[text] = (answers[text] || 0) + 1;
        if (text === 'Invalid OTP' || text.startsWith('OTP expired')) found = candidate;
      }
    }
    console.log(`oracle: the deposit page shows ${shown} of the number; 20,000 requests on 10,000 candidates in ${Date.now() - start} ms: `
      + `${JSON.stringify(answers)}; number found: ${found || 'no'}`);
  } finally {
    await servers.close();
  }
}

const FIGURES = { voice: staleVoiceTokens, mute: muteFlood, scrypt: scryptWork, descriptors, invites, deposit: depositLockout, oracle };

async function main() {
  const names = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(FIGURES);
  for (const name of names) await FIGURES[name]();
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
