'use strict';
// One table: seating, the waiting time, and the whole game as the server owns it. The table
// knows nothing of sockets or money: it sends events through `send` and reports seating and
// results through `hooks`, so the game can be driven directly and on a virtual clock in tests.
const crypto = require('node:crypto');
const rules = require('./rules');

const MAX_LIFE = 3;
const SEATS_BY_SIZE = { 2: [0, 2], 3: [0, 1, 2], 4: [0, 1, 2, 3] };
// Shares of the pot, in per cent, by rank. Places that no one reaches go to the first.
const PRIZE_SHARES = { 2: [100], 3: [100], 4: [50, 30, 20] };

class Table {
  // options: id (text, made up when not given), room (text), roomType ('public' | 'private'), size (2..4), feePaise, createdBy,
  // clock ({ now, setTimeout, clearTimeout }), dice ({ next(rollNumber), and optionally commitment,
  // seedHex and wasScripted(rollNumber) as TableDice has them}), timing ({ waitMs, turnMs, graceMs }),
  // send(seats, event, payload), hooks ({ onStart, onAbort, onEnd, onClosed, onPlayerOut, and
  // atomically(table, fn), which runs each timer's work as one event of its own }), log.
  // `restoring` leaves the timers to resume() (Table.fromState).
  constructor(options) {
    Object.assign(this, {
      // The table's own id: unlike the room code, it is never used by another table.
      id: options.id || crypto.randomBytes(12).toString('base64url'),
      room: options.room,
      roomType: options.roomType,
      size: options.size,
      feePaise: options.feePaise,
      createdBy: options.createdBy || '',
      clock: options.clock,
      dice: options.dice,
      timing: options.timing,
      send: options.send,
      hooks: options.hooks || {},
      log: options.log || (() => {}),
    });
    this.validSeats = SEATS_BY_SIZE[this.size];
    this.seats = [null, null, null, null];
    this.status = 'waiting';
    this.createdAt = this.clock.now();
    this.waitDeadline = this.createdAt + this.timing.waitMs;
    this.current = -1;
    this.phase = null;
    this.queue = [];
    this.rolls = 0;
    // Rolls of the whole game, numbered from 1: the number goes out with each roll, so that a
    // player can match it against the rolls recomputed from the revealed seed.
    this.rollCount = 0;
    // Every roll as it was sent, for players who rejoin: rolls they missed while away can still be
    // checked against the seed, since they went out before it was revealed. One small integer a
    // roll (seat, value, scripted), so that thousands of open tables stay cheap.
    this.rollHistory = [];
    this.bonus = 0;
    this.phaseStartedAt = 0;
    this.nextRank = 1;
    this.timer = null;
    if (!options.restoring) this.timer = this.clock.setTimeout(this.timed(() => this.waitTimedOut()), this.timing.waitMs);
  }

  // A timer's callback: the work runs as one event, as a client's would.
  timed(work) {
    return () => {
      this.timer = null;
      if (this.hooks.atomically) this.hooks.atomically(this, work);
      else work();
    };
  }

  // ---- kept across restarts of the server -------------------------------------------------

  // The game as plain JSON, enough to go on after the server restarts. Sockets and timers are
  // not kept: players come back through the rejoin, and timers start again in resume().
  toState() {
    return {
      id: this.id,
      room: this.room,
      roomType: this.roomType,
      size: this.size,
      feePaise: this.feePaise,
      createdBy: this.createdBy,
      status: this.status,
      createdAt: this.createdAt,
      startedAt: this.startedAt || 0,
      current: this.current,
      phase: this.phase,
      queue: this.queue.slice(),
      rolls: this.rolls,
      rollCount: this.rollCount,
      rollHistory: this.rollHistory.slice(),
      bonus: this.bonus,
      phaseStartedAt: this.phaseStartedAt,
      nextRank: this.nextRank,
      seats: this.seats.map((player) => (player ? {
        userId: player.userId,
        numericId: player.numericId,
        name: player.name,
        profilePic: player.profilePic,
        tokens: player.tokens.slice(),
        life: player.life,
        isDone: player.isDone,
        isLeft: player.isLeft,
        rank: player.rank,
      } : null)),
      dice: this.dice.toState ? this.dice.toState() : null,
    };
  }

