// A new player's tutorial and level 1 played end to end through the accessibility tree
// alone, as a blind player would: Chromium's tree (DevTools' Accessibility.getFullAXTree)
// gives the mirror's texts, buttons and the live region's lines; a button is focused and
// pressed with Enter. The canvas is never touched. Then the page's keys alone find level
// 2's undercover, and a phone held sideways is asked to turn upright.
//   node a11y_test.mjs SITE_DIR OUT_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './site.mjs';

// The tutorial's pages as the scene file has them: each page's texts, title first.
const sceneFile = JSON.parse(readFileSync(new URL('../../assets/scenes/game.json', import.meta.url)));
const named = (o, name) => o.name === name ? o :
  (o.children || []).map((c) => named(c, name)).find(Boolean) || null;
const textsOf = (o) => [...(o.components || []).filter((c) => c.type === 'Text').map((c) => c.text),
                        ...(o.children || []).flatMap(textsOf)];
const teachShow = sceneFile.roots.map((r) => named(r, '_teachShow')).find(Boolean);
// The tree gives a line break as a space.
const flat = (s) => s.replace(/\s+/g, ' ').trim();
const pages = teachShow.children.map((p) => ({ title: flat(textsOf(named(p, 'title'))[0]),
                                               body: flat(textsOf(named(p, 'body'))[0]) }));

const [siteArg, outArg] = process.argv.slice(2);
const site = resolve(siteArg || 'build/web/site');
const out = resolve(outArg || join(site, '..', 'test'));
mkdirSync(out, { recursive: true });

