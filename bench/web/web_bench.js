#!/usr/bin/env node
// The web build's benchmark, in Debian's Chromium as a phone (390 x 844 points, 3 pixels a point,
// touch), the site served by tools/web/serve.py on 127.0.0.1. Each figure comes from one run:
//
//   first frame, loopback   navigation start to the end of the first animation frame in which the
//                           game drew (a fresh context: no cache, no service worker, no storage)
//   first frame, throttled  the same over an emulated 10 Mbit/s link with 40 ms of latency
//   sizes                   the wasm raw and gzipped, the bytes the browser received (encoded, as
//                           the protocol counts them) before that first frame, the site's files
//   play in real time       the browser pinned to two cores (taskset -c 0,1), the page in free
//                           play, the benchmark's stage scripts (the whole game) played by finger
//                           taps and drags on the clock: the gaps between the animation frames in
//                           which the game drew, the wasm heap's largest size and the JS heap's
//   desktop                 `salon --headless --frames 1`, the whole process (median of 5)
//
//   web_bench.js --site DIR --salon BIN [--json FILE] [--play-only] [--unpinned | --cores LIST]
//                [--pixels WORD] [--offline-copy]
//
// --play-only: only the playthrough (with the sizes); --unpinned: the playthrough's browser on
// every core (to tell the two cores' share of its frame gaps from the page's own); --cores: the
// two cores to pin it to (default 0,1; taskset's list); --pixels: the page's address word of
// that name for the playthrough ("device": the device's pixels a point throughout, a number: at
// most that many; without it the page lowers them itself when its frames come too slowly);
// --offline-copy: the playthrough's first visit with the service worker allowed (it makes the
// offline copy while the child plays, as a real first visit does; else it is blocked).
//
// What the page does is watched from outside it, by a script the browser runs before the page's
// own: it marks the animation frames in which a WebGL or 2D canvas drawing call ran, so the page
// needs nothing added for the benchmark. Exit 0 when every figure was measured, 1 otherwise.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");

const ROOT = path.resolve(__dirname, "..", "..");
const salon = require(path.join(ROOT, "web/tests/salon_page.js"));

const TARGETS = {
  firstFrameLoopbackMs: 1000,
  firstFrameThrottledMs: 3000,
  wasmGzipBytes: 2e6,
  bytesBeforeFirstFrame: 3e6,
  longestGapMs: 50,
  gapsWithin34: 0.95,
  wasmHeapBytes: 256 * 1024 * 1024,
};
const THROTTLED = { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 };

function parseArgs(argv) {
  const args = {};
  for (let i = 2; i < argv.length; ++i) {
    if (argv[i] === "--play-only" || argv[i] === "--unpinned" || argv[i] === "--offline-copy") args[argv[i].slice(2)] = true;
    else if (argv[i].startsWith("--")) args[argv[i].slice(2)] = argv[++i];
  }
  if (!args.site || !args.salon) throw new Error("usage: web_bench.js --site DIR --salon BIN [--json FILE]");
  return args;
}

