'use strict';
// The deposit page as the app's web view sees it: a real headless Chromium loads it, a user
// picks an amount and pays or cancels, and the page ends by navigating to the app's message
// scheme. The browser is the system's own (Debian's chromium, or TOLVANI_CHROMIUM); none is
// downloaded.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestServers, post, createUser, assertMoneyConserved } = require('./support/peers');
const { MESSAGE_SCHEME } = require('../src/deposit_page');

const NAVIGATION_DEADLINE_MS = 10000;
const LAUNCH_ARGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

function chromiumPath() {
  if (process.env.TOLVANI_CHROMIUM) return process.env.TOLVANI_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

// The browser, or the reason there is none; a missing browser skips the test rather than failing it.
async function launchBrowser() {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch {
    return { reason: 'playwright-core is not installed (run scripts/install-deps.sh)' };
  }
  const executablePath = chromiumPath();
  if (!executablePath) return { reason: 'no chromium on PATH and TOLVANI_CHROMIUM is not set (run scripts/install-deps.sh)' };
  try {
    return { browser: await chromium.launch({ executablePath, args: LAUNCH_ARGS }) };
  } catch (error) {
    return { reason: `chromium at ${executablePath} does not start: ${error.message.split('\n')[0]}` };
  }
}

// The first navigation to the message scheme. The browser cannot open that scheme, so the
// navigation request is the last thing the page does.
function messageNavigation(page) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${MESSAGE_SCHEME} navigation within ${NAVIGATION_DEADLINE_MS} ms`)),
      NAVIGATION_DEADLINE_MS);
    page.on('request', (request) => {
      if (request.isNavigationRequest() && request.url().startsWith(MESSAGE_SCHEME)) {
        clearTimeout(timer);
        resolve(request.url());
      }
    });
  });
}

async function mainWallet(servers, user) {
  const reply = await post(servers, '/auto_login', { token: user.token });
  assert.equal(reply.status, 1, reply.message);
  return reply.data.main_wallet;
}

test('deposit page in headless Chromium', async (t) => {
  const { browser, reason } = await launchBrowser();
  if (!browser) {
    t.skip(reason);
    return;
  }
  const servers = await startTestServers();
  t.after(async () => {
    await browser.close();
    await servers.close();
  });
  t.afterEach(() => assertMoneyConserved(servers));

  // Opens the user's deposit page with the page's clock under the test's control, so the
  // result page's delayed redirect is run at once instead of waited for.
  async function openDepositPage(st, user) {
    const context = await browser.newContext();
    st.after(() => context.close());
    const page = await context.newPage();
    await page.clock.install();
    const ended = messageNavigation(page);
    await page.goto(`${servers.apiUrl}testtxn/${user.numeric_id}`);
    return { page, ended };
  }

  async function followResult(page, ended) {
    await page.waitForSelector('body[data-message]');
    await page.clock.runFor(5000);
    return ended;
  }

  await t.test('paying a picked amount ends at the success message and credits exactly that amount', async (st) => {
    const user = await createUser(servers, { money: 30 });
    const before = await mainWallet(servers, user);
    const { page, ended } = await openDepositPage(st, user);
    await page.getByRole('button', { name: '200', exact: true }).click();
    assert.equal(await page.locator('#amount').inputValue(), '200');
    await page.getByRole('button', { name: 'Pay', exact: true }).click();
    assert.equal(await followResult(page, ended), `${MESSAGE_SCHEME}sucess`);
    assert.equal(await mainWallet(servers, user), before + 200);
  });

  await t.test('cancelling ends at the cancel message and credits nothing', async (st) => {
    const user = await createUser(servers, { money: 30 });
    const before = await mainWallet(servers, user);
    const { page, ended } = await openDepositPage(st, user);
    await page.getByRole('button', { name: '500', exact: true }).click();
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    assert.equal(await followResult(page, ended), `${MESSAGE_SCHEME}cancel`);
    assert.equal(await mainWallet(servers, user), before);
  });
});
