// The web build in a real browser: Debian's chromium, headless, driven by playwright-core.
// Serves the built site from 127.0.0.1 as a static host would (tests/web/site.mjs) and,
// at a phone viewport (touch) and a desktop one (mouse):
// - plays level 1, reloads and checks that the saved level survived, offline too;
// - on screens of other shapes (9:19.5, 3:4, 16:10) checks that the game fills them;
// - counts the bytes of a first and a second visit, asks Chromium whether the site is
//   installable (in a persistent profile: an incognito one never is);
// - reloads, closes or kills the tab at random moments after a save, and checks that
//   nothing saved was lost;
// - opens the game in a second and a third tab: one tab owns the saves, the others say
//   so and take over with the latest progress.
// Screenshots go to the output folder for a look.
//   node browser_test.mjs SITE_DIR OUT_DIR
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { get as httpGet } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { chromiumArgs, desktop, findChromium, firstFrame, phone, serve, traceOf, waitFor,
         watchConsole } from './site.mjs';

const [siteArg, outArg] = process.argv.slice(2);
const site = resolve(siteArg || 'build/web/site');
const out = resolve(outArg || join(site, '..', 'test'));
mkdirSync(out, { recursive: true });

// What a visit may cost (bytes sent by the server, headers included).
const FIRST_VISIT_MAX = 1000000;
const SECOND_VISIT_MAX = 1024;
const RELOADS = Number(process.env.UC_WEB_RELOADS || 20);

let failures = 0, passes = 0;
function check(name, ok, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The game's canvas for a viewport: 1080 wide on a screen taller than 9:16, 1920 high
// on a wider one.
function canvasOf(vw, vh) {
  if (vh * 1080 > vw * 1920) return { w: 1080, h: Math.round((1080 * vh) / vw) };
  if (vh * 1080 < vw * 1920) return { w: Math.round((1920 * vw) / vh), h: 1920 };
  return { w: 1080, h: 1920 };
}

// A point given as on the 1080x1920 design (y up) to page pixels. The canvas fills the
// page; what is centred on the design stays centred, what hangs from the top (`top`)
// keeps its distance to the top.
async function pagePoint(page, cx, cy, top = false) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  const c = canvasOf(r.w, r.h);
  const x = cx + (c.w - 1080) / 2;
  const y = top ? c.h - (1920 - cy) : cy + (c.h - 1920) / 2;
  return { x: r.x + (x / c.w) * r.w, y: r.y + ((c.h - y) / c.h) * r.h };
}

async function tap(page, touch, cx, cy, top = false) {
  const p = await pagePoint(page, cx, cy, top);
  if (touch) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y, { delay: 50 });
}

// Taps until the trace shows what the tap should do (the game ignores taps while a
// line of text types or a window pops).
async function tapUntil(page, lines, touch, cx, cy, what, seen, top = false) {
  for (let i = 0; i < 30; i++) {
    await tap(page, touch, cx, cy, top);
    try {
      return await waitFor(what, () => traceOf(lines).find(seen), 700);
    } catch {}
  }
  throw new Error('no ' + what + ' after 30 taps at canvas (' + cx + ', ' + cy + ')');
}

// The undercover's place on the canvas from the level's trace: cells in run order,
// bottom row first; the board (centre 540, 1190) keeps its 600 px whatever its size.
function undercoverAt(level) {
  const i = level.codes.findIndex((c) => c & 256);
  const w = level.size, h = level.codes.length / w, pitch = 600 / w;
  return [540 + (i % w - (w - 1) / 2) * pitch, 1190 + (Math.floor(i / w) - (h - 1) / 2) * pitch];
}

// Plays the level the trace started last: finds the undercover and takes the end
// window's next-level button. Returns the level saved (`held`: the save the trace
// says the store holds in memory only).
async function winLevel(page, lines, touch, held = false) {
  const level = await waitFor('a level', () => traceOf(lines).filter((e) => e.ev === 'level').pop());
  const [x, y] = undercoverAt(level);
  await tapUntil(page, lines, touch, x, y, 'the undercover found',
                 (e) => e.ev === 'tap' && e.outcome === 'found');
  await waitFor('the end window', () => traceOf(lines).find((e) => e.ev === 'end'));
  const saved = await tapUntil(page, lines, touch, 540, 800, 'the next level saved',
                               (e) => (held ? e.ev === 'save' && e.held : e.ev === 'saved') &&
                                      e.lv === level.lv + 1);
  return saved.lv;
}

// A new player opens on the tutorial: its close button ("知道了") starts level 1.
async function closeTutorial(page, lines, touch) {
  await waitFor('the tutorial', () => traceOf(lines).find((e) => e.ev === 'window' && e.key === 'teach'));
  return tapUntil(page, lines, touch, 540, 250, 'level 1 after the tutorial', (e) => e.ev === 'level');
}

async function levelAfterStart(lines) {
  return (await waitFor('the level after the start', () => traceOf(lines).find((e) => e.ev === 'level'))).lv;
}

