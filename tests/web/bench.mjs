// Figures of the web site as a phone meets it, printed beside their peers:
// - first visits (each in a new profile; UC_BENCH_VISITS of them, 5 by default: one
//   varies by a second on this machine) and a second visit on a mobile network profile
//   (1.6 Mbps down, 750 kbps up, 150 ms round trip, CPU 4x slower): bytes the server
//   sent (the offline worker's requests included; Chromium does not throttle those) and
//   the time to the first frame, the median with the range, split into the download and
//   the game's start after it (the page's own marks);
// - the main thread of a still page (nothing moves, no sound) beside an empty page that
//   only runs requestAnimationFrame, in the same run.
//   node bench.mjs SITE_DIR
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumArgs, findChromium, firstFrame, phone, serve } from './site.mjs';

const site = resolve(process.argv[2] || 'build/web/site');
const executablePath = findChromium();
if (!executablePath) {
  console.log('skipped: no chromium');
  process.exit(77);
}
const { server, counter } = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/`;

async function throttled(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return cdp;
}

async function visit(context, label) {
  const page = await context.newPage();
  await throttled(context, page);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  counter.reset();
  const t0 = Date.now();
  await page.goto(url, { waitUntil: 'commit', timeout: 120000 });
  await firstFrame(page, 120000);
  const ms = Date.now() - t0;
  const marks = await page.evaluate(() => window.ucTimes);
  // The offline worker's install (first visit) or update check (second) finishes.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForTimeout(3000);
  const bytes = counter.bytes;
  console.log(`${label}: ${bytes} bytes in ${counter.requests} requests, first frame after ${(ms / 1000).toFixed(2)} s` +
              ` (downloaded and compiled at ${(marks['wasm compiled'] / 1000).toFixed(2)} s, game's start ${((marks['first frame'] - marks['runtime']) / 1000).toFixed(2)} s)`);
  if (process.env.UC_BENCH_VERBOSE) console.log('  ' + lines.join('\n  ') + '\n  ' + JSON.stringify(marks));
  return { page, ms, bytes, marks };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const range = (xs) => `${(median(xs) / 1000).toFixed(2)} s (${(Math.min(...xs) / 1000).toFixed(2)}-${(Math.max(...xs) / 1000).toFixed(2)})`;

// Main-thread busy time over `seconds`, as a share of one core.
async function busy(context, page, seconds) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const a = await task();
  const t = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const b = await task();
  return (100 * (b - a)) / ((Date.now() - t) / 1000);
}

const visits = Math.max(1, Number(process.env.UC_BENCH_VISITS) || 5);
const dirs = [];
const launch = async () => {
  const dir = mkdtempSync(join(tmpdir(), 'uc-web-bench-'));
  dirs.push(dir);
  const context = await chromium.launchPersistentContext(dir, {
    executablePath, headless: true, timeout: 60000, args: chromiumArgs, ...phone });
  for (const p of context.pages()) await p.close();
  return context;
};
let context = null;
try {
  console.log('mobile profile: 1.6 Mbps down, 750 kbps up, 150 ms round trip, CPU 4x slower; phone 390x844');
  const firsts = [];
  for (let i = 0; i < visits; ++i) {
    if (context) await context.close();
    context = await launch();
    const v = await visit(context, `first visit ${i + 1}`);
    firsts.push(v);
    await v.page.close();
  }
  const second = await visit(context, 'second visit ');
  await second.page.close();
  console.log(`first visit, median of ${visits}: ${median(firsts.map((v) => v.bytes))} bytes, first frame after ${range(firsts.map((v) => v.ms))};` +
              ` downloaded and compiled at ${range(firsts.map((v) => v.marks['wasm compiled']))}, game's start ${range(firsts.map((v) => v.marks['first frame'] - v.marks['runtime']))}`);

  // Still: the game after its start has settled; beside it an empty animation-frame page.
  const still = await context.newPage();
  await still.goto(url);
  await firstFrame(still);
  await still.waitForTimeout(8000);
  const game = await busy(context, still, 10);
  await still.close();
  const empty = await context.newPage();
  await empty.setContent('<!doctype html><body><script>(function f(){requestAnimationFrame(f)})()</script></body>');
  await empty.waitForTimeout(1000);
  const raf = await busy(context, empty, 10);
  console.log(`still page main thread: ${game.toFixed(2)} % of a core; empty requestAnimationFrame page: ${raf.toFixed(2)} %`);
} finally {
  if (context) await context.close();
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  server.close();
}
