'use strict';
// The match server: the lobby's and the board's Socket.IO events. A socket acts only for the
// user whose sign-in key it presented; everything a client says about seats, rooms and dice is
// checked against the tables kept here.
const crypto = require('node:crypto');
const { Table } = require('./table');
const { TableDice, isSeedHex } = require('./dice');
const { rupees } = require('./money');
const { Concurrency, WindowCount, addressKey, LIMITS } = require('./limits');

const TABLE_SIZES = [2, 3, 4];
const MAX_FEE_RUPEES = 100000;
const MAX_CHAT_LENGTH = 500;
const MAX_EMOJI_INDEX = 999;
const MAX_INVITATIONS_PER_ROOM = 20;
const ROOM_CODE_SPACE = 900000;
const ROOM_CODE_TRIES = 100;
// Signed-in sockets are kept in this Socket.IO room: the lobby's count goes only to them.
const REGISTERED = 'registered';

// Client payloads are one JSON object whose values are text; some clients send the object
// as JSON text. Anything else reads as an empty object.
function payloadOf(raw) {
  if (raw && typeof raw === 'object' && !Array.isArray(raw)) return raw;
  if (typeof raw === 'string') {
    try {
      const parsed = JSON.parse(raw);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
    } catch {
      // not JSON: treated as empty
    }
  }
  return {};
}

function intOf(value) {
  if (typeof value === 'number' && Number.isSafeInteger(value)) return value;
  if (typeof value === 'string' && /^-?\d{1,15}$/.test(value.trim())) return Number(value.trim());
  return null;
}

