'use strict';
// The limiters on their own, on a virtual clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Backoff, Concurrency, addressKey, waitText } = require('../src/limits');
const { EventBucket } = require('../src/match');
const { FakeClock } = require('./support/fake_clock');

const POLICY = { free: 2, baseMs: 1000, maxMs: 4000, lockAfter: 6, lockMs: 60000, maxLockMs: 100000, forgetMs: 3600000 };

test('backoff: free attempts, then growing delays up to the cap, then a lock that doubles', () => {
  const clock = new FakeClock();
  const backoff = new Backoff(clock, POLICY);
  // [attempts noted so far, wait expected before the next one, locked]
  const steps = [
    [0, 0, false], [1, 0, false], [2, 1000, false], [3, 2000, false], [4, 4000, false], [5, 4000, false], [6, 60000, true],
  ];
  for (const [noted, waitMs, locked] of steps) {
    assert.deepEqual(backoff.check('k'), { waitMs, locked }, `after ${noted} attempts`);
    clock.advance(waitMs);
    assert.deepEqual(backoff.check('k'), { waitMs: 0, locked: false });
    backoff.note('k');
  }
  // The lock ended before the last attempt above, which began a new count: five more make a
  // second lock in a row, twice as long but held at the longest lock.
  for (let i = 0; i < 5; i += 1) {
    clock.advance(backoff.check('k').waitMs);
    backoff.note('k');
  }
  assert.deepEqual(backoff.check('k'), { waitMs: 100000, locked: true });
  assert.deepEqual(backoff.check('other'), { waitMs: 0, locked: false }, 'keys are separate');
});

test('backoff: a quiet key is forgotten, a cleared one at once; the number of keys is bounded', () => {
  const clock = new FakeClock();
  const backoff = new Backoff(clock, POLICY, 3);
  for (let i = 0; i < 3; i += 1) backoff.note('a');
  assert.equal(backoff.check('a').waitMs, 2000);
  clock.advance(POLICY.forgetMs + 1);
  assert.deepEqual(backoff.check('a'), { waitMs: 0, locked: false });
  for (let i = 0; i < 3; i += 1) backoff.note('b');
  backoff.clear('b');
  assert.deepEqual(backoff.check('b'), { waitMs: 0, locked: false });
  for (const key of ['c', 'd', 'e', 'f']) backoff.note(key);
  assert.equal(backoff.entries.size, 3);
});

test('concurrency: places are counted per key and given back', () => {
  const places = new Concurrency(2);
  assert.deepEqual([places.acquire('x'), places.acquire('x'), places.acquire('x'), places.acquire('y')], [true, true, false, true]);
  places.release('x');
  assert.equal(places.acquire('x'), true);
  places.release('y');
  assert.equal(places.counts.has('y'), false);
});

test('addresses: IPv4 as it is, IPv6 by its /64', () => {
  const cases = [
    ['127.0.0.1', '127.0.0.1'],
    ['::ffff:10.1.2.3', '10.1.2.3'],
    ['2001:db8:1:2:aaaa:bbbb:cccc:dddd', '2001:db8:1:2::/64'],
    ['2001:db8:1:2::1', '2001:db8:1:2::/64'],
    ['2001:0db8:0001:0002:0:0:0:9', '2001:db8:1:2::/64'],
    ['2001:db8::1', '2001:db8:0:0::/64'],
    ['::1', '0:0:0:0::/64'],
    ['', ''],
  ];
  for (const [address, key] of cases) assert.equal(addressKey(address), key, address);
});

test('wait texts round up', () => {
  assert.deepEqual([1, 1001, 119000, 120001, 3600000].map(waitText), ['1 second', '2 seconds', '119 seconds', '3 minutes', '60 minutes']);
});

test('event bucket: a burst, then refusals, then a flood verdict; time refills it', () => {
  const clock = new FakeClock();
  const bucket = new EventBucket(clock, { perSecond: 10, burst: 5 });
  const verdicts = Array.from({ length: 11 }, () => bucket.take());
  assert.deepEqual(verdicts, ['ok', 'ok', 'ok', 'ok', 'ok', 'refused', 'refused', 'refused', 'refused', 'refused', 'flood']);
  clock.advance(300);
  assert.deepEqual([bucket.take(), bucket.take(), bucket.take(), bucket.take()], ['ok', 'ok', 'ok', 'refused']);
});
