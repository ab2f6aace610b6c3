// The stand-in servers for an end-to-end test of the game program: started in test mode on free
// loopback ports with a database in memory. The first line out is a JSON object with the two
// addresses; then every command line in is answered by one JSON line out.
//
//   user MOBILE NAME EMAIL     signs a user up through the web API and verifies the mobile
//                              number with the development OTP; answers token and numeric_id
//   deposit MOBILE RUPEES      credits the main balance (as a paid deposit would)
//   pay MOBILE RUPEES ACTION   posts the deposit page's form as its buttons do (ACTION pay, fail
//                              or cancel); answers the page's result message
//   win MOBILE RUPEES          credits the win balance (as winnings would)
//   balance MOBILE             the stored balances: main and win, in rupees
//   revoke MOBILE              forgets every sign-in key of the user
//   otp MOBILE PURPOSE         the last one-time password sent (login or verify)
//   mail EMAIL                 the last mail sent to that address
//   dice VALUES                scripts the dice of tables created from now on (VALUES: 6,3,...)
//   get PATH                   a plain GET of the web API; answers status and body
//   profile MOBILE             the stored user: name, email, email_verified, picture bytes
//   kyc MOBILE                 whether an identity document is stored
//   dice ROOM VALUES           scripts the dice of a room (or "*": of every table created from now
//                              on), VALUES as 6,6,3
//   expire ROOM                ends the running phase of that table at once, as a turn time and
//                              grace running out would
//   money                      the money check of the stand-in: answers conserved (balances plus
//                              held fees equal deposits and bonuses minus withdrawals) and the ledger
//   invite HOST GUEST          HOST (a mobile) creates a private room on the match server and
//                              invites GUEST (a mobile) to it; answers room, status, message
//   identity_user LOGIN PASSWORD NAME [picture|broken]
//                              a user of the identity service; "picture" gives it a PNG the
//                              service hosts, "broken" a picture address that answers 404
//   authorize URL LOGIN PASSWORD [follow]
//                              as the browser: posts the login page at URL with the credentials;
//                              answers the status and the redirect's location, and with "follow"
//                              goes on to the location in the background (a loopback redirect)
//   voice_token CHANNEL UID [expired|forged]
//                              an access token of the voice relay for that user in that channel:
//                              a good one, one that expired an hour ago, or one signed by
//                              another secret; the relay counts that user as seated there
//   connected MOBILE           whether the user has a signed-in match connection (his "join" was
//                              answered)
//   crash EVENT AT             the servers' process kills itself (SIGKILL) in the next event of
//                              that name (or "settle": the one that pays out a table), AT "commit"
//                              before its transaction commits or "reply" after it and before any
//                              reply goes out
//   quit
//
// With --restartable the servers run in a child process on a database file of their own (removed
// at the end), and the commands are passed on to it. Two more commands:
//   restart                    kills the servers' process with SIGKILL (when it still runs) and
//                              starts it again on the same database file and ports; answers
//                              start_ms, from the start to the servers listening
//   down [SECONDS]             waits up to SECONDS (default 0) for the servers' process to end
//                              (after a crash); answers down
//
// With TOLVANI_RELAY_LOG=FILE set, the time of every "move_made" relay goes to FILE (see logRelays).
// With TOLVANI_E2E_CORPUS set to a folder, every payload a client receives (events, and the
// acknowledgements of what it sent as "ack_EVENT") is written there once, as EVENT-DIGEST.json,
// at most 8 distinct payloads an event: a corpus for fuzzing the online handlers.

'use strict';

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { spawn } = require('child_process');

const root = process.env.TOLVANI_SOURCE_DIR || path.join(__dirname, '..', '..');
const { startServers } = require(path.join(root, 'server', 'src', 'main.js'));

// A 1 x 1 PNG.
const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

