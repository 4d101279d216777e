// The page's service worker, registered by page.js only over http(s): it
// keeps the files that the page loads, so that after one visit the page
// opens and converts with the network off. The web build writes in each
// file's SHA-256 and a cache name made of them (service_worker.cmake); a page
// changed in any file installs a new cache and drops the old one. It fetches
// nothing but those files, from the page's own origin, and those the page
// has just loaded come from the browser's own cache, not again from the
// server.
'use strict';

const CACHE = 'wrap8x-@WRAP8X_PAGE_HASH@';
// Each file that the page loads, and the SHA-256 of its bytes.
const FILES = @WRAP8X_PAGE_FILES@;
// What the folder's own address (./) is.
const PAGE = 'index.html';

const hex = (buffer) => Array.from(new Uint8Array(buffer),
    (byte) => byte.toString(16).padStart(2, '0')).join('');

// A file of this version of the page: the copy that the page's own load left
// in the browser's HTTP cache, and only where there is none, or one of
// another version, the server's.
async function fetchFile(url, file) {
  for (const cache of ['force-cache', 'reload']) {
    const response = await fetch(url, { cache });
    if (!response.ok) continue;
    const bytes = await response.arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', bytes)) === FILES[file]) {
      return new Response(bytes, { headers: response.headers });
    }
  }
  throw new Error(`wrap8x: no copy of ${file} of this version`);
}

// The address that the page was loaded from (./ or ./index.html, say),
// under which the browser keeps it.
async function pageAddress() {
  const scope = new URL(self.registration.scope);
  const windows = await self.clients.matchAll(
      { includeUncontrolled: true, type: 'window' });
  for (const client of windows) {
    const url = new URL(client.url);
    url.hash = '';
    if (url.pathname === scope.pathname ||
        url.pathname === `${scope.pathname}${PAGE}`) {
      return url.href;
    }
  }
  return PAGE;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const page = await pageAddress();
    await Promise.all(Object.keys(FILES).map(async (file) => {
      await cache.put(file, await fetchFile(file === PAGE ? page : file, file));
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names
          .filter((name) => name.startsWith('wrap8x-') && name !== CACHE)
          .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page's files from the cache; anything else of the same origin from
// the network, as without a worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope).pathname;
  if (request.method !== 'GET' || url.origin !== self.location.origin ||
      !url.pathname.startsWith(scope)) {
    return;
  }
  const file = url.pathname.slice(scope.length) || PAGE;
  if (!Object.hasOwn(FILES, file)) return;
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(file))
      .then((cached) => cached || fetch(request)));
});