// The level a start opens on, closing the tutorial first where it shows (it does until
// level 1 is won).
async function levelPlayed(page, lines, touch) {
  const first = await waitFor('a level or the tutorial', () => traceOf(lines).find(
    (e) => e.ev === 'level' || (e.ev === 'window' && e.key === 'teach' && e.shown)));
  return (first.ev === 'level' ? first : await closeTutorial(page, lines, touch)).lv;
}

// A page of the game with the play trace, its console kept.
async function open(context, url) {
  const page = await context.newPage();
  const lines = [];
  watchConsole(page, lines);
  await page.goto(url + '?trace');
  return { page, lines };
}

// The files loaded after the first frame are all in the game's file system.
async function lateFiles(page, name) {
  await waitFor('the files loaded after the first frame', () => page.evaluate(() => window.ucLateDone));
  const missing = await page.evaluate(() => ucSite.late.filter(
      (url) => !Module.FS.analyzePath('/' + url).exists));
  check(`${name} the files no first frame shows arrive after it`,
        missing.length === 0 && (await page.evaluate(() => ucSite.late.length)) > 0, missing.join(' '));
}

async function play(browser, url, name, options, touch) {
  const context = await browser.newContext(options);
  const { page, lines } = await open(context, url);
  try {
    await firstFrame(page);
    const layout = await page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      const s = document.scrollingElement;
      return { x: b.left, y: b.top, w: b.width, h: b.height, vw: innerWidth, vh: innerHeight,
               scrolls: s.scrollHeight > innerHeight || s.scrollWidth > innerWidth,
               loading: getComputedStyle(document.getElementById('loading')).display,
               screen: Module.ucScreen, lang: document.documentElement.lang, title: document.title };
    });
    const want = canvasOf(layout.vw, layout.vh);
    check(`${name}: the canvas fills the page`, layout.x === 0 && layout.y === 0 &&
          Math.abs(layout.w - layout.vw) < 1 && Math.abs(layout.h - layout.vh) < 1, JSON.stringify(layout));
    check(`${name}: the game's canvas takes the page's shape`,
          layout.screen.w === want.w && layout.screen.h === want.h, JSON.stringify(want));
    check(`${name}: no page scrolling, loading indicator gone`, !layout.scrolls && layout.loading === 'none');
    check(`${name}: Chinese page`, layout.lang === 'zh-CN' && layout.title === '卧底');
    check(`${name}: the safe area reaches the game`,
          layout.screen && layout.screen.sh > 0);
    // What no first frame shows comes after it, and the first frame asked for none of it.
    check(`${name}: the first frame needs nothing loaded after it`,
          await page.evaluate(() => window.ucLateInFirstFrame.length === 0),
          await page.evaluate(() => window.ucLateInFirstFrame.join(' ')));
    // Texts are drawn by the browser's own text engine, from the game's font file.
    const faces = await page.evaluate(() => Module.ucText && Module.ucText.faces.map((f) => f.state));
    check(`${name}: the browser draws the texts from the game's font`,
          Array.isArray(faces) && faces.length > 0 && faces.every((s) => s === 1), JSON.stringify(faces));
    await lateFiles(page, `${name}:`);
    // A new player opens on the tutorial; its close button ("知道了") starts level 1.
    const teach = await waitFor('the tutorial', () => traceOf(lines).find((e) => e.ev === 'window'));
    check(`${name}: a new player opens on the tutorial`, teach.key === 'teach' && teach.shown === true,
          JSON.stringify(teach));
    check(`${name}: no level before the tutorial closes`, !traceOf(lines).some((e) => e.ev === 'level'));
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, `${name}-tutorial.png`) });
    if (touch) {
      // The page decodes the sprites, before the game starts: the pink and the green tile
      // of the rules' first page.
      const times = await page.evaluate(() => window.ucTimes);
      const pink = await pixel(page, 140, 240), green = await pixel(page, 248, 240);
      check(`${name}: the page decodes the first frame's sprites before it`,
            times['sprites decoded'] <= times['first frame'] && pink[0] > 220 && pink[1] > 120 &&
            pink[1] < 170 && green[1] > 200 && green[0] < 180, JSON.stringify({ times, pink, green }));
    }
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

    lines.length = 0;
    await page.reload();
    await firstFrame(page);
    check(`${name}: after a reload the game continues at level 2`, (await levelAfterStart(lines)) === 2);
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(out, `${name}-reloaded.png`) });

    if (touch) {
      // Without a network the kept copy plays, with the save.
      await page.evaluate(() => navigator.serviceWorker.ready);
      await context.setOffline(true);
      lines.length = 0;
      await page.reload();
      await firstFrame(page);
      check(`${name}: offline, the page plays from its kept copy at level 2`,
            (await levelAfterStart(lines)) === 2);
      await lateFiles(page, `${name}: offline,`);
      // The page's link to the licences reads offline too: the worker keeps the file.
      const notices = await page.evaluate(async () => {
        const href = document.getElementById('notices')?.getAttribute('href');
        const res = href ? await fetch(href).catch(() => null) : null;
        return { href, text: res && res.ok ? (await res.text()).slice(0, 200) : '' };
      });
      check(`${name}: offline, the page's licence notices read`,
            notices.text.startsWith('Third-party notices of undercover') &&
            notices.text.includes('SDL2'), JSON.stringify(notices));
      await context.setOffline(false);

      // The mystery box: the advert stand-in answers through the main-thread queue.
      const box = await tapUntil(page, lines, touch, 970, 1774, 'the mystery box',
                                 (e) => e.ev === 'box', true);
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
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const lines = [];
  watchConsole(page, lines);
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 120, bottom: 34 } });
    await page.goto(url);
    await firstFrame(page);
    const s = await page.evaluate(() => Module.ucScreen);
    // The canvas fills the screen; the safe area is the band between the insets.
    const k = 2337 / 844;
    const want = `page screen 1080x2337, safe area 0 ${Math.round(s.y)} 1080x${Math.round(s.sh)}`;
    check('notch: the safe area reaches the game', s.w === 1080 && s.h === 2337 &&
          Math.abs(s.y - 34 * k) < 1 && Math.abs(s.sh - (844 - 154) * k) < 1 &&
          lines.some((l) => l.includes(want)), want + ' | ' + lines.filter((l) => l.includes('page screen')).join(' | '));
    await page.screenshot({ path: join(out, 'notch.png') });
  } catch (e) {
    check('notch: play', false, e.message);
  } finally {
    await context.close();
  }
}

