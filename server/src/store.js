'use strict';
// The database behind both servers: accounts, sign-in keys, one-time passwords, pictures,
// wallets and every record the histories show. All money is in paise.
const crypto = require('node:crypto');
const { promisify } = require('node:util');
const Database = require('better-sqlite3');
const { LIMITS } = require('./limits');

const scrypt = promisify(crypto.scrypt);

const NUMERIC_ID_OFFSET = 11110;
const REFERRAL_BONUS_PAISE = 1000;

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  email TEXT COLLATE NOCASE,
  email_verified INTEGER NOT NULL DEFAULT 0,
  mobile TEXT NOT NULL UNIQUE,
  otp_verified INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  picture_id INTEGER,
  kyc_picture_id INTEGER,
  referral_code TEXT NOT NULL UNIQUE,
  referred_by INTEGER,
  push_status INTEGER NOT NULL DEFAULT 1,
  device TEXT NOT NULL DEFAULT '{}',
  main_paise INTEGER NOT NULL DEFAULT 0 CHECK (main_paise >= 0),
  win_paise INTEGER NOT NULL DEFAULT 0 CHECK (win_paise >= 0),
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS users_referred_by ON users(referred_by);
CREATE UNIQUE INDEX IF NOT EXISTS users_email ON users(email) WHERE email IS NOT NULL AND email <> '';
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS otps (
  mobile TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (mobile, purpose)
);
CREATE TABLE IF NOT EXISTS email_links (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  email TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS pictures (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  user_id INTEGER,
  kind TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS transactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  txn_type TEXT NOT NULL,
  status TEXT NOT NULL,
  main_paise INTEGER NOT NULL,
  win_paise INTEGER NOT NULL,
  room TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS withdrawals (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  mode TEXT NOT NULL,
  amount_paise INTEGER NOT NULL,
  status TEXT NOT NULL,
  details TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS facebook_links (
  identity_id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL UNIQUE REFERENCES users(id)
);
CREATE TABLE IF NOT EXISTS held_fees (
  room TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  main_paise INTEGER NOT NULL,
  win_paise INTEGER NOT NULL,
  PRIMARY KEY (room, user_id)
);
CREATE INDEX IF NOT EXISTS pictures_user ON pictures(user_id, kind);
CREATE TABLE IF NOT EXISTS game_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  room TEXT NOT NULL,
  room_type TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  seat INTEGER NOT NULL,
  rank INTEGER NOT NULL,
  fee_paise INTEGER NOT NULL,
  amount_paise INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS match_tables (
  room TEXT PRIMARY KEY,
  state TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
`;

// Columns that later versions added; a database written by an earlier one gets them at start.
const ADDED_COLUMNS = [
  // The part of the main balance that came from bonuses: spendable on entry fees, never
  // withdrawable, and still bonus money when it is won at a table.
  ['users', 'bonus_paise', 'INTEGER NOT NULL DEFAULT 0 CHECK (bonus_paise >= 0)'],
  // 1 once the referral bonus of this account has been paid (after its number was verified).
  // Bonuses of earlier versions were paid at sign-up.
  ['users', 'referral_paid', 'INTEGER NOT NULL DEFAULT 0',
    "UPDATE users SET referral_paid = 1 WHERE id IN (SELECT user_id FROM transactions WHERE txn_type = 'B')"],
  ['held_fees', 'bonus_paise', 'INTEGER NOT NULL DEFAULT 0'],
  // The bonus money a transaction moved. Earlier versions kept no bonus apart: their rows
  // count as ordinary money.
  ['transactions', 'bonus_paise', 'INTEGER NOT NULL DEFAULT 0'],
  ['sessions', 'last_used_at', 'INTEGER NOT NULL DEFAULT 0'],
];

function sha256(text) {
  return crypto.createHash('sha256').update(text).digest('hex');
}

function randomDigits(count) {
  let text = '';
  for (let i = 0; i < count; i += 1) text += String(crypto.randomInt(0, 10));
  return text;
}

// scrypt runs on the thread pool: about 30 ms of work that must not stall the event loop.
async function hashPassword(password) {
  const salt = crypto.randomBytes(16);
  const key = await scrypt(password, salt, 32);
  return `scrypt$${salt.toString('hex')}$${key.toString('hex')}`;
}

async function passwordMatches(stored, password) {
  if (!stored) return false;
  const [kind, saltHex, keyHex] = stored.split('$');
  if (kind !== 'scrypt' || !saltHex || !keyHex) return false;
  const key = await scrypt(password, Buffer.from(saltHex, 'hex'), 32);
  const expected = Buffer.from(keyHex, 'hex');
  return key.length === expected.length && crypto.timingSafeEqual(key, expected);
}

// Shares `total` out in proportion to `weights`, in whole units that add up exactly; the units
// left over by rounding down go to the largest remainders.
function proportionalShares(weights, total) {
  const sum = weights.reduce((a, b) => a + b, 0);
  if (sum === 0 || total === 0) return weights.map(() => 0);
  const exact = weights.map((weight) => (weight * total) / sum);
  const shares = exact.map(Math.floor);
  let left = total - shares.reduce((a, b) => a + b, 0);
  const order = exact.map((value, index) => [value - Math.floor(value), index]).sort((a, b) => b[0] - a[0] || a[1] - b[1]);
  for (const [, index] of order) {
    if (left === 0) break;
    shares[index] += 1;
    left -= 1;
  }
  return shares;
}

class Store {
  // limits: the sign-in key and one-time password settings of limits.js
  constructor(file, { now = () => Date.now(), limits = LIMITS } = {}) {
    this.db = new Database(file);
    this.now = now;
    this.limits = limits;
    if (file !== ':memory:') this.db.pragma('journal_mode = WAL');
    this.db.pragma('foreign_keys = ON');
    this.db.exec(SCHEMA);
    this.addMissingColumns();
  }

  addMissingColumns() {
    for (const [table, column, definition, backfill] of ADDED_COLUMNS) {
      const present = this.db.prepare(`PRAGMA table_info(${table})`).all().some((info) => info.name === column);
      if (present) continue;
      this.db.transaction(() => {
        this.db.exec(`ALTER TABLE ${table} ADD COLUMN ${column} ${definition}`);
        if (backfill) this.db.exec(backfill);
      })();
    }
  }

  close() {
    this.db.close();
  }

  numericId(user) {
    return user.id + NUMERIC_ID_OFFSET;
  }

  // ---- accounts -------------------------------------------------------------------------

  userById(id) {
    return this.db.prepare('SELECT * FROM users WHERE id = ?').get(id);
  }

  userByNumericId(numericId) {
    const id = Number(numericId) - NUMERIC_ID_OFFSET;
    return Number.isSafeInteger(id) && id > 0 ? this.userById(id) : undefined;
  }

  // The account signed up through the outside identity service's user, if any.
  userByFacebookId(identityId) {
    return this.db.prepare('SELECT users.* FROM users JOIN facebook_links ON facebook_links.user_id = users.id WHERE identity_id = ?').get(String(identityId));
  }

  facebookIdOf(userId) {
    const row = this.db.prepare('SELECT identity_id FROM facebook_links WHERE user_id = ?').get(userId);
    return row ? row.identity_id : '';
  }

  linkFacebook(userId, identityId) {
    this.db.prepare('INSERT INTO facebook_links (identity_id, user_id) VALUES (?, ?)').run(String(identityId), userId);
  }

  userByMobile(mobile) {
    return this.db.prepare('SELECT * FROM users WHERE mobile = ?').get(mobile);
  }

  userByEmail(email) {
    return this.db.prepare('SELECT * FROM users WHERE email = ?').get(email);
  }

  userByUsername(username) {
    return this.db.prepare('SELECT * FROM users WHERE username = ?').get(username);
  }

  userByReferralCode(code) {
    return this.db.prepare('SELECT * FROM users WHERE referral_code = ? COLLATE NOCASE').get(code);
  }

  newReferralCode() {
    const letters = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
    for (;;) {
      let code = '';
      for (let i = 0; i < 8; i += 1) code += letters[crypto.randomInt(0, letters.length)];
      if (!this.userByReferralCode(code)) return code;
    }
  }

  // Creates the account. A referral bonus waits until the account's mobile number is verified
  // (payReferralBonus), so that made-up numbers earn nothing.
  createUser({ username, name, email, mobile, referrer, device, picture }) {
    const create = this.db.transaction(() => {
      const info = this.db
        .prepare(
          `INSERT INTO users (username, name, email, mobile, referral_code, referred_by, device, created_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?)`
        )
        .run(
          username || `user${crypto.randomBytes(6).toString('hex')}`,
          name,
          email || null,
          mobile,
          this.newReferralCode(),
          referrer ? referrer.id : null,
          JSON.stringify(device || {}),
          this.now()
        );
      const id = Number(info.lastInsertRowid);
      if (!username) {
        this.db.prepare('UPDATE users SET username = ? WHERE id = ?').run(`user${id + NUMERIC_ID_OFFSET}`, id);
      }
      if (picture) {
        const pictureId = this.savePicture(id, 'profile', picture);
        this.db.prepare('UPDATE users SET picture_id = ? WHERE id = ?').run(pictureId, id);
      }
      return id;
    });
    return this.userById(create());
  }

  updateUser(id, fields) {
    const allowed = ['username', 'name', 'email', 'email_verified', 'otp_verified', 'password_hash',
      'picture_id', 'kyc_picture_id', 'push_status', 'device'];
    const keys = Object.keys(fields).filter((key) => allowed.includes(key));
    if (keys.length === 0) return;
    const sql = `UPDATE users SET ${keys.map((key) => `${key} = ?`).join(', ')} WHERE id = ?`;
    this.db.prepare(sql).run(...keys.map((key) => fields[key]), id);
  }

  // Marks the mobile number verified and pays the referral bonus of a referred account, once.
  // The bonus counts as money brought in from outside, like a deposit. True when it was paid.
  markMobileVerified(id) {
    return this.db.transaction(() => {
      this.updateUser(id, { otp_verified: 1 });
      const user = this.userById(id);
      if (!user || user.referred_by == null || user.referral_paid) return false;
      this.db.prepare('UPDATE users SET referral_paid = 1 WHERE id = ?').run(id);
      this.credit(id, 'B', REFERRAL_BONUS_PAISE, 0, null, 'S', REFERRAL_BONUS_PAISE);
      return true;
    })();
  }

  async setPassword(id, password) {
    this.updateUser(id, { password_hash: await hashPassword(password) });
  }

  passwordMatches(user, password) {
    return passwordMatches(user.password_hash, password);
  }

  // A password reset link: valid for a while and once.
  issuePasswordReset(userId) {
    const token = crypto.randomBytes(24).toString('hex');
    this.db.prepare('DELETE FROM password_resets WHERE user_id = ? OR expires_at < ?').run(userId, this.now());
    this.db.prepare('INSERT INTO password_resets (token_hash, user_id, expires_at) VALUES (?, ?, ?)')
      .run(sha256(token), userId, this.now() + this.limits.resetLinkLifetimeMs);
    return token;
  }

  // The user a reset link is for, or undefined when it is unknown or expired.
  passwordResetUser(token) {
    const row = this.db.prepare('SELECT * FROM password_resets WHERE token_hash = ?').get(sha256(String(token)));
    if (!row || row.expires_at < this.now()) return undefined;
    return this.userById(row.user_id);
  }

  // Sets the new password through the link, which is then spent, and signs the account out
  // everywhere: whoever held a key before the reset may be the reason for it.
  async usePasswordReset(token, password) {
    const user = this.passwordResetUser(token);
    if (!user) return false;
    const hash = await hashPassword(password);
    return this.db.transaction(() => {
      const deleted = this.db.prepare('DELETE FROM password_resets WHERE token_hash = ?').run(sha256(String(token)));
      if (deleted.changes === 0) return false;
      this.updateUser(user.id, { password_hash: hash });
      this.revokeSessions(user.id);
      return true;
    })();
  }

  // ---- sign-in keys ---------------------------------------------------------------------

  // Only a digest of each key is kept, so a copy of the database gives no one a usable key.
  // A user keeps a few keys (one per device); a new sign-in beyond that ends the oldest.
  createSession(userId) {
    const token = crypto.randomBytes(32).toString('hex');
    const now = this.now();
    this.db.transaction(() => {
      this.db.prepare('INSERT INTO sessions (token_hash, user_id, created_at, last_used_at) VALUES (?, ?, ?, ?)')
        .run(sha256(token), userId, now, now);
      this.db.prepare(`DELETE FROM sessions WHERE user_id = ? AND token_hash NOT IN
        (SELECT token_hash FROM sessions WHERE user_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?)`)
        .run(userId, userId, this.limits.sessionsPerUser);
    })();
    return token;
  }

  // The user of a key that is still valid: used within the idle time and not older than the
  // longest age. Each use keeps the key alive.
  userForToken(token) {
    if (typeof token !== 'string' || token.length === 0 || token.length > 200) return undefined;
    const hash = sha256(token);
    const row = this.db.prepare('SELECT * FROM sessions WHERE token_hash = ?').get(hash);
    if (!row) return undefined;
    const now = this.now();
    const lastUsed = Math.max(row.last_used_at, row.created_at);
    if (now - lastUsed > this.limits.sessionIdleMs || now - row.created_at > this.limits.sessionMaxAgeMs) {
      this.db.prepare('DELETE FROM sessions WHERE token_hash = ?').run(hash);
      return undefined;
    }
    if (now - lastUsed > 60 * 1000) this.db.prepare('UPDATE sessions SET last_used_at = ? WHERE token_hash = ?').run(now, hash);
    return this.userById(row.user_id);
  }

  // Ends every key of the user, or every key but `keepToken`.
  revokeSessions(userId, keepToken = null) {
    if (keepToken) {
      this.db.prepare('DELETE FROM sessions WHERE user_id = ? AND token_hash <> ?').run(userId, sha256(keepToken));
    } else {
      this.db.prepare('DELETE FROM sessions WHERE user_id = ?').run(userId);
    }
  }

  sessionCount(userId) {
    return this.db.prepare('SELECT COUNT(*) AS count FROM sessions WHERE user_id = ?').get(userId).count;
  }

  // ---- one-time passwords and e-mail links ------------------------------------------------

  // A new code replaces the last one. How often codes may be sent and guessed is limited by
  // the web API, per number and per address, across codes.
  issueOtp(mobile, purpose) {
    const code = randomDigits(6);
    this.db
      .prepare(
        `INSERT INTO otps (mobile, purpose, code_hash, expires_at, attempts) VALUES (?, ?, ?, ?, 0)
         ON CONFLICT (mobile, purpose) DO UPDATE SET code_hash = excluded.code_hash,
           expires_at = excluded.expires_at, attempts = 0`
      )
      .run(mobile, purpose, sha256(`${mobile}:${code}`), this.now() + this.limits.otpLifetimeMs);
    return code;
  }

  // 'ok', 'invalid' or 'expired'; a code is used once, and too many wrong tries void it.
  checkOtp(mobile, purpose, code) {
    const row = this.db.prepare('SELECT * FROM otps WHERE mobile = ? AND purpose = ?').get(mobile, purpose);
    if (!row) return 'invalid';
    if (row.expires_at < this.now() || row.attempts >= this.limits.otpGuessesPerCode) {
      this.db.prepare('DELETE FROM otps WHERE mobile = ? AND purpose = ?').run(mobile, purpose);
      return 'expired';
    }
    const given = Buffer.from(sha256(`${mobile}:${String(code).trim()}`));
    if (!crypto.timingSafeEqual(given, Buffer.from(row.code_hash))) {
      this.db.prepare('UPDATE otps SET attempts = attempts + 1 WHERE mobile = ? AND purpose = ?').run(mobile, purpose);
      return 'invalid';
    }
    this.db.prepare('DELETE FROM otps WHERE mobile = ? AND purpose = ?').run(mobile, purpose);
    return 'ok';
  }

  issueEmailLink(userId, email) {
    const token = crypto.randomBytes(24).toString('hex');
    this.db.prepare('INSERT INTO email_links (token_hash, user_id, email, expires_at) VALUES (?, ?, ?, ?)')
      .run(sha256(token), userId, email, this.now() + 24 * 3600 * 1000);
    return token;
  }

  // Marks the e-mail verified when the link is valid and the account still has that address.
  useEmailLink(token) {
    const row = this.db.prepare('SELECT * FROM email_links WHERE token_hash = ?').get(sha256(String(token)));
    if (!row) return false;
    this.db.prepare('DELETE FROM email_links WHERE token_hash = ?').run(row.token_hash);
    const user = this.userById(row.user_id);
    if (row.expires_at < this.now() || !user || (user.email || '').toLowerCase() !== row.email.toLowerCase()) return false;
    this.updateUser(user.id, { email_verified: 1 });
    return true;
  }

  // ---- pictures -------------------------------------------------------------------------

  // Stores the user's picture of that kind and deletes the one it replaces: an account holds
  // one profile picture and one identity document.
  savePicture(userId, kind, bytes) {
    return this.db.transaction(() => {
      const name = crypto.randomBytes(16).toString('hex');
      this.db.prepare('DELETE FROM pictures WHERE user_id = ? AND kind = ?').run(userId, kind);
      const info = this.db
        .prepare('INSERT INTO pictures (name, user_id, kind, bytes, created_at) VALUES (?, ?, ?, ?, ?)')
        .run(name, userId, kind, bytes, this.now());
      return Number(info.lastInsertRowid);
    })();
  }

  pictureBytesOf(userId) {
    return this.db.prepare('SELECT COALESCE(SUM(LENGTH(bytes)), 0) AS total, COUNT(*) AS count FROM pictures WHERE user_id = ?').get(userId);
  }

  pictureName(id) {
    const row = id ? this.db.prepare('SELECT name FROM pictures WHERE id = ?').get(id) : undefined;
    return row ? row.name : '';
  }

  // Profile pictures are public; identity documents are never served.
  profilePictureBytes(name) {
    const row = this.db.prepare("SELECT bytes FROM pictures WHERE name = ? AND kind = 'profile'").get(name);
    return row ? row.bytes : undefined;
  }

  // ---- wallets --------------------------------------------------------------------------

  // bonusPaise: how much of mainPaise is bonus money.
  credit(userId, txnType, mainPaise, winPaise, room = null, status = 'S', bonusPaise = 0) {
    this.db.prepare('UPDATE users SET main_paise = main_paise + ?, win_paise = win_paise + ?, bonus_paise = bonus_paise + ? WHERE id = ?')
      .run(mainPaise, winPaise, bonusPaise, userId);
    this.db
      .prepare('INSERT INTO transactions (user_id, txn_type, status, main_paise, win_paise, room, created_at, bonus_paise) VALUES (?, ?, ?, ?, ?, ?, ?, ?)')
      .run(userId, txnType, status, mainPaise, winPaise, room, this.now(), bonusPaise);
  }

  deposit(userId, paise) {
    this.db.transaction(() => this.credit(userId, 'P', paise, 0))();
  }

  recordFailedDeposit(userId, paise, status) {
    this.db
      .prepare('INSERT INTO transactions (user_id, txn_type, status, main_paise, win_paise, created_at) VALUES (?, ?, ?, ?, 0, ?)')
      .run(userId, 'P', status, paise, this.now());
  }

  // Takes the entry fee, main balance first (its bonus money before the rest), and holds it
  // for the table. False when the two balances together do not cover it.
  payFee(userId, room, feePaise) {
    return this.db.transaction(() => {
      const user = this.userById(userId);
      if (!user || user.main_paise + user.win_paise < feePaise) return false;
      const fromMain = Math.min(user.main_paise, feePaise);
      const fromWin = feePaise - fromMain;
      const fromBonus = Math.min(user.bonus_paise, fromMain);
      this.credit(userId, 'G', -fromMain, -fromWin, room, 'S', -fromBonus);
      this.db.prepare('INSERT INTO held_fees (room, user_id, main_paise, win_paise, bonus_paise) VALUES (?, ?, ?, ?, ?)')
        .run(room, userId, fromMain, fromWin, fromBonus);
      return true;
    })();
  }

  // Gives a held fee back to the balances it came from (a table left before it started, or aborted).
  refundFee(userId, room) {
    this.db.transaction(() => {
      const held = this.db.prepare('SELECT * FROM held_fees WHERE room = ? AND user_id = ?').get(room, userId);
      if (!held) return;
      this.db.prepare('DELETE FROM held_fees WHERE room = ? AND user_id = ?').run(room, userId);
      if (held.main_paise + held.win_paise > 0) this.credit(userId, 'R', held.main_paise, held.win_paise, room, 'S', held.bonus_paise);
    })();
  }

  // Fees held for a table that is not stored (a table of a version that kept tables in memory
  // only) belong to a game that cannot go on: they go back. Fees of stored tables stay held.
  refundHeldWithoutTable() {
    const rows = this.db.prepare('SELECT room, user_id FROM held_fees WHERE room NOT IN (SELECT room FROM match_tables)').all();
    for (const row of rows) this.refundFee(row.user_id, row.room);
    return rows.length;
  }

  // ---- tables in play -------------------------------------------------------------------

  // Runs `work` as one transaction (a savepoint inside another one).
  atomically(work) {
    return this.db.transaction(work)();
  }

  saveTableState(room, stateJson) {
    this.db.prepare(`INSERT INTO match_tables (room, state, updated_at) VALUES (?, ?, ?)
      ON CONFLICT (room) DO UPDATE SET state = excluded.state, updated_at = excluded.updated_at`).run(room, stateJson, this.now());
  }

  deleteTableState(room) {
    this.db.prepare('DELETE FROM match_tables WHERE room = ?').run(room);
  }

  tableStates() {
    return this.db.prepare('SELECT room, state FROM match_tables ORDER BY room').all();
  }

  // Pays a finished table: the held fees are released, winnings go to the win balances, and a
  // game record is written for every player. The amounts must add up to the fees held. Fees
  // paid with bonus money stay bonus money: that share of each prize goes to the winner's main
  // balance, so a bonus can be played with but never withdrawn.
  settleGame({ room, roomType, feePaise, players }) {
    this.db.transaction(() => {
      const held = this.db
        .prepare('SELECT COALESCE(SUM(main_paise + win_paise), 0) AS total, COALESCE(SUM(bonus_paise), 0) AS bonus FROM held_fees WHERE room = ?')
        .get(room);
      const paid = players.reduce((sum, player) => sum + player.amountPaise, 0);
      if (paid !== held.total) throw new Error(`table ${room} pays ${paid} paise but holds ${held.total}`);
      const bonusShares = proportionalShares(players.map((player) => player.amountPaise), held.bonus);
      this.db.prepare('DELETE FROM held_fees WHERE room = ?').run(room);
      players.forEach((player, index) => {
        const bonus = bonusShares[index];
        if (player.amountPaise > 0) this.credit(player.userId, 'G', bonus, player.amountPaise - bonus, room, 'S', bonus);
        this.db
          .prepare('INSERT INTO game_records (room, room_type, user_id, seat, rank, fee_paise, amount_paise, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)')
          .run(room, roomType, player.userId, player.seat, player.rank, feePaise, player.amountPaise, this.now());
      });
    })();
  }

  // Withdrawals leave the win balance at once and stay pending for the operator.
  withdraw(userId, paise, mode, details) {
    return this.db.transaction(() => {
      const user = this.userById(userId);
      if (!user || user.win_paise < paise) return false;
      this.db.prepare('UPDATE users SET win_paise = win_paise - ? WHERE id = ?').run(paise, userId);
      this.db
        .prepare('INSERT INTO withdrawals (user_id, mode, amount_paise, status, details, created_at) VALUES (?, ?, ?, ?, ?, ?)')
        .run(userId, mode, paise, 'P', JSON.stringify(details), this.now());
      this.db
        .prepare('INSERT INTO transactions (user_id, txn_type, status, main_paise, win_paise, created_at) VALUES (?, ?, ?, 0, ?, ?)')
        .run(userId, 'O', 'P', -paise, this.now());
      return true;
    })();
  }

  // ---- histories ------------------------------------------------------------------------

  gameRecords(userId) {
    return this.db.prepare('SELECT * FROM game_records WHERE user_id = ? ORDER BY id').all(userId);
  }

  matchCounts(userId) {
    return this.db
      .prepare('SELECT COUNT(*) AS total, COALESCE(SUM(amount_paise > 0), 0) AS won FROM game_records WHERE user_id = ?')
      .get(userId);
  }

  transactions(userId) {
    return this.db.prepare('SELECT * FROM transactions WHERE user_id = ? ORDER BY id').all(userId);
  }

  withdrawals(userId) {
    return this.db.prepare('SELECT * FROM withdrawals WHERE user_id = ? ORDER BY id').all(userId);
  }

  referrals(userId) {
    return this.db.prepare('SELECT * FROM users WHERE referred_by = ? ORDER BY id').all(userId);
  }

  // The money check: what the accounts and tables hold against what came in and went out, and
  // the same for bonus money alone, which never leaves (it cannot be withdrawn).
  ledger() {
    const one = (sql) => this.db.prepare(sql).get().total;
    return {
      balances: one('SELECT COALESCE(SUM(main_paise + win_paise), 0) AS total FROM users'),
      held: one('SELECT COALESCE(SUM(main_paise + win_paise), 0) AS total FROM held_fees'),
      deposits: one("SELECT COALESCE(SUM(main_paise + win_paise), 0) AS total FROM transactions WHERE txn_type IN ('P', 'B') AND status = 'S'"),
      withdrawals: one('SELECT COALESCE(SUM(amount_paise), 0) AS total FROM withdrawals'),
      bonusBalances: one('SELECT COALESCE(SUM(bonus_paise), 0) AS total FROM users'),
      bonusHeld: one('SELECT COALESCE(SUM(bonus_paise), 0) AS total FROM held_fees'),
      bonuses: one("SELECT COALESCE(SUM(bonus_paise), 0) AS total FROM transactions WHERE txn_type = 'B' AND status = 'S'"),
      bonusOverMain: one('SELECT COUNT(*) AS total FROM users WHERE bonus_paise > main_paise'),
    };
  }
}

module.exports = { Store, REFERRAL_BONUS_PAISE, proportionalShares };
