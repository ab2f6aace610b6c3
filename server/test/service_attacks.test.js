'use strict';
// Attacks on the services around the game, on a virtual clock: holding descriptors open,
// password work on the shared event loop, invitation floods, locking someone else's sign-in
// through the deposit page, and learning numbers from "not registered" answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const http = require('node:http');
const net = require('node:net');
const { startServers } = require('../src/main');
const { LIMITS } = require('../src/limits');
const { FakeClock } = require('./support/fake_clock');
const { startTestServers, post, devOtp, newMobile, createUser, signedInPeer, assertMoneyConserved } = require('./support/peers');

const HOUR = 3600 * 1000;

// A bare TCP connection from `localAddress`, and whether the server has closed it.
function rawConnection(port, localAddress) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress });
    const connection = { socket, isClosed: false, data: '' };
    connection.closed = new Promise((done) => socket.on('close', () => {
      connection.isClosed = true;
      done();
    }));
    socket.on('error', () => {});
    socket.on('data', (chunk) => { connection.data += chunk; });
    socket.once('connect', () => resolve(connection));
    socket.once('error', reject);
  });
}

async function answered(connection) {
  connection.data = '';
  connection.socket.write('GET /nothing-here HTTP/1.1\r\nHost: test\r\n\r\n');
  for (let i = 0; i < 400 && !/^HTTP\/1\.1 \d{3}/.test(connection.data); i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  return /^HTTP\/1\.1 (\d{3})/.exec(connection.data)?.[1];
}

test('every listener caps connections per address and in all, and closes the ones that send nothing', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({
    clock,
    limits: {
      httpConnectionsPerAddress: 4, apiConnections: 6, socketsPerAddress: 1, socketConnections: 6, voiceConnectionsPerAddress: 2, voiceConnections: 6,
      pushConnections: { perAddress: 4, total: 6 }, identityConnections: { perAddress: 4, total: 6 },
    },
  });
  t.after(() => servers.close());
  const listeners = [
    ['web API', servers.apiPort], ['match server', servers.socketPort], ['push service', servers.pushPort],
    ['identity service', servers.identityPort], ['voice relay', servers.voicePort],
  ];
  for (const [name, port] of listeners) {
    const first = [];
    for (let i = 0; i < 5; i += 1) first.push(await rawConnection(port, '127.0.0.1'));
    await first[4].closed;
    assert.deepEqual(first.map((c) => c.isClosed), [false, false, false, false, true], `${name}: four from one address`);
    const second = [];
    for (let i = 0; i < 3; i += 1) second.push(await rawConnection(port, '127.0.0.2'));
    await second[2].closed;
    assert.deepEqual(second.map((c) => c.isClosed), [false, false, true], `${name}: six in all`);

    assert.equal(await answered(first[0]), '404', `${name}: a connection that asks is served`);
    clock.advance(LIMITS.firstRequestMs);
    await Promise.all([...first.slice(1, 4), ...second.slice(0, 2)].map((c) => c.closed));
    assert.equal(await answered(first[0]), '404', `${name}: and not closed as idle`);
    first[0].socket.destroy();
    await first[0].closed;
    const later = await rawConnection(port, '127.0.0.1');
    assert.equal(await answered(later), '404', `${name}: closed connections give their places back`);
    later.socket.destroy();
    await later.closed;
  }
});

test('the identity service checks passwords off the event loop and counts each attempt before the work', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  servers.identity.addUser({ login: 'meera', password: 'secret-1', name: 'Meera' });
  const scryptSync = crypto.scryptSync;
  crypto.scryptSync = () => { throw new Error('password work on the event loop'); };
  t.after(() => { crypto.scryptSync = scryptSync; });
  const login = async (password) => {
    const challenge = crypto.createHash('sha256').update('v'.repeat(43)).digest('base64url');
    const fields = {
      response_type: 'code', client_id: '27', redirect_uri: 'tolvani://auth/callback', state: 's', code_challenge: challenge, code_challenge_method: 'S256', login: 'meera', password,
    };
    const response = await fetch(`${servers.identityUrl}login`, { method: 'POST', body: new URLSearchParams(fields), redirect: 'manual' });
    if (response.status === 302) return 'signed in';
    return /<p>([^<]*)<\/p>/.exec(await response.text())[1];
  };
  assert.equal(await login('wrong'), 'Wrong login or password');
  assert.equal(await login('secret-1'), 'signed in', 'a right password does not use up an attempt');
  const replies = await Promise.all(Array.from({ length: 30 }, () => login('wrong')));
  const counts = {};
  for (const reply of replies) counts[reply] = (counts[reply] || 0) + 1;
  assert.deepEqual(counts, { 'Wrong login or password': 19, 'Too many attempts, try again later': 11 }, 'thirty at once: only the hour\'s allowance is worked on');
});

