// The page's service worker, registered by page.js only over http(s): it
// keeps the page's own files, so that after one visit the page opens and
// converts with the network off. The web build writes in the list of files
// and a cache name made of their contents (service_worker.cmake); a page
// changed in any file installs a new cache and drops the old one. It fetches
// nothing but those files, from the page's own origin.
'use strict';

const CACHE = 'wrap8x-@WRAP8X_PAGE_HASH@';
const FILES = ['./', ...'@WRAP8X_PAGE_FILES@'.split(' ')];

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache: the files of this version, not older ones.
  event.waitUntil(caches.open(CACHE)
      .then((cache) => cache.addAll(
          FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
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
  if (request.method !== 'GET' ||
      new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((cached) => cached || fetch(request)));
});
