'use strict';
// Attacks on accounts, run against the limits of a public server on a virtual clock: guessing
// one-time passwords, keeping old sign-in keys, and taking over a password by a reset.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServers, post, getJson, devOtp, newMobile, createUser } = require('./support/peers');
const { FakeClock } = require('./support/fake_clock');
const { LIMITS } = require('../src/limits');

const HOUR = 3600 * 1000;
const DAY = 24 * HOUR;

// A server with the public limits on a virtual clock, and a verified account made directly.
async function publicServers(t, extraLimits = {}) {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock, limits: { ...LIMITS, ...extraLimits } });
  t.after(() => servers.close());
  const account = (mobile = newMobile()) => {
    const user = servers.store.createUser({ username: `u${mobile}`, name: 'U', email: `${mobile}@example.test`, mobile });
    servers.store.markMobileVerified(user.id);
    return { ...user, mobile };
  };
  return { clock, servers, account };
}

function wrongCodeFor(code) {
  return code === '000000' ? '000001' : '000000';
}

async function signIn(servers, mobile) {
  const sent = await post(servers, '/send_login_otp', { mobile_no: mobile });
  assert.equal(sent.status, 1, sent.message);
  const login = await post(servers, '/verify_login_otp', { mobile_no: mobile, otp: await devOtp(servers, mobile, 'login') });
  assert.equal(login.status, 1, login.message);
  return login.data.token;
}

test('a day of the fastest guessing the limits allow checks at most 50 codes against one number', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const victim = account();
  const api = servers.api;
  const end = clock.now() + DAY;
  let checked = 0;
  let sends = 0;
  let code = null;
  for (let round = 0; round < 5000 && clock.now() < end; round += 1) {
    // Ask for a new code whenever the server allows it, and guess whenever it allows that.
    const sent = await post(servers, '/send_login_otp', { mobile_no: victim.mobile });
    if (sent.status === 1) {
      sends += 1;
      code = await devOtp(servers, victim.mobile, 'login');
    }
    const guess = await post(servers, '/verify_login_otp', { mobile_no: victim.mobile, otp: wrongCodeFor(code) });
    assert.notEqual(guess.status, 1);
    if (guess.message === 'Invalid OTP') checked += 1;
    const waits = [api.numberSends, api.numberFailures].map((limiter) => limiter.check(victim.mobile).waitMs);
    const positive = waits.filter((ms) => ms > 0);
    clock.advance(Math.max(1000, Math.min(...positive, HOUR)));
  }
  assert.ok(clock.now() >= end, 'the day was played to its end');
  if (process.env.TOLVANI_SHOW_FIGURES) console.log(`guessing for a day: ${checked} codes checked, ${sends} codes sent`);
  assert.ok(checked <= 50, `${checked} codes checked in a day`);
  assert.ok(sends <= 30, `${sends} codes sent in a day`);
  assert.ok(checked >= 10, 'the limits still let guesses through to be counted');
});

test('wrong codes count across resends, lock the number, and the lock ends', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const owner = account();
  const codeWait = () => servers.api.numberFailures.check(owner.mobile).waitMs;
  const guessWrong = async () => {
    clock.advance(codeWait());
    return post(servers, '/verify_login_otp', { mobile_no: owner.mobile, otp: '1234567' });
  };
  assert.equal((await post(servers, '/send_login_otp', { mobile_no: owner.mobile })).status, 1);
  for (let i = 0; i < 5; i += 1) assert.equal((await guessWrong()).message, 'Invalid OTP');
  const voided = await devOtp(servers, owner.mobile, 'login');
  clock.advance(codeWait());
  assert.equal((await post(servers, '/verify_login_otp', { mobile_no: owner.mobile, otp: voided })).message, 'OTP expired, please resend',
    'five wrong guesses void the code');

  // A resend gives a new code but not a new count: five more wrong guesses lock the number.
  clock.advance(LIMITS.numberSends.baseMs);
  assert.equal((await post(servers, '/send_login_otp', { mobile_no: owner.mobile })).status, 1);
  const fresh = await devOtp(servers, owner.mobile, 'login');
  for (let i = 0; i < 5; i += 1) assert.equal((await guessWrong()).message, 'Invalid OTP');
  const locked = await post(servers, '/verify_login_otp', { mobile_no: owner.mobile, otp: fresh });
  assert.equal(locked.status, 0);
  assert.match(locked.message, /^Too many wrong codes for this number, please try again in 60 minutes$/);
  assert.match((await post(servers, '/send_login_otp', { mobile_no: owner.mobile })).message, /^This number is locked/);

  clock.advance(HOUR);
  assert.ok(await signIn(servers, owner.mobile), 'the owner signs in once the lock is over');
  assert.deepEqual(servers.api.numberFailures.check(owner.mobile), { waitMs: 0, locked: false }, 'a right code clears the count');
});