// Screens of other shapes: the game fills them, its end window's dim covers all of the
// page (a corner darkens), taps land where the design has them.
async function shapes(browser, url) {
  for (const [name, w, h, touch] of [['tall-9x19.5', 360, 780, true], ['tablet-3x4', 768, 1024, true],
                                      ['wide-16x10', 1280, 800, false]]) {
    const context = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: touch ? 2 : 1,
                                               isMobile: touch, hasTouch: touch });
    const { page, lines } = await open(context, url);
    try {
      await firstFrame(page);
      const s = await page.evaluate(() => Module.ucScreen);
      const want = canvasOf(w, h);
      check(`${name}: the game's canvas is ${want.w}x${want.h}`, s.w === want.w && s.h === want.h, JSON.stringify(s));
      await closeTutorial(page, lines, touch);
      await page.waitForTimeout(500);
      const corner = { x: 0, y: 0, width: 6, height: 6 };
      const before = await page.screenshot({ clip: corner });
      await page.screenshot({ path: join(out, `${name}-start.png`) });
      await tapUntil(page, lines, touch, 540, 1390, 'the undercover found',
                     (e) => e.ev === 'tap' && e.outcome === 'found');
      await waitFor('the end window', () => traceOf(lines).find((e) => e.ev === 'end'));
      await page.waitForTimeout(800);
      const after = await page.screenshot({ clip: corner });
      await page.screenshot({ path: join(out, `${name}-end.png`) });
      check(`${name}: the end window's dim reaches the page's corner`, !before.equals(after));
    } catch (e) {
      check(`${name}: play`, false, e.message);
    } finally {
      await context.close();
    }
  }
}


