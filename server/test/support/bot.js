'use strict';
// A player that answers every roll and move phase of its own seat at once, moving the first
// token (in token order) that can use the first usable queued value. It keeps its own copy of
// the board from the server's messages, as a client does.
const rules = require('../../src/rules');

class Bot {
  // peer: a signed-in Peer; onEmit(kind, room, seat), onRelay(kind, room, fromSeat, toSeat) and
  // onRollAck(reply) are optional probes.
  constructor(peer, { onEmit = () => {}, onRelay = () => {}, onRollAck = () => {} } = {}) {
    this.peer = peer;
    this.onEmit = onEmit;
    this.onRelay = onRelay;
    this.onRollAck = onRollAck;
    this.room = null;
    this.seat = -1;
    this.boards = [[-1, -1, -1, -1], [-1, -1, -1, -1], [-1, -1, -1, -1], [-1, -1, -1, -1]];
    this.seatOfUser = new Map();
    this.refusals = [];
    // The acknowledgements of this bot's own rolls, as a client would record them.
    this.rollAcks = [];
    this.moves = 0;
    this.finished = new Promise((resolve) => {
      this.resolveFinished = resolve;
    });
    const socket = peer.socket;
    socket.on('startGame', (snapshot) => this.started(snapshot));
    socket.on('make_diceroll', (payload) => {
      if (payload.room !== this.room) return;
      for (const entry of payload.tokens) {
        const seat = this.seatOfUser.get(entry.user_id);
        if (seat !== undefined) this.boards[seat] = entry.tokens.slice();
      }
      if (payload.position === this.seat) this.roll();
    });
    socket.on('make_move', (payload) => {
      if (payload.room === this.room && payload.position === this.seat) this.move(payload.dices_rolled);
    });
    socket.on('dice_rolled', (payload) => {
      if (payload.room === this.room) this.onRelay('dice_rolled', this.room, payload.position, this.seat);
    });
    socket.on('move_made', (payload) => {
      if (payload.room !== this.room) return;
      this.onRelay('move_made', this.room, payload.player_index, this.seat);
      const board = this.boards[payload.player_index];
      board[payload.token_index] = rules.destination(board[payload.token_index], payload.dice_value);
    });
    socket.on('token_killed', (payload) => {
      if (payload.room !== this.room) return;
      for (const dead of payload.dead_tokens) this.boards[dead.user][dead.token] = -1;
    });
    socket.on('end_game', (payload) => {
      if (payload.room === this.room) this.resolveFinished(payload);
    });
  }

  // Takes the seat from a join reply. "startGame" follows the last player's join reply at once,
  // so it may have arrived before the reply's promise let this run.
  seated(reply) {
    this.room = reply.table.room;
    this.seat = reply.position;
    const early = this.peer.events.find((entry) => entry.event === 'startGame' && entry.payload.table.room === this.room);
    if (early) this.started(early.payload);
  }

  started(snapshot) {
    if (snapshot.table.room !== this.room || this.hasStarted) return;
    this.hasStarted = true;
    snapshot.table.users.forEach((user, seat) => {
      if (user.is_active) this.seatOfUser.set(user.id, seat);
      this.boards[seat] = user.tokens.slice();
    });
    if (snapshot.position === this.seat) this.roll();
  }

  roll() {
    this.onEmit('dice_rolled', this.room, this.seat);
    this.peer.socket.emit('dice_rolled', { room: this.room, pending_dices: '[]' }, (reply) => {
      if (reply.status !== 1) this.refusals.push(reply.message);
      else this.rollAcks.push(reply);
      this.onRollAck(reply);
    });
  }

  move(queue) {
    const tokens = this.boards[this.seat];
    for (const value of queue) {
      const token = tokens.findIndex((index) => rules.canMove(index, value));
      if (token < 0) continue;
      this.onEmit('move_made', this.room, this.seat);
      this.moves += 1;
      this.peer.socket.emit('move_made', {
        room: this.room, player_index: String(this.seat), token_index: String(token), dice_value: String(value),
        skip_turn: 'False', pending_dices: JSON.stringify(queue),
      }, (reply) => {
        if (reply.status === 1) tokens[token] = rules.destination(tokens[token], value);
        else this.refusals.push(reply.message);
      });
      return;
    }
  }
}

module.exports = { Bot };
