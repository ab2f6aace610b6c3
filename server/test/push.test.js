'use strict';
// The stand-in push service: registration, subscribing with the key, and invitations to a
// private room sent by the match server.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { startTestServers, createUser, signedInPeer } = require('./support/peers');

const APP_ID = 'b51e0d94-2a7c-4f63-a8e1-59c3f7d2064e';

async function register(servers, appId = APP_ID) {
  const response = await fetch(`${servers.pushUrl}players`, { method: 'POST', body: new URLSearchParams({ app_id: appId }) });
  return { code: response.status, body: await response.json() };
}

function pushSocket(servers) {
  const socket = io(servers.pushUrl, { transports: ['websocket'], forceNew: true, reconnection: false });
  const received = [];
  socket.on('notification', (n) => received.push(n));
  return { socket, received, subscribe: (payload) => socket.timeout(3000).emitWithAck('subscribe', payload) };
}

async function until(check, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

test('push service', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());

  await t.test('registration checks the app id', async () => {
    for (const appId of ['', 'not-a-guid', `${APP_ID}x`]) assert.equal((await register(servers, appId)).code, 400, appId);
    const { code, body } = await register(servers);
    assert.equal(code, 200);
    assert.match(body.id, /^[0-9a-f-]{36}$/);
    assert.ok(body.key.length >= 20);
  });

  await t.test('a subscriber needs its own key, and wrong keys end the socket', async () => {
    const { body } = await register(servers);
    const other = (await register(servers)).body;
    const device = pushSocket(servers);
    t.after(() => device.socket.close());
    assert.equal((await device.subscribe({ id: body.id, key: other.key })).status, 0);
    assert.equal((await device.subscribe({ id: 'nobody', key: body.key })).status, 0);
    assert.equal((await device.subscribe({ id: body.id, key: body.key })).status, 1);
    const thief = pushSocket(servers);
    t.after(() => thief.socket.close());
    for (let i = 0; i < 3; i += 1) await thief.subscribe({ id: body.id, key: 'guess' }).catch(() => null);
    await until(() => thief.socket.disconnected);
  });

  await t.test('an invitation reaches the invitee, queued while offline, and only with push on', async () => {
    const host = await createUser(servers, { money: 50 });
    const guest = await createUser(servers);
    const { body: subscriber } = await register(servers);
    // The guest's last sign-in came from the device that registered.
    servers.store.updateUser(servers.store.userByNumericId(guest.numeric_id).id, { device: JSON.stringify({ onesignal_id: subscriber.id }) });
    const hostPeer = await signedInPeer(servers, host);
    t.after(() => hostPeer.close());
    const created = await hostPeer.emit('createTable', { token: host.token, no_of_players: '2', room_fee: '10' });
    assert.equal(created.status, 1, created.message);
    const invite = (fields) => hostPeer.emit('invite', { token: host.token, room: created.room, ...fields });

    assert.equal((await invite({ numeric_id: guest.numeric_id })).status, 1);
    const device = pushSocket(servers);
    t.after(() => device.socket.close());
    assert.equal((await device.subscribe(subscriber)).status, 1);
    await until(() => device.received.length === 1);
    assert.deepEqual(device.received[0].data, { method: 'join', room: created.room });
    assert.deepEqual(device.received[0].buttons.map((b) => b.id), ['allow', 'deny']);

    for (const [fields, why] of [[{ numeric_id: host.numeric_id }, 'self'], [{ numeric_id: '1' }, 'unknown user'], [{ numeric_id: guest.numeric_id, room: '1' }, 'other room']]) {
      assert.equal((await invite(fields)).status, 0, why);
    }
    servers.store.updateUser(servers.store.userByNumericId(guest.numeric_id).id, { push_status: 0 });
    assert.equal((await invite({ numeric_id: guest.numeric_id })).status, 0, 'push off');
    servers.store.updateUser(servers.store.userByNumericId(guest.numeric_id).id, { push_status: 1 });
    assert.equal((await invite({ numeric_id: guest.numeric_id })).status, 1);
    await until(() => device.received.length === 2);
  });
});
