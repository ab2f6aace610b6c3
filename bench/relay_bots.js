'use strict';
// Players for the relay benchmark, as bare Socket.IO clients (the stand-in's own test bots): each
// signs up, joins a public table of four with the given fee and plays its seat at once on every
// turn until "end_game". With --floor, each also stamps the monotonic time every "move_made" relay
// reaches it, first thing on arrival, and prints one line per relay:
//   recv-ns NS room ROOM seat S token T
//   node bench/relay_bots.js API_URL SOCKET_PORT COUNT FEE [--floor]
const path = require('node:path');
const support = path.join(__dirname, '..', 'server', 'test', 'support');
const { createUser, signedInPeer } = require(path.join(support, 'peers'));
const { Bot } = require(path.join(support, 'bot'));

async function main() {
  const [apiUrl, socketPort, count, fee, mode] = process.argv.slice(2);
  const servers = { apiUrl, socketPort: Number(socketPort) };
  const floor = mode === '--floor';
  const bots = [];
  for (let i = 0; i < Number(count); i += 1) {
    const user = await createUser(servers, { name: `bot${process.pid}n${i}`, money: 100 });
    const peer = await signedInPeer(servers, user);
    if (floor) {
      peer.socket.prependAny((event, payload) => {
        if (event !== 'move_made') return;
        const at = process.hrtime.bigint();
        process.stdout.write(`recv-ns ${at} room ${payload.room} seat ${payload.player_index} token ${payload.token_index}\n`);
      });
    }
    const bot = new Bot(peer);
    const reply = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '4', room_fee: String(fee) });
    if (reply.status !== 1) throw new Error(reply.message);
    bot.seated(reply);
    bots.push(bot);
  }
  await Promise.all(bots.map((bot) => bot.finished));
  process.stdout.write('done\n');
  for (const bot of bots) bot.peer.close();
}

main().then(() => process.exit(0), (error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
