'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { parseOptions } = require('../src/main');

test('flags override the environment', () => {
  const options = parseOptions(['--api-port', '5000', '--test-mode', '--db=/tmp/x.sqlite', '--maintenance', '--maintenance-note', 'Soon'],
    { TOLVANI_API_PORT: '4000', TOLVANI_SOCKET_PORT: '4300', TOLVANI_VERSION_CODE: '9' });
  assert.deepEqual(options, {
    apiPort: 5000, socketPort: 4300, versionCode: 9, testMode: true, db: '/tmp/x.sqlite', maintenance: true, maintenanceNote: 'Soon',
  });
});

test('bad options are refused with the usage', () => {
  for (const argv of [['--nope'], ['--api-port'], ['--api-port', 'abc'], ['--turn-seconds', '-1']]) {
    assert.throws(() => parseOptions(argv, {}), /usage|invalid|needs a value/, argv.join(' '));
  }
});
