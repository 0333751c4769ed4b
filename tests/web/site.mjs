// What the browser test and the web benchmark share: the built site served by the
// project's own server (web/serve.py: the precompressed .br or .gz beside each file, as
// the browser accepts, ETags and Last-Modified, "no-cache", HTTP/1.1), counting the
// bytes it sends; Debian's chromium; the play trace.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const servePy = fileURLToPath(new URL('../../web/serve.py', import.meta.url));

// Starts web/serve.py on a free loopback port. `counter.bytes` and `counter.requests`
// grow with every answer it reports (headers included); `counter.log` holds
// "status path bytes [encoding]" per answer.
export async function serve(root) {
  const counter = { bytes: 0, requests: 0, log: [] };
  // From zero again, for the next visit.
  counter.reset = () => {
    counter.bytes = 0;
    counter.requests = 0;
    counter.log.length = 0;
  };
  const child = spawn('python3', [servePy, root, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  process.on('exit', () => child.kill());
  createInterface({ input: child.stderr }).on('line', (line) => {
    const m = /^(\d{3}) (\S+) (\S+) (\d+)( \S+)?$/.exec(line);
    if (!m) {
      console.log('serve.py: ' + line);
      return;
    }
    counter.bytes += Number(m[4]);
    counter.requests++;
    counter.log.push(`${m[1]} ${decodeURIComponent(m[3])} ${m[4]}${m[5] || ''}`);
  });
  const port = await new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => {
      const m = /127\.0\.0\.1:(\d+)/.exec(line);
      if (m) ok(Number(m[1]));
      else fail(new Error('serve.py: ' + line));
    });
    child.once('exit', (code) => fail(new Error('serve.py stopped: ' + code)));
  });
  const server = { address: () => ({ port }), close: () => child.kill() };
  return { server, counter };
}

export function findChromium() {
  if (process.env.UC_CHROMIUM) return process.env.UC_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {}
  }
  return null;
}

// playwright-core passes --headless, --no-sandbox (as root) and a profile itself; the
// machine's network is closed, so nothing may reach out.
export const chromiumArgs = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                       isMobile: true, hasTouch: true };
export const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };

// The page's console, kept as lines; trace lines are JSON objects.
export function watchConsole(page, lines) {
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
}
export const traceOf = (lines) =>
  lines.filter((l) => l.startsWith('{"frame"')).map((l) => JSON.parse(l));

export async function waitFor(what, fn, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function firstFrame(page, ms = 60000) {
  await page.waitForFunction(() => window.ucFirstFrame === true, null, { timeout: ms });
}
