// Level 1 played end to end through the accessibility tree alone, as a blind player
// would: Chromium's tree (DevTools' Accessibility.getFullAXTree) gives the mirror's
// buttons and the live region's text; a button is focused and pressed with Enter.
// The canvas is never touched. Then the page's keys alone find level 2's undercover.
//   node a11y_test.mjs SITE_DIR OUT_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './site.mjs';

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
  return { buttons, cells: buttons.filter((b) => b.rowIndex >= 0), live: region ? text(region) : null };
}
async function press(b) {
  const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: b.id });
  await cdp.send('Runtime.callFunctionOn', { objectId: object.objectId,
                                             functionDeclaration: 'function () { this.focus(); }' });
  await page.keyboard.press('Enter');
}

try {
  await page.goto(`http://127.0.0.1:${server.address().port}/?trace`);
  // A new player meets the tutorial first; its "知道了" starts level 1.
  const teach = await waitFor('the tutorial in the tree', async () => {
    const t = await tree();
    return t.cells.length === 0 && t.buttons.find((b) => b.name === '知道了');
  });
  check('the tutorial covers the board: only its buttons are reachable', true);
  await press(teach);
  let t = await waitFor('the board in the tree', async () => {
    const t = await tree();
    return t.cells.length === 9 && t.live && t.live.startsWith('游戏提示') ? t : null;
  });
  check('nine cells named by camp and count', t.cells.every((c) => /^(红|绿)方，被攻击 \d 次$/.test(c.name)),
        t.cells.map((c) => c.name).join(' / '));
  check('the live region reads the opening line', t.live.startsWith('游戏提示'), t.live);
  // Level 1, rows from the top: 红0 绿1 红0 / 绿2 红1 红0 / 绿0 红2 绿2.
  const row = (i) => t.cells.filter((c) => c.rowIndex === i).map((c) => c.name);
  check('the grid reads row by row',
        row(0).join() === '红方，被攻击 0 次,绿方，被攻击 1 次,红方，被攻击 0 次', row(0).join());

  // A wrong accusation: the bottom-left soldier answers, and the region reads it whole.
  await press(t.cells.find((c) => c.rowIndex === 2));
  const tap = await waitFor('the wrong tap', () => trace().find((e) => e.ev === 'tap'));
  t = await waitFor('the line read out', async () => {
    const t = await tree();
    return t.live && !t.live.startsWith('游戏提示') ? t : null;
  });
  check('a wrong accusation is read out', tap.outcome !== 'found' && t.live.length > 10, t.live);
  check('the accused cell says so', t.cells.some((c) => c.name.endsWith('已冤枉')),
        t.cells.map((c) => c.name).join(' / '));

  // The undercover: the only camp-1 soldier of the top row.
  await press(t.cells.find((c) => c.rowIndex === 0 && c.name.startsWith('绿方')));
  await waitFor('found', () => trace().find((e) => e.ev === 'tap' && e.outcome === 'found'));
  const end = await waitFor('the end window in the tree', async () => {
    const t = await tree();
    return t.buttons.some((b) => b.name === '下一关') && t.cells.length === 0 ? t : null;
  });
  const endText = trace().find((e) => e.ev === 'end');
  check('the end text is read out', endText && (await waitFor('end text', async () =>
    (await tree()).live === endText.text)), endText && endText.text);
  await page.screenshot({ path: join(out, 'a11y-end.png') });
  await press(end.buttons.find((b) => b.name === '下一关'));
  await waitFor('level 2 saved', () => trace().find((e) => e.ev === 'saved' && e.lv === 2));
  check('the next-level button saves level 2', true);
  t = await waitFor('level 2 in the tree', async () => {
    const t = await tree();
    return t.cells.length === 9 && t.cells[0].name === '绿方，被攻击 0 次' ? t : null;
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
await browser.close();
server.close();
console.log(`a11y: ${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
