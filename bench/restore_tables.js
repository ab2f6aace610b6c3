'use strict';
// How long the match server takes at start to load its stored tables: N running four-player
// tables, each with 300 rolls behind it, are written to a database file, which a new store and
// match server then load. Prints one JSON line: tables, load_ms, bytes (the file with its log).
//   node bench/restore_tables.js [N] (default 1000)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const src = path.join(__dirname, '..', 'server', 'src');
const { Store } = require(path.join(src, 'store'));
const { MatchServer } = require(path.join(src, 'match'));
const { Table } = require(path.join(src, 'table'));
const { TableDice } = require(path.join(src, 'dice'));

const n = Number(process.argv[2] || 1000);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-restore-bench-'));
const file = path.join(folder, 'servers.sqlite');
let store = new Store(file);
const clock = { now: () => Date.now(), setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (h) => clearTimeout(h) };
const timing = { waitMs: 120000, turnMs: 30000, graceMs: 5000 };
const rolls = Array.from({ length: 300 }, (_, i) => (i % 4) * 8 + 1 + (i % 6));
store.atomically(() => {
  for (let i = 0; i < n; i += 1) {
    const room = String(100000 + i);
    // A table as it is stored mid-game; its own timers never run here.
    const t = new Table({ room, roomType: 'public', size: 4, feePaise: 1000, clock: { ...clock, setTimeout: () => 0, clearTimeout() {} }, timing, dice: new TableDice({ room }), send() {}, hooks: {} });
    for (const seat of [0, 1, 2, 3]) t.addPlayer({ userId: seat + 1, numericId: 11111 + seat, name: 'p' + seat, profilePic: '' }, seat);
    t.status = 'playing'; t.phase = 'move'; t.current = 1; t.queue = [6, 3]; t.rollHistory = rolls.slice(); t.rollCount = rolls.length;
    store.saveTableState(room, JSON.stringify({ table: t.toState(), owner: null, invitations: 0 }));
  }
});
store.close();
store = new Store(file);
const io = { on() {}, to() { return { emit() {} }; } };
const match = new MatchServer({ store, io, timing, clock, log: () => {}, pictureUrl: () => '' });
const t0 = process.hrtime.bigint();
const loaded = match.restoreTables();
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log(JSON.stringify({ tables: loaded, load_ms: Number(ms.toFixed(1)), bytes: fs.statSync(file).size + (fs.existsSync(file + '-wal') ? fs.statSync(file + '-wal').size : 0) }));
match.close();
store.close();
fs.rmSync(folder, { recursive: true, force: true });
process.exit(0);