// The network lost just after the first frame: the files loaded after it are cut for
// 8 s (aborted, and the browser offline), while level 1 is won; the end window waits
// for its panel rather than showing without it. Then the network is back: every file
// arrives at once (the page tries again when the browser says it is online, not at its
// next timed try), the end window opens with its panel, and the game goes on.
const LATE_CUT_MS = 8000;
async function lateAfterCut(browser, url) {
  const name = 'phone, late files cut';
  const context = await browser.newContext(phone);
  let cut = true;
  await context.route(/\/(assets|generated|fonts)\//,
                      (route) => (cut ? route.abort('internetdisconnected') : route.continue()));
  const { page, lines } = await open(context, url);
  try {
    await firstFrame(page);
    const cutAt = Date.now();
    await context.setOffline(true);
    await closeTutorial(page, lines, true);
    await tapUntil(page, lines, true, 540, 1390, 'the undercover found',
                   (e) => e.ev === 'tap' && e.outcome === 'found');
    await waitFor('the end of level 1', () => traceOf(lines).find((e) => e.ev === 'end'));
    await page.waitForTimeout(Math.max(0, cutAt + LATE_CUT_MS - Date.now()));
    const endShown = () => traceOf(lines).find((e) => e.ev === 'window' && e.key === 'end' && e.shown);
    check(`${name}: the end window waits for its art`, !endShown() &&
          !(await page.evaluate(() => window.ucLateDone)));
    await page.screenshot({ path: join(out, 'phone-late-cut.png') });

    cut = false;
    const backAt = Date.now();
    await context.setOffline(false);
    await waitFor('the late files after the network came back',
                  () => page.evaluate(() => window.ucLateDone), 20000).catch(() => {});
    const missing = await page.evaluate(() => ucSite.late.filter((u) => !Module.FS.analyzePath('/' + u).exists));
    const after = Date.now() - backAt;
    check(`${name}: every late file arrives once the network is back`, missing.length === 0,
          missing.join(' '));
    check(`${name}: at once when the browser is online again`, after < 3000, `${after} ms`);
    await waitFor('the end window', endShown, 5000);
    await page.waitForTimeout(800);
    const png = await page.screenshot({ path: join(out, 'phone-late-end.png') });
    // Inside the panel (900x820 at 540, 1020 on the design), clear of its texts and
    // button: the panel's own colour, not the dimmed board.
    const at = await pagePoint(page, 130, 1020);
    const [r, g, b] = await pixelAt(page, png, at.x * phone.deviceScaleFactor, at.y * phone.deviceScaleFactor);
    check(`${name}: the end window has its panel`, r > 240 && g > 235 && b > 220, `rgb ${r} ${g} ${b}`);
    const saved = await tapUntil(page, lines, true, 540, 800, 'level 2 saved',
                                 (e) => e.ev === 'saved' && e.lv === 2);
    check(`${name}: the game goes on`, !!saved);
    const errors = lines.filter((l) => l.startsWith('pageerror') || /\[error\]/.test(l));
    check(`${name}: no page or game errors`, errors.length === 0, errors.join(' | '));
  } catch (e) {
    check(`${name}: play`, false, e.message + '\n  console: ' + lines.slice(-15).join('\n  '));
    await page.screenshot({ path: join(out, 'phone-late-failed.png') }).catch(() => {});
  } finally {
    await context.close();
  }
}

// One pixel of a screenshot, decoded by the page itself.
function pixelAt(page, png, x, y) {
  return page.evaluate(async ([data, x, y]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = c.height = 1;
    const g = c.getContext('2d');
    g.drawImage(img, -Math.round(x), -Math.round(y));
    return Array.from(g.getImageData(0, 0, 1, 1).data);
  }, [png.toString('base64'), x, y]);
}

// A path sent as written (fetch would resolve its dots).
function rawStatus(url, path) {
  return new Promise((ok, fail) => {
    const req = httpGet({ host: '127.0.0.1', port: new URL(url).port, path }, (res) => {
      res.resume();
      ok(res.statusCode);
    });
    req.on('error', fail);
  });
}

// web/serve.py as a browser meets it: HTTP/1.1, each encoding its own ETag, and a 304
// for a copy the browser holds (by If-None-Match, or by If-Modified-Since without one).
async function serverAnswers(url) {
  const get = (path, headers = {}) => fetch(url + path, { headers });
  const br = { 'Accept-Encoding': 'br' };
  const first = await get('sw.js', br);
  await first.arrayBuffer();
  const etag = first.headers.get('etag'), since = first.headers.get('last-modified');
  const plain = await get('sw.js', { 'Accept-Encoding': 'identity' });
  await plain.arrayBuffer();
  const rows = [
    ['a 200 with ETag and Last-Modified', first.status === 200 && !!etag && !!since &&
       first.headers.get('content-encoding') === 'br' && first.headers.get('cache-control') === 'no-cache'],
    ['another encoding, another ETag', plain.status === 200 && plain.headers.get('etag') !== etag],
    ['If-None-Match: 304', (await get('sw.js', { ...br, 'If-None-Match': etag })).status === 304],
    ['If-None-Match among others, weak: 304',
     (await get('sw.js', { ...br, 'If-None-Match': `"x", W/${etag}` })).status === 304],
    ['If-None-Match of another version: 200', (await get('sw.js', { ...br, 'If-None-Match': '"x"' })).status === 200],
    ['If-Modified-Since: 304', (await get('sw.js', { ...br, 'If-Modified-Since': since })).status === 304],
    ['If-Modified-Since before the file: 200',
     (await get('sw.js', { ...br, 'If-Modified-Since': 'Thu, 01 Jan 2015 00:00:00 GMT' })).status === 200],
    ['If-None-Match wins over If-Modified-Since',
     (await get('sw.js', { ...br, 'If-None-Match': '"x"', 'If-Modified-Since': since })).status === 200],
    ['/ is the page', (await get('')).headers.get('content-type') === 'text/html; charset=utf-8'],
    ['nothing outside the site', (await rawStatus(url, '/%2e%2e/%2e%2e/etc/passwd')) === 404],
  ];
  for (const [what, ok] of rows) check(`serve.py: ${what}`, ok);
}