// --- what the page is watched for (runs in the page before its own scripts) ---
function watcher() {
  const seen = { drew: false, firstDrawnMs: null, firstScene: null, frames: [], work: [], longGaps: [], passed: [], lastLateMs: null, lastWorkMs: null, ticks: 0, recording: false, heapPeak: 0, jsHeapPeak: 0 };
  window.salonBench = seen;
  const mark = function (proto, names) {
    if (!proto) return;
    for (const name of names) {
      const original = proto[name];
      if (typeof original !== "function") continue;
      proto[name] = function () {
        seen.drew = true;
        return original.apply(this, arguments);
      };
    }
  };
  mark(window.WebGLRenderingContext && WebGLRenderingContext.prototype, ["drawArrays", "drawElements"]);
  mark(window.WebGL2RenderingContext && WebGL2RenderingContext.prototype, ["drawArrays", "drawElements"]);
  mark(window.CanvasRenderingContext2D && CanvasRenderingContext2D.prototype, ["putImageData", "drawImage"]);
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (callback) {
    return request(function (stamp) {
      if (seen.recording) seen.ticks += 1;
      seen.drew = false;
      const began = performance.now();
      callback(stamp);
      const took = performance.now() - began;
      if (!seen.drew) {
        // An animation frame the game let pass: how late the browser called it after its stamp.
        if (seen.recording) seen.passed.push({ stamp: stamp, lateMs: began - stamp });
        return;
      }
      if (seen.recording) seen.work.push(took);
      if (seen.firstDrawnMs === null) {
        seen.firstDrawnMs = performance.now();
        const probe = window.salonProbe && window.salonProbe("");
        seen.firstScene = probe ? probe.scene : null;
      }
      if (!seen.recording) return;
      const previous = seen.frames[seen.frames.length - 1];
      seen.frames.push(stamp);
      // Where a long gap fell (rare, so asking the game costs nothing that matters), and what
      // made it: animation frames the browser gave and the game let pass (its pacing), or none
      // given at all (the browser busy: the page's main thread, its compositor or GPU process).
      if (previous !== undefined && stamp - previous > 50) {
        const probe = window.salonProbe && window.salonProbe("");
        const passed = seen.passed.filter((tick) => tick.stamp > previous && tick.stamp < stamp);
        seen.longGaps.push({
          at: previous,
          ms: stamp - previous,
          scene: probe ? probe.scene : null,
          transition: probe ? probe.transition : null,
          passedTicks: passed.length,
          passedLateMs: passed.map((tick) => Math.round(tick.lateMs * 10) / 10),
          lateMs: Math.round((began - stamp) * 10) / 10,
          beforeLateMs: seen.lastLateMs,
          beforeWorkMs: seen.lastWorkMs,
          workMs: Math.round(took * 10) / 10,
        });
      }
      seen.passed = [];
      seen.lastLateMs = Math.round((began - stamp) * 10) / 10;
      seen.lastWorkMs = Math.round(took * 10) / 10;
    });
  };
  // Animation frames the browser itself found long (over 50 ms), with the scripts that ran in
  // them: what kept the page's main thread from the next frame.
  seen.longFrames = [];
  if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes("long-animation-frame")) {
    new PerformanceObserver(function (list) {
      if (!seen.recording) return;
      for (const e of list.getEntries())
        seen.longFrames.push({
          start: e.startTime,
          ms: e.duration,
          renderStart: e.renderStart,
          scripts: e.scripts.map((script) => ({ ms: script.duration, invoker: script.invoker, source: script.sourceFunctionName })),
        });
    }).observe({ type: "long-animation-frame" });
  }
  setInterval(function () {
    const heap = window.Module && window.Module.HEAP8;
    if (heap) seen.heapPeak = Math.max(seen.heapPeak, heap.length);
    if (performance.memory) seen.jsHeapPeak = Math.max(seen.jsHeapPeak, performance.memory.usedJSHeapSize);
  }, 100);
}

// --- the browser ---

// Chromium on two cores: a wrapper that playwright starts in its place (its pipes are inherited).
function pinnedChromium(scratch, cores) {
  const real = process.env.SALON_CHROMIUM || childProcess.execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf-8" }).trim();
  const wrapper = path.join(scratch, "chromium-on-two-cores");
  fs.writeFileSync(wrapper, "#!/bin/sh\nexec taskset -c " + cores + " " + JSON.stringify(real) + ' "$@"\n', { mode: 0o755 });
  return wrapper;
}

async function launch(executable) {
  const before = process.env.SALON_CHROMIUM;
  if (executable) process.env.SALON_CHROMIUM = executable;
  try {
    return await salon.launch(["--enable-precise-memory-info"]);
  } finally {
    if (executable) {
      if (before === undefined) delete process.env.SALON_CHROMIUM;
      else process.env.SALON_CHROMIUM = before;
    }
  }
}

async function freshPhone(browser, worker) {
  const context = await browser.newContext(Object.assign({ serviceWorkers: worker ? "allow" : "block" }, salon.PHONE));
  await context.addInitScript(watcher);
  return context;
}

