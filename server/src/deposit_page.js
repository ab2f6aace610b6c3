'use strict';
// The deposit page shown in the app's web view. It ends by navigating to the web view's
// message scheme with one of the messages "sucess", "failed" or "cancel".
const MESSAGE_SCHEME = 'tolvani://';
const AMOUNTS = [20, 50, 100, 200, 500, 1000, 2500, 5000];

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

const STYLE = `body{font-family:sans-serif;margin:0;padding:24px;background:#1d2a57;color:#fff;text-align:center}
button,input{font-size:20px;margin:6px;padding:10px 16px;border-radius:8px;border:0}
.amounts button{background:#ffd54a;min-width:90px}.pay{background:#4caf50;color:#fff}
.fail{background:#e57373;color:#fff}.cancel{background:#9e9e9e;color:#fff}`;

function depositPage({ numericId, name, mainWallet }) {
  const buttons = AMOUNTS.map((amount) => `<button type="button" onclick="pick(${amount})">${amount}</button>`).join('');
  return `<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Add cash</title><style>${STYLE}</style></head>
<body>
<h2>Add cash</h2>
<p>Account ${escapeHtml(numericId)} (${escapeHtml(name)}), main balance ${escapeHtml(mainWallet)}</p>
<form method="post" action="/testtxn/${escapeHtml(numericId)}">
<div class="amounts">${buttons}</div>
<p><input id="amount" name="amount" inputmode="decimal" placeholder="Amount" required></p>
<p><button class="pay" name="action" value="pay">Pay</button>
<button class="fail" name="action" value="fail">Fail payment</button>
<button class="cancel" name="action" value="cancel" formnovalidate>Cancel</button></p>
</form>
<script>function pick(amount){document.getElementById('amount').value=amount;}</script>
</body></html>`;
}

// `message` is one of "sucess", "failed", "cancel".
function depositResultPage(message, text) {
  const target = MESSAGE_SCHEME + message;
  return `<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Payment</title><style>${STYLE}</style></head>
<body data-message="${escapeHtml(message)}">
<h2>${escapeHtml(text)}</h2>
<p><a href="${target}">Back to the game</a></p>
<script>setTimeout(function(){window.location.href=${JSON.stringify(target)};},1500);</script>
</body></html>`;
}

module.exports = { depositPage, depositResultPage, MESSAGE_SCHEME };
