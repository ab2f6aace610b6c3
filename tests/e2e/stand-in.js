'use strict';
// Starts the stand-in web API and match server for one end-to-end test: free loopback ports, an
// in-memory database, test mode. Extra options come as one JSON argument. Prints the ports as one
// JSON line, then runs until its standard input closes (the test ending, or dying).
const { startServers } = require('../../server/src/main.js');

const extra = process.argv[2] ? JSON.parse(process.argv[2]) : {};
startServers({ host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false, ...extra })
  .then((servers) => {
    process.stdout.write(`${JSON.stringify({ apiPort: servers.apiPort, socketPort: servers.socketPort })}\n`);
    const stop = () => servers.close().then(() => process.exit(0));
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.on('SIGTERM', stop);
    process.stdin.resume();
  })
  .catch((error) => {
    process.stderr.write(`${error.stack || error}\n`);
    process.exit(1);
  });
