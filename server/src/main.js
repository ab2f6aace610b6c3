'use strict';
// Starts the web API and the match server in one process, sharing one database.
const crypto = require('node:crypto');
const path = require('node:path');
const fs = require('node:fs');
const http = require('node:http');
const { Server } = require('socket.io');
const { Store } = require('./store');
const { MatchServer } = require('./match');
const { WebApi } = require('./api');
const { PushService } = require('./push');
const { IdentityService } = require('./identity');
const { VoiceRelay, VoiceTokens } = require('./voice');
const { LIMITS, TEST_LIMITS, Concurrency, ConnectionGuard, addressKey } = require('./limits');

const DEFAULTS = {
  host: '127.0.0.1',
  apiPort: 4100,
  socketPort: 4200,
  pushPort: 4300,
  identityPort: 4400,
  voicePort: 4500,
  voiceSecret: '',
  db: path.join(__dirname, '..', 'data', 'tolvani.sqlite'),
  testMode: false,
  versionCode: 6,
  apkLink: '',
  maintenance: false,
  maintenanceNote: '',
  contactNumber: '+91 98765 43210',
  contactEmail: 'support@tolvani.local',
  waitSeconds: 120,
  turnSeconds: 30,
  graceSeconds: 5,
};

// Test mode waits less so that end-to-end runs do not sit through two-minute waiting rooms.
const TEST_MODE_TIMING = { waitSeconds: 20, turnSeconds: 30, graceSeconds: 2 };

const FLAGS = {
  '--host': ['host', String],
  '--api-port': ['apiPort', Number],
  '--socket-port': ['socketPort', Number],
  '--push-port': ['pushPort', Number],
  '--identity-port': ['identityPort', Number],
  '--voice-port': ['voicePort', Number],
  '--voice-secret': ['voiceSecret', String],
  '--db': ['db', String],
  '--version-code': ['versionCode', Number],
  '--apk-link': ['apkLink', String],
  '--maintenance-note': ['maintenanceNote', String],
  '--contact-number': ['contactNumber', String],
  '--contact-email': ['contactEmail', String],
  '--wait-seconds': ['waitSeconds', Number],
  '--turn-seconds': ['turnSeconds', Number],
  '--grace-seconds': ['graceSeconds', Number],
};
const SWITCHES = { '--test-mode': 'testMode', '--maintenance': 'maintenance' };
const ENVIRONMENT = {
  TOLVANI_HOST: ['host', String],
  TOLVANI_API_PORT: ['apiPort', Number],
  TOLVANI_SOCKET_PORT: ['socketPort', Number],
  TOLVANI_PUSH_PORT: ['pushPort', Number],
  TOLVANI_IDENTITY_PORT: ['identityPort', Number],
  TOLVANI_VOICE_PORT: ['voicePort', Number],
  TOLVANI_VOICE_SECRET: ['voiceSecret', String],
  TOLVANI_DB: ['db', String],
  TOLVANI_TEST_MODE: ['testMode', (value) => value === '1' || value === 'true'],
  TOLVANI_VERSION_CODE: ['versionCode', Number],
  TOLVANI_APK_LINK: ['apkLink', String],
  TOLVANI_MAINTENANCE: ['maintenance', (value) => value === '1' || value === 'true'],
  TOLVANI_MAINTENANCE_NOTE: ['maintenanceNote', String],
  TOLVANI_CONTACT_NUMBER: ['contactNumber', String],
  TOLVANI_CONTACT_EMAIL: ['contactEmail', String],
};

function usage() {
  return `usage: node src/main.js [--host H] [--api-port N] [--socket-port N] [--voice-port N] [--voice-secret S] [--db FILE] [--test-mode]
  [--version-code N] [--apk-link URL] [--maintenance] [--maintenance-note TEXT]
  [--contact-number TEXT] [--contact-email TEXT] [--wait-seconds N] [--turn-seconds N] [--grace-seconds N]`;
}

// Flags win over the environment, which wins over the defaults.
function parseOptions(argv, env) {
  const options = {};
  for (const [name, [key, convert]] of Object.entries(ENVIRONMENT)) {
    if (env[name] !== undefined && env[name] !== '') options[key] = convert(env[name]);
  }
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const [flag, inline] = arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, undefined];
    if (SWITCHES[flag]) {
      options[SWITCHES[flag]] = true;
    } else if (FLAGS[flag]) {
      const value = inline !== undefined ? inline : argv[++i];
      if (value === undefined) throw new Error(`${flag} needs a value\n${usage()}`);
      const [key, convert] = FLAGS[flag];
      options[key] = convert(value);
    } else if (flag === '--help' || flag === '-h') {
      throw new Error(usage());
    } else {
      throw new Error(`unknown option ${arg}\n${usage()}`);
    }
  }
  for (const key of ['apiPort', 'socketPort', 'pushPort', 'identityPort', 'voicePort', 'versionCode', 'waitSeconds', 'turnSeconds', 'graceSeconds']) {
    if (options[key] !== undefined && !(Number.isFinite(options[key]) && options[key] >= 0)) throw new Error(`invalid value for ${key}`);
  }
  return options;
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

const realClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle),
};

