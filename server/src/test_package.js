'use strict';
// The app package that test mode offers for the update download: deterministic bytes of a chosen
// size, so the client's build can carry its digest, and the digest published beside it.

const crypto = require('node:crypto');

const DEFAULT_BYTES = 64 * 1024;
// A loopback test server still bounds what one request may ask it to send.
const MAX_BYTES = 64 * 1024 * 1024;
const PATTERN = Buffer.from('Tolvani test package. Not an installable app.\n');
// A whole number of patterns, so that every piece cut from its start continues the pattern.
const CHUNK = Buffer.alloc(PATTERN.length * Math.floor((64 * 1024) / PATTERN.length));
for (let i = 0; i < CHUNK.length; i += 1) CHUNK[i] = PATTERN[i % PATTERN.length];

// The size a request asks for, or null when it is not a whole number in range.
function packageSize(text) {
  if (text === null || text === undefined || text === '') return DEFAULT_BYTES;
  if (!/^\d{1,9}$/.test(text)) return null;
  const size = Number(text);
  return size >= 1 && size <= MAX_BYTES ? size : null;
}

// Byte `offset` of every package is PATTERN[offset % PATTERN.length].
function* pieces(size) {
  for (let offset = 0; offset < size; offset += CHUNK.length) yield CHUNK.subarray(0, Math.min(CHUNK.length, size - offset));
}

function packageDigest(size) {
  const hash = crypto.createHash('sha256');
  for (const piece of pieces(size)) hash.update(piece);
  return hash.digest('hex');
}

// Sends the package with its length up front, so the client can show progress, and waits for
// the socket to drain between pieces instead of queuing the whole package in memory.
async function sendPackage(res, size) {
  res.writeHead(200, {
    'Content-Type': 'application/vnd.android.package-archive', 'Content-Length': size, 'X-Content-Type-Options': 'nosniff',
  });
  for (const piece of pieces(size)) {
    if (res.destroyed) return;
    if (!res.write(piece)) await new Promise((resolve) => { res.once('drain', resolve); res.once('close', resolve); });
  }
  res.end();
}

module.exports = { packageSize, packageDigest, sendPackage, pieces, DEFAULT_BYTES, MAX_BYTES };
