'use strict';
// The game as the table runs it, driven directly on a virtual clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Table } = require('../src/table');
const { FakeClock } = require('./support/fake_clock');

const TIMING = { waitMs: 120000, turnMs: 30000, graceMs: 5000 };

// A table of `size` players, seated and started, whose dice give `dice` in order.
function startedTable({ size = 2, feePaise = 10000, dice = [] } = {}) {
  const clock = new FakeClock();
  const sent = [];
  const results = [];
  const script = dice.slice();
  const table = new Table({
    room: '123456',
    roomType: 'public',
    size,
    feePaise,
    clock,
    timing: TIMING,
    dice: { next: () => (script.length ? script.shift() : assert.fail('dice script ran out')) },
    send: (seats, event, payload) => sent.push({ seats, event, payload }),
    hooks: { onEnd: (ended, list) => results.push(...list) },
  });
  for (const seat of table.validSeats) {
    table.addPlayer({ userId: seat + 1, numericId: 11111 + seat, name: `p${seat}`, profilePic: '' }, seat);
  }
  table.startIfFull();
  return { table, clock, sent, results, script };
}

function reply() {
  const box = {};
  box.fn = (payload) => {
    box.value = payload;
  };
  return box;
}

function roll(table, seat) {
  const box = reply();
  table.roll(seat, box.fn);
  return box.value;
}

function move(table, seat, token, value, timerMove = false) {
  const box = reply();
  table.move(seat, token, value, timerMove, box.fn);
  return box.value;
}

function eventsNamed(sent, name) {
  return sent.filter((entry) => entry.event === name);
}

function last(sent, name) {
  const list = eventsNamed(sent, name);
  return list[list.length - 1];
}

test('a full table starts with seat 0 to roll', () => {
  const { table, sent } = startedTable({ dice: [] });
  const start = last(sent, 'startGame');
  assert.deepEqual(start.seats, [0, 2]);
  assert.equal(start.payload.position, 0);
  assert.equal(start.payload.game_started, true);
  assert.equal(start.payload.current_turn_type, 'roll');
  assert.equal(table.phase, 'roll');
});

test('a roll without a possible move passes the turn; a six earns another roll', () => {
  const { table, sent } = startedTable({ dice: [3, 6, 4] });
  assert.deepEqual(roll(table, 0), { status: 1, dice: 3, dices_rolled: [3], room: '123456', position: 0, roll_number: 1 });
  assert.deepEqual(last(sent, 'dice_rolled').seats, [2], 'the roll is relayed only to the others');
  assert.equal(last(sent, 'make_diceroll').payload.position, 2);

  assert.deepEqual(roll(table, 2), { status: 1, dice: 6, dices_rolled: [6], room: '123456', position: 2, roll_number: 2 });
  const again = last(sent, 'make_diceroll').payload;
  assert.equal(again.position, 2);
  assert.deepEqual(again.dices_rolled, [6]);
  assert.equal(again.dice, 0);
  assert.deepEqual(roll(table, 2).dices_rolled, [6, 4]);
  assert.deepEqual(last(sent, 'make_move').payload, { room: '123456', position: 2, dices_rolled: [6, 4] });
});

test('three sixes forfeit the turn', () => {
  const { table, sent } = startedTable({ dice: [6, 6, 6] });
  roll(table, 0);
  roll(table, 0);
  roll(table, 0);
  assert.equal(eventsNamed(sent, 'make_move').length, 0);
  assert.equal(last(sent, 'make_diceroll').payload.position, 2);
  assert.deepEqual(table.queue, []);
});

test('moves out of turn, in the wrong phase, or against the rules are refused', () => {
  const { table } = startedTable({ dice: [6, 3] });
  assert.equal(move(table, 0, 0, 6).status, 0, 'must roll first');
  assert.equal(roll(table, 2).message, 'It is not your turn');
  roll(table, 0);
  roll(table, 0);
  assert.equal(roll(table, 0).status, 0, 'must move now');
  const cases = [
    [2, 0, 6, 'It is not your turn'],
    [0, 0, 5, 'That value was not rolled'],
    [0, 4, 6, 'Invalid token'],
    [0, null, 6, 'Invalid token'],
    [0, 0, 3, 'That token cannot move by that value'],
  ];
  for (const [seat, token, value, message] of cases) {
    assert.deepEqual(move(table, seat, token, value), { status: 0, message }, `${seat}/${token}/${value}`);
  }
  assert.deepEqual(table.seats[0].tokens, [-1, -1, -1, -1], 'nothing moved');
  assert.deepEqual(move(table, 0, 0, 6), { status: 1 });
  assert.deepEqual(table.seats[0].tokens, [0, -1, -1, -1]);
});