test('codes expire, and sends to one number grow further apart', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const owner = account();
  const send = () => post(servers, '/send_login_otp', { mobile_no: owner.mobile });
  // Wrong guesses that only slow the next guess down do not hold back a new code.
  for (let i = 0; i < 4; i += 1) servers.api.numberFailures.note(owner.mobile);
  assert.ok(servers.api.numberFailures.check(owner.mobile).waitMs > 0);
  assert.equal((await send()).status, 1);
  const code = await devOtp(servers, owner.mobile, 'login');
  // [time waited before the next send, expected status, start of the expected message]
  const steps = [[0, 0, 'Please wait'], [29000, 0, 'Please wait'], [1000, 1, 'OTP sent'], [59000, 0, 'Please wait'], [1000, 1, 'OTP sent']];
  for (const [waitMs, status, message] of steps) {
    clock.advance(waitMs);
    const reply = await send();
    assert.equal(reply.status, status, `after ${waitMs} ms: ${reply.message}`);
    assert.ok(reply.message.startsWith(message), reply.message);
  }
  const latest = await devOtp(servers, owner.mobile, 'login');
  assert.equal((await post(servers, '/verify_login_otp', { mobile_no: owner.mobile, otp: code })).message, 'Invalid OTP', 'a resend replaces the code');
  clock.advance(LIMITS.otpLifetimeMs + 1);
  assert.equal((await post(servers, '/verify_login_otp', { mobile_no: owner.mobile, otp: latest })).message, 'OTP expired, please resend');
});

test('one address asking codes for many numbers, or signing up many accounts, is slowed down', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const users = Array.from({ length: LIMITS.addressSends.free + 1 }, () => account());
  const replies = [];
  for (const user of users) replies.push(await post(servers, '/send_login_otp', { mobile_no: user.mobile }));
  assert.deepEqual(replies.slice(0, -1).map((reply) => reply.status), users.slice(0, -1).map(() => 1));
  assert.match(replies.at(-1).message, /^Please wait before asking for a new code: 10 seconds$/);

  const signUp = () => {
    const mobile = newMobile();
    return post(servers, '/signup', { mobile_no: mobile, name: 'Fake', username: `fake${mobile}`, email: '', referral_code: '' });
  };
  // Sign-ups send codes too; once the address's sends are forgotten, the sign-up limit binds.
  clock.advance(LIMITS.addressSends.forgetMs + 1);
  const signups = [];
  for (let i = 0; i <= LIMITS.addressSignups.free; i += 1) signups.push(await signUp());
  assert.deepEqual(signups.map((reply) => reply.status), [1, 1, 1, 1, 1, 0]);
  assert.match(signups.at(-1).message, /^Please wait before signing up again/);
});

test('sign-in keys expire when unused or old, a user keeps at most a few, and a password change ends the others', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const auto = async (token) => (await post(servers, '/auto_login', { token })).status;
  const owner = account();
  const first = await signIn(servers, owner.mobile);
  clock.advance(LIMITS.sessionIdleMs - 1000);
  assert.equal(await auto(first), 1, 'used within the idle time');
  clock.advance(LIMITS.sessionIdleMs - 1000);
  assert.equal(await auto(first), 1, 'each use keeps the key alive');
  clock.advance(LIMITS.sessionIdleMs + 1);
  assert.equal(await auto(first), 3, 'unused for longer than the idle time');

  const aged = await signIn(servers, owner.mobile);
  for (let used = 0; used <= LIMITS.sessionMaxAgeMs; used += LIMITS.sessionIdleMs / 2) {
    clock.advance(LIMITS.sessionIdleMs / 2);
    await auto(aged);
  }
  assert.equal(await auto(aged), 3, 'too old however often it is used');

  // Four sign-ins used to leave four working keys for ever; now each device keeps its own
  // key, the oldest goes past the limit, and a password change ends all but the one used.
  const tokens = [];
  for (let i = 0; i < LIMITS.sessionsPerUser + 1; i += 1) tokens.push(await signIn(servers, owner.mobile));
  assert.deepEqual(await Promise.all(tokens.map(auto)), [3, 1, 1, 1, 1, 1]);
  await servers.store.setPassword(owner.id, 'first-secret');
  const change = await post(servers, '/password_update', { token: tokens[2], old_password: 'first-secret', new_password: 'second-secret' });
  assert.equal(change.status, 1, change.message);
  assert.deepEqual(await Promise.all(tokens.map(auto)), [3, 3, 1, 3, 3, 3]);
  assert.equal(servers.store.sessionCount(owner.id), 1);
});

