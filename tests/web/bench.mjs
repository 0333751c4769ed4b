// Figures of the web site as a phone meets it, printed beside their peers:
// - first visits (each in a new profile; UC_BENCH_VISITS of them, 5 by default: one
//   varies by a second on this machine) and a second visit on a mobile network profile
//   (1.6 Mbps down, 750 kbps up, 150 ms round trip, CPU 4x slower): bytes the server
//   sent (the offline worker's requests included; Chromium does not throttle those) and
//   the time to the first frame, the median with the range, split into the download and
//   the game's start after it (the page's own marks);
// - the main thread of a still page (nothing moves, no sound) beside an empty page that
//   only runs requestAnimationFrame, in the same run;
// - playing a level at CPU 4x: the main thread's share, the game's frames a second and
//   the 95th percentile of the time between two of them;
// - Lighthouse's mobile preset (its own simulated phone and network): the performance
//   score, the total blocking time and the longest task (UC_BENCH_LIGHTHOUSE=0 skips it).
//   node bench.mjs SITE_DIR
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumArgs, findChromium, firstFrame, phone, serve, traceOf, waitFor, watchConsole } from './site.mjs';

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

// Levels played at CPU 4x: a new player closes the tutorial, then in each level taps two
// cells that are not the undercover (a line typed, a cell marked), then the undercover
// (the end window pops in) and the next level's button, for about `seconds`. The game's
// frames are timed by the page's hook after each one; a gap of more than 250 ms is a rest
// (nothing was due, the page slept), not a frame.
async function playing(context, seconds) {
  const page = await context.newPage();
  const lines = [];
  watchConsole(page, lines);
  await page.goto(url + '?trace');
  await firstFrame(page);
  await waitFor('the tutorial', () => traceOf(lines).find((e) => e.ev === 'window' && e.key === 'teach'), 30000);
  const box = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  // Design points (1080 wide, y up, centred vertically) to page pixels.
  const ch = Math.round((1080 * box.h) / box.w);
  const tap = (cx, cy) => page.touchscreen.tap(box.x + (cx / 1080) * box.w,
                                               box.y + ((ch - (cy + (ch - 1920) / 2)) / ch) * box.h);
  const count = (ev) => traceOf(lines).filter(ev).length;
  const tapUntil = async (cx, cy, ev, ms = 700) => {
    const before = count(ev);
    for (let i = 0; i < 20; i++) {
      await tap(cx, cy);
      try {
        return await waitFor('a trace line', () => count(ev) > before, ms);
      } catch {}
    }
    throw new Error('the bench\'s play is stuck at (' + cx + ', ' + cy + ')');
  };
  await tapUntil(540, 250, (e) => e.ev === 'level');
  await page.waitForTimeout(1500);
  const cdp = await throttled(context, page);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.evaluate(() => {
    window.ucFrameTimes = [];
    const post = Module.postMainLoop;
    Module.postMainLoop = function () {
      window.ucFrameTimes.push(performance.now());
      return post.apply(this, arguments);
    };
  });
  const a = await task();
  const t = Date.now();
  let levels = 0;
  while (Date.now() - t < seconds * 1000) {
    const level = traceOf(lines).filter((e) => e.ev === 'level').pop();
    const w = level.size, h = level.codes.length / w, pitch = 600 / w;
    const cell = (i) => [540 + ((i % w) - (w - 1) / 2) * pitch, 1190 + (Math.floor(i / w) - (h - 1) / 2) * pitch];
    const wrong = level.codes.map((c, i) => (c & 256 ? -1 : i)).filter((i) => i >= 0);
    for (const i of wrong.slice(0, 2)) {
      await tap(...cell(i));
      await page.waitForTimeout(1000);
    }
    await tapUntil(...cell(level.codes.findIndex((c) => c & 256)), (e) => e.ev === 'end', 1500);
    await page.waitForTimeout(1000);
    await tapUntil(540, 800, (e) => e.ev === 'level', 1500);
    await page.waitForTimeout(500);
    levels++;
  }
  const b = await task();
  const wall = (Date.now() - t) / 1000;
  const times = await page.evaluate(() => window.ucFrameTimes);
  if (process.env.UC_BENCH_VERBOSE) console.log('  ' + traceOf(lines).map((e) => JSON.stringify(e)).join('\n  '));
  await page.close();
  const gaps = times.slice(1).map((x, i) => x - times[i]).filter((g) => g <= 250);
  const sorted = [...gaps].sort((x, y) => x - y);
  const busyMs = gaps.reduce((n, g) => n + g, 0);
  return {
    share: (100 * (b - a)) / wall,
    fps: busyMs > 0 ? (1000 * gaps.length) / busyMs : 0,
    p95: sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] : 0,
    frames: times.length, moving: busyMs / 1000, wall, levels,
  };
}