test('invitations are limited per invitee and per inviter and invitee, whatever the rooms', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock, limits: { invitesPerInvitee: LIMITS.invitesPerInvitee, invitesPerPair: LIMITS.invitesPerPair } });
  t.after(() => servers.close());
  const register = async () => (await (await fetch(`${servers.pushUrl}players`, { method: 'POST', body: new URLSearchParams({ app_id: 'b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e' }) })).json()).id;
  const stranger = await createUser(servers);
  const other = await createUser(servers);
  for (const user of [stranger, other]) {
    servers.store.updateUser(servers.store.userByNumericId(user.numeric_id).id, { device: JSON.stringify({ onesignal_id: await register() }) });
  }
  const inviters = await Promise.all([0, 1, 2, 3].map(() => createUser(servers, { money: 10 })));
  const peers = await Promise.all(inviters.map((user) => signedInPeer(servers, user)));
  t.after(() => peers.forEach((peer) => peer.close()));
  const rooms = [];
  for (const [i, peer] of peers.entries()) {
    const mine = [];
    for (let r = 0; r < 3; r += 1) mine.push((await peer.emit('createTable', { token: inviters[i].token, no_of_players: '2', room_fee: '0' })).room);
    rooms.push(mine);
  }
  const invite = async (i, invitee, n) => (await peers[i].emit('invite', { token: inviters[i].token, room: rooms[i][n % 3], numeric_id: invitee.numeric_id })).status;
  const sentBy = [];
  for (const i of [0, 1, 2, 3]) {
    let sent = 0;
    for (let n = 0; n < 6; n += 1) sent += await invite(i, stranger, n);
    sentBy.push(sent);
  }
  assert.deepEqual(sentBy, [3, 3, 3, 1], 'three each from one inviter, ten in all to one invitee');
  assert.equal(await invite(0, other, 0), 1, 'another invitee is not affected');
  // An hour later (the waiting rooms have closed by then) invitations pass again.
  clock.advance(HOUR);
  rooms[0] = [(await peers[0].emit('createTable', { token: inviters[0].token, no_of_players: '2', room_fee: '0' })).room];
  assert.equal(await invite(0, stranger, 0), 1, 'an hour later invitations pass again');
  assertMoneyConserved(servers);
});

// A form post from a chosen loopback address, answered with the page's text.
function postFrom(url, fields, localAddress) {
  return new Promise((resolve, reject) => {
    const body = new URLSearchParams(fields).toString();
    const request = http.request(url, {
      method: 'POST', localAddress, headers: { 'content-type': 'application/x-www-form-urlencoded', 'content-length': Buffer.byteLength(body) },
    }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(text));
    });
    request.on('error', reject);
    request.end(body);
  });
}

test('wrong codes on the deposit page do not lock the owner\'s sign-in, nor the owner\'s own deposits', async (t) => {
  const lines = [];
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, clock, log: (line) => lines.push(line) });
  t.after(() => servers.close());
  const mobile = '9822223333';
  const user = servers.store.createUser({ username: 'owner', name: 'O', mobile });
  servers.store.markMobileVerified(user.id);
  const depositUrl = `${servers.apiUrl}testtxn/${servers.store.numericId(user)}`;
  const lastCode = (purpose) => new RegExp(`one-time password for ${mobile} \\(${purpose}\\): (\\d{6})`).exec(lines.filter((line) => line.includes(`(${purpose})`)).at(-1) || '')?.[1];
  const wrongFor = (code) => (code === '000000' ? '000001' : '000000');

  // An outsider who knows only the account number asks for codes and guesses for half a day.
  let checked = 0;
  for (let i = 0; i < 86; i += 1) {
    if (i % 5 === 0) await postFrom(depositUrl, { action: 'send_code' }, '127.0.0.2');
    const page = await postFrom(depositUrl, { action: 'pay', amount: '100', otp: wrongFor(lastCode('deposit')) }, '127.0.0.2');
    if (page.includes('Invalid OTP')) checked += 1;
    clock.advance(10 * 60 * 1000);
  }
  assert.ok(checked < 40, `the outsider's guesses are limited (${checked} checked)`);

  const sent = await postFrom(`${servers.apiUrl}send_login_otp`, { mobile_no: mobile }, '127.0.0.1');
  assert.equal(JSON.parse(sent).status, 1, sent);
  const login = JSON.parse(await postFrom(`${servers.apiUrl}verify_login_otp`, { mobile_no: mobile, otp: lastCode('login') }, '127.0.0.1'));
  assert.equal(login.status, 1, login.message);

  await postFrom(depositUrl, { action: 'send_code' }, '127.0.0.1');
  const paid = await postFrom(depositUrl, { action: 'pay', amount: '100', otp: lastCode('deposit') }, '127.0.0.1');
  assert.match(paid, /data-message="sucess"/, 'the owner still pays in');
  assert.equal(servers.store.userById(user.id).main_paise, 10000);
  assertMoneyConserved(servers);
});

test('numbers cannot be learnt from sign-in: an empty code is refused before any lookup, and "not registered" answers are limited per address', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock, limits: { addressUnknownNumbers: LIMITS.addressUnknownNumbers } });
  t.after(() => servers.close());
  const known = await createUser(servers);
  const unknown = () => newMobile();
  for (const mobile of [known.mobile, unknown()]) {
    assert.equal((await post(servers, '/verify_login_otp', { mobile_no: mobile, otp: '' })).message, 'Please enter the OTP', 'the same answer whether or not the number has an account');
  }
  const answers = [];
  for (let i = 0; i < 11; i += 1) answers.push((await post(servers, i % 2 ? '/send_login_otp' : '/verify_login_otp', { mobile_no: unknown(), otp: '123456' })).message);
  assert.deepEqual(answers.slice(0, 10), Array(10).fill('This mobile number is not registered'));
  assert.equal(answers[10], 'Please wait before trying again: 2 seconds');
  const meanwhile = await post(servers, '/send_login_otp', { mobile_no: known.mobile });
  assert.equal(meanwhile.message, 'Please wait before trying again: 2 seconds', 'while it waits, no number is looked up at all');
  clock.advance(2000);
  assert.equal((await post(servers, '/send_login_otp', { mobile_no: known.mobile })).status, 1);
  const login = await post(servers, '/verify_login_otp', { mobile_no: known.mobile, otp: await devOtp(servers, known.mobile, 'login') });
  assert.equal(login.status, 1, login.message);
});
