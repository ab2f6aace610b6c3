'use strict';
// The stand-in identity service: the code flow with PKCE, spent and forged codes, and the
// profile behind the access token.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startTestServers } = require('./support/peers');

const REDIRECT = 'tolvani://auth/callback';
const b64 = (buffer) => buffer.toString('base64url');

async function signIn(servers, { login = 'meera', password = 'secret-1', verifier = b64(crypto.randomBytes(32)), state = 'st1', redirect = REDIRECT } = {}) {
  const challenge = b64(crypto.createHash('sha256').update(verifier).digest());
  const fields = { response_type: 'code', client_id: '27', redirect_uri: redirect, state, code_challenge: challenge, code_challenge_method: 'S256', login, password };
  const response = await fetch(`${servers.identityUrl}login`, { method: 'POST', body: new URLSearchParams(fields), redirect: 'manual' });
  return { response, verifier, location: response.headers.get('location') };
}

function exchange(servers, fields) {
  return fetch(`${servers.identityUrl}auth/token`, {
    method: 'POST', body: new URLSearchParams({ grant_type: 'authorization_code', client_id: '27', redirect_uri: REDIRECT, ...fields }),
  });
}

test('identity service', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  servers.identity.addUser({ login: 'meera', password: 'secret-1', name: 'Meera', email: 'meera@example.test', picture: 'http://pic.test/m.png' });

  await t.test('the login page needs a known client, its redirect URI and a S256 challenge', async () => {
    const good = new URLSearchParams({ response_type: 'code', client_id: '27', redirect_uri: REDIRECT, state: 'x', code_challenge: 'a'.repeat(43), code_challenge_method: 'S256' });
    assert.equal((await fetch(`${servers.identityUrl}login?${good}`)).status, 200);
    for (const [name, value] of [['client_id', '28'], ['redirect_uri', 'https://evil.test/'], ['code_challenge_method', 'plain'], ['code_challenge', 'short'], ['response_type', 'token']]) {
      const bad = new URLSearchParams(good);
      bad.set(name, value);
      assert.equal((await fetch(`${servers.identityUrl}login?${bad}`)).status, 400, name);
    }
  });

  await t.test('a loopback redirect may take any port, with the registered path only', async () => {
    for (const [redirect, allowed] of [['http://127.0.0.1:51234/callback', true], ['http://127.0.0.1:9/callback', true],
      ['http://127.0.0.1:51234/other', false], ['http://localhost:51234/callback', false], ['http://127.0.0.1.evil.test:80/callback', false],
      ['https://127.0.0.1:51234/callback', false]]) {
      const { response } = await signIn(servers, { redirect });
      assert.equal(response.status, allowed ? 302 : 400, redirect);
    }
  });

  await t.test('a code is exchanged once, with its verifier, for a token that opens the profile', async () => {
    const { response, verifier, location } = await signIn(servers);
    assert.equal(response.status, 302);
    const redirect = new URL(location);
    assert.equal(redirect.searchParams.get('state'), 'st1');
    const code = redirect.searchParams.get('code');
    assert.equal((await exchange(servers, { code, code_verifier: 'x'.repeat(43) })).status, 400, 'wrong verifier');
    const again = await signIn(servers);
    const code2 = new URL(again.location).searchParams.get('code');
    const reply = await exchange(servers, { code: code2, code_verifier: again.verifier });
    assert.equal(reply.status, 200);
    const { access_token: token } = await reply.json();
    assert.equal((await exchange(servers, { code: code2, code_verifier: again.verifier })).status, 400, 'replayed code');
    assert.equal((await exchange(servers, { code, code_verifier: verifier })).status, 400, 'a code spent by a wrong try');
    assert.equal((await fetch(`${servers.identityUrl}Profile/basicinfo`)).status, 401);
    const profile = await fetch(`${servers.identityUrl}Profile/basicinfo`, { headers: { authorization: `Bearer ${token}` } });
    assert.deepEqual(await profile.json(), { id: servers.identity.users.get('meera').id, name: 'Meera', email: 'meera@example.test', picture: 'http://pic.test/m.png' });
  });

  await t.test('a hosted picture is served as it was given; other names are not found', async () => {
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const address = servers.identity.addPicture('meera.png', bytes);
    const reply = await fetch(new URL(address.slice(1), servers.identityUrl));
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await reply.arrayBuffer()), bytes);
    for (const name of ['other.png', '..%2Fmeera.png', '']) {
      assert.equal((await fetch(`${servers.identityUrl}pictures/${name}`)).status, 404, name);
    }
    assert.throws(() => servers.identity.addPicture('../x.png', bytes));
  });

  await t.test('a wrong password gets the page again, not a code', async () => {
    const { response, location } = await signIn(servers, { password: 'wrong' });
    assert.equal(response.status, 200);
    assert.equal(location, null);
  });
});

test('the web API signs in and signs up through the identity service', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  servers.identity.addUser({ login: 'ravi', password: 'pw-2', name: 'Ravi', email: 'ravi@identity.test', picture: 'http://pic.test/r.png' });
  const { verifier, location } = await signIn(servers, { login: 'ravi', password: 'pw-2' });
  const code = new URL(location).searchParams.get('code');
  const { access_token: accessToken } = await (await exchange(servers, { code, code_verifier: verifier })).json();
  const api = (path, fields) => fetch(`${servers.apiUrl}${path}`, { method: 'POST', body: new URLSearchParams(fields) }).then((r) => r.json());
  const device = { app_version: '6', device_id: 'd1', platform: 'desktop' };

  for (const token of ['', 'forged']) assert.equal((await api('fb_login', { ...device, access_token: token })).status, 0, token);
  const unknown = await api('fb_login', { ...device, access_token: accessToken });
  assert.equal(unknown.status, 2);
  assert.equal(unknown.data.picture, 'http://pic.test/r.png');

  assert.equal((await api('signup', { name: 'Ravi', mobile_no: '9123400001', email: '', username: 'ravi', access_token: 'forged' })).status, 0);
  const signup = await api('signup', { name: 'Ravi', mobile_no: '9123400001', email: '', username: 'ravi', access_token: accessToken });
  assert.equal(signup.status, 1, signup.message);
  assert.equal((await api('signup', { name: 'Ravi2', mobile_no: '9123400002', email: '', username: 'ravi2', access_token: accessToken })).status, 0, 'one account per person');

  const known = await api('fb_login', { ...device, access_token: accessToken });
  assert.equal(known.status, 1, known.message);
  assert.equal(known.data.numeric_id, signup.data.numeric_id);
  assert.equal(known.data.facebook_id, servers.identity.users.get('ravi').id);
  assert.ok(known.data.token && known.data.token !== signup.data.token);
});