test('the queue is used value by value, with a new move phase for what is left', () => {
  const { table, sent } = startedTable({ dice: [6, 3] });
  roll(table, 0);
  roll(table, 0);
  move(table, 0, 0, 6);
  assert.deepEqual(last(sent, 'make_move').payload.dices_rolled, [3]);
  assert.deepEqual(last(sent, 'move_made').seats, [2]);
  assert.deepEqual(last(sent, 'move_made').payload, { room: '123456', player_index: 0, token_index: 0, dice_value: 6 });
  move(table, 0, 0, 3);
  assert.deepEqual(table.seats[0].tokens, [3, -1, -1, -1]);
  assert.equal(last(sent, 'make_diceroll').payload.position, 2);
});

test('a capture sends the victim home and earns a bonus roll', () => {
  const { table, sent } = startedTable({ size: 4, dice: [5] });
  // Seat 0 at path 25 moves 5 to 30 (ring 30), where seat 1 has a lone token at path 17.
  table.seats[0].tokens = [25, -1, -1, -1];
  table.seats[1].tokens = [17, -1, -1, -1];
  roll(table, 0);
  move(table, 0, 0, 5);
  const kill = last(sent, 'token_killed');
  assert.deepEqual(kill.payload.dead_tokens, [{ user: 1, token: 0 }]);
  assert.deepEqual(kill.seats, [0, 1, 2, 3]);
  assert.deepEqual(table.seats[1].tokens, [-1, -1, -1, -1]);
  assert.equal(last(sent, 'make_diceroll').payload.position, 0, 'the capturer rolls again');
});

test('an exact throw is needed to finish, and finishing a token earns a bonus roll', () => {
  const { table, sent } = startedTable({ dice: [5, 3, 5, 4] });
  table.seats[0].tokens = [56, 56, 51, 52];
  roll(table, 0);
  assert.equal(move(table, 0, 3, 5).status, 0, 'a throw past the finish is refused');
  assert.deepEqual(move(table, 0, 2, 5), { status: 1 });
  assert.equal(eventsNamed(sent, 'complete_turn').length, 0, 'two tokens are still out');
  assert.equal(last(sent, 'make_diceroll').payload.position, 0, 'the bonus roll');
  roll(table, 0);
  assert.equal(eventsNamed(sent, 'make_move').length, 2, '52 + 3 is movable');
  move(table, 0, 3, 3);
  assert.equal(table.current, 2);
  roll(table, 2);
  roll(table, 0);
  assert.equal(table.current, 2, '55 + 4 passes the finish: no move, the turn passes');
});

test('the last token home ends a two-player game with the pot for the winner', () => {
  const { table, sent, results } = startedTable({ dice: [2], feePaise: 5000 });
  table.seats[0].tokens = [56, 56, 56, 54];
  roll(table, 0);
  move(table, 0, 3, 2);
  assert.deepEqual(last(sent, 'complete_turn').payload, { room: '123456', player_position: 0, rank: 1 });
  const end = last(sent, 'end_game').payload;
  assert.deepEqual(end.game_data.map((entry) => [entry.player_index, entry.rank, entry.amount]), [[0, 1, 100], [1, 0, 0], [2, 0, 0], [3, 0, 0]]);
  assert.equal(end.game_data[0].numeric_id, 11111);
  assert.equal(table.status, 'ended');
  assert.deepEqual(results.map((result) => [result.seat, result.amountPaise]), [[0, 10000], [2, 0]]);
});

