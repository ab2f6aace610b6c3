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

function head(title) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title><style>${STYLE}</style></head>`;
}

// The amount form. On the test page the account is named in full; on the signed-in page
// (`codeSent`) the form also takes the code that was sent to the account's number.
function depositPage({ numericId, name, mainWallet, codeSent = false }) {
  const buttons = AMOUNTS.map((amount) => `<button type="button" onclick="pick(${amount})">${amount}</button>`).join('');
  const account = codeSent
    ? `<p>Account ${escapeHtml(numericId)}: enter the code sent to the account's mobile number</p>
<p><input name="otp" inputmode="numeric" autocomplete="one-time-code" placeholder="Code" required></p>`
    : `<p>Account ${escapeHtml(numericId)} (${escapeHtml(name)}), main balance ${escapeHtml(mainWallet)}</p>`;
  return `${head('Add cash')}
<body>
<h2>Add cash</h2>
<form method="post" action="/testtxn/${escapeHtml(numericId)}">
${account}
<div class="amounts">${buttons}</div>
<p><input id="amount" name="amount" inputmode="decimal" placeholder="Amount" required></p>
<p><button class="pay" name="action" value="pay">Pay</button>
<button class="fail" name="action" value="fail">Fail payment</button>
<button class="cancel" name="action" value="cancel" formnovalidate>Cancel</button></p>
</form>
<script>function pick(amount){document.getElementById('amount').value=amount;}</script>
</body></html>`;
}

// Sign-in before any payment: a code goes to the account's number. Nobody has signed in yet,
// so the page shows nothing of the number.
function depositSignInPage({ numericId, message = '' }) {
  return `${head('Add cash')}
<body>
<h2>Add cash</h2>
<p>Sign in to add cash to account ${escapeHtml(numericId)}: we send a code to the account's mobile number.</p>
${message ? `<p class="note">${escapeHtml(message)}</p>` : ''}
<form method="post" action="/testtxn/${escapeHtml(numericId)}">
<p><button class="pay" name="action" value="send_code">Send code</button>
<button class="cancel" name="action" value="cancel">Cancel</button></p>
</form>
</body></html>`;
}

// The page of a password reset link: the new password, twice.
function resetPasswordPage({ token, message = '' }) {
  return `${head('Reset password')}
<body>
<h2>Choose a new password</h2>
${message ? `<p class="note">${escapeHtml(message)}</p>` : ''}
<form method="post" action="/password_reset">
<input type="hidden" name="token" value="${escapeHtml(token)}">
<p><input type="password" name="new_password" placeholder="New password" minlength="6" maxlength="100" required></p>
<p><input type="password" name="repeat_password" placeholder="Repeat it" minlength="6" maxlength="100" required></p>
<p><button class="pay">Change password</button></p>
</form>
</body></html>`;
}

function messagePage(text) {
  return `${head('Tolvani')}
<body><p>${escapeHtml(text)}</p></body></html>`;
}

// `message` is one of "sucess", "failed", "cancel".
function depositResultPage(message, text) {
  const target = MESSAGE_SCHEME + message;
  return `${head('Payment')}
<body data-message="${escapeHtml(message)}">
<h2>${escapeHtml(text)}</h2>
<p><a href="${target}">Back to the game</a></p>
<script>setTimeout(function(){window.location.href=${JSON.stringify(target)};},1500);</script>
</body></html>`;
}

module.exports = { depositPage, depositSignInPage, depositResultPage, resetPasswordPage, messagePage, MESSAGE_SCHEME };
