// The web build in a real browser: Debian's chromium, headless, driven by playwright-core.
// Serves the built site from 127.0.0.1, plays level 1 of the game at a phone viewport
// (touch) and a desktop one (mouse), reloads and checks that the saved level survived,
// and opens the advert mystery box. Screenshots go to the output folder for a look.
//   node browser_test.mjs SITE_DIR OUT_DIR
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';

const [siteArg, outArg] = process.argv.slice(2);
const site = resolve(siteArg || 'build/web/site');
const out = resolve(outArg || join(site, '..', 'test'));
mkdirSync(out, { recursive: true });

function findChromium() {
  if (process.env.UC_CHROMIUM) return process.env.UC_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {}
  }
  return null;
}

// A static server for the site folder only, on a free loopback port.
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json',
};
function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

let failures = 0, passes = 0;
function check(name, ok, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The page's console, kept as lines; trace lines are JSON objects.
function watchConsole(page, lines) {
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
}
const traceOf = (lines) =>
  lines.filter((l) => l.startsWith('{"frame"')).map((l) => JSON.parse(l));

async function waitFor(what, fn, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Canvas pixels (y up) to page pixels, from where the page put the canvas.
async function pagePoint(page, cx, cy) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  return { x: r.x + (cx / 1080) * r.w, y: r.y + ((1920 - cy) / 1920) * r.h };
}

async function tap(page, touch, cx, cy) {
  const p = await pagePoint(page, cx, cy);
  if (touch) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y, { delay: 50 });
}

// Taps until the trace shows what the tap should do (the game ignores taps while a
// line of text types or a window pops).
async function tapUntil(page, lines, touch, cx, cy, what, seen) {
  for (let i = 0; i < 30; i++) {
    await tap(page, touch, cx, cy);
    try {
      return await waitFor(what, () => traceOf(lines).find(seen), 700);
    } catch {}
  }
  throw new Error('no ' + what + ' after 30 taps at canvas (' + cx + ', ' + cy + ')');
}

async function firstFrame(page) {
  await page.waitForFunction(() => window.ucFirstFrame === true, null, { timeout: 60000 });
}

