'use strict';
// The web API: form posts answered with the envelope { status, message, data }, the deposit
// page, the profile pictures, and the development endpoints of test mode.
const http = require('node:http');
const crypto = require('node:crypto');
const { readForm, isPng, FormError } = require('./forms');
const { parseRupees, rupees } = require('./money');
const { depositPage, depositResultPage } = require('./deposit_page');
const { REFERRAL_BONUS_PAISE } = require('./store');

const WITHDRAWAL_MINIMUM_PAISE = { bank: 30000, paytm: 5000, phonepe: 5000, google_pay: 5000 };
const BANK_LIMIT_MESSAGE = 'Withdrawal amount for bank must be greater than 300 and not more than win amount.';
const OTHER_LIMIT_MESSAGE = 'Withdrawal amount must be greater than 50 and not more than win amount.';
const MAX_DEPOSIT_PAISE = 10000000;
const MAX_PICTURE_BYTES = 5 * 1024 * 1024;
const DEVICE_FIELDS = ['device_id', 'platform', 'onesignal_id', 'deviceName', 'deviceModel', 'os', 'processorType', 'systemMemorySize'];

function envelope(status, message, data = {}) {
  return { status, message, data };
}

function isLoopback(req) {
  const address = req.socket.remoteAddress || '';
  return address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.');
}

