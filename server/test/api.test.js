'use strict';
// Every web endpoint's success and refusal paths, with the keys and value forms the client reads.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  startTestServers, post, getJson, devOtp, deposit, createUser, assertMoneyConserved, balanceOf, newMobile, tinyPng,
} = require('./support/peers');
const { startServers } = require('../src/main');

const PNG = tinyPng();
const RECORD_KEYS = ['token', 'otp_verified', 'email_verified', 'username', 'name', 'profilepic', 'referral_code', 'email',
  'mobileno', 'numeric_id', 'main_wallet', 'win_wallet', 'total_match', 'total_win', 'facebook_id', 'can_refer',
  'can_withdraw', 'can_deposit'];

function assertEnvelope(reply, status) {
  assert.equal(reply.status, status, reply.message);
  assert.equal(typeof reply.message, 'string');
  assert.ok(reply.data !== undefined && reply.data !== null);
}

function assertUserRecord(data) {
  for (const key of RECORD_KEYS) assert.ok(key in data, `record key ${key}`);
  for (const key of ['token', 'username', 'name', 'profilepic', 'referral_code', 'email', 'mobileno', 'numeric_id', 'facebook_id']) {
    assert.equal(typeof data[key], 'string', key);
  }
  for (const key of ['otp_verified', 'email_verified', 'can_refer', 'can_withdraw', 'can_deposit']) assert.equal(typeof data[key], 'boolean', key);
  for (const key of ['main_wallet', 'win_wallet', 'total_match', 'total_win']) assert.equal(typeof data[key], 'number', key);
  assert.match(data.numeric_id, /^\d+$/);
}