// Everything that needs a profile kept between pages: the visits' bytes, the
// installability check, saves across reloads and kills, and two tabs.
async function persistent(executablePath, url, counter, name, options, touch) {
  const dir = mkdtempSync(join(tmpdir(), 'uc-web-profile-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath, headless: true, timeout: 60000, args: chromiumArgs, ...options });
  let tab = null;
  try {
    // First visit: the page, the game, and the offline worker's install.
    for (const p of context.pages()) await p.close();
    counter.reset();
    tab = await open(context, url);
    await firstFrame(tab.page);
    await closeTutorial(tab.page, tab.lines, touch);
    await tab.page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await waitFor('the offline worker in charge',
                  () => tab.page.evaluate(() => !!navigator.serviceWorker.controller), 20000);
    await tab.page.waitForTimeout(1000);
    check(`${name}: a first visit costs at most ${FIRST_VISIT_MAX} bytes`, counter.bytes <= FIRST_VISIT_MAX,
          `${counter.bytes} bytes in ${counter.requests} requests: ${counter.log.join(', ')}`);
    // Each file's content is sent once (the page under either of its names); a second
    // ask answered 304 costs only headers.
    const sent = counter.log.filter((l) => l.startsWith('200 '))
                     .map((l) => l.split(' ')[1].split('?')[0].replace(/^\/(index\.html)?$/, '/'));
    const twice = sent.filter((path, i) => sent.indexOf(path) !== i);
    check(`${name}: a first visit fetches each file once`, twice.length === 0, twice.join(' '));

    const cdp = await context.newCDPSession(tab.page);
    const manifest = await cdp.send('Page.getAppManifest');
    const installable = await cdp.send('Page.getInstallabilityErrors');
    const errs = installable.installabilityErrors.map((e) => e.errorId);
    check(`${name}: Chromium reads the manifest`, manifest.errors.length === 0 && /卧底/.test(manifest.data || ''),
          JSON.stringify(manifest.errors));
    check(`${name}: no installability errors`, errs.length === 0, errs.join(', '));
    await cdp.detach();

    // Second visit: the offline worker answers; only its own check reaches the server.
    await tab.page.close();
    counter.reset();
    tab = await open(context, url);
    await firstFrame(tab.page);
    await levelPlayed(tab.page, tab.lines, touch);
    await tab.page.waitForTimeout(1500);
    check(`${name}: a second visit costs at most ${SECOND_VISIT_MAX} bytes`, counter.bytes <= SECOND_VISIT_MAX,
          `${counter.bytes} bytes in ${counter.requests} requests: ${counter.log.join(', ')}`);

    // Saves: win a level, then at a random moment up to 400 ms after the save reload,
    // close or kill the tab; the next start must be at the saved level.
    const n = touch ? RELOADS : Math.max(5, Math.round(RELOADS / 2));
    let lost = 0, level = 0;
    const ways = ['reload', 'close', 'kill'];
    for (let i = 0; i < n; i++) {
      const saved = await winLevel(tab.page, tab.lines, touch);
      await tab.page.waitForTimeout(Math.random() * 400);
      const way = ways[i % ways.length];
      if (way === 'reload') {
        tab.lines.length = 0;
        await tab.page.reload();
      } else {
        if (way === 'kill') {
          const c = await context.newCDPSession(tab.page);
          c.send('Page.crash').catch(() => {});
          await tab.page.waitForEvent('crash', { timeout: 5000 }).catch(() => {});
        }
        await tab.page.close();
        tab = await open(context, url);
      }
      await firstFrame(tab.page);
      level = await levelPlayed(tab.page, tab.lines, touch);
      if (level !== saved) {
        lost++;
        console.log(`  ${name}: ${way} after the save of level ${saved} came back at level ${level}`);
      }
    }
    check(`${name}: nothing lost over ${n} reloads, closes and kills after a save`, lost === 0, `${lost} lost`);

    // Two tabs: the second says the game is open elsewhere, takes over with the latest
    // progress, and the first stops; a third takes over from the second.
    const a = tab;
    const b = await open(context, url);
    await b.page.bringToFront();
    await waitFor('the second tab to see the first', () => b.page.evaluate(() => window.ucElsewhere === true));
    const shown = await b.page.evaluate(() =>
      getComputedStyle(document.getElementById('elsewhere')).display !== 'none' &&
      document.getElementById('elsewhere').textContent.includes('游戏已在另一个窗口打开'));
    check(`${name}: a second tab says the game is open elsewhere`, shown);
    await b.page.screenshot({ path: join(out, `${name}-elsewhere.png`) });
    await b.page.click('#take-over');
    await firstFrame(b.page);
    const bLevel = await levelPlayed(b.page, b.lines, touch);
    check(`${name}: the second tab takes over at the latest level`, bLevel === level, `${bLevel} vs ${level}`);
    await waitFor('the first tab to stop', () => a.page.evaluate(() => window.ucElsewhere === true));
    check(`${name}: the first tab stops and says so`, true);
    const bSaved = await winLevel(b.page, b.lines, touch);
    const c = await open(context, url);
    await c.page.bringToFront();
    await waitFor('the third tab to see the second', () => c.page.evaluate(() => window.ucElsewhere === true));
    await c.page.click('#take-over');
    await firstFrame(c.page);
    const cLevel = await levelPlayed(c.page, c.lines, touch);
    check(`${name}: a third tab taking over keeps the newer progress`, cLevel === bSaved,
          `${cLevel} vs ${bSaved}`);
    // The first tab, taken back, has the newest level too.
    await a.page.bringToFront();
    a.lines.length = 0;
    await a.page.click('#take-over');
    await firstFrame(a.page);
    const aLevel = await levelPlayed(a.page, a.lines, touch);
    check(`${name}: the first tab taken back has the newest level`, aLevel === bSaved, `${aLevel} vs ${bSaved}`);
    const errors = [a, b, c].flatMap((t) => t.lines).filter((l) => l.startsWith('pageerror') || /\[error\]/.test(l));
    check(`${name}: no page or game errors in the persistent profile`, errors.length === 0, errors.join(' | '));
  } catch (e) {
    check(`${name}: persistent profile`, false, e.message + (tab ? '\n  console: ' + tab.lines.slice(-15).join('\n  ') : ''));
    if (tab) await tab.page.screenshot({ path: join(out, `${name}-failed.png`) }).catch(() => {});
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

// ---- Storage refused, no WebGL ----------------------------------------------------------

// Collects every text the accessible mirror's live region reads (the game's notices too).
// Each line the live region is given, once: it keeps several lines, one element each.
function hearLive() {
  window.ucHeard = [];
  new MutationObserver((changes) => {
    for (const c of changes)
      for (const n of c.addedNodes)
        if (n.parentElement && n.parentElement.id === 'uc-live' && n.textContent)
          window.ucHeard.push(n.textContent);
  }).observe(document, { subtree: true, childList: true });
}
const heard = (page) => page.evaluate(() => window.ucHeard.filter((t) => t.includes('进度')));

// One page pixel as drawn (a WebGL canvas reads back blank): the first pixel of a PNG's
// first row is stored as it is whatever the row's filter.
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  const data = [];
  for (let i = 8; i < png.length; i += 12 + png.readUInt32BE(i))
    if (png.toString('ascii', i + 4, i + 8) === 'IDAT') data.push(png.subarray(i + 8, i + 8 + png.readUInt32BE(i)));
  const raw = inflateSync(Buffer.concat(data));
  return [raw[1], raw[2], raw[3]];
}
// The game's red band along the bottom of the page: the save notice.
async function noticeBand(page) {
  const [r, g, b] = await pixel(page, 4, phone.viewport.height - 8);
  return r > 110 && g < 70 && b < 70;
}

// Site data blocked (the browser's own setting, in a profile of its own), a page whose
// storage throws and that has no IndexedDB, and one without IndexedDB whose localStorage
// works. The game starts and plays; where nothing keeps the saves the game's notice says
// once that progress cannot be saved in this browser, and the trace never says "saved";
// where the journal alone keeps them nothing is said and a reload continues.
const denyStorage = () => {
  const deny = () => { throw new DOMException('Access is denied for this document.', 'SecurityError'); };
  for (const name of ['localStorage', 'sessionStorage'])
    Object.defineProperty(window, name, { get: deny, configurable: true });
};
const noIndexedDB = () => Object.defineProperty(window, 'indexedDB', { get: () => undefined, configurable: true });
async function storageRefused(executablePath, url) {
  for (const { name, blocked, init, keeps } of [
    { name: 'storage-blocked', blocked: true, init: [], keeps: false },
    { name: 'storage-throws', blocked: false, init: [noIndexedDB, denyStorage], keeps: false },
    { name: 'no-indexeddb', blocked: false, init: [noIndexedDB], keeps: true }]) {
    const dir = mkdtempSync(join(tmpdir(), 'uc-web-profile-'));
    if (blocked) {
      mkdirSync(join(dir, 'Default'));
      writeFileSync(join(dir, 'Default', 'Preferences'),
                    JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
    }
    const context = await chromium.launchPersistentContext(dir, {
      executablePath, headless: true, timeout: 60000, args: chromiumArgs, ...phone });
    let tab = null;
    try {
      for (const f of [hearLive, ...init]) await context.addInitScript(f);
      for (const p of context.pages()) await p.close();
      tab = await open(context, url);
      await firstFrame(tab.page);
      await closeTutorial(tab.page, tab.lines, true);
      const lv = await winLevel(tab.page, tab.lines, true, !keeps);
      await waitFor('level 2', () => traceOf(tab.lines).find((e) => e.ev === 'level' && e.lv === 2));
      await tab.page.waitForTimeout(800);
      const told = await heard(tab.page);
      const band = await noticeBand(tab.page);
      await tab.page.screenshot({ path: join(out, `${name}.png`) });
      const saved = traceOf(tab.lines).filter((e) => e.ev === 'saved');
      if (keeps) {
        check(`${name}: the game plays and saves, saying nothing`, lv === 2 && told.length === 0 && !band,
              JSON.stringify(told));
        await tab.page.waitForTimeout(300);
        tab.lines.length = 0;
        await tab.page.reload();
        await firstFrame(tab.page);
        check(`${name}: the journal alone keeps the level over a reload`, (await levelAfterStart(tab.lines)) === 2);
      } else {
        check(`${name}: the game plays a level`, lv === 2);
        check(`${name}: the notice says once that progress cannot be saved`,
              told.length === 1 && told[0].includes('此浏览器不能保存进度'), JSON.stringify(told));
        check(`${name}: the notice shows along the bottom`, band);
        check(`${name}: the trace never says saved`, saved.length === 0, JSON.stringify(saved));
      }
      const errors = tab.lines.filter((l) => l.startsWith('pageerror'));
      check(`${name}: no page errors`, errors.length === 0, errors.join(' | '));
    } catch (e) {
      check(`${name}: play`, false, e.message + (tab ? '\n  console: ' + tab.lines.slice(-15).join('\n  ') : ''));
      if (tab) await tab.page.screenshot({ path: join(out, `${name}-failed.png`) }).catch(() => {});
    } finally {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    }
  }
}

// Both ways of keeping the saves failing in play (localStorage over its quota, IndexedDB
// refusing): the player is told, nothing more is traced as saved, and once storage works
// again what the game held is written, so a reload continues there.
async function storageFailsInPlay(browser, url) {
  const context = await browser.newContext(phone);
  await context.addInitScript(hearLive);
  const { page, lines } = await open(context, url);
  const name = 'storage-failing';
  // Wins the level and waits for the next one to start.
  const win = async (held) => {
    const lv = await winLevel(page, lines, true, held);
    await waitFor(`level ${lv}`, () => traceOf(lines).find((e) => e.ev === 'level' && e.lv === lv));
    return lv;
  };
  try {
    await firstFrame(page);
    await closeTutorial(page, lines, true);
    await win(false);
    await waitFor('the save in IndexedDB', () => page.evaluate(() => !window.ucSavesPending()));
    const from = traceOf(lines).length;
    await page.evaluate(() => {
      const full = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
      const { setItem } = Storage.prototype, { transaction } = IDBDatabase.prototype;
      window.ucStorageBack = () => Object.assign(Storage.prototype, { setItem }) &&
                                   Object.assign(IDBDatabase.prototype, { transaction });
      Storage.prototype.setItem = full;
      IDBDatabase.prototype.transaction = full;
    });
    await win(true);
    const last = await win(true);
    await page.waitForTimeout(800);
    const told = await heard(page);
    check(`${name}: the player is told that progress cannot be saved`,
          told.length === 1 && (await noticeBand(page)), JSON.stringify(told));
    const saved = traceOf(lines).slice(from).filter((e) => e.ev === 'saved');
    check(`${name}: no level is traced as saved after storage failed`, saved.length === 0, JSON.stringify(saved));
    await page.screenshot({ path: join(out, `${name}.png`) });

    await page.evaluate(() => window.ucStorageBack());
    await waitFor('the saves kept again', () => page.evaluate(() => !window.ucSavesLost && !window.ucSavesPending()),
                  45000);
    await page.waitForTimeout(300);
    check(`${name}: the notice goes once storage works again`, !(await noticeBand(page)));
    lines.length = 0;
    await page.reload();
    await firstFrame(page);
    const level = await levelAfterStart(lines);
    check(`${name}: the levels held meanwhile are written then`, level === last, `${level} vs ${last}`);
  } catch (e) {
    check(`${name}: play`, false, e.message + '\n  console: ' + lines.slice(-15).join('\n  '));
    await page.screenshot({ path: join(out, `${name}-failed.png`) }).catch(() => {});
  } finally {
    await context.close();
  }
}

// No WebGL: a page whose browser gives no context, Chromium with WebGL turned off, and a
// page where only the game's own context is refused. The page must say, in Chinese and
// naming WebGL, that the game cannot be drawn, within 10 s, and leave no loading bar.
async function noWebGL(browser, executablePath, url) {
  const noContext = () => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : get.call(this, kind, ...rest);
    };
  };
  const onlyFirstContext = () => {
    const get = HTMLCanvasElement.prototype.getContext;
    let given = false;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      if (!/webgl/.test(kind)) return get.call(this, kind, ...rest);
      if (given) return null;
      given = true;
      return get.call(this, kind, ...rest);
    };
  };
  for (const [name, init, off] of [['no-webgl', noContext, false], ['webgl-off', null, true],
                                   ['no-game-context', onlyFirstContext, false]]) {
    const b = off ? await chromium.launch({ executablePath, headless: true, timeout: 60000,
                                            args: [...chromiumArgs, '--disable-webgl'] })
                  : browser;
    const context = await b.newContext(phone);
    if (init) await context.addInitScript(init);
    const { page, lines } = await open(context, url);
    try {
      const said = await page.waitForFunction(() => {
        const e = document.getElementById('no-webgl');
        return e && getComputedStyle(e).display !== 'none' && e.innerText;
      }, null, { timeout: 10000 }).then((h) => h.jsonValue(), () => null);
      const loading = await page.evaluate(() => getComputedStyle(document.getElementById('loading')).display);
      const at = await page.evaluate(() => window.ucTimes['no webgl']);
      check(`${name}: within 10 s the page says in Chinese that WebGL is missing`,
            !!said && said.includes('WebGL') && /[\u4e00-\u9fff]/.test(said),
            said ? `after ${at} ms: ${said.replace(/\n/g, ' / ')}` : 'nothing said; console: ' + lines.slice(-5).join(' | '));
      check(`${name}: no loading bar left`, loading === 'none');
      await page.screenshot({ path: join(out, `${name}.png`) });
    } catch (e) {
      check(`${name}: page`, false, e.message);
    } finally {
      await context.close();
      if (off) await b.close();
    }
  }
}

// A returning player of the site whose store was an SQLite file on IndexedDB (IDBFS's
// database under the folder's name) and a journal of its files in localStorage: the
// first start carries the values over, once. The files are of that layout
// (tests/data/save): the file holds level 7, its WAL level 9.
const oldSave = (name) => [...readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'save', name))];
async function earlierSiteSaves(browser, url) {
  const db = oldSave('old_site_wal.sqlite3');
  const wal = oldSave('old_site_wal.sqlite3-wal');
  const lv7 = oldSave('old_site_lv7.sqlite3');
  for (const { name, files, journal, level } of [
    { name: 'earlier-idbfs', files: { '/save/save.sqlite3': db, '/save/save.sqlite3-wal': wal }, level: 9 },
    { name: 'earlier-journal', files: { '/save/save.sqlite3': db, '/save/save.sqlite3-wal': wal },
      journal: { '/save/save.sqlite3': lv7, '/save/save.sqlite3-wal': null }, level: 7 }]) {
    const context = await browser.newContext(phone);
    try {
      const first = await context.newPage();
      await first.goto(url + 'manifest.webmanifest');
      await first.evaluate(({ files, journal }) => new Promise((done, fail) => {
        const b64 = (bytes) => btoa(String.fromCharCode(...bytes));
        if (journal) {
          const entry = {};
          for (const [p, bytes] of Object.entries(journal)) entry[p] = bytes && b64(bytes);
          localStorage.setItem('undercover-journal', JSON.stringify({ seq: 4, files: entry }));
        }
        const req = indexedDB.open('/save', 21);
        req.onupgradeneeded = () => req.result.createObjectStore('FILE_DATA');
        req.onerror = () => fail(String(req.error));
        req.onsuccess = () => {
          const tx = req.result.transaction('FILE_DATA', 'readwrite');
          const os = tx.objectStore('FILE_DATA');
          os.put({ timestamp: new Date(), mode: 16877 }, '/save');
          for (const [p, bytes] of Object.entries(files))
            os.put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array(bytes) }, p);
          tx.oncomplete = () => { req.result.close(); done(); };
          tx.onerror = () => fail(String(tx.error));
        };
      }), { files, journal });
      await first.close();
      const { page, lines } = await open(context, url);
      await firstFrame(page);
      const carried = await levelAfterStart(lines);
      check(`${name}: the earlier site's level is carried over`, carried === level, `level ${carried}`);
      check(`${name}: told once`, lines.some((l) => l.includes('of the earlier save file are carried over')));
      const won = await winLevel(page, lines, true);
      await waitFor('the save in IndexedDB', () => page.evaluate(() => !window.ucSavesPending()));
      lines.length = 0;
      await page.reload();
      await firstFrame(page);
      const again = await levelAfterStart(lines);
      check(`${name}: the next start continues at the level won, not carried over again`,
            again === won && !lines.some((l) => l.includes('carried over')), `level ${again} after ${won}`);
    } catch (e) {
      check(`${name}: play`, false, e.message);
    } finally {
      await context.close();
    }
  }
}

const executablePath = findChromium();
if (!executablePath) {
  console.log('skipped: no chromium on PATH (scripts/web.sh installs it) and UC_CHROMIUM unset');
  process.exit(77);
}
const { server, counter } = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/`;
await serverAnswers(url);
const browser = await chromium.launch({ executablePath, headless: true, timeout: 60000, args: chromiumArgs });
try {
  await notch(browser, url);
  await shapes(browser, url);
  await play(browser, url, 'phone', phone, true);
  await play(browser, url, 'desktop', desktop, false);
  await lateAfterCut(browser, url);
  await storageFailsInPlay(browser, url);
  await earlierSiteSaves(browser, url);
  await noWebGL(browser, executablePath, url);
} finally {
  await browser.close();
}
try {
  await persistent(executablePath, url, counter, 'phone', phone, true);
  await persistent(executablePath, url, counter, 'desktop', desktop, false);
  await storageRefused(executablePath, url);
} finally {
  server.close();
}
console.log(`screenshots in ${out}`);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
