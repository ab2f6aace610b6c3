'use strict';

const crypto = require('crypto');

// Test mode: gives an account a history long enough to scroll, made of the store's own money
// operations (deposits, fees held and paid out, referral sign-ups), so that every balance and
// the money check stay exactly as real play would leave them.

const MOST_GAMES = 2000;
const MOST_REFERRALS = 500;

function count(text, most) {
  if (!/^\d{1,5}$/.test(String(text || '0'))) return null;
  const value = Number(text || 0);
  return value <= most ? value : null;
}

function unusedMobile(store, base) {
  for (let n = base; ; n += 1) {
    const mobile = String(6000000000 + (n % 3999999999));
    if (!store.userByMobile(mobile)) return mobile;
  }
}

// games: matches of two with a seeded opponent, won and lost in turn, fees 10 to 50 rupees.
// referrals: accounts signed up with the user's code, every other one verified (bonus paid).
function seedHistory(store, user, { games, referrals }) {
  const run = store.db.transaction(() => {
    const opponent = store.createUser({ name: 'Practice Partner', mobile: unusedMobile(store, user.id * 7919) });
    for (let i = 0; i < games; i += 1) {
      const feePaise = 1000 * (1 + (i % 5));
      const room = `S${crypto.randomBytes(4).toString('hex').toUpperCase()}`;
      store.deposit(user.id, feePaise);
      store.deposit(opponent.id, feePaise);
      store.payFee(user.id, room, feePaise);
      store.payFee(opponent.id, room, feePaise);
      const userWins = i % 2 === 0;
      store.settleGame({
        room,
        roomType: 'public',
        feePaise,
        players: [
          { userId: user.id, seat: 0, rank: userWins ? 1 : 2, amountPaise: userWins ? 2 * feePaise : 0 },
          { userId: opponent.id, seat: 1, rank: userWins ? 2 : 1, amountPaise: userWins ? 0 : 2 * feePaise },
        ],
      });
    }
    for (let i = 0; i < referrals; i += 1) {
      const friend = store.createUser({ name: `Friend ${i + 1}`, mobile: unusedMobile(store, user.id * 104729 + i), referrer: user });
      if (i % 2 === 0) store.markMobileVerified(friend.id);
    }
  });
  run();
}

module.exports = { seedHistory, count, MOST_GAMES, MOST_REFERRALS };
