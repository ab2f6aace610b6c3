'use strict';
// Dice that every player can check after the game. Each table draws a secret seed; when the game
// starts it sends the seed's SHA-256 digest (the commitment), and it reveals the seed at the end.
// Roll n of the table is derived from the seed alone, so once the commitment is out the server can
// no longer choose any value: anyone holding the seed recomputes every roll and compares.
//
//   roll n = first byte b < 252 of HMAC-SHA-256(seed, "<room>:<n>:<block>") for block 0, 1, ...,
//            mapped to b % 6 + 1
//
// 252 is the largest multiple of 6 that fits a byte; bytes above it are skipped rather than
// folded in, since folding would make 1..4 likelier than 5 and 6.
const crypto = require('node:crypto');

const SEED_BYTES = 32;
const ACCEPT_BELOW = 252;

function rollFromSeed(seed, room, rollNumber) {
  for (let block = 0; ; block += 1) {
    const mac = crypto.createHmac('sha256', seed).update(`${room}:${rollNumber}:${block}`).digest();
    for (const byte of mac) if (byte < ACCEPT_BELOW) return (byte % 6) + 1;
  }
}

function commitmentOf(seed) {
  return crypto.createHash('sha256').update(seed).digest('hex');
}

function isSeedHex(text) {
  return typeof text === 'string' && /^[0-9a-f]{64}$/i.test(text);
}

// The dice of one table. `script` (test mode only) gives values to use before the derived ones;
// those rolls are marked as scripted wherever they are sent, so that no client takes them for
// checked ones.
class TableDice {
  constructor({ room, seed = crypto.randomBytes(SEED_BYTES), script = [] }) {
    this.room = room;
    this.seed = Buffer.from(seed);
    this.script = script.filter((value) => Number.isInteger(value) && value >= 1 && value <= 6);
    this.scripted = new Set();
  }

  get commitment() {
    return commitmentOf(this.seed);
  }

  get seedHex() {
    return this.seed.toString('hex');
  }

  // The value of roll `rollNumber` (1, 2, ... in the order the table rolls).
  next(rollNumber) {
    if (this.script.length > 0) {
      this.scripted.add(rollNumber);
      return this.script.shift();
    }
    return rollFromSeed(this.seed, this.room, rollNumber);
  }

  wasScripted(rollNumber) {
    return this.scripted.has(rollNumber);
  }

  // A new script replaces what is left of the old one.
  setScript(values) {
    this.script = values.filter((value) => Number.isInteger(value) && value >= 1 && value <= 6);
  }

  // What a restarted server needs to go on with the same rolls: the seed itself (the store is
  // the server's own), what is left of a script and which rolls were scripted.
  toState() {
    return { seed: this.seedHex, script: this.script.slice(), scripted: [...this.scripted] };
  }

  static fromState(room, state) {
    if (!state || !isSeedHex(state.seed)) throw new Error(`table ${room}: stored dice without a seed`);
    const dice = new TableDice({ room, seed: Buffer.from(state.seed, 'hex'), script: Array.isArray(state.script) ? state.script : [] });
    for (const rollNumber of Array.isArray(state.scripted) ? state.scripted : []) {
      if (Number.isSafeInteger(rollNumber)) dice.scripted.add(rollNumber);
    }
    return dice;
  }
}

module.exports = { TableDice, rollFromSeed, commitmentOf, isSeedHex, SEED_BYTES };
