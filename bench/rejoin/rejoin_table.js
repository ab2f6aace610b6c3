'use strict';
// For the rejoin-time benchmark: starts the stand-in servers in test mode on free loopback ports,
// makes two users and seats them at a started two-player private table. The second player stays
// connected here; the first player's connection is closed, so that the game program can take that
// seat over. Prints {api, socket, token} (the first player's sign-in key) as one JSON line, then
// runs until its standard input closes.

const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startServers } = require(path.join(root, 'server', 'src', 'main.js'));
const { io } = require(path.join(root, 'server', 'node_modules', 'socket.io-client'));

async function post(api, endpoint, fields) {
  const response = await fetch(api + endpoint, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  return response.json();
}

async function makeUser(servers, mobile, name) {
  const api = servers.apiUrl;
  const signup = await post(api, 'signup', { email: `${name}@tolvani.test`, mobile_no: mobile, name, app_version: '6', referral_code: '', username: name });
  if (signup.status !== 1) throw new Error(`signup refused: ${signup.message}`);
  const otp = await (await fetch(`${api}dev/otp?mobile_no=${mobile}&purpose=verify`)).json();
  const verify = await post(api, 'otp_verify', { token: signup.data.token, numeric_id: signup.data.numeric_id, otp: otp.data.otp });
  if (verify.status !== 1) throw new Error(`verification refused: ${verify.message}`);
  const user = servers.store.userByMobile(mobile);
  servers.store.deposit(user.id, 10000);
  return verify.data.token;
}

function connect(port) {
  const socket = io(`http://127.0.0.1:${port}`, { transports: ['websocket'], forceNew: true, reconnection: false });
  const emit = (event, payload) => socket.timeout(5000).emitWithAck(event, payload);
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve({ socket, emit }));
    socket.once('connect_error', reject);
  });
}

async function main() {
  const servers = await startServers({ host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false });
  const first = await makeUser(servers, '9000000091', 'bench_one');
  const second = await makeUser(servers, '9000000092', 'bench_two');
  const one = await connect(servers.socketPort);
  const two = await connect(servers.socketPort);
  await one.emit('join', { token: first });
  await two.emit('join', { token: second });
  const created = await one.emit('createTable', { token: first, no_of_players: '2', room_fee: '10' });
  if (created.status !== 1) throw new Error(`room refused: ${created.message}`);
  const seated = await one.emit('joinTable', { token: first, room: created.room, color: '0' });
  if (seated.status !== 1) throw new Error(`join refused: ${seated.message}`);
  const started = new Promise((resolve) => two.socket.once('startGame', resolve));
  const joined = await two.emit('joinTable', { token: second, room: created.room, color: '2' });
  if (joined.status !== 1) throw new Error(`join refused: ${joined.message}`);
  await started;
  one.socket.close();
  process.stdout.write(JSON.stringify({
    api: servers.apiUrl,
    socket: `ws://127.0.0.1:${servers.socketPort}/socket.io/?EIO=4&transport=websocket`,
    token: first,
    room: created.room,
  }) + '\n');
  const stop = () => {
    two.socket.close();
    servers.close().then(() => process.exit(0));
  };
  process.stdin.on('end', stop);
  process.stdin.resume();
}

main().catch((error) => {
  process.stdout.write(JSON.stringify({ error: error.message }) + '\n');
  process.exit(1);
});
