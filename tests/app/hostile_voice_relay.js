// A voice relay that floods, for the client's bound tests: it answers the join with a member list
// of 402 members, then sends audio as fast as the socket takes it: from the first 8 members far
// faster than anyone speaks, with sequence numbers that skip 3 each time (inviting concealment),
// and from every other member once. The Opus packet to send is given as hex on the command line,
// then optionally the number of flood rounds (8 frames each; default 2500), sent while the
// socket keeps its buffer under 1 MB. The first line out is {"url": ...}.
'use strict';

const path = require('path');

const root = process.env.TOLVANI_SOURCE_DIR || path.join(__dirname, '..', '..');
const { WebSocketServer } = require(path.join(root, 'server', 'node_modules', 'ws'));

const packet = Buffer.from(process.argv[2] || '', 'hex');
const members = Array.from({ length: 402 }, (_, i) => 1 + i);
const floodRounds = Number(process.argv[3] || 2500);

function audio(uid, sequence) {
  const header = Buffer.alloc(7);
  header[0] = 3;
  header.writeUInt32BE(uid, 1);
  header.writeUInt16BE(sequence & 0xffff, 5);
  return Buffer.concat([header, packet]);
}

const server = new WebSocketServer({ host: '127.0.0.1', port: 0, path: '/voice' });
server.on('listening', () => process.stdout.write(`${JSON.stringify({ url: `ws://127.0.0.1:${server.address().port}/voice` })}\n`));
server.on('connection', (socket) => {
  socket.on('error', () => {});
  socket.once('message', () => {
    socket.send(Buffer.concat([Buffer.from([2]), Buffer.from(JSON.stringify({ channel: '1', uid: 500, members }))]));
    for (const uid of members) socket.send(audio(uid, 1));
    let round = 1;
    const flood = () => {
      while (round <= floodRounds && socket.bufferedAmount < 1 << 20) {
        for (let m = 0; m < 8; m += 1) socket.send(audio(members[m], 1 + round * 4));
        round += 1;
      }
      if (round <= floodRounds && socket.readyState === socket.OPEN) setTimeout(flood, 1);
    };
    flood();
  });
});
process.stdin.on('data', () => {});
process.stdin.on('end', () => server.close(() => process.exit(0)));