test('a four-player pot is split 50/30/20 and the game ends at the third place', () => {
  const { table, sent } = startedTable({ size: 4, dice: [1, 1, 1], feePaise: 2000 });
  for (const seat of [0, 1, 2]) table.seats[seat].tokens = [56, 56, 56, 55];
  for (const seat of [0, 1, 2]) {
    roll(table, seat);
    move(table, seat, 3, 1);
  }
  const end = last(sent, 'end_game').payload;
  assert.deepEqual(end.game_data.map((entry) => [entry.rank, entry.amount]), [[1, 40], [2, 24], [3, 16], [0, 0]]);
});

test('timeouts take lives; a player with none left is out and the other wins', () => {
  const { table, clock, sent } = startedTable({ dice: [] });
  // Seat 0 never rolls; seat 2's turns are passed by hand so only seat 0 times out.
  for (let life = 2; life >= 0; life -= 1) {
    assert.equal(table.current, 0);
    clock.advance(TIMING.turnMs + TIMING.graceMs - 1);
    assert.equal(table.seats[0].life, life + 1, 'not before the deadline');
    clock.advance(1);
    assert.deepEqual(last(sent, 'life_deduct').payload, { room: '123456', position: 0, moved: false });
    if (life > 0) table.passTurn();
  }
  assert.deepEqual(last(sent, 'playerLeft').payload, { room: '123456', position: 0 });
  assert.deepEqual(last(sent, 'playerLeft').seats, [0, 2], 'the player who is out hears it too');
  const end = last(sent, 'end_game').payload;
  assert.deepEqual(end.game_data.map((entry) => entry.rank), [0, 0, 1, 0]);
  assert.equal(end.game_data[2].amount, 200);
});

test('a move made by the turn timer costs a life but is played', () => {
  const { table, sent, clock } = startedTable({ dice: [6, 2, 6, 4] });
  roll(table, 0);
  roll(table, 0);
  assert.deepEqual(move(table, 0, 1, 6, true), { status: 1 });
  assert.deepEqual(last(sent, 'life_deduct').payload, { room: '123456', position: 0, moved: true });
  assert.equal(table.seats[0].life, 2);
  assert.equal(table.current, 2, 'the turn passes');
  // A move that arrives after the turn time counts as a timer move whatever the client says.
  roll(table, 2);
  roll(table, 2);
  clock.advance(TIMING.turnMs + 1);
  move(table, 2, 0, 6, false);
  assert.equal(table.seats[2].life, 2);
});

test('waiting tables abort when the wait runs out; a rejoin shows the roll slot', () => {
  const clock = new FakeClock();
  const sent = [];
  let aborted = 0;
  const table = new Table({
    room: '222222', roomType: 'private', size: 3, feePaise: 0, clock, timing: TIMING, dice: { next: () => 6 },
    send: (seats, event, payload) => sent.push({ seats, event, payload }), hooks: { onAbort: () => { aborted += 1; } },
  });
  assert.equal(table.addPlayer({ userId: 1, numericId: 1, name: 'a', profilePic: '' }, 3), 0, 'seat 3 is not part of a 3-table');
  assert.equal(table.addPlayer({ userId: 2, numericId: 2, name: 'b', profilePic: '' }, 2), 2);
  assert.equal(table.snapshot(0).timerStart, 120);
  clock.advance(60000);
  assert.equal(table.snapshot(0).timerStart, 60);
  clock.advance(60000);
  assert.equal(aborted, 1);
  assert.deepEqual(last(sent, 'startGameAbort').payload, { table: { room: '222222' } });

  const { table: running } = startedTable({ dice: [6] });
  roll(running, 0);
  const snapshot = running.rejoinSnapshot(0);
  assert.equal(snapshot.current_turn_type, 'roll');
  assert.deepEqual(snapshot.dices_rolled, [6, 0]);
  assert.equal(snapshot.turn_start_at, 30);
});

test('a player who has finished may leave and keeps the place; one who has not forfeits', () => {
  const { table, sent } = startedTable({ size: 4, dice: [1, 3], feePaise: 1000 });
  table.seats[0].tokens = [56, 56, 56, 55];
  roll(table, 0);
  move(table, 0, 3, 1);
  assert.equal(table.seats[0].rank, 1);
  assert.equal(table.leave(1), true);
  assert.equal(table.status, 'playing');
  assert.equal(eventsNamed(sent, 'playerLeft').length, 0, 'a finished player leaving is no forfeit');
  assert.equal(table.leave(2), true);
  assert.deepEqual(last(sent, 'playerLeft').payload, { room: '123456', position: 1 });
  assert.equal(table.current, 2, 'the turn moved on from the player who left');
  assert.equal(table.leave(99), false);
});

