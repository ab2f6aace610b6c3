'use strict';
// Matches outlive the server process: the servers run as a child process on a database file and
// are killed with SIGKILL at each point of a two-player match (from outside, and from inside an
// event before its commit and between its commit and its reply), then started again on the same
// file. The players come back through "join" and "join_previous" and play to the end, and the
// money comes out exact: the winner paid once, or the fees refunded, never both and never neither.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { Store } = require('../src/store');
const rules = require('../src/rules');
const { createUser, post, Peer } = require('./support/peers');

const MAIN = path.join(__dirname, '..', 'src', 'main.js');
const FEE_RUPEES = 20;
const ASK_MS = 5000;

const delay = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// The servers in a process of their own, in test mode on free ports.
class ServerProcess {
  static start(db) {
    const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('TOLVANI_')));
    const child = spawn(process.execPath, [MAIN, '--test-mode', '--host', '127.0.0.1', '--db', db, '--api-port', '0', '--socket-port', '0'], {
      env, stdio: ['ignore', 'pipe', 'pipe'],
    });
    const server = new ServerProcess();
    server.child = child;
    server.log = '';
    server.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal || code)));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the servers did not start:\n${server.log}`)), 15000);
      const read = (chunk) => {
        server.log += chunk;
        const found = /web API on (http:\/\/127\.0\.0\.1:\d+\/), match server on http:\/\/127\.0\.0\.1:(\d+)\//.exec(server.log);
        if (!found) return;
        clearTimeout(timer);
        server.apiUrl = found[1];
        server.socketPort = Number(found[2]);
        resolve(server);
      };
      child.stdout.setEncoding('utf8').on('data', read);
      child.stderr.setEncoding('utf8').on('data', (chunk) => { server.log += chunk; });
      server.exited.then(() => reject(new Error(`the servers stopped at start:\n${server.log}`)));
    });
  }

  async kill() {
    this.child.kill('SIGKILL');
    return this.exited;
  }

  devPost(endpoint, fields) {
    return post(this, endpoint, fields);
  }
}

// An acknowledged event, or a rejection as soon as the connection drops.
function ask(peer, event, payload) {
  return new Promise((resolve, reject) => {
    const socket = peer.socket;
    if (!socket.connected) {
      reject(new Error('down'));
      return;
    }
    const down = () => reject(new Error('down'));
    socket.once('disconnect', down);
    socket.timeout(ASK_MS).emit(event, payload, (error, reply) => {
      socket.off('disconnect', down);
      if (error) reject(error);
      else resolve(reply);
    });
  });
}

// A player: a user with a connection of the current server process.
class Player {
  constructor(user) {
    this.user = user;
    this.peer = null;
  }

  // Connects to `server` and registers; resolves to the "join" reply's "joined".
  async connect(server) {
    if (this.peer) this.peer.close();
    this.peer = await Peer.connect(server);
    const reply = await ask(this.peer, 'join', { token: this.user.token });
    assert.equal(reply.status, 1, reply.message);
    return reply.joined;
  }

  snapshot() {
    return ask(this.peer, 'join_previous', {});
  }
}

// What both players must find again after a restart: the board, the turn, the queue and the dice.
function boardOf(snapshot) {
  return {
    room: snapshot.table.room,
    users: snapshot.table.users.map((user) => ({ id: user.id, tokens: user.tokens, life: user.life, rank: user.rank, is_left: user.is_left })),
    current_turn: snapshot.table.current_turn,
    current_turn_type: snapshot.current_turn_type,
    dices_rolled: snapshot.dices_rolled,
    dice_commitment: snapshot.dice_commitment,
    dice_rolls: snapshot.dice_rolls,
  };
}

// One step of the match: whoever is in turn rolls, or moves the first token that can use the
// first usable value. Resolves to "rolled", "moved", "waiting", "over" (nobody is seated any more)
// or "down" (the server went away).
async function step(players) {
  try {
    const look = await players[0].snapshot();
    if (look.status !== 1) return 'over';
    if (!look.game_started) return 'waiting';
    const actor = players.find((player) => player.seat === look.table.current_turn);
    const room = look.table.room;
    if (look.current_turn_type === 'roll') {
      const reply = await ask(actor.peer, 'dice_rolled', { room, pending_dices: '[]' });
      assert.equal(reply.status, 1, reply.message);
      return 'rolled';
    }
    const tokens = look.table.users[actor.seat].tokens;
    const queue = look.dices_rolled;
    for (const value of queue) {
      const token = tokens.findIndex((index) => rules.canMove(index, value));
      if (token < 0) continue;
      const reply = await ask(actor.peer, 'move_made', {
        room, player_index: String(actor.seat), token_index: String(token), dice_value: String(value), skip_turn: 'False',
        pending_dices: JSON.stringify(queue),
      });
      assert.equal(reply.status, 1, reply.message);
      return 'moved';
    }
    throw new Error(`no move for seat ${actor.seat} with ${JSON.stringify(queue)}`);
  } catch (error) {
    if (error.message === 'down' || /timed out|operation has timed out/.test(error.message)) return 'down';
    throw error;
  } finally {
    // Within the connection's allowance of events.
    await delay(4);
  }
}

// Plays until `stop(result, counts)` holds or the match is over or the server is down.
async function playUntil(players, stop = () => false) {
  const counts = { rolled: 0, moved: 0 };
  for (let i = 0; i < 5000; i += 1) {
    const result = await step(players);
    if (result === 'rolled' || result === 'moved') counts[result] += 1;
    if (result === 'over' || result === 'down' || result === 'waiting' || await stop(result, counts)) return result;
  }
  throw new Error('the match went on too long');
}

// The money check of the database file, read while no server runs on it.
function ledgerOf(db) {
  const store = new Store(db);
  try {
    return store.ledger();
  } finally {
    store.close();
  }
}

function assertConserved(ledger) {
  assert.ok(ledger.balances >= 0 && ledger.held >= 0);
  assert.equal(ledger.balances + ledger.held, ledger.deposits - ledger.withdrawals, `money leaked: ${JSON.stringify(ledger)}`);
  assert.equal(ledger.bonusBalances + ledger.bonusHeld, ledger.bonuses);
}

// The money of a match that ended: nothing held, two fees taken, the pot paid once to one
// player, nothing refunded.
function assertPaidOnce(db, room, players) {
  const store = new Store(db);
  try {
    const ledger = store.ledger();
    assertConserved(ledger);
    assert.equal(ledger.held, 0, 'no fee is still held');
    assert.equal(store.tableStates().length, 0, 'no table is left stored');
    const rows = store.db.prepare('SELECT user_id, txn_type, main_paise + win_paise AS paise FROM transactions WHERE room = ? ORDER BY id').all(room);
    const fees = rows.filter((row) => row.txn_type === 'G' && row.paise < 0);
    const wins = rows.filter((row) => row.txn_type === 'G' && row.paise > 0);
    assert.equal(fees.length, 2, 'two fees taken');
    assert.deepEqual(wins.map((row) => row.paise), [2 * FEE_RUPEES * 100], 'the pot paid once');
    assert.equal(rows.filter((row) => row.txn_type === 'R').length, 0, 'nothing refunded');
    assert.equal(store.db.prepare('SELECT COUNT(*) AS n FROM game_records WHERE room = ?').get(room).n, 2);
    const winner = store.userById(wins[0].user_id);
    const loser = players.map((player) => store.userById(player.user.id)).find((user) => user.id !== winner.id);
    assert.equal(winner.win_paise, 2 * FEE_RUPEES * 100);
    assert.equal(loser.win_paise, 0);
  } finally {
    store.close();
  }
}

// Two players with money, the dice scripted for a short game (each turn a 6 and then a 1), and a
// private room created by the first.
async function newMatch(server) {
  const users = [];
  for (const name of ['hema', 'ishan']) users.push(await createUser(server, { name: `${name}${Math.floor(Math.random() * 1e6)}`, money: 100 }));
  const players = users.map((user) => new Player({ ...user, id: Number(user.numeric_id) - 11110 }));
  const script = Array.from({ length: 600 }, (_, i) => (i % 2 === 0 ? 6 : 1)).join(',');
  assert.equal((await server.devPost('/dev/dice', { room: '*', values: script })).status, 1);
  for (const player of players) assert.equal(await player.connect(server), 0);
  const created = await ask(players[0].peer, 'createTable', { token: players[0].user.token, no_of_players: '2', room_fee: String(FEE_RUPEES) });
  assert.equal(created.status, 1, created.message);
  return { players, room: created.room };
}

async function sit(player, room, color) {
  const reply = await ask(player.peer, 'joinTable', { token: player.user.token, room, color: String(color) });
  assert.equal(reply.status, 1, reply.message);
  player.seat = reply.position;
  return reply;
}


test('matches survive the match server being killed', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-restart-'));
  const running = new Set();
  const players = [];
  t.after(async () => {
    for (const player of players) if (player.peer) player.peer.close();
    for (const server of running) await server.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  let count = 0;
  // A fresh database file and server for each case.
  const begin = async () => {
    count += 1;
    const db = path.join(dir, `case${count}.sqlite`);
    const server = await ServerProcess.start(db);
    running.add(server);
    const match = await newMatch(server);
    players.push(...match.players);
    return { db, server, ...match };
  };
  const killed = async (server) => {
    await server.kill();
    running.delete(server);
  };
  const restarted = async (db, match, expectJoined = 1) => {
    const server = await ServerProcess.start(db);
    running.add(server);
    for (const player of match.players) assert.equal(await player.connect(server), expectJoined, 'the player is still seated after the restart');
    return server;
  };
  const finish = async (server, match) => {
    assert.equal(await playUntil(match.players), 'over');
    const [first] = match.players;
    assert.equal((await ask(first.peer, 'join', { token: first.user.token })).joined, 0, 'the table is gone');
    await killed(server);
  };

  await t.test('killed in the waiting room with one player seated: he is still seated after the restart, and the match is played', async () => {
    const match = await begin();
    const [host, guest] = match.players;
    await sit(host, match.room, 0);
    await killed(match.server);
    assertConserved(ledgerOf(match.db));
    const server = await restarted(match.db, { players: [host] });
    assert.equal(await guest.connect(server), 0);
    const waiting = await host.snapshot();
    assert.equal(waiting.status, 1);
    assert.equal(waiting.game_started, false);
    assert.equal(waiting.table.room, match.room);
    await sit(guest, match.room, 2);
    await finish(server, match);
    assertPaidOnce(match.db, match.room, match.players);
  });

  await t.test('killed mid-turn: both players find the same board, turn, queue and dice, and finish', async () => {
    const match = await begin();
    await sit(match.players[0], match.room, 0);
    await sit(match.players[1], match.room, 2);
    // Stop in a move phase with a value left in the queue, some way into the game.
    await playUntil(match.players, async (result, counts) => counts.moved >= 9 && result === 'moved'
      && (await match.players[0].snapshot()).current_turn_type === 'move');
    const before = boardOf(await match.players[0].snapshot());
    assert.equal(before.current_turn_type, 'move');
    await killed(match.server);
    assertConserved(ledgerOf(match.db));
    const server = await restarted(match.db, match);
    for (const player of match.players) {
      const after = await player.snapshot();
      assert.deepEqual(boardOf(after), before, 'the board as it was');
      assert.equal(after.position, player.seat);
      assert.equal(after.turn_start_at, 30, 'the phase starts again with its whole turn time');
    }
    await finish(server, match);
    assertPaidOnce(match.db, match.room, match.players);
  });

  // A kill inside an event: "commit" before its transaction commits (the event never happened),
  // "reply" after the commit and before its reply and relays went out (it happened, unheard).
  const inside = [
    { event: 'dice_rolled', at: 'commit', changed: false },
    { event: 'dice_rolled', at: 'reply', changed: true },
    { event: 'move_made', at: 'commit', changed: false },
    { event: 'move_made', at: 'reply', changed: true },
  ];
  for (const { event, at, changed } of inside) {
    await t.test(`killed in "${event}" before its ${at}: the restarted match ${changed ? 'has' : 'has not'} the ${event === 'dice_rolled' ? 'roll' : 'move'}, and finishes`, async () => {
      const match = await begin();
      await sit(match.players[0], match.room, 0);
      await sit(match.players[1], match.room, 2);
      await playUntil(match.players, async (result, counts) => counts.moved >= 5
        && (await match.players[0].snapshot()).current_turn_type === (event === 'dice_rolled' ? 'roll' : 'move'));
      const before = boardOf(await match.players[0].snapshot());
      assert.equal((await match.server.devPost('/dev/crash', { event, at })).status, 1);
      assert.equal(await step(match.players), 'down', 'the server died in the event');
      assert.equal(await match.server.exited, 'SIGKILL');
      running.delete(match.server);
      assertConserved(ledgerOf(match.db));
      const server = await restarted(match.db, match);
      const after = boardOf(await match.players[1].snapshot());
      if (changed) {
        assert.notDeepEqual(after, before, 'the event was stored though its sender never heard back');
        if (event === 'dice_rolled') assert.equal(after.dice_rolls.length, before.dice_rolls.length + 1);
      } else {
        assert.deepEqual(after, before, 'nothing of the event was stored');
      }
      await finish(server, match);
      assertPaidOnce(match.db, match.room, match.players);
    });
  }

  await t.test('killed after a missed phase took a life and before anyone heard: the life and the turn stay taken', async () => {
    const match = await begin();
    await sit(match.players[0], match.room, 0);
    await sit(match.players[1], match.room, 2);
    await playUntil(match.players, async (result, counts) => counts.moved >= 3);
    const before = await match.players[0].snapshot();
    const seat = before.table.current_turn;
    assert.equal((await match.server.devPost('/dev/crash', { event: 'dev_expire', at: 'reply' })).status, 1);
    await assert.rejects(match.server.devPost('/dev/expire', { room: match.room }));
    assert.equal(await match.server.exited, 'SIGKILL');
    running.delete(match.server);
    const server = await restarted(match.db, match);
    const after = await match.players[0].snapshot();
    assert.equal(after.table.users[seat].life, before.table.users[seat].life - 1);
    assert.notEqual(after.table.current_turn, seat, 'the turn passed');
    assert.equal(after.current_turn_type, 'roll');
    await finish(server, match);
    assertPaidOnce(match.db, match.room, match.players);
  });

  await t.test('killed in the second player\'s "joinTable" after its commit: he is seated, both fees held, and the game starts', async () => {
    const match = await begin();
    await sit(match.players[0], match.room, 0);
    assert.equal((await match.server.devPost('/dev/crash', { event: 'joinTable', at: 'reply' })).status, 1);
    await assert.rejects(sit(match.players[1], match.room, 2), /down/);
    assert.equal(await match.server.exited, 'SIGKILL');
    running.delete(match.server);
    const ledger = ledgerOf(match.db);
    assertConserved(ledger);
    assert.equal(ledger.held, 2 * FEE_RUPEES * 100);
    const server = await restarted(match.db, match);
    const started = await match.players[1].snapshot();
    assert.equal(started.game_started, true);
    match.players[1].seat = started.position;
    await finish(server, match);
    assertPaidOnce(match.db, match.room, match.players);
  });

  for (const at of ['commit', 'reply']) {
    await t.test(`killed in the move that ends the match, before its ${at}: the winner is paid once`, async () => {
      const match = await begin();
      await sit(match.players[0], match.room, 0);
      await sit(match.players[1], match.room, 2);
      assert.equal((await match.server.devPost('/dev/crash', { event: 'settle', at })).status, 1);
      assert.equal(await playUntil(match.players), 'down');
      assert.equal(await match.server.exited, 'SIGKILL');
      running.delete(match.server);
      const ledger = ledgerOf(match.db);
      assertConserved(ledger);
      // Before the commit the match is still on, its fees held; after it, settled and gone.
      assert.equal(ledger.held, at === 'commit' ? 2 * FEE_RUPEES * 100 : 0);
      const server = await restarted(match.db, match, at === 'commit' ? 1 : 0);
      await finish(server, match);
      assertPaidOnce(match.db, match.room, match.players);
    });
  }
});

test('a stored table that cannot be read is dropped at start and its held fees go back', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-restart-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const db = path.join(dir, 'servers.sqlite');
  let store = new Store(db);
  const user = store.createUser({ username: 'a', name: 'A', mobile: '9000000001' });
  store.deposit(user.id, 5000);
  assert.equal(store.payFee(user.id, '333333', 2000), true);
  store.saveTableState('333333', '{"table": {"room": "333333", "status": "playing"}}');
  store.close();
  const lines = [];
  const { startServers } = require('../src/main');
  const servers = await startServers({ testMode: true, db, apiPort: 0, socketPort: 0, log: (line) => lines.push(line) });
  try {
    assert.equal(servers.match.tables.size, 0);
    assert.equal(servers.store.tableStates().length, 0);
    assert.equal(servers.store.userById(user.id).main_paise, 5000, 'the fee is back');
    assertConserved(servers.store.ledger());
    assert.ok(lines.some((line) => /table 333333 could not be loaded/.test(line)), lines.join('\n'));
  } finally {
    await servers.close();
  }
});