const { server } = await serve(site);
const chromiumPath = process.env.UC_CHROMIUM || execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({ executablePath: chromiumPath,
  args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader'] });

let failures = 0, passes = 0;
function check(name, ok, detail = '') {
  ok ? passes++ : failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} a11y: ${name}${detail ? ': ' + detail : ''}`);
}
async function waitFor(what, fn, ms = 20000) {
  for (const until = Date.now() + ms; ;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
const lines = [];
page.on('console', (m) => lines.push(m.text()));
page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
const trace = () => lines.filter((l) => l.startsWith('{"frame"')).map((l) => JSON.parse(l));
const cdp = await context.newCDPSession(page);

// The tree as a blind player meets it: buttons (with their row, when in the grid) and
// the live region's text.
async function tree() {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const role = (n) => n.role && n.role.value;
  const name = (n) => (n.name && n.name.value) || '';
  const within = (n, r) => {
    for (let p = byId.get(n.parentId); p; p = byId.get(p.parentId)) if (role(p) === r) return p;
    return null;
  };
  const buttons = nodes.filter((n) => role(n) === 'button' && !n.ignored)
    .map((n) => ({ name: name(n), id: n.backendDOMNodeId, row: within(n, 'row') }));
  const rows = [...new Set(buttons.filter((b) => b.row).map((b) => b.row.nodeId))];
  for (const b of buttons) b.rowIndex = b.row ? rows.indexOf(b.row.nodeId) : -1;
  const region = nodes.find((n) => (n.properties || []).some((p) => p.name === 'live'));
  const text = (n) => (n.childIds || []).map((c) => byId.get(c))
    .map((c) => (c && role(c) === 'StaticText' ? name(c) : c ? text(c) : '')).join('');
  // Each line of the live region, in the order said; `live` is the last.
  const lines = region ? (region.childIds || []).map((c) => byId.get(c)).filter(Boolean)
    .map((c) => (role(c) === 'StaticText' ? name(c) : text(c))).map(flat).filter(Boolean) : [];
  // The screen's texts: the paragraphs of the mirror's group named "画面".
  const screen = nodes.find((n) => role(n) === 'group' && name(n) === '画面');
  const texts = screen ? (screen.childIds || []).map((c) => byId.get(c)).filter(Boolean).map(text)
    .map(flat) : [];
  return { buttons, cells: buttons.filter((b) => b.rowIndex >= 0), texts, lines,
           live: lines.length ? lines[lines.length - 1] : null };
}
async function press(b) {
  const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: b.id });
  await cdp.send('Runtime.callFunctionOn', { objectId: object.objectId,
                                             functionDeclaration: 'function () { this.focus(); }' });
  await page.keyboard.press('Enter');
}

try {
  await page.goto(`http://127.0.0.1:${server.address().port}/?trace`);
  // A new player meets the tutorial first: each page's texts are in the tree while it
  // shows, and read out when it opens. Its "知道了" starts level 1.
  let t;
  for (let i = 0; i < pages.length; ++i) {
    const page = pages[i];
    // Once the window has faded in and the page slid into place.
    const alone = (t) => t.texts.includes(page.body) && t.texts.includes(page.title) &&
      pages.every((p, k) => k === i || (!t.texts.includes(p.body) && !t.texts.includes(p.title)));
    t = await waitFor(`tutorial page ${i + 1} in the tree`, async () => {
      const t = await tree();
      return alone(t) ? t : null;
    }, i ? 5000 : 20000).catch(() => null) || await tree();
    check(`tutorial page ${i + 1}: its title and text are in the tree, no other page's`,
          alone(t) && t.cells.length === 0, t.texts.join(' | ').slice(0, 200));
    t = await waitFor(`tutorial page ${i + 1} read out`, async () => {
      const t = await tree();
      return t.lines.some((l) => l.includes(page.body)) ? t : null;
    }, 5000).catch(() => t);
    check(`tutorial page ${i + 1} is read out when it opens`, t.lines.some((l) => l.includes(page.body)),
          t.live);
    if (i + 1 < pages.length) await press(t.buttons.find((b) => b.name === '下一页'));
  }
  await press(t.buttons.find((b) => b.name === '知道了'));
  t = await waitFor('the board in the tree', async () => {
    const t = await tree();
    return t.cells.length === 9 && t.lines.some((l) => l.startsWith('游戏提示')) ? t : null;
  });
  check('nine cells named by the tutorial\'s camps and count',
        t.cells.every((c) => /^(粉军|绿军)，被攻击 \d 次$/.test(c.name)), t.cells.map((c) => c.name).join(' / '));
  check('the live region reads the opening line', t.lines.some((l) => l.startsWith('游戏提示')),
        t.lines.join(' | '));
  check('the level plate is in the tree', t.texts.includes('第 1 关'), t.texts.join(' | '));
  // Level 1, rows from the top: 粉0 绿1 粉0 / 绿2 粉1 粉0 / 绿0 粉2 绿2.
  const row = (i) => t.cells.filter((c) => c.rowIndex === i).map((c) => c.name);
  check('the grid reads row by row',
        row(0).join() === '粉军，被攻击 0 次,绿军，被攻击 1 次,粉军，被攻击 0 次', row(0).join());

  // The top strip: Chinese names, the sound's state with them, following the switch.
  const strip = t.buttons.filter((b) => b.rowIndex < 0).map((b) => b.name);
  const sound = t.buttons.find((b) => /^声音：(开|关)$/.test(b.name));
  check('the top strip\'s buttons have Chinese names, the sound its state',
        strip.includes('玩法说明') && !!sound && strip.every((n) => !/[?a-z]/i.test(n)), strip.join(' / '));
  if (sound) {
    const flipped = sound.name === '声音：开' ? '声音：关' : '声音：开';
    await press(sound);
    const after = await waitFor('the switched sound in the tree', async () => {
      const t = await tree();
      return t.buttons.find((b) => b.name === flipped);
    }, 5000).catch(() => null);
    check('the sound button\'s name follows the switch', !!after, flipped);
    if (after) await press(after);
    await waitFor('the sound back', async () => (await tree()).buttons.some((b) => b.name === sound.name));
  }

  // A wrong accusation: the bottom-left soldier answers, and the region reads it whole.
  await press(t.cells.find((c) => c.rowIndex === 2));
  const tap = await waitFor('the wrong tap', () => trace().find((e) => e.ev === 'tap'));
  t = await waitFor('the line read out', async () => {
    const t = await tree();
    return t.live && !t.live.startsWith('游戏提示') && !t.live.startsWith('第') ? t : null;
  });
  check('a wrong accusation is read out', tap.outcome !== 'found' && t.live.length > 10, t.live);
  check('the accused cell says so', t.cells.some((c) => c.name.endsWith('已冤枉')),
        t.cells.map((c) => c.name).join(' / '));

  // The undercover: the middle of the top row (its only green soldier). Its found line must stay in
  // the live region (kHeld ms at least, however soon the end comes), with the end
  // text read after it, not instead of it.
  const kHeld = 3000;
  await press(t.cells.filter((c) => c.rowIndex === 0)[1]);
  const foundTap = await waitFor('found', () => trace().find((e) => e.ev === 'tap' && e.outcome === 'found'));
  const foundLine = await waitFor('the found line', () =>
    trace().find((e) => e.ev === 'line' && e.frame >= foundTap.frame));
  let since = 0, lost = null, endAfter = false;
  for (const until = Date.now() + kHeld + 2000; Date.now() < until;) {
    const t = await tree();
    const at = t.lines.findIndex((l) => l.startsWith(foundLine.text));
    const endText = trace().find((e) => e.ev === 'end');
    if (at >= 0 && !since) since = Date.now();
    if (since && at < 0 && Date.now() - since < kHeld && lost === null) lost = t.live;
    if (endText && at >= 0 && t.lines.slice(at + 1).includes(endText.text)) endAfter = true;
    await new Promise((r) => setTimeout(r, 100));
  }
  check(`the found line is read out and stays ${kHeld} ms`, since > 0 && lost === null,
        lost === null ? foundLine.text : 'replaced by: ' + lost);
  check('the end text is read after the found line', endAfter);
  const end = await waitFor('the end window in the tree', async () => {
    const t = await tree();
    return t.buttons.some((b) => b.name === '下一关') && t.cells.length === 0 ? t : null;
  });
  const endText = trace().find((e) => e.ev === 'end');
  check('the end text is read out', endText && (await waitFor('end text', async () =>
    (await tree()).lines.includes(endText.text))), endText && endText.text);
  await page.screenshot({ path: join(out, 'a11y-end.png') });
  await press(end.buttons.find((b) => b.name === '下一关'));
  await waitFor('level 2 saved', () => trace().find((e) => e.ev === 'saved' && e.lv === 2));
  check('the next-level button saves level 2', true);
  t = await waitFor('level 2 in the tree', async () => {
    const t = await tree();
    return t.cells.length === 9 && t.cells[0].name === '绿军，被攻击 0 次' ? t : null;
  });
  check('the mirror shows level 2', true, t.cells.map((c) => c.name).join(' / '));
  // The game's own keyboard focus on the page (not the mirror): level 2's undercover is
  // the top-left cell, where the first key shows the focus.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(200);
  await page.keyboard.press('Enter');
  const found2 = await waitFor('level 2 found by keys', () =>
    trace().find((e) => e.ev === 'tap' && e.outcome === 'found' && e.cell[0] === 0 && e.cell[1] === 2));
  check('arrow keys and Enter on the page play the canvas', !!found2);
  await page.screenshot({ path: join(out, 'a11y-keys.png') });
  const errors = lines.filter((l) => l.startsWith('pageerror') || /\[error\]/.test(l));
  check('no page or game errors', errors.length === 0, errors.join(' | '));
} catch (e) {
  check('play', false, e.message + '\n  console: ' + lines.slice(-10).join('\n  '));
  await page.screenshot({ path: join(out, 'a11y-failed.png') }).catch(() => {});
}

// A phone held sideways gets the page's own "turn it upright" screen; a desktop window
// of the same shape and a phone held upright play as they are.
for (const [what, options, upright] of [
  ['landscape phone 844x390', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
                                 isMobile: true, hasTouch: true }, true],
  ['landscape desktop 844x390', { viewport: { width: 844, height: 390 } }, false],
  ['portrait phone 390x844', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                isMobile: true, hasTouch: true }, false]]) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.ucFirstFrame === true, null, { timeout: 60000 });
    const shown = await page.evaluate(() => {
      const u = document.getElementById('upright');
      if (!u || getComputedStyle(u).display === 'none') return false;
      const hit = document.elementFromPoint(innerWidth / 2, innerHeight / 4);
      return u.contains(hit) && u.textContent.includes('竖过来');
    });
    check(`${what}: the upright screen is ${upright ? 'shown' : 'not shown'}`, shown === upright);
    await page.screenshot({ path: join(out, `a11y-${what.split(' ')[0]}-${what.split(' ')[1]}.png`) });
  } catch (e) {
    check(what, false, e.message);
  }
  await context.close();
}

await browser.close();
server.close();
console.log(`a11y: ${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