  // A table saved by toState(); `options` as for the constructor, less what the state holds
  // and with `dice` built from the state's dice. Call resume() to start its timers.
  static fromState(state, options) {
    const table = new Table({
      ...options,
      id: state.id,
      room: state.room,
      roomType: state.roomType,
      size: state.size,
      feePaise: state.feePaise,
      createdBy: state.createdBy,
      restoring: true,
    });
    if (!['waiting', 'playing'].includes(state.status) || !table.validSeats || !Array.isArray(state.seats) || state.seats.length !== 4) {
      throw new Error(`table ${state.room}: stored state is not a table in play`);
    }
    Object.assign(table, {
      status: state.status,
      createdAt: state.createdAt,
      startedAt: state.startedAt,
      current: state.current,
      phase: state.phase,
      queue: state.queue.slice(),
      rolls: state.rolls,
      rollCount: state.rollCount,
      rollHistory: state.rollHistory.slice(),
      bonus: state.bonus,
      phaseStartedAt: state.phaseStartedAt,
      nextRank: state.nextRank,
      seats: state.seats.map((player) => (player ? { ...player, tokens: player.tokens.slice(), socketId: null } : null)),
    });
    return table;
  }

  // Starts the timers of a loaded table. The wait for players and the phase under way start
  // again in full: nobody could join, roll or move while the server was down, so the outage
  // costs no one a life, and the players' clients get the time to reconnect.
  resume() {
    this.stopTimer();
    if (this.status === 'waiting') {
      this.waitDeadline = this.clock.now() + this.timing.waitMs;
      this.timer = this.clock.setTimeout(this.timed(() => this.waitTimedOut()), this.timing.waitMs);
    } else if (this.status === 'playing' && this.phase) {
      this.startPhaseTimer();
    }
  }

  // ---- seating ---------------------------------------------------------------------------

  seatOf(userId) {
    return this.seats.findIndex((seat) => seat && seat.userId === userId);
  }

  seatedCount() {
    return this.seats.filter(Boolean).length;
  }

  freeSeats() {
    return this.validSeats.filter((seat) => !this.seats[seat]);
  }

  isFull() {
    return this.freeSeats().length === 0;
  }

  // Seats a player at the preferred seat when it is free, else at the first free one.
  // Returns the seat, or -1 when the table cannot take the player.
  addPlayer(player, preferredSeat) {
    if (this.status !== 'waiting') return -1;
    const free = this.freeSeats();
    if (free.length === 0) return -1;
    const seat = free.includes(preferredSeat) ? preferredSeat : free[0];
    this.seats[seat] = {
      userId: player.userId,
      numericId: player.numericId,
      name: player.name,
      profilePic: player.profilePic,
      tokens: [-1, -1, -1, -1],
      life: MAX_LIFE,
      isDone: false,
      isLeft: false,
      rank: 0,
    };
    // "profile" only when there is a picture: the client loads whatever it is given.
    const joined = { room: this.room, position: seat, name: player.name };
    if (player.profilePic) joined.profile = player.profilePic;
    this.send(this.othersThan(seat), 'playerJoin', joined);
    return seat;
  }

  // Called once the join reply has gone out, so that the last player hears "startGame" after it.
  startIfFull() {
    if (this.status === 'waiting' && this.isFull()) this.start();
  }

  // A player leaves: before the start the seat is freed (the caller refunds); during the game
  // the player forfeits.
  leave(userId) {
    const seat = this.seatOf(userId);
    if (seat < 0) return false;
    if (this.status === 'waiting') {
      this.seats[seat] = null;
      this.send(this.othersThan(seat), 'playerLeft', { room: this.room, position: seat });
      if (this.seatedCount() === 0 && this.roomType === 'public') this.close('aborted');
      return true;
    }
    if (this.status !== 'playing') return false;
    if (!this.seats[seat].isDone) {
      this.knockOut(seat);
    } else {
      // A player who has finished may go; the place and the prize stay.
      this.seats[seat].isLeft = true;
      if (this.hooks.onPlayerOut) this.hooks.onPlayerOut(this, seat);
    }
    return true;
  }

  waitTimedOut() {
    if (this.status !== 'waiting') return;
    this.log(`table ${this.room}: nobody else came, aborting`);
    this.send(this.inPlay(), 'startGameAbort', { table: { room: this.room } });
    this.close('aborted');
  }

  close(status) {
    this.status = status;
    this.phase = null;
    this.stopTimer();
    if (status === 'aborted' && this.hooks.onAbort) this.hooks.onAbort(this);
    if (this.hooks.onClosed) this.hooks.onClosed(this);
  }

  // ---- who hears what --------------------------------------------------------------------

