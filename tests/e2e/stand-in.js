'use strict';
// Starts the stand-in web API and match server for one end-to-end test or benchmark: free
// loopback ports, an in-memory database, test mode. Extra options come as one JSON argument;
// "apiDelayMs" puts a proxy in front of the web API that holds every reply that long, as a slow
// network would. Prints the ports as one JSON line, then runs until its standard input closes
// (the test ending, or dying).
const http = require('node:http');
const { startServers } = require('../../server/src/main.js');

function delayingProxy(targetPort, delayMs) {
  const proxy = http.createServer((req, res) => {
    const upstream = http.request({ host: '127.0.0.1', port: targetPort, method: req.method, path: req.url, headers: req.headers },
      (reply) => {
        const chunks = [];
        reply.on('data', (chunk) => chunks.push(chunk));
        reply.on('end', () => setTimeout(() => {
          res.writeHead(reply.statusCode, reply.headers);
          res.end(Buffer.concat(chunks));
        }, delayMs));
      });
    upstream.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(upstream);
  });
  return new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => resolve(proxy)));
}

const { apiDelayMs = 0, ...extra } = process.argv[2] ? JSON.parse(process.argv[2]) : {};
startServers({ host: '127.0.0.1', apiPort: 0, socketPort: 0, db: ':memory:', testMode: true, log: false, ...extra })
  .then(async (servers) => {
    const proxy = apiDelayMs > 0 ? await delayingProxy(servers.apiPort, apiDelayMs) : null;
    const apiPort = proxy ? proxy.address().port : servers.apiPort;
    process.stdout.write(`${JSON.stringify({ apiPort, socketPort: servers.socketPort })}\n`);
    const stop = () => {
      if (proxy) proxy.close();
      servers.close().then(() => process.exit(0));
    };
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.on('SIGTERM', stop);
    process.stdin.resume();
  })
  .catch((error) => {
    process.stderr.write(`${error.stack || error}\n`);
    process.exit(1);
  });