// --- first visit: navigation start to the first drawn frame, and the bytes before it ---
async function firstVisit(browser, address, conditions) {
  const context = await freshPhone(browser);
  try {
    const page = await context.newPage();
    const log = new salon.Console(page);
    const client = await context.newCDPSession(page);
    await client.send("Network.enable");
    await client.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (conditions) await client.send("Network.emulateNetworkConditions", conditions);
    // The protocol's clock is monotonic seconds; a request's wall time ties it to the page's.
    let clock = null;
    const finished = [];
    client.on("Network.requestWillBeSent", (e) => {
      if (!clock) clock = { monotonic: e.timestamp, wallMs: e.wallTime * 1000 };
    });
    client.on("Network.loadingFinished", (e) => finished.push({ at: e.timestamp, bytes: e.encodedDataLength }));
    await page.goto(address + "?data=bench-first");
    await page.waitForFunction(() => window.salonBench && window.salonBench.firstDrawnMs !== null, null, { timeout: 120000 });
    const seen = await page.evaluate(() => ({ ms: salonBench.firstDrawnMs, scene: salonBench.firstScene, origin: performance.timeOrigin }));
    const firstFrameWallMs = seen.origin + seen.ms;
    let before = 0;
    for (const f of finished) if (clock && clock.wallMs + (f.at - clock.monotonic) * 1000 <= firstFrameWallMs) before += f.bytes;
    if (log.errors.length) throw new Error("the page failed: " + log.errors.join(" | "));
    const drawnAt = await salon.probe(page, "");
    // When the page lowered its pixels a point, and to how many (its console says so).
    const steps = log.lines.map((line) => / ([0-9.]+) pixels a point from now on/.exec(line)).filter(Boolean).map((m) => Number(m[1]));
    await page.close();
    return { firstFrameMs: seen.ms, scene: seen.scene, bytesBeforeFirstFrame: before, requestsFinished: finished.length };
  } finally {
    await context.close().catch(() => {});
  }
}

// --- a playthrough by finger, in real time ---

// The benchmark's stage scripts (bench/salon/stages, the whole game from the title on) played in
// real time by finger: a wait is waited on the clock, a tap or a drag is a touch the page
// receives as a phone sends it, an expected scene is waited for (the page may run a little
// behind the clock). Touches wait out a fade, as a script's do.
function stageScripts() {
  const folder = path.join(ROOT, "bench/salon/stages");
  return fs
    .readdirSync(folder)
    .filter((name) => name.endsWith(".salon"))
    .sort()
    .map((name) => ({ name, text: fs.readFileSync(path.join(folder, name), "utf-8") }));
}

async function notFading(page) {
  const until = Date.now() + 10000;
  for (;;) {
    const state = await salon.probe(page, "");
    if ((state && !state.transition) || Date.now() > until) return;
    await page.waitForTimeout(20);
  }
}

// A point of a script's command (`X Y` or `@name`) from words[i]: the point and the next index.
async function scriptPoint(page, words, i) {
  if (words[i].startsWith("@")) return [await salon.nodeAt(page, words[i].slice(1)), i + 1];
  return [{ x: Number(words[i]), y: Number(words[i + 1]) }, i + 2];
}