test('a stored table comes back with the same seats, tokens, queue, turn and dice, and its phase starts afresh', () => {
  const { TableDice } = require('../src/dice');
  const clock = new FakeClock();
  const options = (dice) => ({
    clock, timing: TIMING, dice, send: () => {}, hooks: {},
  });
  const table = new Table({ ...options(new TableDice({ room: '654321', seed: Buffer.alloc(32, 7), script: [6, 1, 3, 2] })), room: '654321', roomType: 'private', size: 2, feePaise: 5000, createdBy: 11112 });
  table.addPlayer({ userId: 1, numericId: 11111, name: 'a', profilePic: '' }, 0);
  table.addPlayer({ userId: 2, numericId: 11112, name: 'b', profilePic: 'http://pictures/b.png' }, 2);
  table.startIfFull();
  roll(table, 0);
  roll(table, 0);
  assert.equal(move(table, 0, 1, 6).status, 1);
  clock.advance(20000);
  // Seat 0 in its move phase with a 1 left in the queue, 20 s into the turn.
  const state = JSON.parse(JSON.stringify(table.toState()));
  assert.deepEqual(state.queue, [1]);
  assert.equal(state.phase, 'move');
  assert.equal(state.dice.seed, Buffer.alloc(32, 7).toString('hex'));
  const before = table.rejoinSnapshot(0);
  // The server stops here, and is down for a minute.
  table.stopTimer();
  clock.advance(60000);
  const restored = Table.fromState(state, options(TableDice.fromState(state.room, state.dice)));
  restored.resume();
  assert.equal(restored.id, table.id, 'the table keeps its own id, which its voice tokens name');
  const after = restored.rejoinSnapshot(0);
  before.turn_start_at = 0;
  after.turn_start_at = 0;
  assert.deepEqual(after, before, 'the rejoin snapshot, less the timer, is the one before the stop');
  assert.equal(restored.rejoinSnapshot(0).turn_start_at, TIMING.turnMs / 1000, 'the whole turn time again');
  // The deadline is counted from the restart: no life is lost for the outage.
  clock.advance(TIMING.turnMs + TIMING.graceMs - 1);
  assert.equal(restored.seats[0].life, 3);
  assert.equal(move(restored, 0, 1, 1).status, 1, 'the move phase goes on from the stored queue');
  assert.deepEqual(restored.seats[0].tokens, [-1, 1, -1, -1]);
  assert.equal(roll(restored, 2).dice, 3, 'the rest of the dice script carries over');
  assert.equal(restored.rollHistory.length, 3);
  assert.equal(restored.dice.wasScripted(3), true);
});

test('a stored waiting table waits the whole wait again, and state that is not a table in play is refused', () => {
  const clock = new FakeClock();
  const sent = [];
  const options = { clock, timing: TIMING, dice: { next: () => 1 }, send: (seats, event, payload) => sent.push({ event, payload }), hooks: {} };
  const table = new Table({ ...options, room: '111222', roomType: 'public', size: 2, feePaise: 1000 });
  table.addPlayer({ userId: 1, numericId: 11111, name: 'a', profilePic: '' }, 0);
  const state = JSON.parse(JSON.stringify(table.toState()));
  table.stopTimer();
  clock.advance(TIMING.waitMs + 1);
  const restored = Table.fromState(state, options);
  restored.resume();
  assert.equal(restored.snapshot(0).timerStart, TIMING.waitMs / 1000);
  clock.advance(TIMING.waitMs - 1);
  assert.equal(restored.status, 'waiting');
  clock.advance(1);
  assert.equal(restored.status, 'aborted');
  for (const broken of [{ ...state, status: 'ended' }, { ...state, seats: [] }, { ...state, size: 5 }]) {
    assert.throws(() => Table.fromState(broken, options), /not a table in play/);
  }
});
