// The offline copy of the site, answered cache first. web/make_site.py writes the list
// below: every file with a hash of its content, and a version made from them all, so an
// unchanged site costs a start only the browser's check of this file.
// - Install: a file whose content is already kept (the page keeps its own downloads of
//   the first visit, the HTTP cache holds the page, and the previous version's copy
//   holds unchanged files) is taken from there; only what changed comes from the
//   network. Nothing is downloaded twice.
// - A new version installs in the background and waits: the page runs on the version
//   it started with and moves on at its next start (or when the page asks, between
//   levels).
'use strict';
const SITE = null;
const PREFIX = 'undercover-';
const CACHE = PREFIX + SITE.version;
// Where the page puts what it downloaded before a worker kept anything (web/glue.js).
const PAGE_CACHE = 'undercover-page';

async function hashOf(res) {
  const digest = await crypto.subtle.digest('SHA-256', await res.clone().arrayBuffer());
  return Array.from(new Uint8Array(digest).slice(0, 8), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A kept response for the file with exactly this content, from any of the site's caches.
async function kept(file) {
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX)) continue;
    const c = await caches.open(name);
    const res = await c.match(file.url);
    if (res && res.ok && (await hashOf(res)) === file.rev) return res;
  }
  return null;
}

// The browser's HTTP cache holds what this visit fetched itself, the page above all
// (a page cannot keep its own navigation), under the address it was opened at, which
// may carry a query: asked for under each such address and its listed one, without
// reaching the server. The hash says whether it is this version.
async function fromHttpCache(file) {
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const urls = pages.map((c) => c.url).filter((url) => fileOf(url) === file);
  for (const url of urls.concat(file.url)) {
    const res = await fetch(url, { cache: 'only-if-cached', mode: 'same-origin' }).catch(() => null);
    if (res && res.ok && (await hashOf(res)) === file.rev) return res;
  }
  return null;
}

async function install() {
  const cache = await caches.open(CACHE);
  for (const file of SITE.files) {
    if (await cache.match(file.url)) continue;
    let res = await kept(file);
    if (!res && file.core) res = await fromHttpCache(file);
    if (!res && file.core) {
      res = await fetch(file.url, { cache: 'no-cache' });
      if (!res.ok || (await hashOf(res)) !== file.rev)
        throw new Error('sw: ' + file.url + ' is not the listed version');
    }
    if (res) await cache.put(file.url, res);
  }
}

self.addEventListener('install', (e) => e.waitUntil(install()));

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page asks a waiting version to take over (between levels); it reloads then.
self.addEventListener('message', (e) => {
  if (e.data === 'activate') self.skipWaiting();
});

const listed = new Map(SITE.files.map((f) => [f.url, f]));
function fileOf(url) {
  const u = new URL(url);
  if (u.origin !== self.location.origin) return null;
  const scope = new URL(self.registration.scope).pathname;
  if (!u.pathname.startsWith(scope)) return null;
  // The page under either of its names.
  const path = u.pathname.slice(scope.length);
  return listed.get(path === '' || path === 'index.html' ? './' : path) || null;
}

self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET') return;
  const file = fileOf(req.url);
  if (!file) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(file.url);
    if (hit) return hit;
    const res = await fetch(req);
    // A listed file first asked for now (an icon, the manifest) is kept if it is
    // the listed version.
    if (res.ok && (await hashOf(res)) === file.rev) await cache.put(file.url, res.clone());
    return res;
  })());
});