// options: as parseOptions gives, plus waitMs / turnMs / graceMs (milliseconds, for tests),
// log (a function, or false for silence), clock (a virtual one, for tests), limits (in place of
// those of limits.js; test mode has looser ones). Resolves to { apiPort, socketPort, pushPort, apiUrl, pushUrl, identityUrl, store, match, api, push, identity, close }.
async function startServers(given = {}) {
  const base = { ...DEFAULTS, ...(given.testMode ? TEST_MODE_TIMING : {}) };
  const options = { ...base, ...given };
  const log = options.log === false ? () => {} : options.log || ((line) => console.log(`[${new Date().toISOString()}] ${line}`));
  const timing = {
    waitMs: options.waitMs ?? options.waitSeconds * 1000,
    turnMs: options.turnMs ?? options.turnSeconds * 1000,
    graceMs: options.graceMs ?? options.graceSeconds * 1000,
  };
  const clock = options.clock || realClock;
  const limits = { ...(options.testMode ? TEST_LIMITS : LIMITS), ...(options.limits || {}) };
  if (options.db !== ':memory:') fs.mkdirSync(path.dirname(options.db), { recursive: true });
  const store = new Store(options.db, { now: () => clock.now(), limits });

  const socketHttp = http.createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  socketHttp.headersTimeout = 20 * 1000;
  socketHttp.requestTimeout = 60 * 1000;
  // Transport connections per address, counted before any sign-in or namespace: a client that
  // opens connections and never uses them is capped too. The match server's own cap per
  // address (on Socket.IO sockets) is half of this, so that it is the one ordinary clients meet.
  const transports = new Concurrency(2 * limits.socketsPerAddress);
  // Below that, descriptors: a polling client may hold two connections for one transport.
  new ConnectionGuard(clock, {
    perAddress: 4 * limits.socketsPerAddress, total: limits.socketConnections, firstRequestMs: limits.firstRequestMs,
  }).attach(socketHttp);
  const io = new Server(socketHttp, {
    cors: { origin: '*' }, serveClient: false, maxHttpBufferSize: 64 * 1024,
    allowRequest: (req, callback) => {
      const key = addressKey(req.socket.remoteAddress);
      callback(null, (transports.counts.get(key) || 0) < transports.limit);
    },
  });
  io.engine.on('connection', (connection) => {
    const key = addressKey(connection.request.socket.remoteAddress);
    transports.acquire(key);
    connection.once('close', () => transports.release(key));
  });
  // The voice tokens' secret is shared by the match server, which signs, and the relay, which
  // checks. Without a setting each run makes its own, so no key is built into the server.
  const voiceTokens = new VoiceTokens({
    secret: options.voiceSecret || crypto.randomBytes(32).toString('base64url'), clock, lifetimeMs: limits.voiceTokenLifetimeMs,
  });
  let match;
  const voice = new VoiceRelay({
    tokens: voiceTokens, clock, limits, log, seated: (tableId, channel, uid) => match.isSeatedForVoice(tableId, channel, uid),
  });
  const firstRequestMs = limits.firstRequestMs;
  const push = new PushService({ clock, log, limits: { connections: limits.pushConnections, firstRequestMs } });
  const identity = new IdentityService({ clock, log, limits: { connections: limits.identityConnections, firstRequestMs } });
  let api;
  match = new MatchServer({
    store, io, timing, testMode: options.testMode, clock, log, limits, push, voiceTokens,
    seatsChanged: (table) => voice.recheck(table.id, table.room),
    pictureUrl: (user) => api.pictureUrl(user),
  });
  api = new WebApi({ store, match, identity, config: options, log, clock, limits, uploadDir: options.uploadDir });
  // Tables in play at the last stop go on; fees held for any other table go back.
  match.restoreTables();
  const refunded = store.refundHeldWithoutTable();
  if (refunded > 0) log(`refunded ${refunded} entry fees held by tables of an earlier run that were not kept`);

  const apiPort = await listen(api.server, options.apiPort, options.host);
  const socketPort = await listen(socketHttp, options.socketPort, options.host);
  // Callers that ask for any free web API port (the tests) get any free push port too.
  const pushPort = await listen(push.server, given.pushPort ?? (options.apiPort === 0 ? 0 : options.pushPort), options.host);
  const identityPort = await listen(identity.server, given.identityPort ?? (options.apiPort === 0 ? 0 : options.identityPort), options.host);
  const voicePort = await voice.listen(given.voicePort ?? (options.apiPort === 0 ? 0 : options.voicePort), options.host);
  const shownHost = options.host.includes(':') ? `[${options.host}]` : options.host;
  const voiceUrl = `ws://${shownHost}:${voicePort}/voice`;
  log(`voice relay on ${voiceUrl}`);
  api.baseUrl = options.publicUrl || `http://${shownHost}:${apiPort}/`;
  const pushUrl = `http://${shownHost}:${pushPort}/`;
  const identityUrl = `http://${shownHost}:${identityPort}/`;
  log(`identity service on ${identityUrl}`);
  log(`push service on ${pushUrl}`);
  log(`web API on ${api.baseUrl}, match server on http://${shownHost}:${socketPort}/socket.io/${options.testMode ? ' (test mode)' : ''}`);

  let closed = false;
  async function close() {
    if (closed) return;
    closed = true;
    match.close();
    await new Promise((resolve) => io.close(() => resolve()));
    await push.close();
    await identity.close();
    await voice.close();
    api.server.closeAllConnections();
    await new Promise((resolve) => api.server.close(() => resolve()));
    store.close();
  }
  return {
    apiPort, socketPort, pushPort, apiUrl: api.baseUrl, pushUrl, identityPort, identityUrl, voicePort, voiceUrl, store, match, api, push,
    identity, voice, voiceTokens, close,
  };
}

async function main() {
  let options;
  try {
    options = parseOptions(process.argv.slice(2), process.env);
  } catch (error) {
    console.error(error.message);
    process.exit(2);
  }
  const servers = await startServers(options);
  const stop = () => {
    servers.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (require.main === module) {
  main().catch((error) => {
    console.error(error.stack || error);
    process.exit(1);
  });
}

module.exports = { startServers, parseOptions, DEFAULTS };
