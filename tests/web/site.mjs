// What the browser test and the web benchmark share: the built site served as a static
// host serves it (the precompressed .br or .gz beside each file, as the browser accepts,
// ETags, "no-cache"), counting the bytes it sends; Debian's chromium; the play trace.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.wav': 'audio/wav', '.otf': 'font/otf',
};

// `counter.bytes` and `counter.requests` grow with every response (headers included).
export function serve(root) {
  const counter = { bytes: 0, requests: 0, log: [] };
  // From zero again, for the next visit.
  counter.reset = () => {
    counter.bytes = 0;
    counter.requests = 0;
    counter.log.length = 0;
  };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    let body = null, encoding = null;
    if (file.startsWith(root + sep) && existsSync(file) && statSync(file).isFile() &&
        !/\.(gz|br)$/.test(file)) {
      const accepted = (req.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
      body = file;
      for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
        if (accepted.includes(enc) && existsSync(file + ext)) {
          body = file + ext;
          encoding = enc;
          break;
        }
      }
    }
    let status = 404, headers = {}, data = Buffer.alloc(0);
    if (body) {
      data = readFileSync(body);
      const etag = '"' + createHash('sha1').update(data).digest('hex').slice(0, 16) + '"';
      headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream',
                  'Cache-Control': 'no-cache', ETag: etag, Vary: 'Accept-Encoding' };
      if (encoding) headers['Content-Encoding'] = encoding;
      if (req.headers['if-none-match'] === etag) {
        status = 304;
        data = Buffer.alloc(0);
      } else {
        status = 200;
        headers['Content-Length'] = data.length;
      }
    }
    const headerBytes = 17 + Object.entries(headers).reduce((n, [k, v]) => n + k.length + String(v).length + 4, 0);
    counter.bytes += headerBytes + data.length;
    counter.requests++;
    counter.log.push(`${status} ${path} ${data.length}${encoding ? ' ' + encoding : ''}`);
    res.writeHead(status, headers).end(data);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok({ server, counter })));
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
