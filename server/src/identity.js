'use strict';
// The stand-in outside identity service: a login page, one-time authorization codes bound to the
// client, its redirect URI and a PKCE challenge (S256 only), the token endpoint and the signed-in
// user's basic profile. Anyone on the network can reach it, so bodies, attempts, open codes and
// tokens are bounded, codes live two minutes and die on first use, and tokens are kept only as
// digests.
const crypto = require('node:crypto');
const http = require('node:http');
const { promisify } = require('node:util');
const { ConnectionGuard, addressKey, LIMITS } = require('./limits');

// Password work runs on the thread pool: the event loop is shared with the other services.
const scrypt = promisify(crypto.scrypt);

const IDENTITY_LIMITS = {
  maxBodyBytes: 4096,
  codeMs: 2 * 60 * 1000,
  tokenMs: 60 * 60 * 1000,
  maxOpenCodes: 10000,
  maxTokens: 10000,
  wrongPasswordsPerAddressPerHour: 20,
  connections: LIMITS.identityConnections,
  firstRequestMs: LIMITS.firstRequestMs,
};

const REAL_CLOCK = { now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (timer) => clearTimeout(timer) };

// A desktop app takes its redirect on a loopback port it picks at each sign-in (RFC 8252), so
// for such a client any port of 127.0.0.1 is allowed, with the registered path.
const CLIENTS = new Map([['27', { redirectUris: ['tolvani://auth/callback'], loopbackPath: '/callback' }]]);
const LOOPBACK = /^http:\/\/127\.0\.0\.1:([0-9]{1,5})(\/[^?#]*)$/;

function redirectAllowed(client, uri) {
  if (client.redirectUris.includes(uri)) return true;
  const match = LOOPBACK.exec(uri);
  return Boolean(match && client.loopbackPath && match[2] === client.loopbackPath && Number(match[1]) > 0 && Number(match[1]) < 65536);
}

function digest(text) {
  return crypto.createHash('sha256').update(text).digest('hex');
}

function base64url(buffer) {
  return buffer.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

class IdentityService {
  constructor({ clock, log, limits } = {}) {
    this.clock = clock || REAL_CLOCK;
    this.log = log || (() => {});
    this.limits = { ...IDENTITY_LIMITS, ...(limits || {}) };
    this.users = new Map(); // login -> { id, login, passwordDigest, name, email, picture }
    this.codes = new Map(); // code digest -> { userId, clientId, redirectUri, challenge, expires }
    this.tokens = new Map(); // token digest -> { userId, expires }
    this.pictures = new Map(); // name -> PNG bytes, served at /pictures/<name>
    this.failures = new Map();
    this.server = http.createServer((req, res) => this.onRequest(req, res).catch((error) => {
      this.log(`identity request failed: ${error.stack || error}`);
      if (!res.headersSent) this.json(res, 500, { error: 'server_error' });
    }));
    this.server.headersTimeout = 10 * 1000;
    this.server.requestTimeout = 20 * 1000;
    this.guard = new ConnectionGuard(this.clock, { ...this.limits.connections, firstRequestMs: this.limits.firstRequestMs }).attach(this.server);
  }

  // A user of the service (its own accounts, like those of a social network).
  addUser({ login, password, name, email = '', picture = '' }) {
    const salt = crypto.randomBytes(16);
    const user = {
      id: String(100000 + this.users.size + 1), login, salt, passwordDigest: crypto.scryptSync(password, salt, 32), name, email, picture,
    };
    this.users.set(login, user);
    return user;
  }

  // A profile picture the service hosts itself; its address goes into a user's "picture".
  addPicture(name, bytes) {
    if (!/^[A-Za-z0-9_-]{1,64}\.png$/.test(name)) throw new Error(`bad picture name: ${name}`);
    this.pictures.set(name, Buffer.from(bytes));
    return `/pictures/${name}`;
  }

  userById(id) {
    for (const user of this.users.values()) if (user.id === id) return user;
    return undefined;
  }

  // The user an access token belongs to, or undefined (also for expired ones).
  userForToken(token) {
    const entry = this.tokens.get(digest(String(token || '')));
    if (!entry || entry.expires <= this.clock.now()) return undefined;
    return this.userById(entry.userId);
  }

  json(res, code, body) {
    res.writeHead(code, { 'content-type': 'application/json', 'cache-control': 'no-store' });
    res.end(JSON.stringify(body));
  }

  readBody(req) {
    return new Promise((resolve, reject) => {
      let body = '';
      req.on('data', (chunk) => {
        body += chunk;
        if (body.length > this.limits.maxBodyBytes) {
          reject(new Error('body too large'));
          req.destroy();
        }
      });
      req.on('end', () => resolve(new URLSearchParams(body)));
      req.on('error', reject);
    });
  }

  // The authorization request as the login page and its form carry it.
  authorization(params) {
    const clientId = params.get('client_id') || '';
    const redirectUri = params.get('redirect_uri') || '';
    const client = CLIENTS.get(clientId);
    if (!client || !redirectAllowed(client, redirectUri)) return { error: 'unknown client or redirect URI' };
    if (params.get('response_type') !== 'code') return { error: 'only the code flow is offered' };
    const challenge = params.get('code_challenge') || '';
    if (params.get('code_challenge_method') !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) return { error: 'a S256 code challenge is required' };
    return { clientId, redirectUri, challenge, state: params.get('state') || '' };
  }

  loginPage(res, request, message = '') {
    const hidden = ['client_id', 'redirect_uri', 'state', 'code_challenge']
      .map((name) => `<input type="hidden" name="${name}" value="${escapeHtml(request[{ client_id: 'clientId', redirect_uri: 'redirectUri', state: 'state', code_challenge: 'challenge' }[name]])}">`)
      .join('');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'x-frame-options': 'DENY', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>Sign in</title><form method="post" action="/login">${hidden}`
      + '<input type="hidden" name="response_type" value="code"><input type="hidden" name="code_challenge_method" value="S256">'
      + `<p>${escapeHtml(message)}</p><input name="login" placeholder="Login"><input name="password" type="password" placeholder="Password">`
      + '<button>Sign in</button></form>');
  }

  wrongPasswordAllowed(address) {
    const now = this.clock.now();
    const entry = this.failures.get(address);
    if (!entry || now - entry.since > 3600 * 1000) return true;
    return entry.count < this.limits.wrongPasswordsPerAddressPerHour;
  }

  countWrongPassword(address) {
    const now = this.clock.now();
    const entry = this.failures.get(address);
    if (!entry || now - entry.since > 3600 * 1000) this.failures.set(address, { since: now, count: 1 });
    else entry.count += 1;
  }

  forgiveAttempt(address) {
    const entry = this.failures.get(address);
    if (entry && entry.count > 0) entry.count -= 1;
  }

  expire() {
    const now = this.clock.now();
    for (const [key, entry] of this.codes) if (entry.expires <= now) this.codes.delete(key);
    for (const [key, entry] of this.tokens) if (entry.expires <= now) this.tokens.delete(key);
  }

  async onRequest(req, res) {
    const url = new URL(req.url, 'http://identity.invalid');
    const address = addressKey(req.socket.remoteAddress);
    if (req.method === 'GET' && url.pathname === '/login') {
      const request = this.authorization(url.searchParams);
      if (request.error) return this.json(res, 400, { error: 'invalid_request', error_description: request.error });
      return this.loginPage(res, request);
    }
    if (req.method === 'POST' && url.pathname === '/login') {
      const form = await this.readBody(req);
      const request = this.authorization(form);
      if (request.error) return this.json(res, 400, { error: 'invalid_request', error_description: request.error });
      if (!this.wrongPasswordAllowed(address)) return this.loginPage(res, request, 'Too many attempts, try again later');
      // The attempt counts before the work starts, so that many at once cannot all get past
      // the limit while the first ones are still being checked; a right password gives it back.
      this.countWrongPassword(address);
      const user = this.users.get(form.get('login') || '');
      const given = await scrypt(form.get('password') || '', user ? user.salt : Buffer.alloc(16), 32);
      if (!user || !crypto.timingSafeEqual(given, user.passwordDigest)) return this.loginPage(res, request, 'Wrong login or password');
      this.forgiveAttempt(address);
      this.expire();
      if (this.codes.size >= this.limits.maxOpenCodes) return this.json(res, 503, { error: 'temporarily_unavailable' });
      const code = base64url(crypto.randomBytes(24));
      this.codes.set(digest(code), {
        userId: user.id, clientId: request.clientId, redirectUri: request.redirectUri, challenge: request.challenge, expires: this.clock.now() + this.limits.codeMs,
      });
      const target = `${request.redirectUri}?code=${encodeURIComponent(code)}&state=${encodeURIComponent(request.state)}`;
      res.writeHead(302, { location: target, 'cache-control': 'no-store' });
      return res.end();
    }
    if (req.method === 'POST' && url.pathname === '/auth/token') {
      const form = await this.readBody(req);
      const key = digest(form.get('code') || '');
      const entry = this.codes.get(key);
      // A code is spent by its first exchange, right or wrong.
      this.codes.delete(key);
      if (form.get('grant_type') !== 'authorization_code') return this.json(res, 400, { error: 'unsupported_grant_type' });
      const verifier = form.get('code_verifier') || '';
      if (!entry || entry.expires <= this.clock.now() || entry.clientId !== form.get('client_id')
        || entry.redirectUri !== form.get('redirect_uri')
        || base64url(crypto.createHash('sha256').update(verifier).digest()) !== entry.challenge) {
        return this.json(res, 400, { error: 'invalid_grant' });
      }
      this.expire();
      if (this.tokens.size >= this.limits.maxTokens) return this.json(res, 503, { error: 'temporarily_unavailable' });
      const token = base64url(crypto.randomBytes(32));
      this.tokens.set(digest(token), { userId: entry.userId, expires: this.clock.now() + this.limits.tokenMs });
      return this.json(res, 200, { access_token: token, token_type: 'Bearer', expires_in: this.limits.tokenMs / 1000 });
    }
    if (req.method === 'GET' && url.pathname === '/Profile/basicinfo') {
      const header = req.headers.authorization || '';
      const user = header.startsWith('Bearer ') ? this.userForToken(header.slice(7)) : undefined;
      if (!user) return this.json(res, 401, { error: 'invalid_token' });
      return this.json(res, 200, { id: user.id, name: user.name, email: user.email, picture: user.picture });
    }
    if (req.method === 'GET' && url.pathname.startsWith('/pictures/')) {
      const bytes = this.pictures.get(url.pathname.slice('/pictures/'.length));
      if (!bytes) return this.json(res, 404, { error: 'not_found' });
      res.writeHead(200, { 'content-type': 'image/png', 'content-length': bytes.length });
      return res.end(bytes);
    }
    return this.json(res, 404, { error: 'not_found' });
  }

  async close() {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(() => resolve()));
  }
}

module.exports = { IdentityService, IDENTITY_LIMITS };