test('a password reset needs the mailed link: asking for one changes nothing, and the link works once', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const owner = account();
  const ownerToken = await signIn(servers, owner.mobile);
  await servers.store.setPassword(owner.id, 'owner-secret');
  const mailOf = async () => (await getJson(servers, `/dev/mail?email=${encodeURIComponent(owner.email)}`)).data?.text;

  // A stranger asks for the owner's reset: the password and the keys stay as they were.
  const asked = await post(servers, '/reset_password', { email: owner.email });
  assert.equal(asked.status, 1);
  assert.equal(asked.message, 'A link to reset your password has been sent to your email');
  assert.equal(await servers.store.passwordMatches(servers.store.userById(owner.id), 'owner-secret'), true);
  assert.equal((await post(servers, '/auto_login', { token: ownerToken })).status, 1);
  assert.match((await post(servers, '/reset_password', { email: owner.email })).message, /^A reset mail was sent just now/);

  const link = /(http\S+)/.exec(await mailOf())[1];
  const token = new URL(link).searchParams.get('token');
  const page = await fetch(link);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<form method="post" action="\/password_reset">/);
  const submit = (fields) => fetch(`${servers.apiUrl}password_reset`, { method: 'POST', body: new URLSearchParams(fields) });
  const cases = [
    [{ token, new_password: 'short', repeat_password: 'short' }, 400, /6 to 100 characters/],
    [{ token, new_password: 'new-secret', repeat_password: 'other-secret' }, 400, /must be the same/],
    [{ token: 'f'.repeat(48), new_password: 'new-secret', repeat_password: 'new-secret' }, 400, /not valid/],
    [{ token, new_password: 'new-secret', repeat_password: 'new-secret' }, 200, /has been changed/],
    [{ token, new_password: 'again-secret', repeat_password: 'again-secret' }, 400, /not valid/],
  ];
  for (const [fields, status, text] of cases) {
    const reply = await submit(fields);
    assert.equal(reply.status, status, JSON.stringify(fields));
    assert.match(await reply.text(), text);
  }
  const user = servers.store.userById(owner.id);
  assert.equal(await servers.store.passwordMatches(user, 'new-secret'), true);
  assert.equal((await post(servers, '/auto_login', { token: ownerToken })).status, 3, 'a reset signs the account out everywhere');

  clock.advance(LIMITS.resetMails.baseMs * 4);
  assert.equal((await post(servers, '/reset_password', { email: owner.email })).status, 1);
  const late = /(http\S+)/.exec(await mailOf())[1];
  clock.advance(LIMITS.resetLinkLifetimeMs + 1);
  assert.equal((await fetch(late)).status, 400, 'a link expires');
});

test('wrong old passwords are slowed down per account; password hashing leaves the event loop free', async (t) => {
  const { clock, servers, account } = await publicServers(t);
  const owner = account();
  const token = await signIn(servers, owner.mobile);
  await servers.store.setPassword(owner.id, 'owner-secret');
  const change = (old_password) => post(servers, '/password_update', { token, old_password, new_password: 'whatever-new' });
  const messages = [];
  for (let i = 0; i < LIMITS.accountPasswordFailures.free + 1; i += 1) messages.push((await change('guess')).message);
  assert.deepEqual(messages, ['Old password is incorrect', 'Old password is incorrect', 'Old password is incorrect', 'Please wait before trying again: 2 seconds']);
  clock.advance(2000);
  assert.equal((await change('owner-secret')).status, 1);

  // Twenty checks at once: the event loop turns before they are done, since scrypt runs on the
  // thread pool. Hashing on the event loop itself would finish all of them first.
  const user = servers.store.userById(owner.id);
  let done = 0;
  const checks = Array.from({ length: 20 }, () => servers.store.passwordMatches(user, 'x').then(() => { done += 1; }));
  const doneWhenLoopTurned = await new Promise((resolve) => setImmediate(() => resolve(done)));
  await Promise.all(checks);
  assert.equal(doneWhenLoopTurned, 0);
  assert.equal(done, 20);
});

test('test mode keeps loose limits that still exist', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  const user = await createUser(servers);
  const replies = [];
  for (let i = 0; i < 12; i += 1) replies.push((await post(servers, '/send_login_otp', { mobile_no: user.mobile })).status);
  // The verified sign-up cleared the number's count: eight sends pass at once, then they wait.
  assert.deepEqual(replies, [1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0]);
});

test('a revoked key also loses its match server connection', async (t) => {
  const { servers, account } = await publicServers(t);
  const { Peer } = require('./support/peers');
  const owner = account();
  const stolen = await signIn(servers, owner.mobile);
  const own = await signIn(servers, owner.mobile);
  const peers = [];
  t.after(() => peers.forEach((peer) => peer.close()));
  for (const token of [stolen, own]) {
    const peer = await Peer.connect(servers);
    peers.push(peer);
    assert.equal((await peer.emit('join', { token })).status, 1);
  }
  const dropped = new Promise((resolve) => {
    peers[0].socket.on('disconnect', resolve);
    setTimeout(() => resolve('still connected'), 5000).unref();
  });
  await servers.store.setPassword(owner.id, 'owner-secret');
  assert.equal((await post(servers, '/password_update', { token: own, old_password: 'owner-secret', new_password: 'fresh-secret' })).status, 1);
  assert.equal(await dropped, 'io server disconnect');
  assert.deepEqual(await peers[1].emit('ping', {}), { status: 1 }, 'the connection of the key that made the change stays');
  assert.equal(peers[1].socket.connected, true);
});
