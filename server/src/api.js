'use strict';
// The web API: form posts answered with the envelope { status, message, data }, the deposit
// page, the profile pictures, and the development endpoints of test mode.
const http = require('node:http');
const os = require('node:os');
const { readForm, decodePng, FormError } = require('./forms');
const { parseRupees, rupees } = require('./money');
const { depositPage, depositSignInPage, depositResultPage, resetPasswordPage, messagePage } = require('./deposit_page');
const { REFERRAL_BONUS_PAISE } = require('./store');
const { seedHistory, count, MOST_GAMES, MOST_REFERRALS } = require('./seed_history');
const { Backoff, Concurrency, ConnectionGuard, addressKey, waitText, LIMITS } = require('./limits');
const { packageSize, packageDigest, sendPackage } = require('./test_package');
const { infoPage } = require('./info_pages');

// A Map, so that a payment type such as "__proto__" or "toString" finds nothing inherited.
const WITHDRAWAL_MINIMUM_PAISE = new Map([['bank', 30000], ['paytm', 5000], ['phonepe', 5000], ['google_pay', 5000]]);
const BANK_LIMIT_MESSAGE = 'Withdrawal amount for bank must be greater than 300 and not more than win amount.';
const OTHER_LIMIT_MESSAGE = 'Withdrawal amount must be greater than 50 and not more than win amount.';
const MAX_DEPOSIT_PAISE = 10000000;
const DAY_MS = 24 * 3600 * 1000;
const SECURITY_HEADERS = { 'X-Content-Type-Options': 'nosniff' };
const DEVICE_FIELDS = ['device_id', 'platform', 'onesignal_id', 'deviceName', 'deviceModel', 'os', 'processorType', 'systemMemorySize'];

function envelope(status, message, data = {}) {
  return { status, message, data };
}

function isLoopback(req) {
  const address = req.socket.remoteAddress || '';
  return address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.');
}

function field(fields, name) {
  const value = Object.prototype.hasOwnProperty.call(fields, name) ? fields[name] : undefined;
  return typeof value === 'string' ? value.trim() : '';
}

function has(fields, name) {
  return Object.prototype.hasOwnProperty.call(fields, name);
}

function validMobile(mobile) {
  return /^\+?\d{6,15}$/.test(mobile);
}

