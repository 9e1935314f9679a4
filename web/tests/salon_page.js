// Driving the salon's web page in Debian's Chromium for the tests and the benchmark: the browser,
// a phone's or a tablet's context, a script played in the page with its trace and files read off
// the console, finger drags through the DevTools protocol.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { chromium } = require("playwright-core");

// The browser: Chromium from PATH (or SALON_CHROMIUM), with nothing of its own on the network.
function chromiumPath() {
  if (process.env.SALON_CHROMIUM) return process.env.SALON_CHROMIUM;
  for (const folder of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH (set SALON_CHROMIUM)");
}

async function launch(extraArgs = []) {
  return chromium.launch({
    executablePath: chromiumPath(),
    // A phone's rule for sound: none before the first tap (the driver's default lets it play).
    ignoreDefaultArgs: ["--autoplay-policy=no-user-gesture-required"],
    args: [
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--autoplay-policy=document-user-activation-required",
      ...extraArgs,
    ],
  });
}

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const TABLET_LANDSCAPE = { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

// Everything the page says on its console, and what a script run printed.
class Console {
  constructor(page) {
    this.lines = [];
    this.trace = [];
    this.files = {};
    this.exit = null;
    this.errors = [];
    this.waiters = [];
    page.on("console", (message) => this.take(message.text()));
    page.on("pageerror", (error) => {
      this.errors.push(String(error && error.message));
      this.lines.push("pageerror: " + (error && error.message));
    });
  }
  take(text) {
    if (text.startsWith("trace: ")) {
      this.trace.push(text.slice(7));
      return;
    }
    const file = /^salon: file (\S+) base64 (.*)$/.exec(text);
    if (file) {
      this.files[file[1]] = Buffer.from(file[2], "base64");
      return;
    }
    this.lines.push(text);
    const exit = /^salon: exit (\d+)$/.exec(text);
    if (exit) {
      this.exit = Number(exit[1]);
      for (const resolve of this.waiters) resolve(this.exit);
      this.waiters = [];
    }
  }
  waitForExit(timeoutMs) {
    if (this.exit !== null) return Promise.resolve(this.exit);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no 'salon: exit' within " + timeoutMs + " ms; the console said:\n" + this.lines.slice(-30).join("\n"))), timeoutMs);
      this.waiters.push((code) => {
        clearTimeout(timer);
        resolve(code);
      });
    });
  }
  has(pattern) {
    return this.lines.some((line) => pattern.test(line));
  }
}

// Plays a script (a URL relative to the page) and returns the console's record once it exits.
async function playScript(context, site, script, { seed = 1, data = "script", timeoutMs = 600000, extra = "" } = {}) {
  const page = await context.newPage();
  const log = new Console(page);
  const address = site + "?script=" + encodeURIComponent(script) + "&trace=1&seed=" + seed + "&data=" + data + extra;
  await page.goto(address);
  await log.waitForExit(timeoutMs);
  return { page, log };
}

// The game's canvas on the screen, in CSS points.
async function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
}

// A design point (640 x 960, y up) on the screen.
function screenPoint(box, x, y) {
  return { x: box.x + (x / 640) * box.width, y: box.y + ((960 - y) / 960) * box.height };
}

// A finger drag from one design point to another, through touch events as a phone sends them.
async function fingerDrag(page, box, from, to, seconds, steps) {
  const client = await page.context().newCDPSession(page);
  const a = screenPoint(box, from[0], from[1]);
  const b = screenPoint(box, to[0], to[1]);
  await client.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: a.x, y: a.y, id: 1 }] });
  for (let i = 1; i <= steps; ++i) {
    const t = i / steps;
    await page.waitForTimeout((seconds * 1000) / steps);
    await client.send("Input.dispatchTouchEvent", {
      type: "touchMove",
      touchPoints: [{ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t, id: 1 }],
    });
  }
  await client.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await client.detach();
}

async function fingerTap(page, box, x, y) {
  const p = screenPoint(box, x, y);
  await page.touchscreen.tap(p.x, p.y);
}

// The site served on 127.0.0.1 by tools/web/serve.py (a free port; `extra`, when given, under
// /extra/): resolves with the server's process and the page's address.
function startServer(site, extra) {
  const python = fs.existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const serve = path.resolve(__dirname, "..", "..", "tools", "web", "serve.py");
  const args = [serve, site, "--port", "0"].concat(extra ? ["--extra", extra] : []);
  return new Promise((resolve, reject) => {
    const server = childProcess.spawn(python, args, { stdio: ["ignore", "pipe", "inherit"] });
    let said = "";
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (m) resolve({ server, address: m[0] });
    });
    server.on("exit", (code) => reject(new Error("the server ended (" + code + ")")));
  });
}

// The running scene and where a node is (design points), from the page's probe.
async function probe(page, reference) {
  return page.evaluate((r) => window.salonProbe && window.salonProbe(r), reference || "");
}

// Waits until the page's running scene is `scene` and no fade runs; throws with the last answer.
async function waitForScene(page, scene, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < until) {
    last = await probe(page, "");
    if (last && last.scene === scene && !last.transition) return;
    await page.waitForTimeout(100);
  }
  throw new Error("the page never showed " + scene + " (last: " + JSON.stringify(last) + ")");
}

// The node's centre and whether it shows; throws when the running scene has no such node.
async function nodeAt(page, reference) {
  const found = await probe(page, reference);
  if (!found || !found.node) throw new Error("no node " + reference + " in " + (found && found.scene));
  return found.node;
}

module.exports = {
  launch, PHONE, TABLET_LANDSCAPE, Console, playScript, canvasBox, screenPoint, fingerDrag, fingerTap,
  probe, waitForScene, nodeAt, startServer,
};
