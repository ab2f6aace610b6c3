'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const rules = require('../src/rules');

test('movability needs an exact throw home and a 1 or 6 to enter', () => {
  const cases = [
    [-1, 1, true], [-1, 6, true], [-1, 3, false], [50, 6, true], [51, 6, false], [55, 1, true],
    [55, 2, false], [56, 1, false], [0, 5, true], [20, 0, false], [20, 7, false],
  ];
  for (const [index, value, expected] of cases) {
    assert.equal(rules.canMove(index, value), expected, `token at ${index} by ${value}`);
  }
});

test('a token from home lands on its start cell whatever the value', () => {
  assert.equal(rules.destination(-1, 1), 0);
  assert.equal(rules.destination(-1, 6), 0);
  assert.equal(rules.destination(10, 6), 16);
});

test('safe cells are the starts, the cells eight after them, and the home column', () => {
  for (const index of [0, 8, 13, 21, 26, 34, 39, 47, 51, 55, 56]) assert.ok(rules.isSafe(index), `${index}`);
  for (const index of [1, 7, 9, 12, 14, 50]) assert.ok(!rules.isSafe(index), `${index}`);
});

test('seats share the ring a quarter apart', () => {
  assert.equal(rules.ringCell(0, 13), rules.ringCell(1, 0));
  assert.equal(rules.ringCell(3, 50), (39 + 50) % 52);
  assert.equal(rules.ringCell(2, 30), rules.ringCell(0, 4));
});

function boards(entries) {
  const result = [null, null, null, null];
  for (const [seat, tokens] of Object.entries(entries)) result[seat] = tokens;
  return result;
}

test('capture picks the highest seat with a lone token and spares blocks and safe cells', () => {
  // Seat 0 path 30 is ring 30: seat 1 path 17 and seat 3 path 43 are the same ring cell.
  const crowded = boards({ 0: [30, -1, -1, -1], 1: [17, -1, -1, -1], 3: [43, -1, -1, -1] });
  assert.deepEqual(rules.captureVictim(crowded, 0, 30), { seat: 3, token: 0 });

  const block = boards({ 0: [30, -1, -1, -1], 2: [4, 4, -1, -1] });
  assert.equal(rules.captureVictim(block, 0, 30), null);

  const blockAndLone = boards({ 0: [30, -1, -1, -1], 1: [17, -1, -1, -1], 2: [4, 4, -1, -1] });
  assert.deepEqual(rules.captureVictim(blockAndLone, 0, 30), { seat: 1, token: 0 });

  // Ring 13 is seat 1's start: safe for everyone.
  const onSafe = boards({ 0: [13, -1, -1, -1], 1: [0, -1, -1, -1] });
  assert.equal(rules.captureVictim(onSafe, 0, 13), null);

  const ownOnly = boards({ 0: [30, 30, -1, -1] });
  assert.equal(rules.captureVictim(ownOnly, 0, 30), null);
});

test('tokens in a home column or at home are never captured', () => {
  const homeColumn = boards({ 0: [5, -1, -1, -1], 1: [-1, 52, -1, -1] });
  assert.equal(rules.captureVictim(homeColumn, 0, 5), null);
  assert.ok(rules.hasAnyMove([-1, -1, -1, 50], [6]));
  assert.ok(!rules.hasAnyMove([-1, -1, -1, 54], [3]));
});
