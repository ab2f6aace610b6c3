'use strict';
// Plays one two-player match on stand-in servers of its own and writes the match log that the
// client at seat 0 would keep (the game's match log format: a header line, then every event and
// roll acknowledgement in the order it arrived). The game's own tests check such a log with its
// dice verifier, so the server's dice and the client's check are tested against each other.
//   node test/support/logged_match.js OUT.jsonl
const fs = require('node:fs');
const { startTestServers, createUser, signedInPeer } = require('./peers');
const { Bot } = require('./bot');

const DEADLINE_MS = 60000;

async function playLoggedMatch(outFile) {
  const servers = await startTestServers();
  const lines = [JSON.stringify({ format: 'tolvani-match-log', version: 1 })];
  const record = (kind, name, payload) => lines.push(JSON.stringify({ [kind]: name, payload }));
  const peers = [];
  try {
    const bots = [];
    for (let seat = 0; seat < 2; seat += 1) {
      const user = await createUser(servers, { money: 20 });
      const peer = await signedInPeer(servers, user);
      peers.push(peer);
      const logged = seat === 0;
      if (logged) peer.socket.onAny((event, payload) => record('event', event, payload));
      const bot = new Bot(peer, { onRollAck: (reply) => logged && record('ack', 'dice_rolled', reply) });
      const reply = await peer.emit('joinPublicTabel', { token: user.token, no_of_players: '2', room_fee: '10' });
      if (reply.status !== 1) throw new Error(reply.message);
      if (logged) lines.splice(1, 0, JSON.stringify({ ack: 'joinPublicTabel', payload: reply }));
      bot.seated(reply);
      bots.push(bot);
    }
    let timer;
    const deadline = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the match did not end in time')), DEADLINE_MS);
    });
    await Promise.race([Promise.all(bots.map((bot) => bot.finished)), deadline]).finally(() => clearTimeout(timer));
    fs.writeFileSync(outFile, `${lines.join('\n')}\n`);
  } finally {
    for (const peer of peers) peer.close();
    await servers.close();
  }
}

if (require.main === module) {
  playLoggedMatch(process.argv[2]).then(() => process.exit(0), (error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { playLoggedMatch };
