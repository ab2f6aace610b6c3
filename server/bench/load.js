'use strict';
// Load check: many simulated clients play full four-player tables at once against a server in
// its own process. Reports events per second and the time from a client's emit of a roll or a
// move to the other players receiving its relay.
//   node bench/load.js [--clients 200] [--db FILE]
// --db runs the server on a database file (a fresh one: the file is removed first), where every
// event's table state is written as a durable server would; the default keeps it in memory.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Peer, createUser } = require('../test/support/peers');
const { Bot } = require('../test/support/bot');

const argv = process.argv.slice(2);
const clients = Number(argv[argv.indexOf('--clients') + 1] || 0) || 200;
const tables = Math.floor(clients / 4);
const dbFile = argv.includes('--db') ? argv[argv.indexOf('--db') + 1] : ':memory:';
const DEADLINE_MS = 10 * 60 * 1000;

function startServerProcess() {
  if (dbFile !== ':memory:') for (const suffix of ['', '-wal', '-shm']) fs.rmSync(dbFile + suffix, { force: true });
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'src', 'main.js'), '--test-mode', '--db', dbFile,
      '--api-port', '0', '--socket-port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let buffer = '';
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      const match = /web API on (http:\/\/[^,]+\/), match server on http:\/\/[^:]+:(\d+)\//.exec(buffer);
      if (match) {
        child.stdout.removeAllListeners('data');
        child.stdout.resume();
        resolve({ child, apiUrl: match[1], socketPort: Number(match[2]) });
      }
    });
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function main() {
  const server = await startServerProcess();
  const servers = { apiUrl: server.apiUrl, socketPort: server.socketPort };
  const emits = new Map();
  const consumed = new Map();
  const latencies = [];
  let received = 0;
  let sent = 0;
  const onEmit = (kind, room, seat) => {
    sent += 1;
    const key = `${room}/${kind}/${seat}`;
    if (!emits.has(key)) emits.set(key, []);
    emits.get(key).push(process.hrtime.bigint());
  };
  // A receiver's n-th relay of one kind from one seat answers that seat's n-th emit of that kind.
  const onRelay = (kind, room, fromSeat, toSeat) => {
    const key = `${room}/${kind}/${fromSeat}`;
    const mine = `${key}/${toSeat}`;
    const index = consumed.get(mine) || 0;
    consumed.set(mine, index + 1);
    const time = emits.get(key) && emits.get(key)[index];
    if (time !== undefined) latencies.push(Number(process.hrtime.bigint() - time) / 1e6);
  };

  console.log(`signing up ${clients} users`);
  const users = [];
  for (let i = 0; i < clients; i += 1) users.push(await createUser(servers, { money: 100 }));
  const bots = [];
  for (const user of users) {
    const peer = await Peer.connect(servers);
    peer.socket.onAny(() => {
      received += 1;
    });
    await peer.emit('join', { token: user.token });
    bots.push(new Bot(peer, { onEmit, onRelay }));
  }

  console.log(`seating ${clients} clients at ${tables} tables`);
  const started = Date.now();
  received = 0;
  await Promise.all(bots.map(async (bot, i) => {
    const reply = await bot.peer.emit('joinPublicTabel', { token: users[i].token, no_of_players: '4', room_fee: '20' }, 30000);
    if (reply.status !== 1) throw new Error(`join refused: ${reply.message}`);
    bot.seated(reply);
  }));
  const rooms = new Set(bots.map((bot) => bot.room));
  let timer;
  await Promise.race([
    Promise.all(bots.map((bot) => bot.finished)),
    new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('tables did not finish in time')), DEADLINE_MS);
    }),
  ]);
  clearTimeout(timer);
  const seconds = (Date.now() - started) / 1000;
  const refusals = bots.reduce((sum, bot) => sum + bot.refusals.length, 0);
  latencies.sort((a, b) => a - b);

  console.log(`tables played to the end: ${rooms.size}, clients: ${clients}, time: ${seconds.toFixed(1)} s`);
  console.log(`events received by clients: ${received} (${(received / seconds).toFixed(0)} per second); emits: ${sent} (${(sent / seconds).toFixed(0)} per second)`);
  console.log(`emit-to-relay latency over ${latencies.length} relays: p50 ${percentile(latencies, 50).toFixed(2)} ms, p99 ${percentile(latencies, 99).toFixed(2)} ms, max ${latencies[latencies.length - 1].toFixed(2)} ms`);
  console.log(`refused emits: ${refusals}`);
  for (const bot of bots) bot.peer.close();
  server.child.kill('SIGTERM');
  if (rooms.size !== tables || refusals > 0) process.exitCode = 1;
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