test('web API', async (t) => {
  const servers = await startTestServers({ versionCode: 7, maintenance: true, maintenanceNote: 'Back soon', contactNumber: '+91 11 22', contactEmail: 'help@example.test' });
  t.after(() => servers.close());
  t.afterEach(() => assertMoneyConserved(servers));

  await t.test('help and terms are pages of their own, and other pages are still not found', async () => {
    for (const [path, heading] of [['help', 'Help'], ['terms', 'Terms and conditions']]) {
      const response = await fetch(`${servers.apiUrl}${path}`);
      assert.equal(response.status, 200, path);
      assert.match(response.headers.get('content-type'), /^text\/html/);
      const page = await response.text();
      assert.match(page, new RegExp(`<h1>${heading}</h1>`));
      assert.ok(!page.includes('Not found'), path);
    }
    assert.equal((await fetch(`${servers.apiUrl}helpdesk`)).status, 404);
    assert.equal((await fetch(`${servers.apiUrl}help`, { method: 'POST' })).status, 404);
  });

  await t.test('app_version answers a plain GET with the configured values', async () => {
    const reply = await getJson(servers, '/app_version');
    assertEnvelope(reply, 1);
    assert.deepEqual(reply.data, { value: 7, apk_link: '', undermaintenance: 'Y', note: 'Back soon', number: '+91 11 22', email: 'help@example.test' });
  });

  await t.test('sign-up with a picture, mobile verification and auto sign-in', async () => {
    const mobile = newMobile();
    const fields = { email: 'asha@example.test', mobile_no: mobile, name: 'Asha', app_version: '6', referral_code: '', username: 'asha', platform: 'Android', device_id: 'd1' };
    const signup = await post(servers, '/signup', fields, { profile_pic: PNG });
    assertEnvelope(signup, 1);
    assertUserRecord(signup.data);
    assert.equal(signup.data.otp_verified, false);
    assert.match(signup.data.profilepic, /^http:\/\/127\.0\.0\.1:\d+\/pictures\/[0-9a-f]{32}\.png$/);
    const picture = await fetch(signup.data.profilepic);
    assert.equal(picture.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await picture.arrayBuffer()), PNG);

    const refusals = [
      [{ ...fields, username: 'other', email: '' }, 'This mobile number is already registered'],
      [{ ...fields, mobile_no: newMobile(), username: 'other' }, 'This email address is already registered'],
      [{ ...fields, mobile_no: newMobile(), email: '' }, 'This user name is already taken'],
      [{ ...fields, mobile_no: 'abc', email: '', username: 'x1' }, 'Please enter a valid mobile number'],
      [{ ...fields, name: '', mobile_no: newMobile() }, 'Please enter your name'],
      [{ ...fields, mobile_no: newMobile(), email: '', username: 'x2', referral_code: 'NOPE' }, 'Invalid referral code'],
    ];
    for (const [form, message] of refusals) {
      const reply = await post(servers, '/signup', form);
      assertEnvelope(reply, 0);
      assert.equal(reply.message, message);
    }
    const notPng = await post(servers, '/signup', { ...fields, mobile_no: newMobile(), email: '', username: 'x3' }, { profile_pic: Buffer.from('GIF89a...') });
    assert.equal(notPng.message, 'The picture must be a PNG image');

    const token = signup.data.token;
    const numericId = signup.data.numeric_id;
    const wrong = await post(servers, '/otp_verify', { token, numeric_id: numericId, otp: '000000x' });
    assertEnvelope(wrong, 0);
    const otherUser = await post(servers, '/otp_verify', { token, numeric_id: '1', otp: '1' });
    assert.equal(otherUser.message, 'Invalid user');
    const resend = await post(servers, '/send_otp', { token });
    assertEnvelope(resend, 1);
    const otp = await devOtp(servers, mobile, 'verify');
    const verified = await post(servers, '/otp_verify', { token, numeric_id: numericId, otp });
    assertEnvelope(verified, 1);
    assertUserRecord(verified.data);
    assert.equal(verified.data.otp_verified, true);
    const reused = await post(servers, '/otp_verify', { token, numeric_id: numericId, otp });
    assertEnvelope(reused, 0);

    const auto = await post(servers, '/auto_login', { token, 'session-data': 'x' });
    assertEnvelope(auto, 1);
    assertUserRecord(auto.data);
    assert.equal(auto.data.token, token);
    const expired = await post(servers, '/auto_login', { token: 'not-a-key' });
    assert.equal(expired.status, 3);
    assertEnvelope(await post(servers, '/send_otp', { token: 'bad' }), 0);
  });

  await t.test('login by one-time password', async () => {
    const user = await createUser(servers);
    assertEnvelope(await post(servers, '/send_login_otp', { mobile_no: newMobile() }), 0);
    assertEnvelope(await post(servers, '/send_login_otp', { mobile_no: user.mobile }), 1);
    const otp = await devOtp(servers, user.mobile, 'login');
    const bad = await post(servers, '/verify_login_otp', { mobile_no: user.mobile, otp: otp === '111111' ? '222222' : '111111' });
    assert.equal(bad.message, 'Invalid OTP');
    const login = await post(servers, '/verify_login_otp', { mobile_no: user.mobile, otp, device_id: 'abc', platform: 'Android' });
    assertEnvelope(login, 1);
    assertUserRecord(login.data);
    assert.notEqual(login.data.token, user.token, 'each login has its own key');
    assertEnvelope(await post(servers, '/auto_login', { token: login.data.token }), 1);
    assertEnvelope(await post(servers, '/auto_login', { token: user.token }), 1);
  });

  await t.test('too many wrong codes void the one-time password', async () => {
    const user = await createUser(servers);
    await post(servers, '/send_login_otp', { mobile_no: user.mobile });
    const otp = await devOtp(servers, user.mobile, 'login');
    const wrong = otp === '999999' ? '999998' : '999999';
    for (let i = 0; i < 5; i += 1) await post(servers, '/verify_login_otp', { mobile_no: user.mobile, otp: wrong });
    const late = await post(servers, '/verify_login_otp', { mobile_no: user.mobile, otp });
    assertEnvelope(late, 0);
  });

  await t.test('facebook sign-in is refused', async () => {
    assertEnvelope(await post(servers, '/fb_login', { app_version: '6' }), 0);
  });

  await t.test('password reset, change, and e-mail verification', async () => {
    const user = await createUser(servers);
    assertEnvelope(await post(servers, '/reset_password', { email: 'nobody@example.test' }), 0);
    assertEnvelope(await post(servers, '/reset_password', { email: user.email }), 1);
    const mail = await getJson(servers, `/dev/mail?email=${encodeURIComponent(user.email)}`);
    const resetLink = /(http\S+)/.exec(mail.data.text)[1];
    assert.equal((await fetch(resetLink)).status, 200);
    const temporary = 'chosen-by-owner';
    const reset = await fetch(`${servers.apiUrl}password_reset`, {
      method: 'POST', body: new URLSearchParams({ token: new URL(resetLink).searchParams.get('token'), new_password: temporary, repeat_password: temporary }),
    });
    assert.equal(reset.status, 200);
    assertEnvelope(await post(servers, '/auto_login', { token: user.token }), 3);
    const again = await post(servers, '/verify_login_otp', { mobile_no: user.mobile, otp: await (async () => {
      assertEnvelope(await post(servers, '/send_login_otp', { mobile_no: user.mobile }), 1);
      return devOtp(servers, user.mobile, 'login');
    })() });
    user.token = again.data.token;
    const change = (old_password, new_password) => post(servers, '/password_update', { token: user.token, old_password, new_password });
    assert.equal((await change('wrong', 'secret123')).message, 'Old password is incorrect');
    assertEnvelope(await change(temporary, 'short'), 0);
    assertEnvelope(await change(temporary, 'secret123'), 1);
    assertEnvelope(await change('secret123', 'secret456'), 1);
    assertEnvelope(await change(temporary, 'secret789'), 0);

    assertEnvelope(await post(servers, '/resend_verify_email', { token: user.token, email: 'other@example.test' }), 0);
    assertEnvelope(await post(servers, '/resend_verify_email', { token: user.token, email: user.email }), 1);
    const link = /(http\S+)/.exec((await getJson(servers, `/dev/mail?email=${encodeURIComponent(user.email)}`)).data.text)[1];
    assert.equal((await fetch(link)).status, 200);
    assert.equal((await fetch(link)).status, 400, 'a link works once');
    const record = await post(servers, '/auto_login', { token: user.token });
    assert.equal(record.data.email_verified, true);
    assertEnvelope(await post(servers, '/resend_verify_email', { token: user.token, email: user.email }), 0);
  });

  await t.test('profile updates: name, e-mail, picture, push setting', async () => {
    const user = await createUser(servers);
    const other = await createUser(servers);
    const update = (fields, files) => post(servers, '/profile_update', { token: user.token, ...fields }, files);
    assertEnvelope(await update({ name: other.username }), 0);
    assertEnvelope(await update({ name: '' }), 0);
    const renamed = await update({ name: 'Ravi K' });
    assertEnvelope(renamed, 1);
    assert.equal(renamed.data.username, 'Ravi K');
    assertEnvelope(await update({ email: other.email }), 0);
    assertEnvelope(await update({ email: 'not-an-address' }), 0);
    const moved = await update({ email: 'ravi@example.test' });
    assert.equal(moved.data.email, 'ravi@example.test');
    assert.equal(moved.data.email_verified, false);
    const pictured = await update({}, { profile_pic: PNG });
    assertEnvelope(pictured, 1);
    assert.match(pictured.data.profilepic, /\/pictures\/[0-9a-f]{32}\.png$/);
    assertEnvelope(await update({}, { profile_pic: Buffer.from('not a png') }), 0);
    assertEnvelope(await update({ push_status: 'False' }), 1);
    assertEnvelope(await update({ push_status: 'maybe' }), 0);
    assertEnvelope(await update({}), 0);
    assertEnvelope(await post(servers, '/profile_update', { token: 'bad', name: 'x' }), 0);
    assert.equal((await fetch(`${servers.apiUrl}pictures/${'0'.repeat(32)}.png`)).status, 404);
  });

  await t.test('deposit page credits the main balance and ends with the web view messages', async () => {
    const user = await createUser(servers);
    const page = await (await fetch(`${servers.apiUrl}testtxn/${user.numeric_id}`)).text();
    assert.match(page, /<form method="post" action="\/testtxn\/\d+">/);
    const pay = (fields) => fetch(`${servers.apiUrl}testtxn/${user.numeric_id}`, { method: 'POST', body: new URLSearchParams(fields) }).then((r) => r.text());
    const messageOf = (html) => /data-message="(\w+)"/.exec(html)[1];
    assert.equal(messageOf(await pay({ amount: '150.5', action: 'pay' })), 'sucess');
    assert.match(await pay({ amount: '10', action: 'pay' }), /tolvani:\/\/sucess/);
    assert.equal(messageOf(await pay({ amount: '20', action: 'fail' })), 'failed');
    assert.equal(messageOf(await pay({ action: 'cancel' })), 'cancel');
    assert.equal(messageOf(await pay({ amount: '-5', action: 'pay' })), 'failed');
    assert.equal(messageOf(await pay({ amount: '1e9', action: 'pay' })), 'failed');
    assert.deepEqual(balanceOf(servers, user.numeric_id), { main: 160.5, win: 0 });
    assert.equal((await fetch(`${servers.apiUrl}testtxn/99999999`)).status, 404);

    const history = await post(servers, '/transactions_history', { token: user.token });
    assertEnvelope(history, 1);
    assert.deepEqual(history.data.map((r) => [r.txn_type, r.status, r.txn_amount, r.txn_main_amount, r.txn_win_amount]),
      [['P', 'S', 150.5, 150.5, 0], ['P', 'S', 10, 10, 0], ['P', 'F', 20, 20, 0]]);
    assert.match(history.data[0].created_at, /^\d+$/);
  });

  await t.test('withdrawals: form checks, limits, the identity document and the history', async () => {
    const user = await createUser(servers, { money: 100 });
    servers.store.credit(servers.store.userByNumericId(user.numeric_id).id, 'P', 0, 40000);
    const request = (fields) => post(servers, '/withdrawal_request', { token: user.token, ...fields });
    const bank = { amount: '300', account_no: '1234', account_name: 'A', bank_name: 'B', ifsc_code: 'I', payment_type: 'bank', mobile_no: '' };
    const cases = [
      [{ ...bank, ifsc_code: '' }, 0, 'Please fill all the details', false],
      [{ ...bank, amount: '299' }, 0, 'Withdrawal amount for bank must be greater than 300 and not more than win amount.', false],
      [{ ...bank, amount: '401' }, 0, 'Withdrawal amount for bank must be greater than 300 and not more than win amount.', false],
      [{ ...bank, amount: 'ten' }, 0, 'Please enter a valid amount', false],
      [bank, 0, 'Please upload your KYC document before withdrawing', true],
      [{ amount: '50', payment_type: 'paytm', mobile_no: user.mobile }, 0, 'Please upload your KYC document before withdrawing', true],
      [{ amount: '50', payment_type: 'paytm', mobile_no: '' }, 0, 'Please fill all the details', false],
      [{ amount: '50', payment_type: 'phonepe' }, 0, 'Either Mobile No or UPI ID Required', undefined],
      [{ amount: '49', payment_type: 'google_pay', upi_id: 'a@b' }, 0, 'Withdrawal amount must be greater than 50 and not more than win amount.', undefined],
      [{ amount: '50', payment_type: 'cash' }, 0, 'Invalid payment type', undefined],
      [{ amount: '50', payment_type: 'phonepe', mobile_no: user.mobile, upi_id: 'a@b' }, 1, 'Withdrawal request placed successfully.', undefined],
    ];
    for (const [fields, status, message, isKyc] of cases) {
      const reply = await request(fields);
      assert.equal(reply.status, status, JSON.stringify(fields));
      assert.equal(reply.message, message);
      assert.equal(reply.data.isKYC, isKyc, `isKYC for ${JSON.stringify(fields)}`);
    }
    assertEnvelope(await post(servers, '/kyc_document', { token: user.token }), 0);
    assertEnvelope(await post(servers, '/kyc_document', { token: user.token }, { document: Buffer.from('nope') }), 0);
    assertEnvelope(await post(servers, '/kyc_document', { token: user.token }, { document: PNG }), 1);
    assertEnvelope(await request(bank), 1);
    assert.deepEqual(balanceOf(servers, user.numeric_id), { main: 100, win: 50 });
    assert.equal((await request({ amount: '50', payment_type: 'paytm', mobile_no: user.mobile })).status, 1);
    assert.equal((await request({ amount: '50', payment_type: 'paytm', mobile_no: user.mobile })).status, 0, 'the win balance is spent');

    const history = await post(servers, '/withdrawl_history', { token: user.token });
    assertEnvelope(history, 1);
    assert.deepEqual(history.data.map((r) => [r.mode, r.amount, r.status]), [['phonepe', 50, 'P'], ['bank', 300, 'P'], ['paytm', 50, 'P']]);
    assert.match(history.data[0].created_at, /^\d+$/);
    assertEnvelope(await post(servers, '/withdrawl_history', { token: 'bad' }), 0);
  });

  await t.test('referral records and the sign-up bonus', async () => {
    const referrer = await createUser(servers);
    const referred = await createUser(servers, { referral: referrer.referral_code.toLowerCase() });
    assert.deepEqual(balanceOf(servers, referred.numeric_id), { main: 10, win: 0 });
    const records = await post(servers, '/referral_records', { token: referrer.token });
    assertEnvelope(records, 1);
    assert.deepEqual(records.data, [{ name: referred.username, numeric_id: referred.numeric_id, amount: 10 }]);
    assertEnvelope(await post(servers, '/referral_records', { token: 'bad' }), 0);
  });

  await t.test('game history is empty for a new user; unknown paths and bad bodies get the envelope', async () => {
    const user = await createUser(servers);
    const games = await post(servers, '/game_history', { token: user.token });
    assertEnvelope(games, 1);
    assert.deepEqual(games.data, []);
    assertEnvelope(await post(servers, '/game_history', { token: 'bad' }), 0);
    const missing = await fetch(`${servers.apiUrl}no_such_path`, { method: 'POST' });
    assert.equal(missing.status, 404);
    assertEnvelope(await missing.json(), 0);
    const broken = await fetch(`${servers.apiUrl}auto_login`, { method: 'POST', headers: { 'Content-Type': 'multipart/form-data; boundary=x' }, body: 'garbage' });
    assertEnvelope(await broken.json(), 0);
    const huge = await fetch(`${servers.apiUrl}auto_login`, { method: 'POST', body: new URLSearchParams({ token: 'x'.repeat(70000) }) });
    assertEnvelope(await huge.json(), 0);
  });
});

test('development endpoints exist only in test mode', async (t) => {
  const servers = await startServers({ db: ':memory:', apiPort: 0, socketPort: 0, log: false });
  t.after(() => servers.close());
  const reply = await fetch(`${servers.apiUrl}dev/otp?mobile_no=1`);
  assert.equal(reply.status, 404);
  const dice = await fetch(`${servers.apiUrl}dev/dice`, { method: 'POST', body: new URLSearchParams({ room: '*', values: '6' }) });
  assert.equal(dice.status, 404);
  assert.equal(servers.match.setDiceScript('*', [6]), false);
  const expire = await fetch(`${servers.apiUrl}dev/expire`, { method: 'POST', body: new URLSearchParams({ room: '100000' }) });
  assert.equal(expire.status, 404);
  assert.equal(servers.match.expirePhase('100000'), false);
});
