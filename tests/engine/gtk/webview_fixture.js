'use strict';
// Starts the stand-in web API in test mode on free loopback ports with one account, plus a few
// pages of the test's own, and prints their addresses as one JSON line. Stops when its standard
// input closes, so a test that dies takes it along.
const http = require('http');
const path = require('path');

const root = process.argv[2];
const { startServers } = require(path.join(root, 'server', 'src', 'main.js'));

const PAGES = {
  '/to-other-scheme': '<script>location.href="market://details?id=tolvani";</script><p>leaving</p>',
  '/to-unknown-message': '<script>location.href="tolvani://hello";</script><p>unknown message</p>',
  '/ends-with-sucess': '<p>paid</p><script>setTimeout(function(){location.href="tolvani://sucess";},50);</script>',
  '/to-intent': '<meta http-equiv="refresh" content="0;url=intent://scan#Intent;end"><p>refresh</p>',
};

async function main() {
  const servers = await startServers({ testMode: true, apiPort: 0, socketPort: 0, db: ':memory:', log: false });
  const user = servers.store.createUser({ name: 'Web View Test', mobile: '9000000042' });
  const pages = http.createServer((req, res) => {
    const body = PAGES[req.url];
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><html><body>${body || 'not found'}</body></html>`);
  });
  await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
  const pagesUrl = `http://127.0.0.1:${pages.address().port}/`;
  process.stdout.write(`${JSON.stringify({ deposit: `${servers.apiUrl}testtxn/${servers.store.numericId(user)}`, pages: pagesUrl })}\n`);
  process.stdin.resume();
  process.stdin.on('end', async () => {
    pages.close();
    await servers.close();
    process.exit(0);
  });
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