function validEmail(email) {
  return email.length <= 254 && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

function validName(name) {
  return name.length >= 1 && name.length <= 60 && !/[\u0000-\u001f<>]/.test(name);
}

function deviceOf(fields) {
  const device = {};
  for (const name of DEVICE_FIELDS) device[name] = field(fields, name).slice(0, 200);
  return device;
}

function dateText(ms) {
  return String(ms);
}

class WebApi {
  // options: store, match, config (versionCode, apkLink, maintenance, maintenanceNote,
  // contactNumber, contactEmail, testMode), log, clock ({ now, setTimeout, clearTimeout }),
  // limits (limits.js), uploadDir
  constructor({ store, match, identity, config, log, clock, limits = LIMITS, uploadDir }) {
    this.store = store;
    this.identity = identity || null;
    this.match = match;
    this.config = config;
    this.log = log || (() => {});
    this.clock = clock || { now: () => Date.now(), setTimeout, clearTimeout };
    this.limits = limits;
    this.uploadDir = uploadDir || os.tmpdir();
    this.baseUrl = '';
    const backoff = (policy) => new Backoff(this.clock, policy);
    this.numberSends = backoff(limits.numberSends);
    this.numberFailures = backoff(limits.numberFailures);
    this.addressSends = backoff(limits.addressSends);
    this.addressFailures = backoff(limits.addressFailures);
    this.addressSignups = backoff(limits.addressSignups);
    this.addressPasswordWork = backoff(limits.addressPasswordWork);
    this.accountPasswordFailures = backoff(limits.accountPasswordFailures);
    this.resetMails = backoff(limits.resetMails);
    this.addressUnknownNumbers = backoff(limits.addressUnknownNumbers);
    // The deposit page's codes are counted apart from sign-in's (see depositCounters).
    this.depositNumberSends = backoff(limits.depositNumberSends);
    this.depositFailures = backoff(limits.depositFailures);
    this.uploads = new Concurrency(limits.uploadsPerAddress);
    // Bytes of pictures each user uploaded in the current day: { dayStart, bytes }.
    this.uploadBudget = new Map();
    // Test mode only: the last one-time password per mobile and purpose, and the last mail per address.
    this.devOtps = new Map();
    this.devMail = new Map();
    // A Map, so that a path such as "/constructor" names no inherited property.
    this.routes = new Map([
      ['/app_version', this.appVersion],
      ['/auto_login', this.autoLogin],
      ['/send_otp', this.sendOtp],
      ['/otp_verify', this.otpVerify],
      ['/send_login_otp', this.sendLoginOtp],
      ['/verify_login_otp', this.verifyLoginOtp],
      ['/signup', this.signup],
      ['/fb_login', this.facebookLogin],
      ['/reset_password', this.resetPassword],
      ['/password_update', this.passwordUpdate],
      ['/resend_verify_email', this.resendVerifyEmail],
      ['/profile_update', this.profileUpdate],
      ['/kyc_document', this.kycDocument],
      ['/game_history', this.gameHistory],
      ['/transactions_history', this.transactionsHistory],
      ['/withdrawal_request', this.withdrawalRequest],
      ['/withdrawl_history', this.withdrawalHistory],
      ['/referral_records', this.referralRecords],
    ]);
    this.server = http.createServer({ maxHeaderSize: 16 * 1024 }, (req, res) => {
      this.handle(req, res).catch((error) => {
        this.log(`web request ${req.url} failed: ${error.stack || error}`);
        if (!res.headersSent) this.json(res, envelope(0, 'Something went wrong'), 500);
      });
    });
    // Node's own backstops for slow or idle clients; the form reader has its own deadline.
    this.server.headersTimeout = 20 * 1000;
    this.server.requestTimeout = 2 * limits.bodyDeadlineMs;
    this.server.setTimeout(limits.bodyDeadlineMs);
    this.server.maxHeadersCount = 100;
    this.connections = new ConnectionGuard(this.clock, {
      perAddress: limits.httpConnectionsPerAddress, total: limits.apiConnections, firstRequestMs: limits.firstRequestMs,
    }).attach(this.server);
  }

  pictureUrl(user) {
    const name = this.store.pictureName(user.picture_id);
    return name ? `${this.baseUrl}pictures/${name}.png` : '';
  }

  userRecord(user, token) {
    const counts = this.store.matchCounts(user.id);
    return {
      token,
      otp_verified: Boolean(user.otp_verified),
      email_verified: Boolean(user.email_verified),
      username: user.username,
      name: user.name,
      profilepic: this.pictureUrl(user),
      referral_code: user.referral_code,
      email: user.email || '',
      mobileno: user.mobile,
      numeric_id: String(this.store.numericId(user)),
      main_wallet: rupees(user.main_paise),
      win_wallet: rupees(user.win_paise),
      total_match: counts.total,
      total_win: counts.won,
      facebook_id: this.store.facebookIdOf(user.id),
      can_refer: true,
      can_withdraw: true,
      can_deposit: true,
    };
  }

  json(res, body, httpStatus = 200, extraHeaders = {}) {
    const text = JSON.stringify(body);
    res.writeHead(httpStatus, {
      'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...SECURITY_HEADERS, ...extraHeaders,
    });
    res.end(text);
  }

  html(res, body, httpStatus = 200) {
    res.writeHead(httpStatus, {
      'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(body), ...SECURITY_HEADERS,
      'Cache-Control': 'no-store', 'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'self'",
    });
    res.end(body);
  }

  readForm(req) {
    return readForm(req, { clock: this.clock, deadlineMs: this.limits.bodyDeadlineMs, uploadDir: this.uploadDir });
  }

  // Reads the form of a request, holding one of the address's upload places while a multipart
  // body streams in. Resolves to the form, or to null once a refusal has been sent.
  async formOf(req, res, refuse) {
    const multipart = String(req.headers['content-type'] || '').toLowerCase().startsWith('multipart/');
    const key = addressKey(req.socket.remoteAddress);
    if (multipart && !this.uploads.acquire(key)) {
      res.setHeader('Connection', 'close');
      refuse(new FormError('Too many uploads at once, please wait for the others to finish', 429));
      return null;
    }
    try {
      return await this.readForm(req);
    } catch (error) {
      if (!(error instanceof FormError)) throw error;
      refuse(error);
      return null;
    } finally {
      if (multipart) this.uploads.release(key);
    }
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://localhost');
    const path = url.pathname;
    if (path === '/app_version' && req.method === 'GET') return this.json(res, this.appVersion());
    const info = infoPage(path);
    if (info && (req.method === 'GET' || req.method === 'HEAD')) return this.html(res, info);
    const picture = /^\/pictures\/([0-9a-f]{32})\.png$/.exec(path);
    if (picture && req.method === 'GET') return this.servePicture(res, picture[1]);
    const deposit = /^\/testtxn\/(\d{1,12})$/.exec(path);
    if (deposit) return this.depositRoute(req, res, deposit[1]);
    if (path === '/verify_email' && req.method === 'GET') return this.verifyEmailLink(res, url.searchParams.get('token') || '');
    if (path === '/password_reset') return this.passwordResetRoute(req, res, url);
    if (path.startsWith('/dev/')) return this.devRoute(req, res, path, url);
    const route = this.routes.get(path);
    if (!route || req.method !== 'POST') return this.json(res, envelope(0, 'Not found'), 404);
    const form = await this.formOf(req, res, (error) => this.json(res, envelope(0, error.message)));
    if (!form) return undefined;
    const reply = await route.call(this, form.fields, form.files, { address: addressKey(req.socket.remoteAddress) });
    return this.json(res, reply);
  }

  // The user a "token" field names, or a refusal envelope.
  signedIn(fields) {
    const user = this.store.userForToken(field(fields, 'token'));
    return user ? { user } : { refusal: envelope(0, 'Your session has expired, please login again') };
  }

  // The refusal of the first limiter that says wait, or null when all let the caller through.
  // A check without a waiting text looks only at the key's lock.
  waitRefusal(checks) {
    for (const [limiter, key, lockedText, waitingText] of checks) {
      const { waitMs, locked } = limiter.check(key);
      if (locked) return envelope(0, `${lockedText}, please try again in ${waitText(waitMs)}`);
      if (waitMs > 0 && waitingText) return envelope(0, `${waitingText} ${waitText(waitMs)}`);
    }
    return null;
  }

  // Sends a code to the number unless the number or the address has had too many; returns the
  // refusal envelope, or null when the code went out. Sends grow further apart each time, and a
  // number locked after wrong codes gets no new one until the lock ends.
  sendOtpTo(mobile, purpose, address, counters = this.signInCounters(mobile)) {
    const refusal = this.waitRefusal([
      [counters.failures, counters.failureKey, 'This number is locked after too many wrong codes', null],
      [counters.sends, mobile, 'Too many codes were sent to this number', 'Please wait before asking for a new code:'],
      [this.addressSends, address, 'Too many codes were asked for from your network', 'Please wait before asking for a new code:'],
    ]);
    if (refusal) return refusal;
    counters.sends.note(mobile);
    this.addressSends.note(address);
    const code = this.store.issueOtp(mobile, purpose);
    // There is no SMS gateway: the code goes to the server log for whoever runs the server.
    this.log(`one-time password for ${mobile} (${purpose}): ${code}`);
    if (this.config.testMode) this.devOtps.set(`${mobile}:${purpose}`, code);
    return null;
  }

  // Checks a code with the number's and the address's failures counted across all codes and
  // resends: returns the refusal envelope, or null when the code was right.
  checkCode(mobile, purpose, otp, address, counters = this.signInCounters(mobile)) {
    const refusal = this.waitRefusal([
      [counters.failures, counters.failureKey, 'Too many wrong codes for this number', 'Please wait before trying again:'],
      [this.addressFailures, address, 'Too many wrong codes from your network', 'Please wait before trying again:'],
    ]);
    if (refusal) return refusal;
    const result = this.store.checkOtp(mobile, purpose, otp);
    if (result === 'ok') {
      counters.failures.clear(counters.failureKey);
      counters.sends.clear(mobile);
      return null;
    }
    if (result === 'expired') return envelope(0, 'OTP expired, please resend');
    counters.failures.note(counters.failureKey);
    this.addressFailures.note(address);
    return envelope(0, 'Invalid OTP');
  }

  // Sign-in's codes: sends and wrong codes per number, whoever asks.
  signInCounters(mobile) {
    return { sends: this.numberSends, failures: this.numberFailures, failureKey: mobile };
  }

  // The deposit page's codes, apart from sign-in's: its page is opened with nothing but an
  // account number, so its wrong codes count per address and number together, and neither
  // they nor its sends touch the owner's sign-in.
  depositCounters(mobile, address) {
    return { sends: this.depositNumberSends, failures: this.depositFailures, failureKey: `${address}|${mobile}` };
  }

  // A "not registered" answer, counted against the address: asked number after number, it
  // tells who has an account.
  unknownNumber(address) {
    this.addressUnknownNumbers.note(address);
    return envelope(0, 'This mobile number is not registered');
  }

  // The refusal of an address that has had too many "not registered" answers, checked before
  // any number is looked up; null when it may go on.
  lookupRefusal(address) {
    return this.waitRefusal([
      [this.addressUnknownNumbers, address, 'Too many unknown numbers from your network', 'Please wait before trying again:'],
    ]);
  }

  // After a verified number: the referral bonus waits for it, and the wallet labels follow.
  verifiedMobile(user) {
    if (this.store.markMobileVerified(user.id)) this.match.walletUpdate(user.id);
  }

  sendMail(email, text) {
    this.log(`mail to ${email}: ${text}`);
    if (this.config.testMode) this.devMail.set(email.toLowerCase(), text);
  }

  // ---- endpoints -------------------------------------------------------------------------

  appVersion() {
    const { config } = this;
    return envelope(1, 'Success', {
      value: config.versionCode,
      apk_link: config.apkLink,
      undermaintenance: config.maintenance ? 'Y' : 'N',
      note: config.maintenanceNote,
      number: config.contactNumber,
      email: config.contactEmail,
    });
  }

  autoLogin(fields) {
    const user = this.store.userForToken(field(fields, 'token'));
    if (!user) return envelope(3, 'Your session has expired, please login again');
    return envelope(1, 'Success', this.userRecord(user, field(fields, 'token')));
  }

  sendOtp(fields, files, { address }) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const limited = this.sendOtpTo(user.mobile, 'verify', address);
    if (limited) return limited;
    return envelope(1, `OTP sent to ${user.mobile}`);
  }

  otpVerify(fields, files, { address }) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    if (field(fields, 'numeric_id') !== String(this.store.numericId(user))) return envelope(0, 'Invalid user');
    const otp = field(fields, 'otp');
    if (!otp) return envelope(0, 'Please enter the OTP');
    const wrong = this.checkCode(user.mobile, 'verify', otp, address);
    if (wrong) return wrong;
    this.verifiedMobile(user);
    return envelope(1, 'Mobile number verified', this.userRecord(this.store.userById(user.id), field(fields, 'token')));
  }

  sendLoginOtp(fields, files, { address }) {
    const mobile = field(fields, 'mobile_no');
    if (!validMobile(mobile)) return envelope(0, 'Please enter a valid mobile number');
    const looked = this.lookupRefusal(address);
    if (looked) return looked;
    const user = this.store.userByMobile(mobile);
    if (!user) return this.unknownNumber(address);
    const limited = this.sendOtpTo(mobile, 'login', address);
    if (limited) return limited;
    return envelope(1, `OTP sent to ${mobile}`);
  }

  verifyLoginOtp(fields, files, { address }) {
    const mobile = field(fields, 'mobile_no');
    const otp = field(fields, 'otp');
    // An empty code is refused before the number is looked up, so that it cannot be used to
    // ask which numbers have accounts without spending a code.
    if (!otp) return envelope(0, 'Please enter the OTP');
    const looked = this.lookupRefusal(address);
    if (looked) return looked;
    const user = validMobile(mobile) ? this.store.userByMobile(mobile) : undefined;
    if (!user) return this.unknownNumber(address);
    const wrong = this.checkCode(mobile, 'login', otp, address);
    if (wrong) return wrong;
    // The code reached this number, so the number is verified as well.
    this.store.updateUser(user.id, { device: JSON.stringify(deviceOf(fields)) });
    this.verifiedMobile(user);
    const token = this.store.createSession(user.id);
    return envelope(1, 'Login successful', this.userRecord(this.store.userById(user.id), token));
  }

  // A picture upload: decoded in full, and within the user's daily upload budget. Returns the
  // refusal envelope, or null.
  async pictureRefusal(bytes, userId, noun) {
    if (!(await decodePng(bytes))) return envelope(0, `The ${noun} must be a PNG image`);
    if (userId == null) return null;
    const now = this.clock.now();
    let budget = this.uploadBudget.get(userId);
    if (!budget || now - budget.dayStart >= DAY_MS) {
      budget = { dayStart: now, bytes: 0 };
      this.uploadBudget.set(userId, budget);
    }
    if (budget.bytes + bytes.length > this.limits.uploadBytesPerDay) return envelope(0, 'You have uploaded too many pictures today, please try again tomorrow');
    budget.bytes += bytes.length;
    return null;
  }

  async signup(fields, files, { address }) {
    const limited = this.waitRefusal([
      [this.addressSignups, address, 'Too many sign-ups from your network', 'Please wait before signing up again:'],
      [this.addressSends, address, 'Too many codes were asked for from your network', 'Please wait before asking for a new code:'],
    ]);
    if (limited) return limited;
    // The picture is decoded first: everything after it runs without a pause, so no other
    // sign-up can take the number or the names in between.
    const picture = files.profile_pic;
    if (picture && picture.length > 0) {
      const bad = await this.pictureRefusal(picture, null, 'picture');
      if (bad) return bad;
    }
    const name = field(fields, 'name');
    const mobile = field(fields, 'mobile_no');
    const email = field(fields, 'email');
    const username = field(fields, 'username');
    const referral = field(fields, 'referral_code');
    if (!validName(name)) return envelope(0, 'Please enter your name');
    if (!validMobile(mobile)) return envelope(0, 'Please enter a valid mobile number');
    if (email && !validEmail(email)) return envelope(0, 'Please enter a valid email address');
    if (username && !validName(username)) return envelope(0, 'Please enter a valid user name');
    // A sign-up that carries an identity access token links the new account to that person.
    const person = has(fields, 'access_token') ? this.identityUser(fields) : null;
    if (has(fields, 'access_token') && !person) return envelope(0, 'Facebook login could not be verified');
    if (person && this.store.userByFacebookId(person.id)) return envelope(0, 'This Facebook account is already registered');
    if (this.store.userByMobile(mobile)) return envelope(0, 'This mobile number is already registered');
    if (email && this.store.userByEmail(email)) return envelope(0, 'This email address is already registered');
    if (username && this.store.userByUsername(username)) return envelope(0, 'This user name is already taken');
    let referrer;
    if (referral) {
      referrer = this.store.userByReferralCode(referral);
      if (!referrer) return envelope(0, 'Invalid referral code');
    }
    const locked = this.waitRefusal([[this.numberFailures, mobile, 'This number is locked after too many wrong codes', null]]);
    if (locked) return locked;
    this.addressSignups.note(address);
    const user = this.store.createUser({
      username, name, email, mobile, referrer, device: deviceOf(fields), picture: picture && picture.length > 0 ? picture : null,
    });
    if (person) this.store.linkFacebook(user.id, person.id);
    const token = this.store.createSession(user.id);
    const unsent = this.sendOtpTo(mobile, 'verify', address);
    return envelope(1, unsent ? `Account created. ${unsent.message}` : `OTP sent to ${mobile}`, this.userRecord(user, token));
  }

  // The identity service's user behind an access token the app got from it ("access_token"),
  // or null. The server asks the service itself: nothing the client says about who it is counts.
  identityUser(fields) {
    const token = field(fields, 'access_token');
    if (!this.identity || !token) return null;
    return this.identity.userForToken(token) || null;
  }

  // Status 1 signs in the account linked to the identity service's user; status 2 says there is
  // none yet, so the app offers the sign-up.
  facebookLogin(fields) {
    const person = this.identityUser(fields);
    if (!person) return envelope(0, 'Facebook login could not be verified');
    const user = this.store.userByFacebookId(person.id);
    if (!user) return envelope(2, 'Please complete your sign-up', { name: person.name, email: person.email, picture: person.picture });
    this.store.updateUser(user.id, { device: JSON.stringify(deviceOf(fields)) });
    const token = this.store.createSession(user.id);
    return envelope(1, 'Login successful', this.userRecord(this.store.userById(user.id), token));
  }

  // The password changes only through a link mailed to the account's address: asking for a
  // reset changes nothing, so no one can reset another person's password.
  resetPassword(fields, files, { address }) {
    const email = field(fields, 'email');
    if (!validEmail(email)) return envelope(0, 'Please enter a valid email address');
    const limited = this.waitRefusal([[this.addressPasswordWork, address, 'Too many requests from your network', 'Please wait before trying again:']]);
    if (limited) return limited;
    this.addressPasswordWork.note(address);
    const user = this.store.userByEmail(email);
    if (!user) return envelope(0, 'This email address is not registered');
    const mailLimited = this.waitRefusal([[this.resetMails, user.id, 'Too many reset mails were sent to this address', 'A reset mail was sent just now; please wait']]);
    if (mailLimited) return mailLimited;
    this.resetMails.note(user.id);
    const token = this.store.issuePasswordReset(user.id);
    this.sendMail(user.email, `Reset your password: ${this.baseUrl}password_reset?token=${token}`);
    return envelope(1, 'A link to reset your password has been sent to your email');
  }

  // A password change signs the account out on every other device.
  async passwordUpdate(fields, files, { address }) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const limited = this.waitRefusal([
      [this.accountPasswordFailures, user.id, 'Too many wrong passwords', 'Please wait before trying again:'],
      [this.addressPasswordWork, address, 'Too many requests from your network', 'Please wait before trying again:'],
    ]);
    if (limited) return limited;
    this.addressPasswordWork.note(address);
    const oldPassword = has(fields, 'old_password') ? fields.old_password : '';
    const newPassword = has(fields, 'new_password') ? fields.new_password : '';
    if (!(await this.store.passwordMatches(user, oldPassword))) {
      this.accountPasswordFailures.note(user.id);
      return envelope(0, 'Old password is incorrect');
    }
    this.accountPasswordFailures.clear(user.id);
    if (newPassword.length < 6 || newPassword.length > 100) return envelope(0, 'The new password must have 6 to 100 characters');
    await this.store.setPassword(user.id, newPassword);
    this.store.revokeSessions(user.id, field(fields, 'token'));
    this.match.dropRevoked(user.id);
    return envelope(1, 'Password changed successfully');
  }

  // The page a reset mail links to: a form for the new password, then the change.
  async passwordResetRoute(req, res, url) {
    if (req.method === 'GET') {
      const token = url.searchParams.get('token') || '';
      if (!this.store.passwordResetUser(token)) return this.html(res, messagePage('This link is not valid any more.'), 400);
      return this.html(res, resetPasswordPage({ token }));
    }
    if (req.method !== 'POST') return this.json(res, envelope(0, 'Not found'), 404);
    const form = await this.formOf(req, res, (error) => this.html(res, messagePage(error.message), error.httpStatus));
    if (!form) return undefined;
    const address = addressKey(req.socket.remoteAddress);
    const limited = this.waitRefusal([[this.addressPasswordWork, address, 'Too many requests from your network', 'Please wait before trying again:']]);
    if (limited) return this.html(res, messagePage(limited.message), 429);
    this.addressPasswordWork.note(address);
    const token = field(form.fields, 'token');
    const password = has(form.fields, 'new_password') ? form.fields.new_password : '';
    if (!this.store.passwordResetUser(token)) return this.html(res, messagePage('This link is not valid any more.'), 400);
    if (password.length < 6 || password.length > 100) {
      return this.html(res, resetPasswordPage({ token, message: 'The new password must have 6 to 100 characters' }), 400);
    }
    if (password !== (has(form.fields, 'repeat_password') ? form.fields.repeat_password : '')) {
      return this.html(res, resetPasswordPage({ token, message: 'Both passwords must be the same' }), 400);
    }
    const user = this.store.passwordResetUser(token);
    if (!(await this.store.usePasswordReset(token, password))) return this.html(res, messagePage('This link is not valid any more.'), 400);
    this.match.dropRevoked(user.id);
    return this.html(res, messagePage('Your password has been changed. Please sign in again in the app.'));
  }

  resendVerifyEmail(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const email = field(fields, 'email');
    if (!user.email || email.toLowerCase() !== user.email.toLowerCase()) return envelope(0, 'This is not the email address of your account');
    if (user.email_verified) return envelope(0, 'Your email is already verified');
    const token = this.store.issueEmailLink(user.id, user.email);
    this.sendMail(user.email, `Verify your email: ${this.baseUrl}verify_email?token=${token}`);
    return envelope(1, 'Verification mail sent, please check your inbox');
  }

  verifyEmailLink(res, token) {
    const ok = this.store.useEmailLink(token);
    return this.html(res, `<!doctype html><html><body><p>${ok ? 'Your email is verified.' : 'This link is not valid.'}</p></body></html>`, ok ? 200 : 400);
  }

  async profileUpdate(fields, files) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const token = field(fields, 'token');
    if (files.profile_pic) {
      const bad = await this.pictureRefusal(files.profile_pic, user.id, 'picture');
      if (bad) return bad;
      const pictureId = this.store.savePicture(user.id, 'profile', files.profile_pic);
      this.store.updateUser(user.id, { picture_id: pictureId });
      return envelope(1, 'Profile picture updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (has(fields, 'name')) {
      const name = field(fields, 'name');
      if (!validName(name)) return envelope(0, 'Please enter a valid user name');
      const other = this.store.userByUsername(name);
      if (other && other.id !== user.id) return envelope(0, 'This user name is already taken');
      this.store.updateUser(user.id, { username: name });
      return envelope(1, 'User name updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (has(fields, 'email')) {
      const email = field(fields, 'email');
      if (!validEmail(email)) return envelope(0, 'Please enter a valid email address');
      const other = this.store.userByEmail(email);
      if (other && other.id !== user.id) return envelope(0, 'This email address is already registered');
      // A new address has not been verified yet.
      const changed = (user.email || '').toLowerCase() !== email.toLowerCase();
      this.store.updateUser(user.id, changed ? { email, email_verified: 0 } : { email });
      return envelope(1, 'Email updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (has(fields, 'push_status')) {
      const value = field(fields, 'push_status').toLowerCase();
      if (value !== 'true' && value !== 'false') return envelope(0, 'Invalid push setting');
      this.store.updateUser(user.id, { push_status: value === 'true' ? 1 : 0 });
      return envelope(1, 'Notification setting updated');
    }
    return envelope(0, 'Nothing to update');
  }

  async kycDocument(fields, files) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const document = files.document;
    if (!document || document.length === 0) return envelope(0, 'Please select your document');
    const bad = await this.pictureRefusal(document, user.id, 'document');
    if (bad) return bad;
    const pictureId = this.store.savePicture(user.id, 'kyc', document);
    this.store.updateUser(user.id, { kyc_picture_id: pictureId });
    return envelope(1, 'Document uploaded successfully');
  }

  gameHistory(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const data = this.store.gameRecords(user.id).map((record) => ({
      room: record.room,
      fees: rupees(record.fee_paise),
      pl: rupees(record.amount_paise - record.fee_paise),
      rank: record.rank,
      created_at: dateText(record.created_at),
    }));
    return envelope(1, 'Success', data);
  }

  transactionsHistory(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const data = this.store.transactions(user.id).map((record) => ({
      status: record.status,
      txn_amount: rupees(record.main_paise + record.win_paise),
      txn_main_amount: rupees(record.main_paise),
      txn_win_amount: rupees(record.win_paise),
      txn_type: record.txn_type,
      room: record.room || '',
      created_at: dateText(record.created_at),
    }));
    return envelope(1, data.length ? 'Success' : 'No transactions yet', data);
  }

  withdrawalRequest(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const type = field(fields, 'payment_type');
    const minimum = WITHDRAWAL_MINIMUM_PAISE.get(type);
    if (minimum === undefined) return envelope(0, 'Invalid payment type');
    const needsKyc = type === 'bank' || type === 'paytm';
    const refuse = (message, isKyc = false) => envelope(0, message, needsKyc ? { isKYC: isKyc } : {});
    const details = {};
    if (type === 'bank') {
      for (const name of ['account_no', 'account_name', 'bank_name', 'ifsc_code']) details[name] = field(fields, name);
      if (Object.values(details).some((value) => !value)) return refuse('Please fill all the details');
    } else if (type === 'paytm') {
      details.mobile_no = field(fields, 'mobile_no');
      if (!details.mobile_no) return refuse('Please fill all the details');
    } else {
      details.mobile_no = field(fields, 'mobile_no');
      details.upi_id = field(fields, 'upi_id');
      if (!details.mobile_no && !details.upi_id) return refuse('Either Mobile No or UPI ID Required');
    }
    const amount = parseRupees(field(fields, 'amount'));
    const limitMessage = type === 'bank' ? BANK_LIMIT_MESSAGE : OTHER_LIMIT_MESSAGE;
    if (amount === null) return refuse('Please enter a valid amount');
    if (amount < minimum || amount > user.win_paise) return refuse(limitMessage);
    // Money leaves only for an account whose number is known to reach its owner.
    if (!user.otp_verified) return refuse('Please verify your mobile number before withdrawing');
    if (needsKyc && !user.kyc_picture_id) return refuse('Please upload your KYC document before withdrawing', true);
    if (!this.store.withdraw(user.id, amount, type, details)) return refuse(limitMessage);
    this.match.walletUpdate(user.id);
    return envelope(1, 'Withdrawal request placed successfully.', needsKyc ? { isKYC: false } : {});
  }

  withdrawalHistory(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const data = this.store.withdrawals(user.id).map((record) => ({
      created_at: dateText(record.created_at),
      mode: record.mode,
      amount: rupees(record.amount_paise),
      status: record.status,
    }));
    return envelope(1, 'Success', data);
  }

  referralRecords(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const data = this.store.referrals(user.id).map((referred) => ({
      name: referred.username,
      numeric_id: String(this.store.numericId(referred)),
      // The bonus is paid once the referred account's number is verified.
      amount: rupees(referred.referral_paid ? REFERRAL_BONUS_PAISE : 0),
    }));
    return envelope(1, data.length ? 'Success' : 'No referrals yet', data);
  }

  // ---- pictures and the deposit page -----------------------------------------------------

  servePicture(res, name) {
    const bytes = this.store.profilePictureBytes(name);
    if (!bytes) return this.json(res, envelope(0, 'Not found'), 404);
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': bytes.length, 'Cache-Control': 'max-age=3600', ...SECURITY_HEADERS });
    return res.end(bytes);
  }

  // The deposit page. In test mode it is a test page that credits the account in its path.
  // Otherwise the owner signs in on the page first, with a code sent to the account's number,
  // since the page is opened with nothing but the account number.
  async depositRoute(req, res, numericId) {
    const user = this.store.userByNumericId(numericId);
    const needsSignIn = !this.config.testMode;
    if (req.method === 'GET') {
      if (!user) return this.html(res, depositResultPage('failed', 'Unknown account.'), 404);
      if (needsSignIn) return this.html(res, depositSignInPage({ numericId }));
      return this.html(res, depositPage({ numericId, name: user.username, mainWallet: rupees(user.main_paise) }));
    }
    if (req.method !== 'POST') return this.json(res, envelope(0, 'Not found'), 404);
    const form = await this.formOf(req, res, (error) => this.html(res, depositResultPage('failed', error.message), error.httpStatus));
    if (!form) return undefined;
    if (!user) return this.html(res, depositResultPage('failed', 'Unknown account.'), 404);
    const address = addressKey(req.socket.remoteAddress);
    const action = field(form.fields, 'action');
    if (action === 'cancel') return this.html(res, depositResultPage('cancel', 'Payment cancelled.'));
    if (needsSignIn && action === 'send_code') {
      const limited = this.sendOtpTo(user.mobile, 'deposit', address, this.depositCounters(user.mobile, address));
      const page = { numericId };
      if (limited) return this.html(res, depositSignInPage({ ...page, message: limited.message }));
      return this.html(res, depositPage({ ...page, codeSent: true }));
    }
    if (action !== 'pay' && action !== 'fail') return this.html(res, depositResultPage('failed', 'Unknown action.'), 400);
    const amount = parseRupees(field(form.fields, 'amount'));
    if (amount === null || amount <= 0 || amount > MAX_DEPOSIT_PAISE) {
      return this.html(res, depositResultPage('failed', 'Please choose an amount from 0.01 to 100000.'));
    }
    if (needsSignIn) {
      const wrong = this.checkCode(user.mobile, 'deposit', field(form.fields, 'otp'), address, this.depositCounters(user.mobile, address));
      if (wrong) return this.html(res, depositResultPage('failed', wrong.message));
    }
    if (action === 'fail') {
      this.store.recordFailedDeposit(user.id, amount, 'F');
      return this.html(res, depositResultPage('failed', 'Payment failed.'));
    }
    this.store.deposit(user.id, amount);
    this.match.walletUpdate(user.id);
    this.log(`deposit of ${rupees(amount)} to ${numericId}`);
    return this.html(res, depositResultPage('sucess', `Added ${rupees(amount)} to your wallet.`));
  }

  // ---- development endpoints (test mode, loopback only) ----------------------------------

  async devRoute(req, res, path, url) {
    if (!this.config.testMode || !isLoopback(req)) return this.json(res, envelope(0, 'Not found'), 404);
    if (path === '/dev/otp' && req.method === 'GET') {
      const mobile = url.searchParams.get('mobile_no') || '';
      const purpose = url.searchParams.get('purpose') || 'login';
      const code = this.devOtps.get(`${mobile}:${purpose}`);
      return this.json(res, code ? envelope(1, 'Success', { otp: code }) : envelope(0, 'No OTP sent to this number'));
    }
    if (path === '/dev/mail' && req.method === 'GET') {
      const text = this.devMail.get((url.searchParams.get('email') || '').toLowerCase());
      return this.json(res, text ? envelope(1, 'Success', { text }) : envelope(0, 'No mail sent to this address'));
    }
    // The update download's test package (?bytes= picks its size) and its SHA-256 digest.
    if ((path === '/dev/update/quorvel.apk' || path === '/dev/update/quorvel.apk.sha256') && req.method === 'GET') {
      const size = packageSize(url.searchParams.get('bytes'));
      if (size === null) return this.json(res, envelope(0, 'Bad package size'), 400);
      if (path.endsWith('.sha256')) {
        const text = `${packageDigest(size)}\n`;
        res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...SECURITY_HEADERS });
        return res.end(text);
      }
      return sendPackage(res, size);
    }
    if (path === '/dev/dice' && req.method === 'POST') {
      const { fields } = await this.readForm(req);
      const room = field(fields, 'room') || '*';
      if (field(fields, 'seed')) {
        const seeded = this.match.setDiceSeed(room, field(fields, 'seed'));
        return this.json(res, seeded ? envelope(1, 'Dice seeded') : envelope(0, 'No such waiting room, or not a seed of 64 hex digits'));
      }
      const values = field(fields, 'values').split(',').map((value) => Number(value.trim()));
      const ok = this.match.setDiceScript(room, values);
      return this.json(res, ok ? envelope(1, 'Dice scripted') : envelope(0, 'No such room'));
    }
    if (path === '/dev/expire' && req.method === 'POST') {
      const { fields } = await this.readForm(req);
      const expired = this.match.expirePhase(field(fields, 'room'));
      return this.json(res, expired ? envelope(1, 'Phase expired') : envelope(0, 'No such running room'));
    }
    // The process kills itself in the next such event (see MatchServer.setCrashPoint).
    if (path === '/dev/crash' && req.method === 'POST') {
      const { fields } = await this.readForm(req);
      const set = this.match.setCrashPoint(field(fields, 'event'), field(fields, 'at'));
      return this.json(res, set ? envelope(1, 'Crash point set') : envelope(0, 'Name an event and at = commit or reply'));
    }
    if (path === '/dev/history' && req.method === 'POST') {
      const { fields } = await this.readForm(req);
      const user = this.store.userByMobile(field(fields, 'mobile_no'));
      if (!user) return this.json(res, envelope(0, 'No account with this number'));
      const games = count(field(fields, 'games'), MOST_GAMES);
      const referrals = count(field(fields, 'referrals'), MOST_REFERRALS);
      if (games === null || referrals === null) {
        return this.json(res, envelope(0, `games must be 0 to ${MOST_GAMES} and referrals 0 to ${MOST_REFERRALS}`));
      }
      seedHistory(this.store, user, { games, referrals });
      this.match.walletUpdate(user.id);
      return this.json(res, envelope(1, 'History seeded'));
    }
    return this.json(res, envelope(0, 'Not found'), 404);
  }
}

module.exports = { WebApi };