  // Seats whose players are still at the table (finished players keep watching).
  inPlay() {
    return this.validSeats.filter((seat) => this.seats[seat] && !this.seats[seat].isLeft);
  }

  othersThan(seat) {
    return this.inPlay().filter((other) => other !== seat);
  }

  // ---- the game --------------------------------------------------------------------------

  start() {
    this.status = 'playing';
    this.stopTimer();
    this.startedAt = this.clock.now();
    if (this.hooks.onStart) this.hooks.onStart(this);
    this.current = this.validSeats[0];
    this.beginRollPhase(false);
    this.send(this.inPlay(), 'startGame', this.snapshot(this.current));
  }

  boards() {
    return this.seats.map((seat) => (seat && !seat.isLeft ? seat.tokens : null));
  }

  stopTimer() {
    if (this.timer) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  startPhaseTimer() {
    this.stopTimer();
    this.phaseStartedAt = this.clock.now();
    const phase = this.phase;
    const seat = this.current;
    this.timer = this.clock.setTimeout(this.timed(() => {
      if (this.status === 'playing' && this.phase === phase && this.current === seat) this.missTurn(seat, false);
    }), this.timing.turnMs + this.timing.graceMs);
  }

  // Opens a roll phase for the current seat; `announce` sends "make_diceroll" (the first phase is
  // announced by "startGame" itself). The roll is decided only when the player rolls, so "dice"
  // is 0 and "dices_rolled" is the queue as it stands.
  beginRollPhase(announce = true) {
    this.phase = 'roll';
    this.startPhaseTimer();
    if (announce) {
      this.send(this.inPlay(), 'make_diceroll', {
        room: this.room, position: this.current, dice: 0, dices_rolled: this.queue.slice(), tokens: this.tokenList(),
      });
    }
  }

  beginMovePhase() {
    this.phase = 'move';
    this.startPhaseTimer();
    this.send(this.inPlay(), 'make_move', { room: this.room, position: this.current, dices_rolled: this.queue.slice() });
  }

  // A new turn for `seat`, or a bonus roll when it is the same seat.
  beginTurn(seat) {
    this.current = seat;
    this.queue = [];
    this.rolls = 0;
    this.beginRollPhase(true);
  }

  passTurn() {
    this.bonus = 0;
    this.queue = [];
    const order = this.validSeats;
    const from = order.indexOf(this.current);
    for (let step = 1; step <= order.length; step += 1) {
      const seat = order[(from + step) % order.length];
      const player = this.seats[seat];
      if (player && !player.isDone) {
        this.beginTurn(seat);
        return;
      }
    }
  }

  // The moves of a turn are over: a pending bonus gives the same seat a fresh roll.
  endMoves() {
    this.queue = [];
    if (this.bonus > 0) {
      this.bonus -= 1;
      this.beginTurn(this.current);
    } else {
      this.passTurn();
    }
  }

  refusal(message) {
    return { status: 0, message };
  }

  checkTurn(seat, phase) {
    if (this.status !== 'playing') return this.refusal('The game is not running');
    if (seat !== this.current) return this.refusal('It is not your turn');
    if (this.phase !== phase) return this.refusal(phase === 'roll' ? 'You must move a token now' : 'You must roll the dice first');
    return null;
  }

  // The current player rolls. `reply` receives the acknowledgement before anything else is sent.
  roll(seat, reply) {
    const refused = this.checkTurn(seat, 'roll');
    if (refused) return reply(refused);
    this.rollCount += 1;
    const rollNumber = this.rollCount;
    const value = this.dice.next(rollNumber);
    this.queue.push(value);
    this.rolls += 1;
    const proof = { roll_number: rollNumber };
    if (this.dice.wasScripted && this.dice.wasScripted(rollNumber)) proof.scripted = true;
    // The acknowledgement names its room and seat too, so that the roller's record of the roll
    // stands on its own like the relayed ones.
    this.rollHistory.push(seat * 8 + value + (proof.scripted ? 64 : 0));
    reply({ status: 1, dice: value, dices_rolled: this.queue.slice(), room: this.room, position: seat, ...proof });
    this.send(this.othersThan(seat), 'dice_rolled', { room: this.room, position: seat, dice_value: value, ...proof });
    const tokens = this.seats[seat].tokens;
    if (value === 6 && this.rolls < 3) {
      this.beginRollPhase(true);
    } else if (this.rolls === 3 && this.queue.every((rolled) => rolled === 6)) {
      this.log(`table ${this.room}: seat ${seat} rolled three sixes`);
      this.endMoves();
    } else if (rules.hasAnyMove(tokens, this.queue)) {
      this.beginMovePhase();
    } else {
      this.endMoves();
    }
    return undefined;
  }

  // The current player moves `token` by `value`. `timerMove` is the client's word that its turn
  // timer made the move; a move that arrives after the turn time counts as one whatever it says.
  move(seat, token, value, timerMove, reply) {
    const refused = this.checkTurn(seat, 'move');
    if (refused) return reply(refused);
    if (!Number.isInteger(token) || token < 0 || token > 3) return reply(this.refusal('Invalid token'));
    if (!this.queue.includes(value)) return reply(this.refusal('That value was not rolled'));
    const player = this.seats[seat];
    const from = player.tokens[token];
    if (!rules.canMove(from, value)) return reply(this.refusal('That token cannot move by that value'));
    const missed = timerMove || this.clock.now() > this.phaseStartedAt + this.timing.turnMs;

    const to = rules.destination(from, value);
    player.tokens[token] = to;
    this.queue.splice(this.queue.indexOf(value), 1);
    reply({ status: 1 });
    this.send(this.othersThan(seat), 'move_made', {
      room: this.room, player_index: seat, token_index: token, dice_value: value,
    });

    if (from !== rules.HOME) {
      const victim = rules.captureVictim(this.boards(), seat, to);
      if (victim) {
        this.seats[victim.seat].tokens[victim.token] = rules.HOME;
        this.bonus += 1;
        this.send(this.inPlay(), 'token_killed', { room: this.room, dead_tokens: [{ user: victim.seat, token: victim.token }] });
      }
    }
    if (to === rules.FINISH) {
      this.bonus += 1;
      if (player.tokens.every((index) => index === rules.FINISH)) {
        player.rank = this.nextRank;
        this.nextRank += 1;
        player.isDone = true;
        this.send(this.inPlay(), 'complete_turn', { room: this.room, player_position: seat, rank: player.rank });
        // A player who has brought every token home is past losing lives.
        if (!this.endIfOver()) this.passTurn();
        return undefined;
      }
    }
    if (missed) {
      if (this.takeLife(seat, true)) this.passTurn();
      return undefined;
    }
    if (this.queue.length > 0 && rules.hasAnyMove(player.tokens, this.queue)) this.beginMovePhase();
    else this.endMoves();
    return undefined;
  }

  // A turn phase ran out on the server's clock: the player loses a life and the turn.
  missTurn(seat, moved) {
    if (this.takeLife(seat, moved)) this.passTurn();
  }

  // Takes one life; at none left the player is out. True when the player is still in the game.
  takeLife(seat, moved) {
    const player = this.seats[seat];
    player.life -= 1;
    this.send(this.inPlay(), 'life_deduct', { room: this.room, position: seat, moved });
    if (player.life > 0) return true;
    this.knockOut(seat);
    return false;
  }

  // The player leaves the game for good (no lives left, or left the table).
  knockOut(seat) {
    const player = this.seats[seat];
    const audience = this.inPlay();
    player.isLeft = true;
    player.isDone = true;
    this.send(audience, 'playerLeft', { room: this.room, position: seat });
    if (this.hooks.onPlayerOut) this.hooks.onPlayerOut(this, seat);
    if (this.endIfOver()) return;
    if (this.current === seat) this.passTurn();
  }

  // The game ends when every prize place is taken or at most one player is still playing; that
  // last player then takes the next place if one is left.
  endIfOver() {
    const places = PRIZE_SHARES[this.size].length;
    const playing = this.validSeats.filter((seat) => this.seats[seat] && !this.seats[seat].isDone);
    if (this.nextRank - 1 < places && playing.length > 1) return false;
    if (playing.length === 1 && this.nextRank - 1 < places) {
      this.seats[playing[0]].rank = this.nextRank;
      this.nextRank += 1;
    }
    this.finish();
    return true;
  }

  prizes() {
    const pot = this.feePaise * this.validSeats.length;
    const shares = PRIZE_SHARES[this.size];
    const amounts = shares.map((share) => Math.floor((pot * share) / 100));
    const byRank = {};
    let paid = 0;
    for (const seat of this.validSeats) {
      const player = this.seats[seat];
      if (player && player.rank > 0 && player.rank <= shares.length) {
        byRank[player.rank] = amounts[player.rank - 1];
        paid += amounts[player.rank - 1];
      }
    }
    if (byRank[1] !== undefined) byRank[1] += pot - paid;
    return byRank;
  }

  finish() {
    this.phase = null;
    this.stopTimer();
    const byRank = this.prizes();
    const results = this.seats.map((player, seat) => ({
      seat,
      player,
      rank: player ? player.rank : 0,
      amountPaise: player && byRank[player.rank] !== undefined ? byRank[player.rank] : 0,
    }));
    this.status = 'ended';
    if (this.hooks.onEnd) this.hooks.onEnd(this, results.filter((result) => result.player));
    this.send(this.inPlay(), 'end_game', {
      room: this.room,
      ...this.diceReveal(),
      game_data: results.map((result) => ({
        player_index: result.seat,
        rank: result.rank,
        amount: result.amountPaise / 100,
        name: result.player ? result.player.name : '',
        numeric_id: result.player ? result.player.numericId : 0,
      })),
    });
    this.close('ended');
  }

  // ---- what clients are shown ------------------------------------------------------------

  // The commitment to the dice seed, from the start of the game on (a seed set for a waiting
  // table in test mode may still change before).
  diceCommitment() {
    if (this.status === 'waiting' || !this.dice.commitment) return {};
    return { dice_commitment: this.dice.commitment };
  }

  // At the end: the seed itself, and how many rolls the game made, so that a player can tell a
  // roll he never saw from one the server skipped.
  diceReveal() {
    if (!this.dice.seedHex) return {};
    return { dice_seed: this.dice.seedHex, roll_count: this.rollCount };
  }

  tokenList() {
    return this.seats.filter(Boolean).map((player) => ({ user_id: String(player.numericId), tokens: player.tokens.slice() }));
  }

  userEntry(seat) {
    const player = this.seats[seat];
    if (!player) {
      return {
        name: '', id: '', numeric_id: '', profile_pic: '', position: seat, is_active: false, is_done: false,
        is_left: false, six_rolled: 0, rank: 0, tokens: [-1, -1, -1, -1], life: MAX_LIFE, agora_token: '',
      };
    }
    return {
      name: player.name,
      id: String(player.numericId),
      numeric_id: String(player.numericId),
      profile_pic: player.profilePic,
      position: seat,
      is_active: true,
      is_done: player.isDone,
      is_left: player.isLeft,
      six_rolled: 0,
      rank: player.rank,
      tokens: player.tokens.slice(),
      life: player.life,
      agora_token: '',
    };
  }

  secondsLeft(deadline) {
    return Math.max(0, Math.ceil((deadline - this.clock.now()) / 1000));
  }

  // The table snapshot; `position` is the receiver's seat in join replies and the seat in turn
  // in "startGame".
  snapshot(position) {
    const started = this.status !== 'waiting';
    let turnType = '';
    if (this.phase === 'roll') turnType = 'roll';
    if (this.phase === 'move') turnType = 'move';
    return {
      status: 1,
      message: '',
      table: {
        room: this.room,
        created_by: String(this.createdBy),
        room_fee: this.feePaise / 100,
        no_of_players: this.size,
        users: [0, 1, 2, 3].map((seat) => this.userEntry(seat)),
        current_turn: this.current < 0 ? 0 : this.current,
        players_done: this.seats.filter((player) => player && player.isDone).length,
        players_won: this.nextRank - 1,
        room_type: this.roomType,
      },
      position,
      turn_start_at: this.phase ? this.secondsLeft(this.phaseStartedAt + this.timing.turnMs) : 0,
      dice: 0,
      game_started: started,
      current_turn_type: turnType,
      // 0 would mean the client's default wait, so a wait about to end is sent as 1.
      timerStart: started ? 0 : Math.max(1, this.secondsLeft(this.waitDeadline)),
      agora_token: '',
      ...this.diceCommitment(),
    };
  }

  // The rejoin reply. In a roll phase the client drops the last queued value (the slot of the
  // roll to come), so the queue goes out with a 0 in that place.
  rejoinSnapshot(seat) {
    const reply = this.snapshot(seat);
    reply.dices_rolled = this.phase === 'roll' ? [...this.queue, 0] : this.queue.slice();
    if (this.status !== 'waiting') {
      reply.dice_rolls = this.rollHistory.map((packed, index) => {
        const roll = { roll_number: index + 1, position: (packed >> 3) & 7, dice_value: packed & 7 };
        if (packed & 64) roll.scripted = true;
        return roll;
      });
    }
    return reply;
  }
}

module.exports = { Table, MAX_LIFE, SEATS_BY_SIZE, PRIZE_SHARES };
