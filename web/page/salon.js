// The page's side of the salon: it fits the canvas to the screen, keeps the page from scrolling,
// zooming or selecting, fetches the game's files in packs (what the title needs first, the rest
// by stage), keeps the child's data folder in the browser's database, turns the browser's back
// and Escape into the game's back key, and tells the game when the page is hidden or shown.
// The game's program (salon_web.js) calls it through Module.salonPage.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const scripted = query.has("script");
  const traceOn = query.get("trace") === "1";
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");

  function say(text) {
    if (status) status.textContent = text;
  }

  // --- the largest 2 : 3 box that fits the page ---
  function box() {
    const view = window.visualViewport;
    const width = view ? view.width : window.innerWidth;
    const height = view ? view.height : window.innerHeight;
    let w = Math.floor(Math.min(width, (height * 2) / 3));
    let h = Math.floor((w * 3) / 2);
    if (h > height) {
      h = Math.floor(height);
      w = Math.floor((h * 2) / 3);
    }
    return { width: Math.max(1, w), height: Math.max(1, h), pixelRatio: window.devicePixelRatio || 1 };
  }

  // --- storage: the data folder in the browser's database, written back on request ---
  const persist = { requested: 0, startedFor: 0, completed: 0, error: "", busy: false, again: false };

  function startPersist() {
    if (persist.busy) {
      persist.again = true;
      return;
    }
    persist.busy = true;
    persist.startedFor = persist.requested;
    Module.FS.syncfs(false, function (error) {
      persist.busy = false;
      persist.completed = persist.startedFor;
      persist.error = error ? String(error.message || error.name || error) : "";
      if (error) console.warn("salon: the browser's storage did not keep everything: " + persist.error);
      if (persist.again) {
        persist.again = false;
        startPersist();
      }
    });
  }

  function keyName(key) {
    return "salon:" + key;
  }

  function toBase64(bytes) {
    let text = "";
    const step = 0x8000;
    for (let i = 0; i < bytes.length; i += step) text += String.fromCharCode.apply(null, bytes.subarray(i, i + step));
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // --- packs of files ---
  let index = null; // packs.json
  const arrived = new Set();
  const loading = new Map();

  // Work that can wait for a moment when the browser has nothing to draw: a pack that arrives
  // while the game plays is written into its file system there, a file or a few at a time,
  // rather than in one go between two frames (on a phone's two cores the frame after would miss
  // its refresh). Before the game runs there are no frames to spare it for.
  const idleQueue = [];
  let idleAsked = false;
  function whenIdle(work) {
    idleQueue.push(work);
    askIdle();
  }
  function askIdle() {
    if (idleAsked || idleQueue.length === 0) return;
    idleAsked = true;
    const run = function (deadline) {
      // At least one piece each time (a busy page still gets its files), then as time allows;
      // work that queues more work is asked for once this ends.
      try {
        while (idleQueue.length) {
          idleQueue.shift()();
          if (!deadline || deadline.timeRemaining() <= 2) break;
        }
      } finally {
        // A piece that threw still leaves the queue running for the packs after it.
        idleAsked = false;
        askIdle();
      }
    };
    if (window.requestIdleCallback) requestIdleCallback(run, { timeout: 250 });
    else setTimeout(run, 0);
  }

  // Writes the pack's files; done() once all are written. A pack of the first frame is written at
  // once (the game waits for it anyway).
  function writePack(pack, buffer, now, done) {
    const bytes = new Uint8Array(buffer);
    const writeFile = function (file) {
      try {
        Module.FS.writeFile("/assets/" + file.path, bytes.subarray(file.offset, file.offset + file.size), { canOwn: false });
      } catch (e) {
        console.warn("salon: " + file.path + " could not be written: " + e);
      }
    };
    if (now) {
      pack.files.forEach(writeFile);
      arrived.add(pack.name);
      done();
      return;
    }
    return new Promise(function (resolve) {
      pack.files.forEach(function (file) {
        whenIdle(function () {
          writeFile(file);
        });
      });
      whenIdle(function () {
        arrived.add(pack.name);
        done();
        resolve();
      });
    });
  }

  // A pack of the first frame (now) is written as it arrives; the others when the page is idle.
  function fetchPack(pack, now) {
    if (arrived.has(pack.name)) return Promise.resolve();
    if (loading.has(pack.name)) return loading.get(pack.name);
    const started = fetch(pack.file)
      .then(function (response) {
        if (!response.ok) throw new Error(pack.file + ": HTTP " + response.status);
        return response.arrayBuffer();
      })
      .then(
        function (buffer) {
          if (buffer.byteLength !== pack.bytes) {
            loading.delete(pack.name);
            throw new Error(pack.file + ": " + buffer.byteLength + " bytes, not " + pack.bytes);
          }
          // Still "loading" while its files are written: neither fetched twice nor taken as here.
          return writePack(pack, buffer, now, function () {
            loading.delete(pack.name);
            if (now) keepOffline(pack.file, buffer);
            else
              whenIdle(function () {
                keepOffline(pack.file, buffer);
              });
            packArrived();
          });
        },
        function (error) {
          loading.delete(pack.name);
          throw error;
        }
      );
    loading.set(pack.name, started);
    return started;
  }

  // What the page fetched goes into this version's offline copy, so that the service worker,
  // once it runs, need not fetch it again.
  function keepOffline(file, buffer) {
    if (!window.caches || !index || navigator.serviceWorker && navigator.serviceWorker.controller) return;
    caches
      .open("salon-" + index.version)
      .then(function (cache) {
        return cache.put(new URL(file, location.href).href, new Response(buffer));
      })
      .catch(function () {});
  }

  function registerWorker() {
    if (!("serviceWorker" in navigator) || query.has("nosw")) return;
    navigator.serviceWorker.register("sw.js").catch(function (error) {
      console.warn("salon: no offline copy: " + error);
    });
  }

  function makeFolders() {
    for (const folder of index.folders) {
      try {
        Module.FS.mkdirTree("/assets/" + folder);
      } catch (e) {
        // already there
      }
    }
  }

  // The packs that must be here before the first frame: all of them for a script (its trace
  // must not depend on the network), else those the index marks as first.
  function firstPacks() {
    const guess = guessLanguage();
    return index.packs.filter(function (pack) {
      return scripted || (pack.first && (!pack.language || pack.language === guess || pack.language === "en"));
    });
  }

  // The language the game will choose, before it runs: the address's, the one it told the page on
  // an earlier visit, else the first of the browser's it has words for. Only that one's title
  // words come before the first frame; a wrong guess costs the other's a moment later.
  function guessLanguage() {
    const have = new Set(index.packs.map((pack) => pack.language).filter(Boolean));
    const asked = (query.get("lang") || "").toLowerCase();
    if (have.has(asked)) return asked;
    let kept = null;
    try {
      kept = localStorage.getItem("salon-language:" + (query.get("data") || "main"));
    } catch (e) {
      kept = null;
    }
    if (kept && have.has(kept)) return kept;
    for (const tag of page.languages()) {
      const code = tag.split(/[-_]/)[0].toLowerCase();
      if (have.has(code)) return code;
    }
    return "en";
  }

  // The child's language, once the game has read her settings; until then every language's
  // packs count as hers.
  let language = null;

  function isHers(pack) {
    return !pack.language || language === null || pack.language === language || pack.language === "en";
  }

  // The packs still to come, hers first in the order of the stages, the other languages' last.
  function queue() {
    const waiting = index.packs.filter(function (pack) {
      return !arrived.has(pack.name) && !loading.has(pack.name);
    });
    return waiting.filter(isHers).concat(
      waiting.filter(function (pack) {
        return !isHers(pack);
      })
    );
  }

  let fetching = false;
  function fetchRest() {
    if (fetching) return;
    fetching = true;
    // A few at a time: the link stays busy, and the next stage's files still come first.
    const lanes = 3;
    let failures = 0;
    function next() {
      const pack = queue()[0];
      if (!pack) {
        if (loading.size === 0) {
          fetching = false;
          // Everything is here: the offline copy is made now, without competing with the title.
          // Behind the offline copies still queued for idle time, so the worker finds them kept.
          if (failures === 0) whenIdle(registerWorker);
        }
        return;
      }
      fetchPack(pack, false)
        .catch(function (error) {
          failures += 1;
          arrived.add(pack.name); // not asked again in this visit; the next visit fetches it
          console.warn("salon: a pack did not arrive: " + error.message + " (it is fetched again on the next visit)");
        })
        .then(next);
    }
    for (let i = 0; i < lanes; ++i) next();
  }

  // Whether the child's touches may reach the game in this scene: the files of every stage she
  // can go to from it are here (else they wait, a moment on a slow link).
  function mayTouch(scene) {
    if (!index || !index.stages || index.stages.length === 0 || arrived.size === index.packs.length) return true;
    const here = index.stages.find(function (stage) {
      return stage.scene === scene;
    });
    if (!here) return true;
    const needed = new Set([here.name].concat(here.leads_to));
    return index.packs.every(function (pack) {
      return !needed.has(pack.stage) || !isHers(pack) || arrived.has(pack.name);
    });
  }

  function fail(text) {
    console.log("salon: " + text);
    console.log("salon: exit " + (text.indexOf("script") >= 0 ? 2 : 1));
    say(text);
  }

  // --- the game's calls ---
  const page = {
    queryWord: function (name) {
      return query.has(name) ? query.get(name) : null;
    },
    consoleLine: function (line) {
      console.log(line);
    },
    printFile: function (name, path) {
      try {
        console.log("salon: file " + name + " base64 " + toBase64(Module.FS.readFile(path)));
        return true;
      } catch (e) {
        return false;
      }
    },
    languages: function () {
      const list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"];
      return Array.from(list);
    },
    openInNewTab: function (link) {
      // With noopener the browser gives no handle back, so nothing tells whether it opened.
      window.open(link, "_blank", "noopener,noreferrer");
      return true;
    },
    box: box,
    cores: function () {
      const cores = navigator.hardwareConcurrency;
      return typeof cores === "number" && cores > 0 ? Math.floor(cores) : 0;
    },
    persistNow: function () {
      persist.requested += 1;
      const ticket = persist.requested;
      startPersist();
      return ticket;
    },
    persisted: function (ticket) {
      return { done: persist.completed >= ticket, error: persist.error };
    },
    keepSynchronously: function (key, bytes) {
      try {
        localStorage.setItem(keyName(key), toBase64(bytes));
        return "";
      } catch (e) {
        return String(e && e.name === "QuotaExceededError" ? "the browser's storage is full" : e);
      }
    },
    readKept: function (key) {
      let text = null;
      try {
        text = localStorage.getItem(keyName(key));
      } catch (e) {
        return null;
      }
      try {
        return text === null ? null : fromBase64(text);
      } catch (e) {
        return null; // not written by the page (atob refuses it): nothing kept
      }
    },
    offerDownload: function (path, name) {
      try {
        const bytes = Module.FS.readFile(path);
        const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
        const link = document.createElement("a");
        link.href = url;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () {
          URL.revokeObjectURL(url);
        }, 10000);
        return true;
      } catch (e) {
        return false;
      }
    },
    mayTouch: mayTouch,
    // Whether a file the game asked for (as it named it) is in a pack that has not arrived yet.
    isComing: function (name) {
      if (!index) return false;
      return index.packs.some(function (pack) {
        return !arrived.has(pack.name) && pack.files.some(function (file) {
          return file.path === name || (file.path.startsWith("lang/") && file.path.split("/").slice(2).join("/") === name);
        });
      });
    },
    setLanguage: function (code) {
      language = code || null;
      try {
        localStorage.setItem("salon-language:" + (query.get("data") || "main"), code || "en");
      } catch (e) {
        // the next visit guesses again
      }
    },
    ended: function (code) {
      if (scripted) return;
      const again = document.getElementById("again");
      if (again) again.hidden = false;
    },
  };

  // --- the page itself ---
  function quietPage() {
    const stop = function (event) {
      event.preventDefault();
    };
    for (const type of ["contextmenu", "selectstart", "dragstart", "gesturestart", "dblclick"])
      document.addEventListener(type, stop, { passive: false });
    // A second finger never zooms; the first one never scrolls or pulls to refresh.
    document.addEventListener(
      "touchmove",
      function (event) {
        event.preventDefault();
      },
      { passive: false }
    );
  }

  function backKey() {
    if (Module._salon_page_back) Module._salon_page_back();
  }

  function wirePage() {
    // The browser's back is the phone's back key: the page keeps one entry to go back from.
    // The browser skips an entry that a page adds before anyone touched it, so the entry is
    // (re)made at a touch whenever the last back used it up.
    if (!scripted) {
      history.replaceState({ salon: "base" }, "");
      const keepEntry = function () {
        if (!history.state || history.state.salon !== "game") history.pushState({ salon: "game" }, "");
      };
      document.addEventListener("pointerdown", keepEntry, true);
      document.addEventListener("touchstart", keepEntry, { capture: true, passive: true });
      window.addEventListener("popstate", function () {
        keepEntry();
        backKey();
      });
    }
    window.addEventListener("keydown", function (event) {
      if (event.key === "Escape" || event.key === "GoBack" || event.key === "BrowserBack") {
        event.preventDefault();
        if (!event.repeat) backKey();
      }
    });
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") {
        if (Module._salon_page_hidden) Module._salon_page_hidden();
        startPersist();
      } else if (Module._salon_page_shown) {
        Module._salon_page_shown();
      }
    });
    window.addEventListener("pagehide", function () {
      startPersist();
    });
    const again = document.getElementById("again");
    if (again)
      again.addEventListener("click", function () {
        location.reload();
      });
  }

  // The browser starts the page's sound only at the first tap; then the game's music goes on from
  // where it would be by now.
  let soundRunning = false;
  function watchSound() {
    const check = function () {
      const audio = Module.SDL2 && Module.SDL2.audioContext;
      if (audio && audio.state === "running" && Module._salon_sound_started) {
        soundRunning = true;
        Module._salon_sound_started();
        return;
      }
      setTimeout(check, 250);
    };
    check();
  }
  // A pack that arrives once the sound runs may hold the music the game asked for before.
  function packArrived() {
    if (soundRunning && Module._salon_sound_started) Module._salon_sound_started();
  }

  function mountData() {
    const FS = Module.FS;
    FS.mkdir("/data");
    FS.mount(Module.IDBFS, {}, "/data");
    FS.mkdirTree("/run/out");
    FS.mkdirTree("/assets");
    Module.addRunDependency("salon-data");
    FS.syncfs(true, function (error) {
      if (error) console.warn("salon: the browser's storage could not be read: " + error);
      Module.removeRunDependency("salon-data");
    });
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
  }

  function loadFirst() {
    Module.addRunDependency("salon-packs");
    fetch("packs.json")
      .then(function (response) {
        if (!response.ok) throw new Error("packs.json: HTTP " + response.status);
        return response.json();
      })
      .then(function (json) {
        index = json;
        makeFolders();
        return Promise.all(
          firstPacks().map(function (pack) {
            return fetchPack(pack, true);
          })
        );
      })
      .then(function () {
        Module.removeRunDependency("salon-packs");
      })
      .catch(function (error) {
        fail("the game's files could not be fetched: " + error.message);
      });
  }

  function loadScript() {
    if (!scripted) return;
    Module.addRunDependency("salon-script");
    fetch(query.get("script"))
      .then(function (response) {
        if (!response.ok) throw new Error("HTTP " + response.status);
        return response.text();
      })
      .then(function (text) {
        Module.FS.writeFile("/run/script.salon", text);
        Module.removeRunDependency("salon-script");
      })
      .catch(function (error) {
        fail("cannot read the script " + query.get("script") + ": " + error.message);
      });
  }

  // For tests that play by real touches: the scene, and where a node is (design points).
  window.salonProbe = function (reference) {
    if (!Module.calledRun || !Module._salon_probe) return null;
    const text = reference || "";
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text, at, size);
    const answer = JSON.parse(Module.UTF8ToString(Module._salon_probe(at)));
    Module._free(at);
    return answer;
  };

  window.Module = {
    canvas: canvas,
    salonPage: page,
    // Standard output is the trace (the game writes nothing else there).
    print: function (line) {
      console.log(traceOn ? "trace: " + line : line);
    },
    printErr: function (line) {
      console.warn(line);
    },
    preRun: [mountData, loadFirst, loadScript],
    postRun: [
      function () {
        say("");
        watchSound();
        if (!scripted) fetchRest();
        else registerWorker();
      },
    ],
    setStatus: function () {},
  };

  quietPage();
  wirePage();
  say("");
  const program = document.createElement("script");
  program.src = "salon_web.js";
  program.async = true;
  document.body.appendChild(program);
})();
