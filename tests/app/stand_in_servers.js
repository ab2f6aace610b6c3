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
//   get PATH                   a plain GET of the web API; answers status and body
//   profile MOBILE             the stored user: name, email, email_verified, picture bytes
//   kyc MOBILE                 whether an identity document is stored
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
//                              another secret
//   quit
//
// With TOLVANI_RELAY_LOG=FILE set, the time of every "move_made" relay goes to FILE (see logRelays).

'use strict';

const path = require('path');
const readline = require('readline');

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
  const fs = require('fs');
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

async function main() {
  const servers = await startServers({
    host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false,
  });
  const api = servers.apiUrl;
  const db = servers.store.db;
  if (process.env.TOLVANI_RELAY_LOG) logRelays(servers.match, process.env.TOLVANI_RELAY_LOG);
  const userId = (mobile) => {
    const row = db.prepare('SELECT id FROM users WHERE mobile = ?').get(mobile);
    if (!row) throw new Error(`no user with mobile ${mobile}`);
    return row.id;
  };
  // Sign-in keys of the users made here, for commands that act as that user.
  const hostTokens = new Map();
  const commands = {
    async voice_token([channel, uid, kind = 'good']) {
      const { VoiceTokens } = require(path.join(root, 'server', 'src', 'voice.js'));
      const clock = { now: () => Date.now() };
      let tokens = servers.voiceTokens;
      if (kind === 'expired') tokens = new VoiceTokens({ secret: servers.voiceTokens.secret, clock, lifetimeMs: -3600 * 1000 });
      if (kind === 'forged') tokens = new VoiceTokens({ secret: 'not the secret of this relay', clock, lifetimeMs: 3600 * 1000 });
      return { token: tokens.issue(channel, Number(uid)) };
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
