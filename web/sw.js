// Keeps the site's files so the game plays without a network after the first load:
// a file is fetched fresh whenever the network answers, and kept; without a network
// the kept copy is served.
'use strict';
const CACHE = 'undercover-site';
const FILES = ['./', 'index.html', 'glue.js', 'a11y.js', 'undercover.js', 'undercover.wasm', 'undercover.data'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  e.respondWith(
    fetch(req)
      .then((res) => {
        if (res.ok) {
          const copy = res.clone();
          caches.open(CACHE).then((c) => c.put(req, copy));
        }
        return res;
      })
      .catch(() =>
        caches.match(req, { ignoreSearch: true }).then((r) => r || Response.error())));
});