async function replay(page, scripts) {
  for (const script of scripts) {
    const lines = script.text.split("\n");
    for (let n = 0; n < lines.length; ++n) {
      const words = lines[n].replace(/#.*/, "").trim().split(/\s+/).filter(Boolean);
      if (!words.length) continue;
      const where = script.name + ":" + (n + 1) + " (" + lines[n].trim() + ")";
      try {
        if (words[0] === "wait") await page.waitForTimeout(Number(words[1]) * 1000);
        else if (words[0] === "frames") await page.waitForTimeout((Number(words[1]) * 1000) / 30);
        else if (words[0] === "tap") {
          await notFading(page);
          const [p] = await scriptPoint(page, words, 1);
          await salon.fingerTap(page, await salon.canvasBox(page), p.x, p.y);
        } else if (words[0] === "drag") {
          await notFading(page);
          const [a, next] = await scriptPoint(page, words, 1);
          const [b, last] = await scriptPoint(page, words, next);
          const seconds = Number(words[last]);
          await salon.fingerDrag(page, await salon.canvasBox(page), [a.x, a.y], [b.x, b.y], seconds, Math.max(2, Math.round(seconds * 30)));
        } else if (words[0] === "expect" && words[1] === "scene") await salon.waitForScene(page, words[2], 15000);
        else if (words[0] === "expect" && words[1] === "node") {
          const node = await salon.nodeAt(page, words[2]);
          if (words[3] && node.shown !== (words[3] === "visible")) throw new Error(words[2] + " is not " + words[3]);
        } else throw new Error("a command the benchmark does not play by finger");
      } catch (error) {
        throw new Error(where + ": " + error.message);
      }
    }
  }
}

async function playthrough(browser, address, pixels, worker) {
  const context = await freshPhone(browser, worker);
  try {
    const page = await context.newPage();
    const log = new salon.Console(page);
    await page.goto(address + "?data=bench-play" + (pixels ? "&pixels=" + encodeURIComponent(pixels) : ""));
    await salon.waitForScene(page, "MainMenu", 60000);
    // Every pack has arrived before the frames count, so no frame waits on the network.
    await page.evaluate(() => {
      salonBench.frames = [];
      salonBench.ticks = 0;
      salonBench.longGaps = [];
      salonBench.work = [];
      salonBench.recording = true;
    });
    let stopped = null;
    try {
      await replay(page, stageScripts());
    } catch (error) {
      stopped = String(error.message).split("\n")[0].slice(0, 160);
      console.error("web bench: the playthrough stopped: " + error.message);
    }
    const seen = await page.evaluate(() => {
      salonBench.recording = false;
      // The game's files that arrived while the frames counted (when each ended, page clock).
      const files = performance
        .getEntriesByType("resource")
        .filter((e) => e.responseEnd >= salonBench.frames[0])
        .map((e) => ({ name: e.name.replace(/^.*\//, ""), end: e.responseEnd, bytes: e.encodedBodySize }));
      return { frames: salonBench.frames, work: salonBench.work, ticks: salonBench.ticks, longGaps: salonBench.longGaps, longFrames: salonBench.longFrames, files, heapPeak: salonBench.heapPeak, jsHeapPeak: salonBench.jsHeapPeak };
    });
    // What each long gap had in it: the long animation frames overlapping it, and files that
    // arrived in it or just before (a pack written into the page's file system on arrival).
    for (const gap of seen.longGaps) {
      const end = gap.at + gap.ms;
      gap.longFrames = seen.longFrames.filter((f) => f.start < end && f.start + f.ms > gap.at);
      gap.filesArrived = seen.files.filter((f) => f.end > gap.at - 50 && f.end < end).map((f) => f.name);
    }
    if (log.errors.length) throw new Error("the page failed: " + log.errors.join(" | "));
    const drawnAt = await salon.probe(page, "");
    // Whether the offline copy was made while she played (when the worker was allowed).
    const offlineCopy = worker
      ? await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => (r && r.active ? "made" : "not made")))
      : null;
    // When the page lowered its pixels a point, and to how many (its console says so).
    const steps = log.lines.map((line) => / ([0-9.]+) pixels a point from now on/.exec(line)).filter(Boolean).map((m) => Number(m[1]));
    // Where a first visit started when the browser said it has few cores.
    const start = log.lines.map((line) => /a browser on (\d+) cores: ([0-9.]+) pixels a point to start with/.exec(line)).find(Boolean);
    await page.close();
    const gaps = [];
    for (let i = 1; i < seen.frames.length; ++i) gaps.push(seen.frames[i] - seen.frames[i - 1]);
    const sorted = gaps.slice().sort((a, b) => a - b);
    const quantile = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    // The page's own share of a drawn frame: the game's frame call, its drawing calls only queued.
    const work = seen.work.slice().sort((a, b) => a - b);
    const workAt = (q) => work[Math.min(work.length - 1, Math.floor(q * work.length))];
    return {
      stopped,
      frames: seen.frames.length,
      animationFrames: seen.ticks,
      longGaps: seen.longGaps,
      filesWhilePlaying: seen.files.length,
      seconds: (seen.frames[seen.frames.length - 1] - seen.frames[0]) / 1000,
      frameCallMedianMs: workAt(0.5),
      frameCallP95Ms: workAt(0.95),
      frameCallMaxMs: work[work.length - 1],
      gapMedianMs: quantile(0.5),
      gapP95Ms: quantile(0.95),
      gapP99Ms: quantile(0.99),
      gapMaxMs: sorted[sorted.length - 1],
      gapsOver50: gaps.filter((g) => g > 50).length,
      gapsWithin34: gaps.filter((g) => g <= 34).length / gaps.length,
      heapPeakBytes: seen.heapPeak,
      jsHeapPeakBytes: seen.jsHeapPeak,
      pixelRatioAtEnd: drawnAt ? drawnAt.pixelRatio : null,
      devicePixelRatio: drawnAt ? drawnAt.devicePixelRatio : null,
      pixelSteps: steps,
      offlineCopy,
      pixelStart: start ? { cores: Number(start[1]), ratio: Number(start[2]) } : null,
      pixelsWord: pixels || null,
    };
  } finally {
    await context.close().catch(() => {});
  }
}

// --- sizes and the desktop ---
function siteBytes(site) {
  let all = 0;
  let served = 0; // what a first visit that accepts gzip can fetch: each file once, its .gz if it has one
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(file);
      else {
        const size = fs.statSync(file).size;
        all += size;
        if (entry.name.endsWith(".gz")) continue;
        served += fs.existsSync(file + ".gz") ? fs.statSync(file + ".gz").size : size;
      }
    }
  };
  walk(site);
  const wasm = path.join(site, "salon_web.wasm");
  const raw = fs.readFileSync(wasm);
  const gz = fs.existsSync(wasm + ".gz") ? fs.statSync(wasm + ".gz").size : zlib.gzipSync(raw, { level: 9 }).length;
  return { wasmBytes: raw.length, wasmGzipBytes: gz, siteBytes: all, siteServedBytes: served };
}

function desktopFirstFrame(program, scratch) {
  const runs = [];
  for (let i = 0; i < 5; ++i) {
    const began = process.hrtime.bigint();
    const result = childProcess.spawnSync(program, ["--headless", "--frames", "1", "--data", path.join(scratch, "desktop-" + i)], {
      env: Object.assign({}, process.env, { SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy" }),
      stdio: "ignore",
    });
    if (result.status !== 0) throw new Error(program + " --headless --frames 1 exited " + result.status);
    runs.push(Number(process.hrtime.bigint() - began) / 1e6);
  }
  runs.sort((a, b) => a - b);
  return { medianMs: runs[2], runsMs: runs };
}

// How busy the given cores are (0 to 1, a second's sample of /proc/stat): the browser shares
// them with whatever else runs there, which the figures cannot tell apart.
async function busyShare(cores) {
  const wanted = cores.split(",").map((c) => "cpu" + c.trim());
  const sample = () => {
    let busy = 0;
    let all = 0;
    for (const line of fs.readFileSync("/proc/stat", "utf-8").split("\n")) {
      const words = line.trim().split(/\s+/);
      if (!wanted.includes(words[0])) continue;
      const ticks = words.slice(1).map(Number);
      all += ticks.reduce((a, b) => a + b, 0);
      busy += ticks.reduce((a, b) => a + b, 0) - ticks[3] - (ticks[4] || 0);
    }
    return { busy, all };
  };
  const a = sample();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const b = sample();
  return b.all > a.all ? (b.busy - a.busy) / (b.all - a.all) : null;
}

// --- the table ---
const MB = 1e6;
function verdict(ok) {
  return ok ? "met" : "MISSED";
}

function rows(r) {
  const out = []; // [what, web, desktop, target, verdict]
  const missing = (what, why) => out.push([what, "missing (" + why + ")", "", "", ""]);
  if (r.loopback.error) missing("first drawn frame of the title, loopback", r.loopback.error);
  else
    out.push([
      "first drawn frame, loopback (navigation start; scene " + r.loopback.scene + ")",
      r.loopback.firstFrameMs.toFixed(0) + " ms",
      r.desktop ? r.desktop.medianMs.toFixed(0) + " ms (whole process)" : "",
      "<= 1000 ms",
      verdict(r.loopback.firstFrameMs <= TARGETS.firstFrameLoopbackMs),
    ]);
  if (r.throttled.error) missing("first drawn frame, 10 Mbit/s, 40 ms, first visit", r.throttled.error);
  else
    out.push([
      "first drawn frame, 10 Mbit/s, 40 ms, first visit",
      r.throttled.firstFrameMs.toFixed(0) + " ms",
      "",
      "<= 3000 ms",
      verdict(r.throttled.firstFrameMs <= TARGETS.firstFrameThrottledMs),
    ]);
  out.push(["wasm, raw / gzipped", (r.sizes.wasmBytes / MB).toFixed(2) + " / " + (r.sizes.wasmGzipBytes / MB).toFixed(2) + " MB", "", "gz <= 2 MB",
    verdict(r.sizes.wasmGzipBytes <= TARGETS.wasmGzipBytes)]);
  const before = r.throttled.error ? r.loopback : r.throttled;
  if (before.error) missing("bytes received before the first frame", before.error);
  else
    out.push([`bytes received before the first frame (encoded, ${before === r.throttled ? "throttled" : "loopback"} run)`, (before.bytesBeforeFirstFrame / MB).toFixed(2) + " MB", "", "<= 3 MB",
      verdict(before.bytesBeforeFirstFrame <= TARGETS.bytesBeforeFirstFrame)]);
  out.push(["site: all its files / each once, as sent (the .gz copy where there is one)",
    (r.sizes.siteBytes / MB).toFixed(2) + " / " + (r.sizes.siteServedBytes / MB).toFixed(2) + " MB", "", "", ""]);
  const p = r.play;
  const cores = r.pinnedTo ? "cores " + r.pinnedTo : "every core";
  if (p.error) missing(`play in real time on ${cores}`, p.error);
  else if (r.coresBusyBefore !== undefined && r.coresBusyBefore !== null)
    out.push([`play on ${cores}: how busy they were before the browser started`, (100 * r.coresBusyBefore).toFixed(0) + " %", "", "", ""]);
  if (!p.error) {
    out.push([`play on ${cores}: the stage scripts by finger, in real time`, (p.stopped ? "stopped at " + p.stopped : "played through") + (p.offlineCopy ? ", the offline copy " + p.offlineCopy + " meanwhile" : ""), "", "",
      p.stopped ? "INCOMPLETE" : ""]);
    if (p.pixelRatioAtEnd !== null && p.pixelRatioAtEnd !== undefined)
      out.push([`play on ${cores}: pixels a point drawn at the end (the device's ${p.devicePixelRatio})` + (p.pixelsWord ? `, address: pixels=${p.pixelsWord}` : ""),
        p.pixelRatioAtEnd.toFixed(2) +
          (p.pixelStart ? " (started at " + p.pixelStart.ratio.toFixed(2) + ": the browser said " + p.pixelStart.cores + " cores)" : "") +
          (p.pixelSteps.length ? " (stepped down to " + p.pixelSteps.map((r) => r.toFixed(2)).join(", ") + ")" : ""), "", "", ""]);
    out.push([`play on ${cores}: ${p.frames} frames drawn in ${p.animationFrames} animation frames, ${p.seconds.toFixed(0)} s`,
      (p.frames / p.seconds).toFixed(1) + " fps", "", "30 fps", ""]);
    out.push([`play on ${cores}: gap between drawn frames, median / p95 / p99`,
      p.gapMedianMs.toFixed(1) + " / " + p.gapP95Ms.toFixed(1) + " / " + p.gapP99Ms.toFixed(1) + " ms", "", "", ""]);
    out.push([`play on ${cores}: longest gap between drawn frames (gaps over 50 ms)`, p.gapMaxMs.toFixed(1) + " ms (" + p.gapsOver50 + ")", "", "<= 50 ms",
      verdict(p.gapMaxMs <= TARGETS.longestGapMs)]);
    out.push([`play on ${cores}: gaps within 34 ms`, (100 * p.gapsWithin34).toFixed(1) + " %", "", ">= 95 %", verdict(p.gapsWithin34 >= TARGETS.gapsWithin34)]);
    out.push([`play on ${cores}: the game's frame call in the page (drawing queued), median / p95 / max`,
      p.frameCallMedianMs.toFixed(1) + " / " + p.frameCallP95Ms.toFixed(1) + " / " + p.frameCallMaxMs.toFixed(1) + " ms", "", "", ""]);
    const where = {};
    for (const gap of p.longGaps) {
      const key = (gap.scene || "?").replace(/^GamePlayScene/, "") + (gap.transition ? " (fade)" : "");
      where[key] = (where[key] || 0) + 1;
    }
    if (p.longGaps.length) {
      out.push([`play on ${cores}: where the gaps over 50 ms fell`, Object.entries(where).map(([k, n]) => n + " in " + k).join(", "), "", "", ""]);
      const passed = p.longGaps.filter((gap) => gap.passedTicks > 0).length;
      out.push([`play on ${cores}: gaps over 50 ms with animation frames the game let pass / with none given`,
        passed + " / " + (p.longGaps.length - passed), "", "", ""]);
    }
    out.push([`play on ${cores}: wasm heap at its largest`, (p.heapPeakBytes / 1048576).toFixed(1) + " MiB", "", "<= 256 MiB",
      verdict(p.heapPeakBytes > 0 && p.heapPeakBytes <= TARGETS.wasmHeapBytes)]);
    out.push([`play on ${cores}: JS heap used at its largest`, p.jsHeapPeakBytes ? (p.jsHeapPeakBytes / 1048576).toFixed(1) + " MiB" : "missing", "", "", ""]);
  }
  return out;
}

function printTable(table) {
  const head = ["what", "web", "desktop", "target", "verdict"];
  const widths = head.map((h, i) => Math.max(h.length, ...table.map((row) => row[i].length)));
  const line = (row) => row.map((cell, i) => (i === 0 ? cell.padEnd(widths[i]) : cell.padStart(widths[i]))).join("  ");
  console.log("\n" + line(head));
  for (const row of table) console.log(line(row));
}

async function main() {
  const args = parseArgs(process.argv);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "salon-web-bench-"));
  const results = { loadAverageAtStart: os.loadavg(), cores: os.cpus().length };
  const { server, address } = await salon.startServer(path.resolve(args.site));
  const attempt = async (work) => {
    try {
      return await work();
    } catch (error) {
      console.error("web bench: " + error.stack);
      return { error: String(error.message).split("\n")[0].slice(0, 120) };
    }
  };
  try {
    results.sizes = siteBytes(path.resolve(args.site));
    if (args["play-only"]) {
      results.loopback = results.throttled = { error: "not asked for" };
      results.desktop = null;
    } else {
      results.desktop = await attempt(() => desktopFirstFrame(path.resolve(args.salon), scratch));
      const browser = await launch(null);
      try {
        results.loopback = await attempt(() => firstVisit(browser, address, null));
        results.throttled = await attempt(() => firstVisit(browser, address, THROTTLED));
      } finally {
        await browser.close();
      }
    }
    results.pinnedTo = args.unpinned ? null : args.cores || "0,1";
    if (results.pinnedTo) results.coresBusyBefore = await busyShare(results.pinnedTo);
    const pinned = await launch(results.pinnedTo ? pinnedChromium(scratch, results.pinnedTo) : null);
    try {
      results.play = await attempt(() => playthrough(pinned, address, args.pixels, !!args["offline-copy"]));
    } finally {
      await pinned.close();
    }
  } finally {
    server.kill();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  results.loadAverageAtEnd = os.loadavg();
  if (results.desktop && results.desktop.error) results.desktop = null;
  const table = rows(results);
  results.table = table.map(([what, web, desktop, target, ok]) => ({ what, web, desktop, target, verdict: ok }));
  printTable(table);
  console.log(`\n${results.cores} cores; load average at the start ${results.loadAverageAtStart[0].toFixed(1)}, at the end ${results.loadAverageAtEnd[0].toFixed(1)}`);
  if (args.json) fs.writeFileSync(args.json, JSON.stringify(results, null, 2) + "\n");
  const asked = args["play-only"] ? [results.play] : [results.loopback, results.throttled, results.play];
  return asked.some((r) => r.error) || results.play.stopped ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error("web bench: " + error.stack);
    process.exit(1);
  }
);