// Lighthouse (npm) with its mobile preset on Debian's chromium, in a profile of its own.
async function lighthouse() {
  const bin = fileURLToPath(new URL('node_modules/lighthouse/cli/index.js', import.meta.url));
  const dir = mkdtempSync(join(tmpdir(), 'uc-web-lighthouse-'));
  dirs.push(dir);
  const report = join(dir, 'report.json');
  await promisify(execFile)(process.execPath, [bin, url, '--form-factor=mobile', '--only-categories=performance',
    '--output=json', `--output-path=${report}`, '--quiet', '--max-wait-for-load=60000',
    `--chrome-flags=--headless=new --no-sandbox --disable-gpu --enable-unsafe-swiftshader --user-data-dir=${dir}/profile`],
  { env: { ...process.env, CHROME_PATH: executablePath }, maxBuffer: 1 << 26 });
  const r = JSON.parse(readFileSync(report, 'utf8'));
  const items = (id) => (r.audits[id] && r.audits[id].details && r.audits[id].details.items) || [];
  const longest = Math.max(0, ...items('long-tasks').map((x) => x.duration));
  return {
    score: Math.round(100 * r.categories.performance.score),
    tbt: r.audits['total-blocking-time'].numericValue,
    longest,
    work: r.audits['mainthread-work-breakdown'].numericValue,
    lcp: JSON.stringify(items('largest-contentful-paint-element').map((x) => x.items ? x.items.map((y) => y.node && y.node.snippet) : x.node && x.node.snippet)),
    metrics: ['first-contentful-paint', 'largest-contentful-paint', 'speed-index', 'total-blocking-time',
              'cumulative-layout-shift'].map((id) => `${id} ${r.audits[id].displayValue} (${Math.round(100 * r.audits[id].score)})`),
    tasks: items('long-tasks').map((x) => `${Math.round(x.duration)} ms at ${Math.round(x.startTime)} (${x.url})`),
  };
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
// First and second visits, then a still page beside an empty animation-frame page.
async function loading() {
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

  // Still: the game after its start has settled.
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
}
try {
  console.log('mobile profile: 1.6 Mbps down, 750 kbps up, 150 ms round trip, CPU 4x slower; phone 390x844');
  // UC_BENCH_ONLY=loading, playing or lighthouse runs that part alone.
  const only = process.env.UC_BENCH_ONLY;
  if (!only || only === 'loading') await loading();
  if (!only || only === 'playing') {
    if (context) await context.close();
    context = await launch();  // a new player
    const p = await playing(context, 20);
    console.log(`playing levels at CPU 4x: main thread ${p.share.toFixed(1)} % of a core; ${p.fps.toFixed(1)} fps,` +
                ` p95 frame ${p.p95.toFixed(1)} ms (${p.levels} levels, ${p.frames} frames, ${p.moving.toFixed(1)} s of ${p.wall.toFixed(1)} s moving)`);
  }
  if ((!only && process.env.UC_BENCH_LIGHTHOUSE !== '0') || only === 'lighthouse') {
    const l = await lighthouse();
    console.log(`lighthouse mobile: performance ${l.score}, total blocking time ${Math.round(l.tbt)} ms,` +
                ` longest task ${Math.round(l.longest)} ms, main-thread work ${(l.work / 1000).toFixed(1)} s`);
    console.log('  ' + l.metrics.join(', ') + '; largest content ' + l.lcp);
    for (const t of l.tasks) console.log('  long task ' + t);
  }
} finally {
  if (context) await context.close();
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  server.close();
}
