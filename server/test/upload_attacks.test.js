'use strict';
// Attacks through picture uploads: other content behind a PNG signature, filling the database,
// and holding the server's memory with unfinished uploads.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const net = require('node:net');
const path = require('node:path');
const zlib = require('node:zlib');
const { PNG } = require('pngjs');
const { startTestServers, post, createUser, tinyPng } = require('./support/peers');
const { decodePng } = require('../src/forms');
const { FakeClock } = require('./support/fake_clock');
const { LIMITS } = require('../src/limits');

// CRC-32 as PNG chunks use it (zlib's own is not in every Node version we run on).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG made of chunks given here, each with a right CRC unless `badCrc`.
function chunk(type, data, badCrc = false) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE((crc32(body) ^ (badCrc ? 1 : 0)) >>> 0);
  return Buffer.concat([length, body, crc]);
}

function header(width, height) {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data[8] = 8;
  data[9] = 6;
  return data;
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const END = chunk('IEND', Buffer.alloc(0));

function noisePng(width, height, seed) {
  const png = new PNG({ width, height });
  let state = seed;
  for (let i = 0; i < png.data.length; i += 1) {
    state = (state * 1103515245 + 12345) >>> 0;
    png.data[i] = state >>> 24;
  }
  return PNG.sync.write(png);
}

test('only a picture that decodes in full is stored, and pictures are served with nosniff', async (t) => {
  const good = tinyPng();
  const pixels = zlib.deflateSync(Buffer.alloc(2 * (1 + 2 * 4)));
  const cases = [
    ['a real picture', good, true],
    ['a PNG signature followed by HTML', Buffer.concat([SIGNATURE, Buffer.from('<html><script>alert(1)</script></html>')]), false],
    ['a real picture with HTML after its end', Buffer.concat([good, Buffer.from('<html><script>alert(1)</script></html>')]), false],
    ['a header and HTML in a chunk', Buffer.concat([SIGNATURE, chunk('IHDR', header(2, 2)), chunk('tEXt', Buffer.from('<html>')), END]), false],
    ['a wrong checksum', Buffer.concat([SIGNATURE, chunk('IHDR', header(2, 2)), chunk('IDAT', pixels, true), END]), false],
    ['pixel data cut short', Buffer.concat([SIGNATURE, chunk('IHDR', header(2, 2)), chunk('IDAT', pixels.subarray(0, 5)), END]), false],
    ['a sound but huge picture', Buffer.concat([SIGNATURE, chunk('IHDR', header(30000, 30000)), chunk('IDAT', pixels), END]), false],
    ['a GIF', Buffer.from('GIF89a\x01\x00\x01\x00'), false],
  ];
  const servers = await startTestServers();
  t.after(() => servers.close());
  const user = await createUser(servers);
  for (const [name, bytes, accepted] of cases) {
    assert.equal(Boolean(await decodePng(bytes)), accepted, name);
    const profile = await post(servers, '/profile_update', { token: user.token }, { profile_pic: bytes });
    const kyc = await post(servers, '/kyc_document', { token: user.token }, { document: bytes });
    assert.deepEqual([profile.status, kyc.status], accepted ? [1, 1] : [0, 0], name);
    if (!accepted) assert.equal(profile.message, 'The picture must be a PNG image');
  }
  const record = await post(servers, '/auto_login', { token: user.token });
  const served = await fetch(record.data.profilepic);
  assert.equal(served.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(served.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), good);
  const api = await fetch(`${servers.apiUrl}app_version`);
  assert.equal(api.headers.get('x-content-type-options'), 'nosniff');
});

test('replaced pictures are deleted and a day of uploads has a budget', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const servers = await startTestServers({ clock });
  t.after(() => servers.close());
  const user = await createUser(servers);
  const userId = servers.store.userByNumericId(user.numeric_id).id;
  const pictures = [noisePng(560, 560, 1), noisePng(560, 560, 2)];
  const size = pictures[0].length;
  assert.ok(size > 1024 * 1024 && size < 2 * 1024 * 1024, `picture of ${size} bytes`);
  const fits = Math.floor(LIMITS.uploadBytesPerDay / size);
  const statuses = [];
  const urls = [];
  for (let i = 0; i < 40; i += 1) {
    const reply = await post(servers, '/profile_update', { token: user.token }, { profile_pic: pictures[i % 2] });
    statuses.push(reply.status);
    if (reply.status === 1) urls.push(reply.data.profilepic);
    else assert.equal(reply.message, 'You have uploaded too many pictures today, please try again tomorrow');
    assert.equal(servers.store.pictureBytesOf(userId).count, 1, 'one picture kept whatever was uploaded');
  }
  assert.deepEqual(statuses, [...Array(fits).fill(1), ...Array(40 - fits).fill(0)]);
  assert.ok(servers.store.pictureBytesOf(userId).total <= 2 * 1024 * 1024);
  assert.equal((await fetch(urls[0])).status, 404, 'a replaced picture is gone');
  assert.equal((await fetch(urls.at(-1))).status, 200);
  assert.equal((await post(servers, '/kyc_document', { token: user.token }, { document: pictures[0] })).status, 0, 'the budget covers documents too');
  clock.advance(24 * 3600 * 1000);
  assert.equal((await post(servers, '/kyc_document', { token: user.token }, { document: pictures[0] })).status, 1, 'a new day, a new budget');

  const tooLarge = Buffer.concat([pictures[0], pictures[1]]);
  assert.equal((await post(servers, '/profile_update', { token: user.token }, { profile_pic: tooLarge })).message, 'Image size should be less then 2 MB.');
});

