// The official JavaScript client's side of bench/ack_roundtrip.sh: the same measurements as
// AckRoundTripBench, printed in the same form.
//   node ack_roundtrip_client.js URL COUNT CPU_COUNT [WARMUP]
const path = require('path');
const { io } = require(path.join(__dirname, '..', 'tests', 'net', 'fixture', 'node_modules', 'socket.io-client'));

const [url, countText, cpuCountText, warmupText] = process.argv.slice(2);
const count = Number(countText || '1000');
const cpuCount = Number(cpuCountText || '10000');
// Enough emits for Node to have compiled its hot code before anything is measured.
const warmup = Number(warmupText || '5000');
const base = url.replace(/\/socket\.io\/.*$/, '');
const socket = io(base, { transports: ['websocket'], reconnection: false });
const payload = { room: '908172', dice_value: '6', pending_dices: '[6,1]' };
const emitOnce = () => new Promise((resolve) => socket.emit('bench', payload, resolve));

socket.on('connect', async () => {
  for (let i = 0; i < warmup; i += 1) await emitOnce();
  const latencies = [];
  for (let i = 0; i < count; i += 1) {
    const start = process.hrtime.bigint();
    await emitOnce();
    latencies.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  const cpuStart = process.cpuUsage();
  const wallStart = process.hrtime.bigint();
  for (let i = 0; i < cpuCount; i += 1) await emitOnce();
  const cpu = process.cpuUsage(cpuStart);
  const wall = Number(process.hrtime.bigint() - wallStart) / 1e9;
  process.stdout.write(JSON.stringify({ client: 'socket.io-client', latencies_us: latencies, cpu_count: cpuCount,
    cpu_s: (cpu.user + cpu.system) / 1e6, wall_s: wall }) + '\n');
  socket.close();
  process.exit(0);
});
socket.on('connect_error', (error) => { console.error(String(error)); process.exit(1); });
