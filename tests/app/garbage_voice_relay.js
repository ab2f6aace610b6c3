// A voice relay gone wrong, for the client's fault tests: it accepts the join, then sends every
// kind of garbage (text, empty and short frames, unknown kinds, audio that is not Opus, a frame
// over the client's size limit) and is closed by the client. The first line out is {"url": ...}.
'use strict';

const path = require('path');

const root = process.env.TOLVANI_SOURCE_DIR || path.join(__dirname, '..', '..');
const { WebSocketServer } = require(path.join(root, 'server', 'node_modules', 'ws'));

const server = new WebSocketServer({ host: '127.0.0.1', port: 0, path: '/voice' });
server.on('listening', () => process.stdout.write(`${JSON.stringify({ url: `ws://127.0.0.1:${server.address().port}/voice` })}\n`));
server.on('connection', (socket) => {
  socket.on('error', () => {});
  socket.once('message', () => {
    socket.send(Buffer.concat([Buffer.from([2]), Buffer.from('{"channel":"1","uid":5,"members":[7, -1, "x", 99999999999]}')]));
    socket.send('a text frame');
    socket.send(Buffer.alloc(0));
    socket.send(Buffer.from([3, 0, 0]));
    socket.send(Buffer.from([4, 1]));
    socket.send(Buffer.from([99, 1, 2, 3, 4, 5]));
    for (let i = 0; i < 50; i += 1) {
      const frame = Buffer.alloc(40 + (i % 30));
      for (let k = 0; k < frame.length; k += 1) frame[k] = (i * 131 + k * 71) % 256;
      frame[0] = 3;
      frame.writeUInt32BE(7 + (i % 20), 1);
      socket.send(frame);
    }
    setTimeout(() => socket.send(Buffer.alloc(4096, 3)), 100);
  });
});
process.stdin.on('data', () => {});
process.stdin.on('end', () => server.close(() => process.exit(0)));
