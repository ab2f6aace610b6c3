'use strict';
// Figures of the attacks the servers are hardened against, measured on a server in its own
// process (test mode, with the limit under study raised so that the attack runs in full):
// event-loop delay under password work, memory under unfinished uploads, database growth under
// repeated uploads, a table flood, and the online count under many sign-ins.
//   node bench/attacks.js
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');
const { Peer, createUser, post, getJson } = require('../test/support/peers');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');
const LIMITS = path.join(__dirname, '..', 'src', 'limits.js');

// A server process with `limits` over the test-mode ones; resolves to its ports and pid.
function startServer(limits, db = ':memory:') {
  const script = `const { startServers } = require(${JSON.stringify(MAIN)});
const { TEST_LIMITS } = require(${JSON.stringify(LIMITS)});
startServers({ testMode: true, db: ${JSON.stringify(db)}, apiPort: 0, socketPort: 0, log: false,
  limits: { ...TEST_LIMITS, ...${JSON.stringify(limits)} } })
  .then((s) => console.log(JSON.stringify({ apiUrl: s.apiUrl, socketPort: s.socketPort })));`;
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.once('data', (data) => resolve({ child, ...JSON.parse(String(data)) }));
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

function rssMb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (value) => `${value.toFixed(1)} ms`;

async function pingTimes(peer, count) {
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const start = process.hrtime.bigint();
    await peer.emit('ping', {});
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return times;
}

async function passwordWork() {
  const server = await startServer({ addressPasswordWork: { free: 1e6, baseMs: 1, maxMs: 1, lockAfter: 1e7, lockMs: 1, maxLockMs: 1, forgetMs: 1 },
    accountPasswordFailures: { free: 1e6, baseMs: 1, maxMs: 1, lockAfter: 1e7, lockMs: 1, maxLockMs: 1, forgetMs: 1 } });
  try {
    const user = await createUser(server);
    await post(server, '/reset_password', { email: user.email });
    const link = /(http\S+)/.exec((await getJson(server, `/dev/mail?email=${encodeURIComponent(user.email)}`)).data.text)[1];
    await fetch(`${server.apiUrl}password_reset`, { method: 'POST', body: new URLSearchParams({ token: new URL(link).searchParams.get('token'), new_password: 'secret-one', repeat_password: 'secret-one' }) });
    // The reset ended the sign-up's key: sign in again.
    await post(server, '/send_login_otp', { mobile_no: user.mobile });
    const otp = (await getJson(server, `/dev/otp?mobile_no=${user.mobile}&purpose=login`)).data.otp;
    const token = (await post(server, '/verify_login_otp', { mobile_no: user.mobile, otp })).data.token;
    const peer = await Peer.connect(server);
    await peer.emit('join', { token });
    const idle = await pingTimes(peer, 200);
    const start = process.hrtime.bigint();
    const work = Promise.all(Array.from({ length: 200 }, () => post(server, '/password_update', { token, old_password: 'wrong', new_password: 'whatever' })));
    const busy = await pingTimes(peer, 200);
    const replies = await work;
    if (!replies.every((reply) => reply.message === 'Old password is incorrect')) throw new Error('the password checks did not all run');
    const totalMs = Number(process.hrtime.bigint() - start) / 1e6;
    peer.close();
    console.log(`password work: socket round trip idle median ${ms(percentile(idle, 50))}, p99 ${ms(percentile(idle, 99))}; `
      + `during 200 password checks median ${ms(percentile(busy, 50))}, p99 ${ms(percentile(busy, 99))}, max ${ms(Math.max(...busy))}; 200 checks took ${ms(totalMs)}`);
  } finally {
    server.child.kill();
  }
}

async function unfinishedUploads() {
  const server = await startServer({ uploadsPerAddress: 100, httpConnectionsPerAddress: 1000 });
  const port = Number(new URL(server.apiUrl).port);
  const sockets = [];
  try {
    const user = await createUser(server);
    const before = rssMb(server.child.pid);
    for (let i = 0; i < 40; i += 1) {
      const socket = net.connect(port, '127.0.0.1');
      sockets.push(socket);
      socket.on('error', () => {});
      await new Promise((resolve) => socket.on('connect', resolve));
      const boundary = 'b0undary';
      socket.write(`POST /profile_update HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=${boundary}\r\nContent-Length: ${5 * 1024 * 1024}\r\n\r\n`
        + `--${boundary}\r\nContent-Disposition: form-data; name="token"\r\n\r\n${user.token}\r\n`
        + `--${boundary}\r\nContent-Disposition: form-data; name="profile_pic"; filename="pic.png"\r\nContent-Type: image/png\r\n\r\n`);
      await new Promise((resolve) => socket.write(Buffer.alloc(1900 * 1024, 1), resolve));
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const held = rssMb(server.child.pid);
    console.log(`unfinished uploads: 40 uploads of 5 MB declared, 1.9 MB sent each: server memory ${before.toFixed(0)} MB before, ${held.toFixed(0)} MB while held (+${(held - before).toFixed(0)} MB)`);
  } finally {
    for (const socket of sockets) socket.destroy();
    server.child.kill();
  }
}

async function repeatedUploads() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-bench-'));
  const db = path.join(dir, 'db.sqlite');
  const server = await startServer({ uploadBytesPerDay: 1e12 }, db);
  try {
    const user = await createUser(server);
    const png = new PNG({ width: 560, height: 560 });
    let state = 1;
    for (let i = 0; i < png.data.length; i += 1) {
      state = (state * 1103515245 + 12345) >>> 0;
      png.data[i] = state >>> 24;
    }
    const bytes = PNG.sync.write(png);
    const size = () => ['', '-wal'].reduce((sum, suffix) => sum + (fs.existsSync(db + suffix) ? fs.statSync(db + suffix).size : 0), 0);
    const before = size();
    const start = process.hrtime.bigint();
    for (let i = 0; i < 40; i += 1) await post(server, '/profile_update', { token: user.token }, { profile_pic: bytes });
    const took = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(`repeated uploads: 40 pictures of ${(bytes.length / 1048576).toFixed(2)} MB in ${ms(took)}: database and log ${(before / 1048576).toFixed(1)} MB before, ${(size() / 1048576).toFixed(1)} MB after`);
  } finally {
    server.child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function tableFlood() {
  const server = await startServer({ tablesPerUser: 1e9, tablesPerAddress: 1e9, socketEvents: { perSecond: 1e6, burst: 1e6 } });
  try {
    const user = await createUser(server);
    const peer = await Peer.connect(server);
    await peer.emit('join', { token: user.token });
    const start = process.hrtime.bigint();
    let opened = 0;
    let reply;
    do {
      const batch = await Promise.all(Array.from({ length: 500 }, () => peer.emit('createTable', { token: user.token, no_of_players: '2', room_fee: '0' })));
      opened += batch.filter((entry) => entry.status === 1).length;
      reply = batch.find((entry) => entry.status !== 1);
    } while (!reply);
    const took = Number(process.hrtime.bigint() - start) / 1e6;
    const ask = process.hrtime.bigint();
    await fetch(`${server.apiUrl}app_version`);
    const answer = Number(process.hrtime.bigint() - ask) / 1e6;
    console.log(`table flood (per-user limit lifted): ${opened} tables in ${ms(took)}, then "${reply.message}"; web API answered in ${ms(answer)}; server memory ${rssMb(server.child.pid).toFixed(0)} MB`);
    peer.close();
  } finally {
    server.child.kill();
  }
}

async function onlineCount() {
  const server = await startServer({});
  const peers = [];
  try {
    const users = [];
    for (let i = 0; i < 100; i += 1) users.push(await createUser(server));
    for (let i = 0; i < 500; i += 1) peers.push(await Peer.connect(server));
    const watcher = await Peer.connect(server);
    peers.push(watcher);
    await watcher.emit('join', { token: users[0].token });
    for (const user of users.slice(1)) {
      const peer = await Peer.connect(server);
      peers.push(peer);
      await peer.emit('join', { token: user.token });
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    for (const peer of peers.slice(0, 500)) await peer.emit('ping', {});
    const idle = peers.slice(0, 500).reduce((sum, peer) => sum + peer.received('broadcast_count').length, 0);
    const signedIn = peers.slice(500).reduce((sum, peer) => sum + peer.received('broadcast_count').length, 0);
    console.log(`online count: 100 sign-ins with 500 idle sockets: ${idle} messages to idle sockets, ${signedIn} to the 100 signed-in ones`
      + ` (${watcher.received('broadcast_count').length} to the first, last count ${watcher.received('broadcast_count').at(-1).count})`);
  } finally {
    for (const peer of peers) peer.close();
    server.child.kill();
  }
}

(async () => {
  await passwordWork();
  await unfinishedUploads();
  await repeatedUploads();
  await tableFlood();
  await onlineCount();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
