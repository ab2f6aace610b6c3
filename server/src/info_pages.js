'use strict';
// The game's Help and Terms pages, served as plain pages for the in-app web view and the
// browser. Static text: nothing of a request goes into them.

const STYLE = `body{font-family:sans-serif;margin:0;padding:20px 24px;background:#1d2a57;color:#fff;line-height:1.5}
h1{color:#ffd54a;font-size:26px}h2{color:#ffd54a;font-size:20px;margin-top:24px}li{margin:6px 0}`;

function page(title, body) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title}</title><style>${STYLE}</style></head>
<body><h1>${title}</h1>
${body}
</body></html>
`;
}

const HELP = page('Help', `<h2>Playing</h2>
<ul>
<li>Each player has four tokens at home. A six brings a token out onto the board; a six also gives another roll.</li>
<li>Tap the dice to roll, then tap the token you want to move. Tokens move round the board clockwise and then up their own coloured lane.</li>
<li>Landing on another player's token sends it home, except on the starred safe cells.</li>
<li>The first player to bring all four tokens to the centre wins.</li>
</ul>
<h2>Online rooms</h2>
<ul>
<li>Play Online seats you at a table with other players for the entry fee you choose; the winners share the prize.</li>
<li>A private room gives you a code to share; friends join with that code.</li>
<li>Each turn has a time limit. A turn that runs out costs a life; a player with no lives left is out of the match.</li>
<li>If the connection drops, the game takes you back to your table when it returns.</li>
</ul>
<h2>Wallet</h2>
<ul>
<li>Add Cash puts money in your main balance; winnings go to your win balance.</li>
<li>Only the win balance can be withdrawn, to a bank account or a payment app, once your identity document is checked.</li>
</ul>
<h2>Still stuck?</h2>
<p>Open Contact Us in the game's menu to write to us or chat with us.</p>`);

const TERMS = page('Terms and conditions', `<ol>
<li>You must be 18 or older to play for money, and play only where the law of your state allows it.</li>
<li>One account per person. The mobile number and e-mail address you give must be your own.</li>
<li>Entry fees are taken when a match starts; prizes are paid to the win balance when it ends. A match abandoned by the server is refunded.</li>
<li>Withdrawals need a checked identity document and go only to accounts in your own name.</li>
<li>Cheating, sharing accounts or playing together against others at one table closes the account; its balances may be held while we look into it.</li>
<li>We keep your account data to run the game and the wallet, and do not sell it.</li>
<li>These terms may change; the game shows the date of the last change here.</li>
</ol>`);

const PAGES = new Map([['/help', HELP], ['/terms', TERMS]]);

// The page at this path, or undefined.
function infoPage(path) {
  return PAGES.get(path);
}

module.exports = { infoPage };
