// The offline copy of the salon. Each version of the site has a cache of its own, named by the
// version, that holds every file of that version; a page is served from one version's cache only,
// so it never mixes old and new files. A new version is fetched whole in the background while the
// old one still serves, and takes over on the next visit; the old cache then goes.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "salon-" + VERSION;
const SCOPE = new URL(self.registration.scope);

function urlOf(file) {
  return new URL(file, SCOPE).href;
}
const OWN = new Set(FILES.map(urlOf));

self.addEventListener("install", function (event) {
  event.waitUntil(
    caches.open(CACHE).then(function (cache) {
      // The page may have put what it fetched already; only the rest is fetched, bypassing the
      // browser's HTTP cache so that no file of an older version slips in.
      return Promise.all(
        FILES.map(function (file) {
          const url = urlOf(file);
          return cache.match(url).then(function (hit) {
            if (hit) return null;
            return fetch(new Request(url, { cache: "reload" })).then(function (response) {
              if (!response.ok) throw new Error(file + ": HTTP " + response.status);
              return cache.put(url, response);
            });
          });
        })
      );
    })
  );
});

self.addEventListener("activate", function (event) {
  event.waitUntil(
    caches
      .keys()
      .then(function (names) {
        return Promise.all(
          names
            .filter(function (name) {
              return name.startsWith("salon-") && name !== CACHE;
            })
            .map(function (name) {
              return caches.delete(name);
            })
        );
      })
      .then(function () {
        return self.clients.claim();
      })
  );
});

self.addEventListener("fetch", function (event) {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  // The page itself, whatever its query words (a script, a seed), is the version's index.html.
  let key = url.origin + url.pathname;
  if (request.mode === "navigate" && (url.pathname === SCOPE.pathname || url.pathname === SCOPE.pathname + "index.html"))
    key = urlOf("index.html");
  if (!OWN.has(key)) return; // not the game's (a test's script, a feed): the network as usual
  event.respondWith(
    caches.open(CACHE).then(function (cache) {
      return cache.match(key).then(function (hit) {
        if (hit) return hit;
        return fetch(request).then(function (response) {
          if (response.ok) cache.put(key, response.clone());
          return response;
        });
      });
    })
  );
});
