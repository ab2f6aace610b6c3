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
//   quit

'use strict';

const path = require('path');
const readline = require('readline');

const root = process.env.TOLVANI_SOURCE_DIR || path.join(__dirname, '..', '..');
const { startServers } = require(path.join(root, 'server', 'src', 'main.js'));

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

async function main() {
  const servers = await startServers({
    host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false,
  });
  const api = servers.apiUrl;
  const db = servers.store.db;
  const userId = (mobile) => {
    const row = db.prepare('SELECT id FROM users WHERE mobile = ?').get(mobile);
    if (!row) throw new Error(`no user with mobile ${mobile}`);
    return row.id;
  };
  const commands = {
    async user([mobile, name, email]) {
      const signup = await post(api, '/signup', { email, mobile_no: mobile, name, app_version: '6', referral_code: '', username: name });
      if (signup.status !== 1) throw new Error(`signup refused: ${signup.message}`);
      const otp = JSON.parse((await get(api, `/dev/otp?mobile_no=${encodeURIComponent(mobile)}&purpose=verify`)).body);
      const verify = await post(api, '/otp_verify', { token: signup.data.token, numeric_id: signup.data.numeric_id, otp: otp.data.otp });
      if (verify.status !== 1) throw new Error(`verification refused: ${verify.message}`);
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
    async kyc([mobile]) {
      const row = db.prepare("SELECT length(bytes) AS size FROM pictures WHERE user_id = ? AND kind = 'kyc' ORDER BY id DESC").get(userId(mobile));
      return { size: row ? row.size : 0 };
    },
  };

  process.stdout.write(JSON.stringify({
    api,
    socket: `ws://127.0.0.1:${servers.socketPort}/socket.io/?EIO=4&transport=websocket`,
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
