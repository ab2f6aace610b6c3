'use strict';
// Board rules the match server enforces. Path indices: -1 home, 0..50 shared track,
// 51..55 the seat's own home column, 56 finished.

const HOME = -1;
const FINISH = 56;
const RING_CELLS = 52;
const LAST_TRACK_INDEX = 50;
const TRACK_SAFE = new Set([0, 8, 13, 21, 26, 34, 39, 47]);

// Seats sit a quarter of the ring apart in turn order, so seat s enters at ring cell 13 * s.
function ringCell(seat, index) {
  return (seat * 13 + index) % RING_CELLS;
}

function isSafe(index) {
  return TRACK_SAFE.has(index) || index > LAST_TRACK_INDEX;
}

function canMove(index, value) {
  if (!Number.isInteger(value) || value < 1 || value > 6) return false;
  if (index === FINISH) return false;
  if (index === HOME) return value === 1 || value === 6;
  return index + value <= FINISH;
}

// Where a token lands: a token at home enters on its start cell whatever the value.
function destination(index, value) {
  return index === HOME ? 0 : index + value;
}

function hasAnyMove(tokens, queue) {
  return tokens.some((index) => queue.some((value) => canMove(index, value)));
}

// The token a seat captures by arriving on its own path index `index`: among the other seats,
// the highest-numbered seat with exactly one token on that ring cell loses its token (the first
// such token in token order). Safe cells and blocks of two or more are never captured.
// `boards` is an array indexed by seat of 4-element token arrays, or null for seats not in play.
function captureVictim(boards, moverSeat, index) {
  if (index === HOME || isSafe(index)) return null;
  const cell = ringCell(moverSeat, index);
  for (let seat = boards.length - 1; seat >= 0; seat -= 1) {
    if (seat === moverSeat || !boards[seat]) continue;
    const here = [];
    boards[seat].forEach((other, token) => {
      if (other >= 0 && other <= LAST_TRACK_INDEX && ringCell(seat, other) === cell) here.push(token);
    });
    if (here.length === 1) return { seat, token: here[0] };
  }
  return null;
}

module.exports = { HOME, FINISH, ringCell, isSafe, canMove, destination, hasAnyMove, captureVictim };