// Starts a multipart upload that sends its first part and then stalls. Resolves with the
// socket once the server holds the upload open; `closed` resolves to what the server sent.
function stalledUpload(servers, token) {
  return new Promise((resolve) => {
    const socket = net.connect(servers.apiPort, '127.0.0.1');
    let received = '';
    const closed = new Promise((done) => {
      socket.on('data', (data) => { received += data; });
      socket.on('close', () => done(received));
      socket.on('error', () => {});
    });
    socket.on('connect', () => {
      const boundary = 'xyzzy';
      const start = `--${boundary}\r\nContent-Disposition: form-data; name="token"\r\n\r\n${token}\r\n`
        + `--${boundary}\r\nContent-Disposition: form-data; name="profile_pic"; filename="pic.png"\r\nContent-Type: image/png\r\n\r\n`;
      socket.write(`POST /profile_update HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=${boundary}\r\n`
        + `Content-Length: ${5 * 1024 * 1024}\r\n\r\n${start}`);
      socket.write(Buffer.alloc(256 * 1024, 7), () => resolve({ socket, closed }));
    });
  });
}

test('unfinished uploads go to disk, are capped per address, and time out', async (t) => {
  const clock = new FakeClock(Date.UTC(2026, 0, 1));
  const uploadDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvani-uploads-'));
  t.after(() => fs.rmSync(uploadDir, { recursive: true, force: true }));
  const servers = await startTestServers({ clock, uploadDir });
  t.after(() => servers.close());
  const user = await createUser(servers);
  const openFiles = () => fs.readdirSync('/proc/self/fd').length;
  const filesBefore = openFiles();
  const stalled = [];
  for (let i = 0; i < LIMITS.uploadsPerAddress; i += 1) stalled.push(await stalledUpload(servers, user.token));
  const onDisk = async () => {
    for (let i = 0; i < 100; i += 1) {
      const files = fs.readdirSync(uploadDir);
      const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(uploadDir, file)).size, 0);
      if (files.length === LIMITS.uploadsPerAddress && bytes >= LIMITS.uploadsPerAddress * 200 * 1024) return files.length;
      await new Promise((resolve) => setImmediate(resolve));
    }
    return fs.readdirSync(uploadDir).length;
  };
  assert.equal(await onDisk(), LIMITS.uploadsPerAddress, 'each unfinished upload is a file on disk');
  const refused = await post(servers, '/profile_update', { token: user.token }, { profile_pic: tinyPng() });
  assert.equal(refused.message, 'Too many uploads at once, please wait for the others to finish');

  clock.advance(LIMITS.bodyDeadlineMs);
  for (const { closed } of stalled) await closed;
  for (let i = 0; i < 100 && fs.readdirSync(uploadDir).length > 0; i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.deepEqual(fs.readdirSync(uploadDir), [], 'cut-off uploads leave no files');
  for (let i = 0; i < 100 && openFiles() > filesBefore; i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.ok(openFiles() <= filesBefore, 'nor open descriptors');
  const accepted = await post(servers, '/profile_update', { token: user.token }, { profile_pic: tinyPng() });
  assert.equal(accepted.status, 1, 'the places are free again');
});

test('open web connections per address are capped', async (t) => {
  const servers = await startTestServers({ limits: { ...require('../src/limits').TEST_LIMITS, httpConnectionsPerAddress: 2 } });
  const sockets = [];
  t.after(async () => {
    for (const socket of sockets) socket.destroy();
    await servers.close();
  });
  const open = () => new Promise((resolve) => {
    const socket = net.connect(servers.apiPort, '127.0.0.1');
    sockets.push(socket);
    socket.on('error', () => {});
    socket.on('connect', () => resolve(socket));
  });
  const held = [await open(), await open()];
  const extra = await open();
  await new Promise((resolve) => extra.on('close', resolve));
  const reply = await new Promise((resolve) => {
    let text = '';
    held[0].on('data', (data) => {
      text += data;
      if (text.includes('"status"')) resolve(text);
    });
    held[0].write('GET /app_version HTTP/1.1\r\nHost: x\r\n\r\n');
  });
  assert.match(reply, /^HTTP\/1\.1 200/);
});

test('two sign-ups for one number at once, each with a picture to decode: one account, one refusal', async (t) => {
  const servers = await startTestServers();
  t.after(() => servers.close());
  const fields = (username) => ({ mobile_no: '9876500001', name: 'Twin', username, email: '', referral_code: '' });
  const replies = await Promise.all(['twin1', 'twin2'].map((username) => post(servers, '/signup', fields(username), { profile_pic: tinyPng(40, 40) })));
  assert.deepEqual(replies.map((reply) => reply.status).sort(), [0, 1]);
  assert.deepEqual(replies.filter((reply) => reply.status === 0).map((reply) => reply.message), ['This mobile number is already registered']);
});