function field(fields, name) {
  const value = fields[name];
  return typeof value === 'string' ? value.trim() : '';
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
  // contactNumber, contactEmail, testMode), log
  constructor({ store, match, config, log }) {
    this.store = store;
    this.match = match;
    this.config = config;
    this.log = log || (() => {});
    this.baseUrl = '';
    // Test mode only: the last one-time password per mobile and purpose, and the last mail per address.
    this.devOtps = new Map();
    this.devMail = new Map();
    this.routes = {
      '/app_version': this.appVersion,
      '/auto_login': this.autoLogin,
      '/send_otp': this.sendOtp,
      '/otp_verify': this.otpVerify,
      '/send_login_otp': this.sendLoginOtp,
      '/verify_login_otp': this.verifyLoginOtp,
      '/signup': this.signup,
      '/fb_login': this.facebookLogin,
      '/reset_password': this.resetPassword,
      '/password_update': this.passwordUpdate,
      '/resend_verify_email': this.resendVerifyEmail,
      '/profile_update': this.profileUpdate,
      '/kyc_document': this.kycDocument,
      '/game_history': this.gameHistory,
      '/transactions_history': this.transactionsHistory,
      '/withdrawal_request': this.withdrawalRequest,
      '/withdrawl_history': this.withdrawalHistory,
      '/referral_records': this.referralRecords,
    };
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((error) => {
        this.log(`web request ${req.url} failed: ${error.stack || error}`);
        if (!res.headersSent) this.json(res, envelope(0, 'Something went wrong'), 500);
      });
    });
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
      facebook_id: '',
      can_refer: true,
      can_withdraw: true,
      can_deposit: true,
    };
  }

  json(res, body, httpStatus = 200) {
    const text = JSON.stringify(body);
    res.writeHead(httpStatus, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  }

  html(res, body, httpStatus = 200) {
    res.writeHead(httpStatus, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://localhost');
    const path = url.pathname;
    if (path === '/app_version' && req.method === 'GET') return this.json(res, this.appVersion());
    const picture = /^\/pictures\/([0-9a-f]{32})\.png$/.exec(path);
    if (picture && req.method === 'GET') return this.servePicture(res, picture[1]);
    const deposit = /^\/testtxn\/(\d{1,12})$/.exec(path);
    if (deposit) return this.depositRoute(req, res, deposit[1]);
    if (path === '/verify_email' && req.method === 'GET') return this.verifyEmailLink(res, url.searchParams.get('token') || '');
    if (path.startsWith('/dev/')) return this.devRoute(req, res, path, url);
    const route = this.routes[path];
    if (!route || req.method !== 'POST') return this.json(res, envelope(0, 'Not found'), 404);
    let form;
    try {
      form = await readForm(req);
    } catch (error) {
      if (error instanceof FormError) return this.json(res, envelope(0, error.message));
      throw error;
    }
    const reply = await route.call(this, form.fields, form.files, req);
    return this.json(res, reply);
  }

  // The user a "token" field names, or a refusal envelope.
  signedIn(fields) {
    const user = this.store.userForToken(field(fields, 'token'));
    return user ? { user } : { refusal: envelope(0, 'Your session has expired, please login again') };
  }

  sendOtpTo(mobile, purpose) {
    const code = this.store.issueOtp(mobile, purpose);
    // There is no SMS gateway: the code goes to the server log for whoever runs the server.
    this.log(`one-time password for ${mobile} (${purpose}): ${code}`);
    if (this.config.testMode) this.devOtps.set(`${mobile}:${purpose}`, code);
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

  sendOtp(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    this.sendOtpTo(user.mobile, 'verify');
    return envelope(1, `OTP sent to ${user.mobile}`);
  }

  otpVerify(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    if (field(fields, 'numeric_id') !== String(this.store.numericId(user))) return envelope(0, 'Invalid user');
    const otp = field(fields, 'otp');
    if (!otp) return envelope(0, 'Please enter the OTP');
    const result = this.store.checkOtp(user.mobile, 'verify', otp);
    if (result === 'expired') return envelope(0, 'OTP expired, please resend');
    if (result !== 'ok') return envelope(0, 'Invalid OTP');
    this.store.updateUser(user.id, { otp_verified: 1 });
    return envelope(1, 'Mobile number verified', this.userRecord(this.store.userById(user.id), field(fields, 'token')));
  }

  sendLoginOtp(fields) {
    const mobile = field(fields, 'mobile_no');
    if (!validMobile(mobile)) return envelope(0, 'Please enter a valid mobile number');
    const user = this.store.userByMobile(mobile);
    if (!user) return envelope(0, 'This mobile number is not registered');
    this.sendOtpTo(mobile, 'login');
    return envelope(1, `OTP sent to ${mobile}`);
  }

  verifyLoginOtp(fields) {
    const mobile = field(fields, 'mobile_no');
    const user = validMobile(mobile) ? this.store.userByMobile(mobile) : undefined;
    if (!user) return envelope(0, 'This mobile number is not registered');
    const otp = field(fields, 'otp');
    if (!otp) return envelope(0, 'Please enter the OTP');
    const result = this.store.checkOtp(mobile, 'login', otp);
    if (result === 'expired') return envelope(0, 'OTP expired, please resend');
    if (result !== 'ok') return envelope(0, 'Invalid OTP');
    // The code reached this number, so the number is verified as well.
    this.store.updateUser(user.id, { otp_verified: 1, device: JSON.stringify(deviceOf(fields)) });
    const token = this.store.createSession(user.id);
    return envelope(1, 'Login successful', this.userRecord(this.store.userById(user.id), token));
  }

  signup(fields, files) {
    const name = field(fields, 'name');
    const mobile = field(fields, 'mobile_no');
    const email = field(fields, 'email');
    const username = field(fields, 'username');
    const referral = field(fields, 'referral_code');
    if (!validName(name)) return envelope(0, 'Please enter your name');
    if (!validMobile(mobile)) return envelope(0, 'Please enter a valid mobile number');
    if (email && !validEmail(email)) return envelope(0, 'Please enter a valid email address');
    if (username && !validName(username)) return envelope(0, 'Please enter a valid user name');
    if (this.store.userByMobile(mobile)) return envelope(0, 'This mobile number is already registered');
    if (email && this.store.userByEmail(email)) return envelope(0, 'This email address is already registered');
    if (username && this.store.userByUsername(username)) return envelope(0, 'This user name is already taken');
    let referrer;
    if (referral) {
      referrer = this.store.userByReferralCode(referral);
      if (!referrer) return envelope(0, 'Invalid referral code');
    }
    const picture = files.profile_pic;
    if (picture && picture.length > 0 && !isPng(picture)) return envelope(0, 'The picture must be a PNG image');
    const user = this.store.createUser({
      username, name, email, mobile, referrer, device: deviceOf(fields), picture: picture && picture.length > 0 ? picture : null,
    });
    const token = this.store.createSession(user.id);
    this.sendOtpTo(mobile, 'verify');
    return envelope(1, `OTP sent to ${mobile}`, this.userRecord(user, token));
  }

  // No outside identity service stands behind this server, so it cannot vouch for anyone.
  facebookLogin() {
    return envelope(0, 'Facebook login is not available');
  }

  resetPassword(fields) {
    const email = field(fields, 'email');
    if (!validEmail(email)) return envelope(0, 'Please enter a valid email address');
    const user = this.store.userByEmail(email);
    if (!user) return envelope(0, 'This email address is not registered');
    const password = crypto.randomBytes(6).toString('base64url');
    this.store.setPassword(user.id, password);
    this.sendMail(email, `Your new password is ${password}`);
    return envelope(1, 'A new password has been sent to your email');
  }

  passwordUpdate(fields) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const oldPassword = typeof fields.old_password === 'string' ? fields.old_password : '';
    const newPassword = typeof fields.new_password === 'string' ? fields.new_password : '';
    if (!this.store.passwordMatches(user, oldPassword)) return envelope(0, 'Old password is incorrect');
    if (newPassword.length < 6 || newPassword.length > 100) return envelope(0, 'The new password must have 6 to 100 characters');
    this.store.setPassword(user.id, newPassword);
    return envelope(1, 'Password changed successfully');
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

  profileUpdate(fields, files) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const token = field(fields, 'token');
    if (files.profile_pic) {
      if (!isPng(files.profile_pic)) return envelope(0, 'The picture must be a PNG image');
      if (files.profile_pic.length > MAX_PICTURE_BYTES) return envelope(0, 'The picture is too large');
      const pictureId = this.store.savePicture(user.id, 'profile', files.profile_pic);
      this.store.updateUser(user.id, { picture_id: pictureId });
      return envelope(1, 'Profile picture updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (fields.name !== undefined) {
      const name = field(fields, 'name');
      if (!validName(name)) return envelope(0, 'Please enter a valid user name');
      const other = this.store.userByUsername(name);
      if (other && other.id !== user.id) return envelope(0, 'This user name is already taken');
      this.store.updateUser(user.id, { username: name });
      return envelope(1, 'User name updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (fields.email !== undefined) {
      const email = field(fields, 'email');
      if (!validEmail(email)) return envelope(0, 'Please enter a valid email address');
      const other = this.store.userByEmail(email);
      if (other && other.id !== user.id) return envelope(0, 'This email address is already registered');
      // A new address has not been verified yet.
      const changed = (user.email || '').toLowerCase() !== email.toLowerCase();
      this.store.updateUser(user.id, changed ? { email, email_verified: 0 } : { email });
      return envelope(1, 'Email updated', this.userRecord(this.store.userById(user.id), token));
    }
    if (fields.push_status !== undefined) {
      const value = field(fields, 'push_status').toLowerCase();
      if (value !== 'true' && value !== 'false') return envelope(0, 'Invalid push setting');
      this.store.updateUser(user.id, { push_status: value === 'true' ? 1 : 0 });
      return envelope(1, 'Notification setting updated');
    }
    return envelope(0, 'Nothing to update');
  }

  kycDocument(fields, files) {
    const { user, refusal } = this.signedIn(fields);
    if (refusal) return refusal;
    const document = files.document;
    if (!document || document.length === 0) return envelope(0, 'Please select your document');
    if (!isPng(document)) return envelope(0, 'The document must be a PNG image');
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
    const minimum = WITHDRAWAL_MINIMUM_PAISE[type];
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
      amount: rupees(REFERRAL_BONUS_PAISE),
    }));
    return envelope(1, data.length ? 'Success' : 'No referrals yet', data);
  }

  // ---- pictures and the deposit page -----------------------------------------------------

  servePicture(res, name) {
    const bytes = this.store.profilePictureBytes(name);
    if (!bytes) return this.json(res, envelope(0, 'Not found'), 404);
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': bytes.length, 'Cache-Control': 'max-age=3600' });
    return res.end(bytes);
  }

  async depositRoute(req, res, numericId) {
    const user = this.store.userByNumericId(numericId);
    if (req.method === 'GET') {
      if (!user) return this.html(res, depositResultPage('failed', 'Unknown account.'), 404);
      return this.html(res, depositPage({ numericId, name: user.username, mainWallet: rupees(user.main_paise) }));
    }
    if (req.method !== 'POST') return this.json(res, envelope(0, 'Not found'), 404);
    let form;
    try {
      form = await readForm(req);
    } catch (error) {
      if (error instanceof FormError) return this.html(res, depositResultPage('failed', error.message), 400);
      throw error;
    }
    if (!user) return this.html(res, depositResultPage('failed', 'Unknown account.'), 404);
    const action = field(form.fields, 'action');
    if (action === 'cancel') return this.html(res, depositResultPage('cancel', 'Payment cancelled.'));
    const amount = parseRupees(field(form.fields, 'amount'));
    if (amount === null || amount <= 0 || amount > MAX_DEPOSIT_PAISE) {
      return this.html(res, depositResultPage('failed', 'Please choose an amount from 0.01 to 100000.'));
    }
    if (action === 'fail') {
      this.store.recordFailedDeposit(user.id, amount, 'F');
      return this.html(res, depositResultPage('failed', 'Payment failed.'));
    }
    if (action !== 'pay') return this.html(res, depositResultPage('failed', 'Unknown action.'), 400);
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
    if (path === '/dev/dice' && req.method === 'POST') {
      const { fields } = await readForm(req);
      const values = field(fields, 'values').split(',').map((value) => Number(value.trim()));
      const ok = this.match.setDiceScript(field(fields, 'room') || '*', values);
      return this.json(res, ok ? envelope(1, 'Dice scripted') : envelope(0, 'No such room'));
    }
    return this.json(res, envelope(0, 'Not found'), 404);
  }
}

module.exports = { WebApi };
