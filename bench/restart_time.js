'use strict';
// Restart time of the match server on the loopback: the servers run as a process of their own
// (test mode, a database file), two players sit at a running two-player table, and each round
// kills the process with SIGKILL and starts it again at once on the same file and ports, as a
// supervisor would. The time runs from the new process's start to both players back on the board:
// reconnected, "join" answered with "joined" 1, and "join_previous" answered with the running
// table. The players are Socket.IO clients speaking the game's protocol with the game's own
// reconnection delays (1 s, doubling up to 5 s, spread by +/- 50%); --delay-ms D makes them retry
// every D ms instead, which leaves the server's own part.
//
//   node bench/restart_time.js [--rounds N] [--delay-ms D]
//   prints one JSON line: rounds, delay_ms, median_ms, p99_ms, min_ms, max_ms, and the same
//   for listening_ms (start to the servers listening) and rejoin_ms (both back after listening)
// Needs server/node_modules (bash scripts/install-deps.sh).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const root = path.join(__dirname, '..');
const { io } = require(path.join(root, 'server', 'node_modules', 'socket.io-client'));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

const now = () => Number(process.hrtime.bigint()) / 1e6;

// The servers on `db`; resolves once they listen, with their ports and the start time.
function startServers(db, ports) {
  const startedAt = now();
  const args = [path.join(root, 'server', 'src', 'main.js'), '--test-mode', '--host', '127.0.0.1', '--db', db];
  for (const [flag, port] of Object.entries(ports)) args.push(flag, String(port));
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('TOLVANI_')));
  const child = spawn(process.execPath, args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    let log = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      log += chunk;
      const match = /web API on http:\/\/127\.0\.0\.1:(\d+)\/, match server on http:\/\/127\.0\.0\.1:(\d+)\//.exec(log);
      if (!match) return;
      const port = (pattern) => Number(new RegExp(pattern).exec(log)[1]);
      resolve({
        child, exited, startedAt, listeningAt: now(),
        ports: {
          '--api-port': Number(match[1]), '--socket-port': Number(match[2]), '--push-port': port('push service on http://127\\.0\\.0\\.1:(\\d+)/'),
          '--identity-port': port('identity service on http://127\\.0\\.0\\.1:(\\d+)/'), '--voice-port': port('voice relay on ws://127\\.0\\.0\\.1:(\\d+)/'),
        },
      });
    });
    exited.then(() => reject(new Error(`the servers stopped:\n${log}`)));
  });
}

async function post(api, endpoint, fields) {
  const response = await fetch(api + endpoint, { method: 'POST', body: new URLSearchParams(fields) });
  return response.json();
}

async function makeUser(api, mobile, name) {
  const signup = await post(api, 'signup', { email: `${name}@tolvani.test`, mobile_no: mobile, name, app_version: '6', referral_code: '', username: name });
  if (signup.status !== 1) throw new Error(`signup refused: ${signup.message}`);
  const otp = await (await fetch(`${api}dev/otp?mobile_no=${mobile}&purpose=verify`)).json();
  const verify = await post(api, 'otp_verify', { token: signup.data.token, numeric_id: signup.data.numeric_id, otp: otp.data.otp });
  if (verify.status !== 1) throw new Error(`verification refused: ${verify.message}`);
  // The deposit page of test mode credits without a sign-in; it answers a page, not JSON.
  await fetch(`${api}testtxn/${verify.data.numeric_id}`, { method: 'POST', body: new URLSearchParams({ amount: '100', action: 'pay' }) });
  return verify.data.token;
}

// A player whose client reconnects on its own and rejoins as the game does: "join" on every
// connection, then "join_previous" when it says the player is seated.
function player(port, token, delayMs) {
  const backoff = delayMs > 0
    ? { reconnectionDelay: delayMs, reconnectionDelayMax: delayMs, randomizationFactor: 0 }
    : { reconnectionDelay: 1000, reconnectionDelayMax: 5000, randomizationFactor: 0.5 };
  const socket = io(`http://127.0.0.1:${port}`, { transports: ['websocket'], reconnection: true, reconnectionAttempts: Infinity, ...backoff });
  const state = { socket, backAt: null, onBack: null };
  socket.on('connect', async () => {
    try {
      const joined = await socket.timeout(5000).emitWithAck('join', { token });
      if (joined.joined !== 1) return;
      const snapshot = await socket.timeout(5000).emitWithAck('join_previous', {});
      if (snapshot.status === 1 && snapshot.game_started) {
        state.backAt = now();
        if (state.onBack) state.onBack();
      }
    } catch {
      // the connection went again; the next "connect" tries again
    }
  });
  return state;
}

const backOnBoard = (players) => Promise.all(players.map((one) => new Promise((resolve) => {
  if (one.backAt !== null) resolve();
  else one.onBack = resolve;
})));

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (fraction) => sorted[Math.min(sorted.length - 1, Math.round(fraction * (sorted.length - 1)))];
  return { median: at(0.5), p99: at(0.99), min: sorted[0], max: sorted[sorted.length - 1] };
}

async function main() {
  const rounds = option('--rounds', 20);
  const delayMs = option('--delay-ms', 0);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-restart-bench-'));
  const db = path.join(folder, 'servers.sqlite');
  let servers = await startServers(db, { '--api-port': 0, '--socket-port': 0 });
  const api = `http://127.0.0.1:${servers.ports['--api-port']}/`;
  const socketPort = servers.ports['--socket-port'];
  try {
    const tokens = [await makeUser(api, '9000000093', 'bench_three'), await makeUser(api, '9000000094', 'bench_four')];
    const players = tokens.map((token) => player(socketPort, token, delayMs));
    await new Promise((resolve) => { setTimeout(resolve, 300); });
    const created = await players[0].socket.timeout(5000).emitWithAck('createTable', { token: tokens[0], no_of_players: '2', room_fee: '10' });
    for (const [index, one] of players.entries()) {
      const seated = await one.socket.timeout(5000).emitWithAck('joinTable', { token: tokens[index], room: created.room, color: String(index * 2) });
      if (seated.status !== 1) throw new Error(`not seated: ${seated.message}`);
    }
    const totals = [];
    const listening = [];
    const rejoins = [];
    for (let round = 0; round < rounds; round += 1) {
      for (const one of players) one.backAt = null;
      servers.child.kill('SIGKILL');
      await servers.exited;
      servers = await startServers(db, servers.ports);
      await backOnBoard(players);
      const back = Math.max(...players.map((one) => one.backAt));
      totals.push(back - servers.startedAt);
      listening.push(servers.listeningAt - servers.startedAt);
      rejoins.push(back - servers.listeningAt);
    }
    for (const one of players) one.socket.close();
    const all = summary(totals);
    const listen = summary(listening);
    const rejoin = summary(rejoins);
    const fixed = (value) => Number(value.toFixed(1));
    process.stdout.write(`${JSON.stringify({
      rounds, delay_ms: delayMs, median_ms: fixed(all.median), p99_ms: fixed(all.p99), min_ms: fixed(all.min), max_ms: fixed(all.max),
      listening_median_ms: fixed(listen.median), listening_min_ms: fixed(listen.min),
      rejoin_median_ms: fixed(rejoin.median), rejoin_min_ms: fixed(rejoin.min),
    })}\n`);
  } finally {
    servers.child.kill('SIGKILL');
    await servers.exited;
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