async function post(api, endpoint, fields) {
  const response = await fetch(api + endpoint.replace(/^\//, ''), {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  return response.json();
}

async function get(api, endpoint) {
  const response = await fetch(api + endpoint.replace(/^\//, ''));
  return { status: response.status, body: await response.text() };
}

// For the relay benchmark: one line per "move_made" relay with the monotonic time it was handed to
// the recipients' sockets and the cell the token moved to. The line is written after the send, so
// that writing it does not delay the relay.
function logRelays(match, file) {
  const out = fs.openSync(file, 'w');
  const send = match.sendToSeats.bind(match);
  match.sendToSeats = (table, seats, event, payload) => {
    const sentAt = process.hrtime.bigint();
    send(table, seats, event, payload);
    if (event !== 'move_made') return;
    const seat = payload.player_index;
    const token = payload.token_index;
    fs.writeSync(out, `relay-ns ${sentAt} room ${table.room} seat ${seat} token ${token} to ${table.seats[seat].tokens[token]} seats ${seats.join(',')}\n`);
  };
}

const MOST_PAYLOADS_PER_EVENT = 8;

// Writes each distinct payload that goes out to a client into `folder`, named by its event.
function recordPayloads(io, folder) {
  fs.mkdirSync(folder, { recursive: true });
  // Several test runs may fill one folder: what is there counts.
  const counts = new Map();
  for (const name of fs.readdirSync(folder)) {
    const event = name.replace(/-[0-9a-f]+\.json$/, '');
    counts.set(event, (counts.get(event) || 0) + 1);
  }
  const record = (event, payload) => {
    if (payload === undefined) return;
    const text = `${JSON.stringify(payload, null, 1)}\n`;
    const digest = crypto.createHash('sha256').update(text).digest('hex').slice(0, 12);
    const file = path.join(folder, `${event.replace(/[^A-Za-z0-9_]/g, '_')}-${digest}.json`);
    if (fs.existsSync(file) || (counts.get(event) || 0) >= MOST_PAYLOADS_PER_EVENT) return;
    counts.set(event, (counts.get(event) || 0) + 1);
    fs.writeFileSync(file, text);
  };
  io.on('connection', (socket) => {
    socket.onAnyOutgoing((event, payload) => record(event, payload));
    // Acknowledgements pass no outgoing hook: wrap each callback as its packet comes in.
    socket.use((packet, next) => {
      const last = packet.length - 1;
      const reply = packet[last];
      const name = packet[0];
      if (last > 0 && typeof reply === 'function') {
        packet[last] = (answer, ...rest) => {
          record(`ack_${name}`, answer);
          reply(answer, ...rest);
        };
      }
      next();
    });
  });
}

// The ports of the addresses a first start printed, for starting again on the same ones.
function portsOf(addresses) {
  const port = (url) => Number(new URL(url).port);
  return {
    apiPort: port(addresses.api), socketPort: port(addresses.socket), pushPort: port(addresses.push),
    identityPort: port(addresses.identity), voicePort: port(addresses.voice),
  };
}

// --restartable: the servers in a child process (this script with --child), which "restart" kills
// and starts again; every other command goes to the child.
async function supervise() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-stand-in-'));
  const child = {
    db: path.join(folder, 'servers.sqlite'),
    // One voice secret across restarts, so that tokens handed out before a restart still hold.
    secret: crypto.randomBytes(24).toString('base64url'),
    ports: {},
    process: null,
    exited: null,
    lines: [],
    waiting: null,
  };
  const passOn = process.argv.slice(2).filter((arg) => arg !== '--restartable');
  const nextLine = (ms) => new Promise((resolve) => {
    if (child.lines.length > 0) {
      resolve(child.lines.shift());
      return;
    }
    const timer = setTimeout(() => { child.waiting = null; resolve(null); }, ms);
    child.waiting = (line) => { clearTimeout(timer); child.waiting = null; resolve(line); };
  });
  const start = async () => {
    const startedAt = process.hrtime.bigint();
    const running = spawn(process.execPath, [__filename, '--child', child.db, child.secret, JSON.stringify(child.ports), ...passOn], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    child.process = running;
    child.lines = [];
    child.exited = new Promise((resolve) => running.once('exit', () => {
      if (child.process === running) child.process = null;
      if (child.waiting) child.waiting(null);
      resolve();
    }));
    readline.createInterface({ input: running.stdout }).on('line', (line) => {
      if (child.waiting) child.waiting(line);
      else child.lines.push(line);
    });
    const first = await nextLine(30000);
    if (first === null) throw new Error('the servers did not start');
    return { first, startMs: Number(process.hrtime.bigint() - startedAt) / 1e6 };
  };
  const stop = async () => {
    if (child.process) child.process.kill('SIGKILL');
    await child.exited;
  };

  const { first } = await start();
  child.ports = portsOf(JSON.parse(first));
  process.stdout.write(`${first}\n`);
  const answer = (object) => process.stdout.write(`${JSON.stringify(object)}\n`);
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const [name, ...args] = line.trim().split(/\s+/);
    if (!name) continue;
    try {
      if (name === 'quit') break;
      if (name === 'restart') {
        await stop();
        const { startMs } = await start();
        answer({ ok: true, start_ms: startMs });
      } else if (name === 'down') {
        const seconds = Number(args[0] || 0);
        if (child.process) await Promise.race([child.exited, new Promise((resolve) => { setTimeout(resolve, seconds * 1000); })]);
        answer({ ok: true, down: child.process === null });
      } else if (!child.process) {
        answer({ ok: false, error: 'the servers are down' });
      } else {
        child.process.stdin.write(`${line}\n`);
        const reply = await nextLine(60000);
        process.stdout.write(reply === null ? `${JSON.stringify({ ok: false, error: 'the servers went down' })}\n` : `${reply}\n`);
      }
    } catch (error) {
      answer({ ok: false, error: error.message });
    }
  }
  if (child.process) {
    child.process.stdin.end('quit\n');
    await Promise.race([child.exited, new Promise((resolve) => { setTimeout(resolve, 5000); })]);
  }
  await stop();
  fs.rmSync(folder, { recursive: true, force: true });
  process.exit(0);
}

async function main() {
  if (process.argv.includes('--restartable')) return supervise();
  // "--wait-seconds N" shortens how long a table waits for players (test mode: 20 s).
  const waitAt = process.argv.indexOf('--wait-seconds');
  const wait = waitAt > 0 ? { waitSeconds: Number(process.argv[waitAt + 1]) } : {};
  // --child DB SECRET PORTS: the servers of a supervising stand-in, on its database file.
  const childAt = process.argv.indexOf('--child');
  const own = childAt > 0
    ? { db: process.argv[childAt + 1], voiceSecret: process.argv[childAt + 2], ...JSON.parse(process.argv[childAt + 3]) }
    : {};
  const servers = await startServers({
    host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false, ...wait, ...own,
  });
  const api = servers.apiUrl;
  const db = servers.store.db;
  // The games' connections watch the server's pings on real time, whatever their game clock
  // does, and answer them also while they wait for the test's next command. Short settings make a
  // link that goes silent (a firewall rule that drops everything) noticed within 6 s.
  for (const io of [servers.match.io, servers.push.io]) Object.assign(io.engine.opts, { pingInterval: 1000, pingTimeout: 5000 });
  if (process.env.TOLVANI_RELAY_LOG) logRelays(servers.match, process.env.TOLVANI_RELAY_LOG);
  if (process.env.TOLVANI_E2E_CORPUS) recordPayloads(servers.match.io, process.env.TOLVANI_E2E_CORPUS);
  const devPost = async (endpoint, fields) => {
    const response = await fetch(api + endpoint, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(fields).toString(),
    });
    return response.json();
  };
  const userId = (mobile) => {
    const row = db.prepare('SELECT id FROM users WHERE mobile = ?').get(mobile);
    if (!row) throw new Error(`no user with mobile ${mobile}`);
    return row.id;
  };
  // Sign-in keys of the users made here, for commands that act as that user.
  const hostTokens = new Map();
  // The relay admits only players seated at the token's table; the tokens made here for relay
  // tests stand for seats of a table of their own.
  const harnessSeats = new Set();
  const seated = servers.voice.seated;
  servers.voice.seated = (tableId, channel, uid) => (tableId === 'harness' && harnessSeats.has(`${channel}:${uid}`)) || seated(tableId, channel, uid);
  const commands = {
    async voice_token([channel, uid, kind = 'good']) {
      const { VoiceTokens } = require(path.join(root, 'server', 'src', 'voice.js'));
      const clock = { now: () => Date.now() };
      let tokens = servers.voiceTokens;
      if (kind === 'expired') tokens = new VoiceTokens({ secret: servers.voiceTokens.secret, clock, lifetimeMs: -3600 * 1000 });
      if (kind === 'forged') tokens = new VoiceTokens({ secret: 'not the secret of this relay', clock, lifetimeMs: 3600 * 1000 });
      harnessSeats.add(`${channel}:${Number(uid)}`);
      return { token: tokens.issue(channel, Number(uid), 'harness') };
    },
    async user([mobile, name, email]) {
      const signup = await post(api, '/signup', { email, mobile_no: mobile, name, app_version: '6', referral_code: '', username: name });
      if (signup.status !== 1) throw new Error(`signup refused: ${signup.message}`);
      const otp = JSON.parse((await get(api, `/dev/otp?mobile_no=${encodeURIComponent(mobile)}&purpose=verify`)).body);
      const verify = await post(api, '/otp_verify', { token: signup.data.token, numeric_id: signup.data.numeric_id, otp: otp.data.otp });
      if (verify.status !== 1) throw new Error(`verification refused: ${verify.message}`);
      hostTokens.set(mobile, verify.data.token);
      return { token: verify.data.token, numeric_id: verify.data.numeric_id };
    },
    async deposit([mobile, rupees]) {
      servers.store.deposit(userId(mobile), Math.round(Number(rupees) * 100));
      return {};
    },
    async pay([mobile, rupees, action]) {
      const numericId = servers.store.numericId(servers.store.userById(userId(mobile)));
      const page = await fetch(`${api}testtxn/${encodeURIComponent(numericId)}`, {
        method: 'POST', body: new URLSearchParams({ amount: rupees, action }),
      });
      const match = /data-message="(\w+)"/.exec(await page.text());
      return { message: match ? match[1] : '' };
    },
    async win([mobile, rupees]) {
      servers.store.credit(userId(mobile), 'G', 0, Math.round(Number(rupees) * 100));
      return {};
    },
    async balance([mobile]) {
      const user = servers.store.userById(userId(mobile));
      return { main: user.main_paise / 100, win: user.win_paise / 100 };
    },
    async revoke([mobile]) {
      db.prepare('DELETE FROM sessions WHERE user_id = ?').run(userId(mobile));
      return {};
    },
    async otp([mobile, purpose]) {
      const answer = JSON.parse((await get(api, `/dev/otp?mobile_no=${encodeURIComponent(mobile)}&purpose=${purpose}`)).body);
      return { otp: answer.data ? answer.data.otp : '' };
    },
    async mail([email]) {
      const answer = JSON.parse((await get(api, `/dev/mail?email=${encodeURIComponent(email)}`)).body);
      return { text: answer.data ? answer.data.text : '' };
    },
    // Sets the dice seed (64 hex digits) of every table created from now on.
    async seed([hex]) {
      const response = await fetch(api.replace(/\/$/, '') + '/dev/dice', {
        method: 'POST',
        headers: { 'content-type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ room: '*', seed: hex }).toString(),
      });
      return { status: response.status, body: await response.text() };
    },
    async dice([room, values]) {
      const answer = await devPost('dev/dice', { room, values });
      if (answer.status !== 1) throw new Error(`dice refused: ${answer.message}`);
      return {};
    },
    async connected([mobile]) {
      return { connected: servers.match.userSockets.has(userId(mobile)) };
    },
    async crash([event, at]) {
      const answer = await devPost('dev/crash', { event, at });
      if (answer.status !== 1) throw new Error(`crash point refused: ${answer.message}`);
      return {};
    },
    async expire([room]) {
      const answer = await devPost('dev/expire', { room });
      if (answer.status !== 1) throw new Error(`expiry refused: ${answer.message}`);
      return {};
    },
    async money() {
      const ledger = servers.store.ledger();
      const conserved = ledger.balances >= 0 && ledger.held >= 0 &&
        ledger.balances + ledger.held === ledger.deposits - ledger.withdrawals &&
        ledger.bonusBalances + ledger.bonusHeld === ledger.bonuses && ledger.bonusOverMain === 0;
      return { conserved, ledger };
    },
    async get([endpoint]) {
      return get(api, endpoint);
    },
    async profile([mobile]) {
      const user = servers.store.userById(userId(mobile));
      const picture = db.prepare("SELECT length(bytes) AS size FROM pictures WHERE user_id = ? AND kind = 'profile' ORDER BY id DESC").get(user.id);
      return { name: user.username, email: user.email, email_verified: !!user.email_verified, picture: picture ? picture.size : 0 };
    },
    async invite([hostMobile, guestMobile]) {
      const host = servers.store.userById(userId(hostMobile));
      if (!hostTokens.has(hostMobile)) throw new Error(`${hostMobile} was not made by the user command`);
      const guest = servers.store.userById(userId(guestMobile));
      servers.store.deposit(host.id, 5000);
      const { io } = require(path.join(root, 'server', 'node_modules', 'socket.io-client'));
      const socket = io(`http://127.0.0.1:${servers.socketPort}`, { transports: ['websocket'], forceNew: true, reconnection: false });
      const emit = (event, payload) => socket.timeout(5000).emitWithAck(event, payload);
      try {
        await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
        const hostToken = hostTokens.get(hostMobile);
        await emit('join', { token: hostToken });
        const created = await emit('createTable', { token: hostToken, no_of_players: '2', room_fee: '10' });
        if (created.status !== 1) throw new Error(`room refused: ${created.message}`);
        const sentAt = Date.now();
        const invited = await emit('invite', { token: hostToken, room: created.room, numeric_id: String(servers.store.numericId(guest)) });
        return { room: created.room, status: invited.status, message: invited.message, sent_at: sentAt };
      } finally {
        socket.close();
      }
    },
    async identity_user([login, password, name, picture]) {
      // "picture": the service hosts a small PNG for the user; "broken": the address answers 404.
      let address = '';
      if (picture === 'picture') address = servers.identity.addPicture(`${login}.png`, TINY_PNG);
      else if (picture === 'broken') address = `/pictures/${login}-gone.png`;
      const url = address ? new URL(address.slice(1), servers.identityUrl).href : '';
      servers.identity.addUser({ login, password, name, email: `${login}@identity.test`, picture: url });
      return { picture: url };
    },
    async authorize([pageUrl, login, password, follow]) {
      const fields = new URLSearchParams(new URL(pageUrl).searchParams);
      fields.set('login', login);
      fields.set('password', password);
      const response = await fetch(`${servers.identityUrl}login`, { method: 'POST', body: fields, redirect: 'manual' });
      const location = response.headers.get('location') || '';
      // The game answers its loopback port only while it runs frames, so this is not awaited.
      if (follow === 'follow' && location.startsWith('http://127.0.0.1:')) fetch(location).then((r) => r.text()).catch(() => {});
      return { status: response.status, location };
    },
    async kyc([mobile]) {
      const row = db.prepare("SELECT length(bytes) AS size FROM pictures WHERE user_id = ? AND kind = 'kyc' ORDER BY id DESC").get(userId(mobile));
      return { size: row ? row.size : 0 };
    },
  };

  process.stdout.write(JSON.stringify({
    api,
    socket: `ws://127.0.0.1:${servers.socketPort}/socket.io/?EIO=4&transport=websocket`,
    push: servers.pushUrl,
    identity: servers.identityUrl,
    voice: servers.voiceUrl,
  }) + '\n');

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const [name, ...args] = line.trim().split(/\s+/);
    if (!name) continue;
    if (name === 'quit') break;
    try {
      if (!commands[name]) throw new Error(`unknown command ${name}`);
      process.stdout.write(JSON.stringify({ ok: true, ...(await commands[name](args)) }) + '\n');
    } catch (error) {
      process.stdout.write(JSON.stringify({ ok: false, error: error.message }) + '\n');
    }
  }
  await servers.close();
  process.exit(0);
}

main().catch((error) => {
  process.stdout.write(JSON.stringify({ ok: false, error: error.message }) + '\n');
  process.exit(1);
});