function textOf(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// The handler's acknowledgement callback, wherever the client put it; a no-op when it gave none.
function splitArgs(args) {
  const last = args[args.length - 1];
  const ack = typeof last === 'function' ? last : () => {};
  const raw = typeof args[0] === 'function' ? undefined : args[0];
  return { payload: payloadOf(raw), ack };
}

// A socket's allowance of events: `burst` at once, refilled at `perSecond`. Past it events are
// refused; a socket that keeps sending far past it is a flood and is closed.
class EventBucket {
  constructor(clock, { perSecond, burst }) {
    this.clock = clock;
    this.perSecond = perSecond;
    this.burst = burst;
    this.tokens = burst;
    this.refused = 0;
    this.at = clock.now();
  }

  take() {
    const now = this.clock.now();
    this.tokens = Math.min(this.burst, this.tokens + ((now - this.at) * this.perSecond) / 1000);
    this.at = now;
    if (this.tokens >= 1) {
      this.tokens -= 1;
      this.refused = 0;
      return 'ok';
    }
    this.refused += 1;
    return this.refused > this.burst ? 'flood' : 'refused';
  }
}

class MatchServer {
  // options: store, io, timing ({ waitMs, turnMs, graceMs }), testMode, clock, pictureUrl(user), log,
  // limits (limits.js)
  constructor(options) {
    this.store = options.store;
    this.io = options.io;
    this.timing = options.timing;
    this.testMode = Boolean(options.testMode);
    this.clock = options.clock;
    this.pictureUrl = options.pictureUrl;
    this.log = options.log || (() => {});
    this.push = options.push || null;
    this.voiceTokens = options.voiceTokens || null;
    // Told when the seats of a table change, so that the voice relay can drop whoever lost one.
    this.seatsChanged = options.seatsChanged || (() => {});
    this.tables = new Map();
    this.seatedIn = new Map();
    this.userSockets = new Map();
    this.diceScripts = new Map();
    this.diceSeeds = new Map();
    this.limits = options.limits || LIMITS;
    this.socketsPerAddress = new Concurrency(this.limits.socketsPerAddress);
    // Open tables by the user and by the address that created them.
    this.tablesByUser = new Map();
    this.tablesByAddress = new Map();
    this.invitesPerInvitee = new WindowCount(this.clock, this.limits.invitesPerInvitee);
    this.invitesPerPair = new WindowCount(this.clock, this.limits.invitesPerPair);
    this.broadcast = { timer: null, lastAt: -Infinity, lastCount: null };
    // While an event runs: what it sends (delivered once its changes are stored) and the tables
    // it touched (stored with them).
    this.outbox = null;
    this.touched = null;
    this.crashPoint = null;
    // What the running event did to money ("settle", "refund"), for the same test aid.
    this.didInEvent = new Set();
    this.io.on('connection', (socket) => this.onConnection(socket));
  }

  // ---- events as transactions ------------------------------------------------------------

  // Runs one event: the changes it makes to tables and money are stored in one transaction, and
  // only then does anything it sends go out, so that no client hears of a change that a crash
  // could still undo. `event` names it for the test aid setCrashPoint.
  atomically(work, event) {
    if (this.outbox) return work();
    const outbox = [];
    const touched = new Set();
    this.outbox = outbox;
    this.touched = touched;
    this.didInEvent.clear();
    let result;
    try {
      this.store.atomically(() => {
        result = work();
        for (const table of touched) this.saveTable(table);
        this.crashIfAt(event, 'commit');
      });
    } catch (error) {
      // Nothing of the event was stored: the next save writes each of its tables in full.
      for (const table of touched) table.savedJson = null;
      throw error;
    } finally {
      this.outbox = null;
      this.touched = null;
    }
    this.crashIfAt(event, 'reply');
    for (const deliver of outbox) deliver();
    return result;
  }

  // Sends at once, or when the event that runs has been stored.
  later(deliver) {
    if (this.outbox) this.outbox.push(deliver);
    else deliver();
  }

  emitTo(socket, event, payload) {
    this.later(() => socket.emit(event, payload));
  }

  touch(table) {
    if (this.touched && table) this.touched.add(table);
  }

  // Stores a table in play, or forgets one that has closed. A table whose state has not changed
  // since it was last stored is not written again.
  saveTable(table) {
    if (this.tables.get(table.room) === table && (table.status === 'waiting' || table.status === 'playing')) {
      const json = JSON.stringify({ table: table.toState(), owner: table.owner || null, invitations: table.invitations || 0 });
      if (json !== table.savedJson) {
        this.store.saveTableState(table.room, json);
        table.savedJson = json;
      }
    } else if (table.savedJson !== undefined) {
      this.store.deleteTableState(table.room);
      table.savedJson = undefined;
    }
  }

  // Loads the tables a previous run left in play; their players come back through the rejoin.
  // A table that cannot be read is dropped, so that its held fees are refunded. Returns how
  // many were loaded.
  restoreTables() {
    let loaded = 0;
    for (const row of this.store.tableStates()) {
      try {
        const saved = JSON.parse(row.state);
        const table = Table.fromState(saved.table, {
          ...this.tableOptions(),
          dice: TableDice.fromState(saved.table.room, saved.table.dice),
        });
        if (table.room !== row.room || this.tables.has(table.room)) throw new Error('stored under another room code');
        this.tables.set(table.room, table);
        table.invitations = saved.invitations || 0;
        if (saved.owner) {
          table.owner = saved.owner;
          MatchServer.count(this.tablesByUser, saved.owner.userId, 1);
          MatchServer.count(this.tablesByAddress, saved.owner.address, 1);
        }
        for (const player of table.seats) if (player && !player.isLeft) this.seatedIn.set(player.userId, table.room);
        table.savedJson = row.state;
        table.resume();
        loaded += 1;
      } catch (error) {
        this.log(`table ${row.room} could not be loaded (${error.message}): its fees go back`);
        this.store.deleteTableState(row.room);
      }
    }
    if (loaded > 0) this.log(`loaded ${loaded} tables of an earlier run`);
    return loaded;
  }

  // Test aid: the process kills itself (SIGKILL, as a crash would) in the next event of that
  // name, at `at`: "commit" inside its transaction before it commits, "reply" after it committed
  // and before anything is sent. Timers run as the event "timeout"; "settle" and "refund" name
  // whichever event pays out a finished table or gives fees back.
  setCrashPoint(event, at) {
    if (!this.testMode || !['commit', 'reply'].includes(at) || typeof event !== 'string' || event === '') return false;
    this.crashPoint = { event, at };
    return true;
  }

  crashIfAt(event, at) {
    const point = this.crashPoint;
    if (!point || point.at !== at || (point.event !== event && !this.didInEvent.has(point.event))) return;
    this.log(`killing the process in ${event} before its ${at === 'commit' ? 'commit' : 'reply'}, as asked`);
    process.kill(process.pid, 'SIGKILL');
    // The signal is on its way: nothing more may happen meanwhile.
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10000);
  }

  close() {
    for (const table of this.tables.values()) table.stopTimer();
    if (this.broadcast.timer !== null) this.clock.clearTimeout(this.broadcast.timer);
    this.broadcast.timer = null;
  }

  // ---- test aids -------------------------------------------------------------------------

  // Scripted dice (test mode only): values for one room, or for every table created later
  // when the room is "*". Scripted rolls go out marked as such; once a script runs out the dice
  // are derived from the table's seed again.
  setDiceScript(room, values) {
    if (!this.testMode) return false;
    const clean = values.filter((value) => Number.isInteger(value) && value >= 1 && value <= 6);
    if (room === '*') {
      this.diceScripts.set('*', clean);
      return true;
    }
    const table = this.tables.get(room);
    if (!table) return false;
    this.atomically(() => {
      this.touch(table);
      table.dice.setScript(clean);
    }, 'dev_dice');
    return true;
  }

  // Seeded dice (test mode only): the seed of one waiting table, or of every table created later
  // when the room is "*". Unlike scripted values these rolls stay checkable, and a test that
  // knows the seed knows every roll in advance. A running table keeps the seed it committed to.
  setDiceSeed(room, seedHex) {
    if (!this.testMode || !isSeedHex(seedHex)) return false;
    const seed = Buffer.from(seedHex, 'hex');
    if (room === '*') {
      this.diceSeeds.set('*', seed);
      return true;
    }
    const table = this.tables.get(room);
    if (!table || table.status !== 'waiting') return false;
    this.atomically(() => {
      this.touch(table);
      table.dice = new TableDice({ room, seed, script: table.dice.script });
    }, 'dev_dice');
    return true;
  }

  // Ends the current phase of a running table at once, as if its turn time and grace had run out
  // (test mode only): end-to-end tests take lives without waiting half a minute of real time.
  expirePhase(room) {
    if (!this.testMode) return false;
    const table = this.tables.get(room);
    if (!table || table.status !== 'playing' || !table.phase) return false;
    this.atomically(() => {
      this.touch(table);
      table.stopTimer();
      table.missTurn(table.current, false);
    }, 'dev_expire');
    return true;
  }

  // ---- users and sockets -----------------------------------------------------------------

  onlineCount() {
    return this.userSockets.size;
  }

  // The online count goes to signed-in sockets only, and at most once an interval: a burst of
  // sign-ins and sign-outs sends one count, the last one.
  broadcastCount() {
    const state = this.broadcast;
    if (state.timer !== null) return;
    const due = state.lastAt + this.limits.broadcastIntervalMs - this.clock.now();
    if (due > 0) {
      state.timer = this.clock.setTimeout(() => {
        state.timer = null;
        this.sendCount();
      }, due);
    } else {
      this.sendCount();
    }
  }

  sendCount() {
    const count = this.onlineCount();
    if (count === this.broadcast.lastCount) return;
    this.broadcast.lastAt = this.clock.now();
    this.broadcast.lastCount = count;
    this.io.to(REGISTERED).emit('broadcast_count', { count });
  }

  // `token`: the key the socket signed in with, kept so that the socket can be dropped when
  // that key is revoked.
  bind(socket, user, token) {
    socket.data.userId = user.id;
    socket.data.token = token;
    socket.join(REGISTERED);
    let sockets = this.userSockets.get(user.id);
    const isNew = !sockets;
    if (!sockets) {
      sockets = new Set();
      this.userSockets.set(user.id, sockets);
    }
    sockets.add(socket.id);
    if (isNew) this.broadcastCount();
  }

  unbind(socket) {
    const userId = socket.data.userId;
    if (userId == null) return;
    const sockets = this.userSockets.get(userId);
    if (sockets) {
      sockets.delete(socket.id);
      if (sockets.size === 0) {
        this.userSockets.delete(userId);
        this.broadcastCount();
      }
    }
    const table = this.tableOf(userId);
    if (table) {
      const player = table.seats[table.seatOf(userId)];
      if (player && player.socketId === socket.id) player.socketId = null;
    }
  }

  // The user a token-carrying request acts for. A socket that already acts for a user stays
  // with that user; a key for anyone else is refused.
  userFor(socket, token) {
    const user = this.store.userForToken(textOf(token));
    if (!user) return { error: 'Invalid token' };
    if (socket.data.userId != null && socket.data.userId !== user.id) return { error: 'This connection belongs to another user' };
    if (socket.data.userId == null) this.bind(socket, user, textOf(token));
    return { user };
  }

  // Closes the user's sockets that signed in with a key that no longer works (after a password
  // change or reset), so that whoever held the key loses the connection too.
  dropRevoked(userId) {
    const ids = this.userSockets.get(userId);
    if (!ids) return;
    for (const id of [...ids]) {
      const socket = this.io.sockets.sockets.get(id);
      if (socket && !this.store.userForToken(socket.data.token)) socket.disconnect(true);
    }
  }

  boundUser(socket) {
    return socket.data.userId == null ? undefined : this.store.userById(socket.data.userId);
  }

  walletUpdate(userId) {
    const user = this.store.userById(userId);
    const sockets = this.userSockets.get(userId);
    if (!user || !sockets) return;
    const wallets = { main_wallet: rupees(user.main_paise), win_wallet: rupees(user.win_paise) };
    this.later(() => this.io.to([...sockets]).emit('wallet_update', wallets));
  }

  // ---- tables ----------------------------------------------------------------------------

  tableOf(userId) {
    const room = this.seatedIn.get(userId);
    return room ? this.tables.get(room) : undefined;
  }

  // A free room code, or null when the tables are near the limit: the search is bounded, and
  // the number of tables is kept far below the codes there are.
  newRoomCode() {
    if (this.tables.size >= Math.min(this.limits.maxOpenTables, ROOM_CODE_SPACE * 0.9)) return null;
    for (let i = 0; i < ROOM_CODE_TRIES; i += 1) {
      const code = String(crypto.randomInt(100000, 100000 + ROOM_CODE_SPACE));
      if (!this.tables.has(code)) return code;
    }
    return null;
  }

  // Counts the open tables a key (a user, an address) created.
  static count(map, key, delta) {
    const count = (map.get(key) || 0) + delta;
    if (count > 0) map.set(key, count);
    else map.delete(key);
  }

  // A new table, or null when no room code is free. `owner` ({ userId, address }) is counted
  // against the limits of open tables until the table closes.
  createTable({ roomType, size, feePaise, createdBy, owner = null }) {
    const room = this.newRoomCode();
    if (room === null) return null;
    const dice = new TableDice({ room, script: this.diceScripts.get('*') || [], seed: this.diceSeeds.get('*') });
    const table = new Table({ ...this.tableOptions(), room, roomType, size, feePaise, createdBy, dice });
    this.tables.set(room, table);
    this.touch(table);
    if (owner) {
      table.owner = owner;
      MatchServer.count(this.tablesByUser, owner.userId, 1);
      MatchServer.count(this.tablesByAddress, owner.address, 1);
    }
    this.log(`table ${room} opened: ${roomType}, ${size} players, fee ${feePaise / 100}`);
    return table;
  }

  // What every table gets from the server, new or loaded: its clock, timing and ways out.
  tableOptions() {
    const server = this;
    return {
      clock: this.clock,
      timing: this.timing,
      log: this.log,
      send(seats, event, payload) {
        server.sendToSeats(this, seats, event, payload);
      },
      hooks: {
        onAbort: (closed) => this.refundTable(closed),
        onEnd: (ended, results) => this.settle(ended, results),
        onPlayerOut: (out, seat) => {
          this.seatedIn.delete(out.seats[seat].userId);
          this.seatsChanged(out);
        },
        onClosed: (closed) => this.forget(closed),
        atomically: (table, work) => {
          try {
            this.atomically(() => {
              this.touch(table);
              work();
            }, 'timeout');
          } catch (error) {
            this.log(`table ${table.room}: timer failed: ${error.stack || error}`);
          }
        },
      },
    };
  }

  // Everything a table sends changes it (or follows a change): the table is stored with the
  // event, and the message goes out once it is.
  sendToSeats(table, seats, event, payload) {
    this.touch(table);
    const ids = seats.map((seat) => table.seats[seat] && table.seats[seat].socketId).filter(Boolean);
    if (ids.length > 0) this.later(() => this.io.to(ids).emit(event, payload));
  }

  refundTable(table) {
    this.didInEvent.add('refund');
    for (const player of table.seats) {
      if (!player) continue;
      this.store.refundFee(player.userId, table.room);
      this.walletUpdate(player.userId);
    }
  }

  settle(table, results) {
    this.didInEvent.add('settle');
    this.store.settleGame({
      room: table.room,
      roomType: table.roomType,
      feePaise: table.feePaise,
      players: results.map((result) => ({
        userId: result.player.userId, seat: result.seat, rank: result.rank, amountPaise: result.amountPaise,
      })),
    });
    this.log(`table ${table.room} ended: ${results.map((r) => `seat ${r.seat} rank ${r.rank} wins ${r.amountPaise / 100}`).join(', ')}`);
  }

  forget(table) {
    if (this.tables.get(table.room) !== table) return;
    this.tables.delete(table.room);
    if (table.owner) {
      MatchServer.count(this.tablesByUser, table.owner.userId, -1);
      MatchServer.count(this.tablesByAddress, table.owner.address, -1);
    }
    for (const player of table.seats) {
      if (!player) continue;
      if (this.seatedIn.get(player.userId) === table.room) this.seatedIn.delete(player.userId);
      this.walletUpdate(player.userId);
    }
    this.seatsChanged(table);
  }

  // Whether the user with numeric id `uid` holds a seat at the private table `tableId` whose
  // room code is `room`: the voice relay admits only such users, and only while it holds.
  isSeatedForVoice(tableId, room, uid) {
    const table = this.tables.get(room);
    if (!table || table.id !== tableId || table.roomType !== 'private') return false;
    const player = table.seats.find((seat) => seat && seat.numericId === uid);
    return Boolean(player && !player.isLeft && this.seatedIn.get(player.userId) === room);
  }

  attach(table, userId, socket) {
    const player = table.seats[table.seatOf(userId)];
    if (player) player.socketId = socket.id;
  }

  // A private room's join and rejoin replies carry the receiver's own voice token in his table
  // entry: the channel is the room code, the user number his numeric id. Nobody else's entry
  // carries one, so a player cannot speak as another.
  withVoiceToken(table, reply, seat) {
    const player = table.seats[seat];
    if (this.voiceTokens && table.roomType === 'private' && player && reply.table && reply.table.users[seat]) {
      reply.table.users[seat].agora_token = this.voiceTokens.issue(table.room, player.numericId, table.id);
    }
    return reply;
  }

  playerProfile(user) {
    return {
      userId: user.id,
      numericId: this.store.numericId(user),
      name: user.username,
      profilePic: this.pictureUrl(user),
    };
  }

  // Seats the user: the fee is taken first and given back if the seat cannot be had.
  seat(socket, user, table, preferredSeat, ack) {
    this.touch(table);
    if (!this.store.payFee(user.id, table.room, table.feePaise)) {
      return ack({ status: 0, message: 'Not enough amount in both wallet to play the game.' });
    }
    const seat = table.addPlayer(this.playerProfile(user), preferredSeat);
    if (seat < 0) {
      this.store.refundFee(user.id, table.room);
      return ack({ status: 0, message: 'This table is full' });
    }
    this.seatedIn.set(user.id, table.room);
    this.attach(table, user.id, socket);
    this.walletUpdate(user.id);
    ack(this.withVoiceToken(table, table.snapshot(seat), seat));
    table.startIfFull();
    return undefined;
  }

  parseTableChoice(payload) {
    const size = intOf(payload.no_of_players);
    const fee = intOf(payload.room_fee);
    if (!TABLE_SIZES.includes(size)) return { error: 'Invalid number of players' };
    if (fee === null || fee < 0 || fee > MAX_FEE_RUPEES) return { error: 'Invalid entry fee' };
    return { size, feePaise: fee * 100 };
  }

  // ---- events ----------------------------------------------------------------------------

  onConnection(socket) {
    socket.data.userId = null;
    const address = addressKey(socket.handshake.address);
    socket.data.address = address;
    if (!this.socketsPerAddress.acquire(address)) {
      this.log(`refused a connection from ${address}: too many from that address`);
      socket.disconnect(true);
      return;
    }
    socket.on('disconnect', () => this.socketsPerAddress.release(address));
    const bucket = new EventBucket(this.clock, this.limits.socketEvents);
    const on = (event, handler) => {
      socket.on(event, (...args) => {
        const { payload, ack } = splitArgs(args);
        const verdict = bucket.take();
        if (verdict !== 'ok') {
          if (verdict === 'flood') {
            this.log(`closed socket ${socket.id} from ${address}: event flood`);
            socket.disconnect(true);
          }
          ack({ status: 0, message: 'Too many requests, please slow down' });
          return;
        }
        try {
          this.atomically(() => handler.call(this, socket, payload, (reply) => this.later(() => ack(reply))), event);
        } catch (error) {
          this.log(`event ${event} failed: ${error.stack || error}`);
          ack({ status: 0, message: 'Something went wrong' });
        }
      });
    };
    on('join', this.onJoin);
    on('get_online_players', (s, p, ack) => ack({ count: this.onlineCount() }));
    on('srever_time', (s, p, ack) => ack({ server_time: String(this.clock.now()) }));
    on('createTable', this.onCreateTable);
    on('get_online_players_in_table', this.onTablesList);
    on('joinTable', this.onJoinTable);
    on('invite', this.onInvite);
    on('joinPublicTabel', this.onJoinPublicTable);
    on('join_previous', this.onJoinPrevious);
    on('leaveTable', this.onLeaveTable);
    on('dice_rolled', this.onDiceRolled);
    on('move_made', this.onMoveMade);
    on('send_emoji', this.onSendEmoji);
    on('send_message', this.onSendMessage);
    on('requestTokens', this.onRequestTokens);
    on('go_in_background', (s) => this.log(`socket ${s.id} went to the background`));
    on('ping', this.onPing);
    on('knock_knock', this.onKnockKnock);
    socket.on('disconnect', () => this.unbind(socket));
  }

  onJoin(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error, server_time: String(this.clock.now()), joined: 0 });
    const table = this.tableOf(user.id);
    if (table) this.attach(table, user.id, socket);
    return ack({ status: 1, server_time: String(this.clock.now()), joined: table ? 1 : 0 });
  }

  // The client counts a ping as answered on its acknowledgement or on "pong", whichever comes.
  onPing(socket, payload, ack) {
    ack({ status: 1 });
    this.emitTo(socket, 'pong', {});
  }

  // The probe checks both ways back to the client: the acknowledgement and an event of its own.
  // The echoed text is cut to the chat limit, so the probe cannot be used to bounce large payloads.
  onKnockKnock(socket, payload, ack) {
    const test = textOf(payload.test).slice(0, MAX_CHAT_LENGTH);
    ack({ status: 1, test });
    this.emitTo(socket, 'knock_knock', { test });
  }

  onCreateTable(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error });
    const choice = this.parseTableChoice(payload);
    if (choice.error) return ack({ status: 0, message: choice.error });
    if (user.main_paise + user.win_paise < choice.feePaise) {
      return ack({ status: 0, message: 'Not enough amount in both wallet to create the game.' });
    }
    const address = socket.data.address;
    if ((this.tablesByUser.get(user.id) || 0) >= this.limits.tablesPerUser
      || (this.tablesByAddress.get(address) || 0) >= this.limits.tablesPerAddress) {
      return ack({ status: 0, message: 'You have too many open rooms; play in one or wait until it closes' });
    }
    const table = this.createTable({
      roomType: 'private', size: choice.size, feePaise: choice.feePaise, createdBy: this.store.numericId(user), owner: { userId: user.id, address },
    });
    if (!table) return ack({ status: 0, message: 'No room is free right now, please try again later' });
    return ack({ status: 1, room: table.room, message: 'Room created' });
  }

  // A player of a waiting private room invites another user (by numeric id) through the push
  // service. The invitee's device is the one of their last sign-in; a user who switched
  // notifications off gets nothing. Invitations are bounded per room, per invitee (whoever and
  // from however many rooms they come) and per inviter and invitee.
  onInvite(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error });
    const table = this.tables.get(textOf(payload.room).trim());
    if (!table || table.roomType !== 'private' || table.status !== 'waiting' || (this.tableOf(user.id) !== table && !(table.owner && table.owner.userId === user.id))) {
      return ack({ status: 0, message: 'Invalid room code' });
    }
    table.invitations = (table.invitations || 0) + 1;
    if (table.invitations > MAX_INVITATIONS_PER_ROOM) return ack({ status: 0, message: 'Too many invitations for this room' });
    const invitee = this.store.userByNumericId(textOf(payload.numeric_id).trim());
    if (!invitee || invitee.id === user.id) return ack({ status: 0, message: 'Invalid user' });
    if (!this.invitesPerPair.take(`${user.id}>${invitee.id}`)) return ack({ status: 0, message: 'You have invited this player too often, please wait' });
    if (!this.invitesPerInvitee.take(invitee.id)) return ack({ status: 0, message: 'This player has had too many invitations, please try again later' });
    let device = {};
    try { device = JSON.parse(invitee.device || '{}'); } catch { device = {}; }
    if (!this.push || !invitee.push_status || !device.onesignal_id) return ack({ status: 0, message: 'This player does not take invitations' });
    const sent = this.push.send(device.onesignal_id, {
      title: 'Room invitation',
      body: `${user.name || user.username || 'A player'} invites you to room ${table.room}`,
      data: { method: 'join', room: table.room },
      buttons: [{ id: 'allow', text: 'Allow' }, { id: 'deny', text: 'Deny' }],
    });
    return ack(sent ? { status: 1, message: 'Invitation sent' } : { status: 0, message: 'This player does not take invitations' });
  }

  onTablesList(socket, payload, ack) {
    const size = intOf(payload.no_of_players);
    const list = [];
    for (const table of this.tables.values()) {
      if (table.roomType === 'public' && table.status === 'waiting' && table.size === size) {
        list.push({ fee: table.feePaise / 100, players: table.seatedCount() });
      }
    }
    ack({ status: 1, list });
  }

  // A user already seated somewhere gets that table back when it is the one asked for.
  alreadySeated(socket, user, ack, wantedRoom) {
    const table = this.tableOf(user.id);
    if (!table) return false;
    if (wantedRoom === undefined || table.room === wantedRoom) {
      this.attach(table, user.id, socket);
      const seat = table.seatOf(user.id);
      ack(this.withVoiceToken(table, table.snapshot(seat), seat));
    } else {
      ack({ status: 0, message: 'You are already playing in another room' });
    }
    return true;
  }

  onJoinTable(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error });
    const room = textOf(payload.room).trim();
    if (this.alreadySeated(socket, user, ack, room)) return undefined;
    const table = this.tables.get(room);
    if (!table || table.roomType !== 'private') return ack({ status: 0, message: 'Invalid room code' });
    if (table.status !== 'waiting') return ack({ status: 0, message: 'The game in this room has already started' });
    if (table.isFull()) return ack({ status: 0, message: 'This table is full' });
    const color = payload.color === undefined ? 0 : intOf(payload.color);
    if (color === null || color < 0 || color > 3) return ack({ status: 0, message: 'Invalid colour' });
    return this.seat(socket, user, table, color, ack);
  }

  onJoinPublicTable(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error });
    const choice = this.parseTableChoice(payload);
    if (choice.error) return ack({ status: 0, message: choice.error });
    if (this.alreadySeated(socket, user, ack, undefined)) return undefined;
    if (user.main_paise + user.win_paise < choice.feePaise) {
      return ack({ status: 0, message: 'Not enough amount in both wallet to play the game.' });
    }
    let table = [...this.tables.values()].find((candidate) => candidate.roomType === 'public'
      && candidate.status === 'waiting' && candidate.size === choice.size
      && candidate.feePaise === choice.feePaise && !candidate.isFull());
    if (!table) table = this.createTable({ roomType: 'public', size: choice.size, feePaise: choice.feePaise, createdBy: '' });
    if (!table) return ack({ status: 0, message: 'No room is free right now, please try again later' });
    return this.seat(socket, user, table, -1, ack);
  }

  onJoinPrevious(socket, payload, ack) {
    const user = this.boundUser(socket);
    if (!user) return ack({ status: 0, message: 'Please sign in again' });
    const table = this.tableOf(user.id);
    if (!table) return ack({ status: 0, message: 'You are not playing in any room' });
    this.attach(table, user.id, socket);
    const seat = table.seatOf(user.id);
    return ack(this.withVoiceToken(table, table.rejoinSnapshot(seat), seat));
  }

  onLeaveTable(socket, payload, ack) {
    const { user, error } = this.userFor(socket, payload.token);
    if (error) return ack({ status: 0, message: error });
    const table = this.tableOf(user.id);
    if (!table || table.room !== textOf(payload.room)) return ack({ status: 0, message: 'You are not in this room' });
    const waiting = table.status === 'waiting';
    this.touch(table);
    table.leave(user.id);
    if (waiting) {
      this.didInEvent.add('refund');
      this.seatedIn.delete(user.id);
      this.store.refundFee(user.id, table.room);
      this.walletUpdate(user.id);
      this.seatsChanged(table);
    }
    return ack({ status: 1, message: 'Left the table' });
  }

  // The seat the socket's user holds at the room it names, or a refusal.
  seatContext(socket, payload) {
    const user = this.boundUser(socket);
    if (!user) return { error: 'Please sign in again' };
    const table = this.tableOf(user.id);
    if (!table || table.room !== textOf(payload.room)) return { error: 'You are not in this room' };
    this.attach(table, user.id, socket);
    this.touch(table);
    return { user, table, seat: table.seatOf(user.id) };
  }

  onDiceRolled(socket, payload, ack) {
    const context = this.seatContext(socket, payload);
    if (context.error) return ack({ status: 0, message: context.error });
    return context.table.roll(context.seat, ack);
  }

  onMoveMade(socket, payload, ack) {
    const context = this.seatContext(socket, payload);
    if (context.error) return ack({ status: 0, message: context.error });
    const { table, seat } = context;
    if (intOf(payload.player_index) !== seat) {
      ack({ status: 0, message: 'You can move only your own tokens' });
    } else {
      let refused = false;
      const skip = textOf(payload.skip_turn).toLowerCase() === 'true';
      table.move(seat, intOf(payload.token_index), intOf(payload.dice_value), skip, (reply) => {
        refused = reply.status !== 1;
        ack(reply);
      });
      if (!refused) return undefined;
    }
    // The client walks its token on any acknowledgement, so a refused move is followed by the
    // true positions.
    this.emitTo(socket, 'tokenList', { tokens: table.tokenList() });
    return undefined;
  }

  onSendEmoji(socket, payload, ack) {
    const context = this.seatContext(socket, payload);
    if (context.error) return ack({ status: 0, message: context.error });
    const index = intOf(payload.emoji_index);
    if (index === null || index < 0 || index > MAX_EMOJI_INDEX) return ack({ status: 0, message: 'Invalid emoji' });
    const { table, seat } = context;
    table.send(table.othersThan(seat), 'received_emoji', { room: table.room, position: String(seat), emoji_index: String(index) });
    return ack({ status: 1 });
  }

  onSendMessage(socket, payload, ack) {
    const context = this.seatContext(socket, payload);
    if (context.error) return ack({ status: 0, message: context.error });
    const message = textOf(payload.message);
    if (message.length > MAX_CHAT_LENGTH) return ack({ status: 0, message: 'Message too long' });
    const { table, seat } = context;
    table.send(table.othersThan(seat), 'received_message', { room: table.room, position: String(seat), message });
    return ack({ status: 1 });
  }

  onRequestTokens(socket, payload, ack) {
    const context = this.seatContext(socket, payload);
    if (context.error) return ack({ status: 0, message: context.error });
    ack({ status: 1 });
    this.emitTo(socket, 'tokenList', { tokens: context.table.tokenList() });
    return undefined;
  }
}

module.exports = { MatchServer, EventBucket, payloadOf, intOf };
