// A TCP proxy on a free loopback port in front of one target port, for tests that cut a
// connection the way a lost network does. The first line out is {"port": N}; then each command
// line in is answered by one JSON line out:
//
//   cut       closes every open connection at once and refuses new ones (closed on accept)
//   restore   accepts and forwards connections again
//   count     the number of open connections
//   quit
//
// Usage: node cut_proxy.js TARGET_PORT

'use strict';

const net = require('node:net');
const readline = require('node:readline');

const target = Number(process.argv[2]);
if (!Number.isInteger(target) || target <= 0 || target > 65535) {
  process.stdout.write(JSON.stringify({ ok: false, error: 'a target port is needed' }) + '\n');
  process.exit(1);
}

const open = new Set();
let cut = false;

const server = net.createServer((client) => {
  if (cut) {
    client.destroy();
    return;
  }
  const upstream = net.connect(target, '127.0.0.1');
  // Each frame goes on at once, as between the game and the server without the proxy. With
  // Nagle's algorithm a small write waits for the ACK of the one before, and the server delays
  // the ACK of a pong it does not answer: with the stand-in's frequent pings the next event then
  // sits in the proxy for tens of milliseconds, longer than a test step on the fast clock.
  client.setNoDelay(true);
  upstream.setNoDelay(true);
  const pair = { client, upstream };
  open.add(pair);
  const close = () => {
    open.delete(pair);
    client.destroy();
    upstream.destroy();
  };
  client.on('error', close);
  upstream.on('error', close);
  client.on('close', close);
  upstream.on('close', close);
  client.pipe(upstream);
  upstream.pipe(client);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const command = line.trim();
  if (command === 'cut') {
    cut = true;
    for (const pair of [...open]) {
      pair.client.destroy();
      pair.upstream.destroy();
    }
    open.clear();
    process.stdout.write(JSON.stringify({ ok: true }) + '\n');
  } else if (command === 'restore') {
    cut = false;
    process.stdout.write(JSON.stringify({ ok: true }) + '\n');
  } else if (command === 'count') {
    process.stdout.write(JSON.stringify({ ok: true, open: open.size }) + '\n');
  } else if (command === 'quit') {
    process.exit(0);
  } else if (command) {
    process.stdout.write(JSON.stringify({ ok: false, error: `unknown command ${command}` }) + '\n');
  }
});
lines.on('close', () => process.exit(0));