async function play(browser, url, name, options, touch) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const lines = [];
  watchConsole(page, lines);
  try {
    await page.goto(url + '?trace');
    await firstFrame(page);
    const layout = await page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      const s = document.scrollingElement;
      return { x: b.left, y: b.top, w: b.width, h: b.height, vw: innerWidth, vh: innerHeight,
               scrolls: s.scrollHeight > innerHeight || s.scrollWidth > innerWidth,
               loading: getComputedStyle(document.getElementById('loading')).display,
               screen: Module.ucScreen, lang: document.documentElement.lang, title: document.title };
    });
    const tall = layout.vh / layout.vw > 16 / 9;
    check(`${name}: canvas 9:16`, Math.abs(layout.w * 16 - layout.h * 9) < 16, JSON.stringify(layout));
    check(`${name}: canvas fills the ${tall ? 'width' : 'height'}`,
          tall ? Math.abs(layout.w - layout.vw) < 1 : Math.abs(layout.h - layout.vh) < 1);
    check(`${name}: no page scrolling, loading indicator gone`, !layout.scrolls && layout.loading === 'none');
    check(`${name}: Chinese page`, layout.lang === 'zh-CN' && layout.title === '卧底');
    check(`${name}: the safe area reaches the game`,
          layout.screen && layout.screen.w === 1080 && layout.screen.sh > 0);
    // A new player opens on the tutorial; its close button ("知道了") starts level 1.
    const teach = await waitFor('the tutorial', () => traceOf(lines).find((e) => e.ev === 'window'));
    check(`${name}: a new player opens on the tutorial`, teach.key === 'teach' && teach.shown === true,
          JSON.stringify(teach));
    check(`${name}: no level before the tutorial closes`, !traceOf(lines).some((e) => e.ev === 'level'));
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, `${name}-tutorial.png`) });
    const start = await tapUntil(page, lines, touch, 540, 250, 'level 1 after the tutorial',
                                 (e) => e.ev === 'level');
    check(`${name}: a new player starts at level 1`, start.lv === 1, JSON.stringify(start));
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, `${name}-start.png`) });

    // The undercover of level 1 sits in column 1, row 2 (board centre 540, 1190).
    const found = await tapUntil(page, lines, touch, 540, 1390, 'the undercover found',
                                 (e) => e.ev === 'tap' && e.outcome === 'found');
    check(`${name}: a tap on the undercover finds it`, found.cell !== null, JSON.stringify(found));
    await waitFor('the end window', () => traceOf(lines).find((e) => e.ev === 'end'));
    await page.waitForTimeout(800);
    await page.screenshot({ path: join(out, `${name}-end.png`) });
    const saved = await tapUntil(page, lines, touch, 540, 800, 'level 2 saved',
                                 (e) => e.ev === 'saved' && e.lv === 2);
    check(`${name}: the next-level button saves level 2`, !!saved);
    await waitFor('level 2', () => traceOf(lines).find((e) => e.ev === 'level' && e.lv === 2));
    await waitFor('saves on IndexedDB', () => page.evaluate(() => !window.ucSavesPending()));

    lines.length = 0;
    await page.reload();
    await firstFrame(page);
    const again = await waitFor('the level after reload',
                                () => traceOf(lines).find((e) => e.ev === 'level'));
    check(`${name}: after a reload the game continues at level 2`, again.lv === 2, JSON.stringify(again));
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, `${name}-reloaded.png`) });

    if (touch) {
      // Without a network the kept copy plays, with the save.
      await page.evaluate(() => navigator.serviceWorker.ready);
      await context.setOffline(true);
      lines.length = 0;
      await page.reload();
      await firstFrame(page);
      const offline = await waitFor('the level offline',
                                    () => traceOf(lines).find((e) => e.ev === 'level'));
      check(`${name}: offline, the page plays from its kept copy at level 2`, offline.lv === 2);
      await context.setOffline(false);

      // The mystery box: the advert stand-in answers through the main-thread queue.
      const box = await tapUntil(page, lines, touch, 970, 1774, 'the mystery box',
                                 (e) => e.ev === 'box');
      check(`${name}: the advert mystery box opens`, Number.isInteger(box.outcome), JSON.stringify(box));
      await page.waitForTimeout(800);
      await page.screenshot({ path: join(out, `${name}-box.png`) });
    }
    const errors = lines.filter((l) => l.startsWith('pageerror') || /\[error\]/.test(l));
    check(`${name}: no page or game errors`, errors.length === 0, errors.join(' | '));
  } catch (e) {
    check(`${name}: play`, false, e.message + '\n  console: ' + lines.slice(-15).join('\n  '));
    await page.screenshot({ path: join(out, `${name}-failed.png`) }).catch(() => {});
  } finally {
    await context.close();
  }
}

// A phone with a notch and a home bar: the part of the canvas they leave reaches the game.
async function notch(browser, url) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const lines = [];
  watchConsole(page, lines);
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 120, bottom: 34 } });
    await page.goto(url);
    await firstFrame(page);
    const s = await page.evaluate(() => Module.ucScreen);
    // The band between the insets is shorter than the canvas: the canvas is centred on
    // the screen and the notch covers the top of it.
    const want = `page screen 1080x1920, safe area 0 0 1080x${Math.round(s.sh)}`;
    check('notch: the safe area reaches the game', s.sh > 1700 && s.sh < 1850 && s.y === 0 &&
          lines.some((l) => l.includes(want)), want + ' | ' + lines.filter((l) => l.includes('page screen')).join(' | '));
    await page.screenshot({ path: join(out, 'notch.png') });
  } catch (e) {
    check('notch: play', false, e.message);
  } finally {
    await context.close();
  }
}

const executablePath = findChromium();
if (!executablePath) {
  console.log('skipped: no chromium on PATH (scripts/web.sh installs it) and UC_CHROMIUM unset');
  process.exit(77);
}
const server = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/`;
// playwright-core passes --headless, --no-sandbox and a new empty profile itself; the
// machine's network is closed, so nothing may reach out.
const browser = await chromium.launch({
  executablePath, headless: true, timeout: 60000,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  await notch(browser, url);
  await play(browser, url, 'phone', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                      isMobile: true, hasTouch: true }, true);
  await play(browser, url, 'desktop', { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 },
             false);
} finally {
  await browser.close();
  server.close();
}
console.log(`screenshots in ${out}`);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
