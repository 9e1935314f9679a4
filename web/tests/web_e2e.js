#!/usr/bin/env node
// The web build's end-to-end cases, in Debian's Chromium as a phone (390 x 844 points, 3 pixels a
// point, touch) or a tablet: the page serves from tools/web/serve.py on 127.0.0.1.
//
//   web_e2e.js --site DIR --salon BIN --work DIR [--shots DIR] (--list | --case NAME | --all)
//
// chain         the whole salon by script; its trace is the desktop's (same script, same seed),
//               apart from the host's bridge lines and the data folder's path
// finger-drags  the hair spa played by real finger drags (touch events, not the script); the
//               browser's back and Escape open and close the exit dialog; a hidden page is the
//               app in the background, a shown one the app coming back
// easy-touch    easy touch turned on in the parents' corner, then the spa played by finger taps
// book-reload   a picture taken, the page reloaded: the picture is in the book, and a grown-up
//               saves it onto the device (the browser's download) past the grown-up check
// book-stickers a picture taken, then stickers put on it in the book: the decorated copy is kept
//               beside it at its size and is still there after a reload
// music-reload  the music switched off, the page reloaded: it is still off
// offline       after a first visit the network is cut: the game starts and a stage is played
// tablet        a tablet in landscape shows the whole 2 : 3 picture, centred and sharp
// Exit 0 when the case passed, 1 when it failed.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const salon = require("./salon_page.js");

const ROOT = path.resolve(__dirname, "..", "..");
const SYSTEM_PYTHON = fs.existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";

function parseArgs(argv) {
  const args = { shots: null };
  for (let i = 2; i < argv.length; ++i) {
    const word = argv[i];
    if (word === "--list" || word === "--all") args[word.slice(2)] = true;
    else if (word.startsWith("--")) args[word.slice(2)] = argv[++i];
  }
  return args;
}

class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}


// --- scripts ---------------------------------------------------------------------------------

// The scripted way through the salon that the desktop's end-to-end cases play.
function salonScript(work) {
  const code = [
    "import sys",
    "sys.path.insert(0, " + JSON.stringify(path.join(ROOT, "tests/makeover")) + ")",
    "sys.path.insert(0, " + JSON.stringify(path.join(ROOT, "tests/common")) + ")",
    "import makeover_e2e as m",
    "print(m.whole_salon(1, 2, [1, 2, 3, 4, 5], [1, 2, 3, 4, 5, 6]).replace('@WORK@', " + JSON.stringify(work) + "))",
  ].join("\n");
  return childProcess.execFileSync(SYSTEM_PYTHON, ["-c", code], { encoding: "utf-8" }) + "wait 1\n";
}

function writeScript(ctx, name, text) {
  const file = path.join(ctx.work, name + ".salon");
  fs.writeFileSync(file, text);
  return "extra/" + name + ".salon";
}

function runDesktop(ctx, name, scriptText, data) {
  const script = path.join(ctx.work, name + "-desktop.salon");
  fs.writeFileSync(script, scriptText);
  const trace = path.join(ctx.work, name + "-desktop.jsonl");
  fs.rmSync(data, { recursive: true, force: true });
  const result = childProcess.spawnSync(ctx.salon, ["--headless", "--script", script, "--trace", trace, "--seed", "1", "--data", data], {
    env: Object.assign({}, process.env, { LANG: "en_US.UTF-8", SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy" }),
    encoding: "utf-8",
  });
  check(result.status === 0, "the desktop run of " + name + " exited " + result.status + ": " + (result.stderr || "").slice(-800));
  return fs.readFileSync(trace, "utf-8").split("\n").filter((line) => line.trim());
}

// The events both programs must trace alike: the host's own lines (the Java side's calls and
// what the page's host logs of them) left out, the data folder's path written as DATA.
function comparable(lines, dataPaths) {
  const out = [];
  for (const line of lines) {
    const event = JSON.parse(line);
    if (event.kind === "bridge" || (event.kind === "log" && event.tag === "bridge")) continue;
    let text = JSON.stringify(event);
    for (const data of dataPaths) text = text.split(data).join("DATA");
    out.push(text);
  }
  return out;
}

// --- pages -------------------------------------------------------------------------------------

async function newPhone(ctx) {
  const context = await ctx.browser.newContext(salon.PHONE);
  ctx.contexts.push(context);
  return context;
}

async function openPage(context, address, log) {
  const page = await context.newPage();
  const console = new salon.Console(page);
  await page.goto(address);
  if (log) log.push(console);
  return { page, console };
}


async function tapNode(page, reference) {
  const node = await salon.nodeAt(page, reference);
  const box = await salon.canvasBox(page);
  await salon.fingerTap(page, box, node.x, node.y);
}

async function dragNodes(page, from, to, seconds) {
  const a = typeof from === "string" ? await salon.nodeAt(page, from) : { x: from[0], y: from[1] };
  const b = typeof to === "string" ? await salon.nodeAt(page, to) : { x: to[0], y: to[1] };
  const box = await salon.canvasBox(page);
  await salon.fingerDrag(page, box, [a.x, a.y], [b.x, b.y], seconds, Math.max(2, Math.round(seconds * 30)));
}

// The hand picked up and rubbed to and fro between two points of her hair, one move a frame, in
// one unbroken touch, as the desktop's drag play-through does.
async function rub(page, from, a, b, moves) {
  const start = await salon.nodeAt(page, from);
  const box = await salon.canvasBox(page);
  const client = await page.context().newCDPSession(page);
  const touch = async (type, x, y) => {
    const p = salon.screenPoint(box, x, y);
    await client.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x: p.x, y: p.y, id: 1 }] });
  };
  await touch("touchStart", start.x, start.y);
  for (let i = 0; i < moves; ++i) {
    await page.waitForTimeout(1000 / 30);
    const t = (Math.sin(i * 0.3) + 1) / 2;
    await touch("touchMove", a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t + 40 * Math.sin(i * 0.7));
  }
  await touch("touchEnd", b[0], b[1]);
  await client.detach();
}

// The shampoo onto the hair, the hand rubbing it into foam, the shower over her, the rate-us
// panel passed, the dryer over her: the spa's own steps, by finger.
async function playSpaByDrags(page) {
  await dragNodes(page, "shampo", "shampo1", 1);
  await page.waitForTimeout(6600);
  await rub(page, "handDown", [420, 720], [300, 730], 220);
  await page.waitForTimeout(500);
  await dragNodes(page, "shower", "shower1", 1);
  await page.waitForTimeout(7600);
  await tapNode(page, "Later");
  await page.waitForTimeout(1000);
  await dragNodes(page, "dryer", "dryer1", 1);
  await page.waitForTimeout(10400);
}

async function shot(ctx, page, name) {
  if (!ctx.shots) return;
  fs.mkdirSync(ctx.shots, { recursive: true });
  await page.screenshot({ path: path.join(ctx.shots, name + ".png") });
}

function traceHas(console, kind, text) {
  return console.trace.some((line) => {
    const event = JSON.parse(line);
    return event.kind === kind && line.includes(text);
  });
}

// From the title to the selection by a finger tap on Play.
async function toTheSelection(page) {
  await salon.waitForScene(page, "MainMenu");
  await page.waitForTimeout(2500);
  await tapNode(page, "Play");
  await salon.waitForScene(page, "GamePlaySceneLevelSelection");
  await page.waitForTimeout(1000);
}

// From the title to the hair spa by finger taps on Play and the first girl.
async function toTheSpa(page) {
  await toTheSelection(page);
  await tapNode(page, "g1");
  await salon.waitForScene(page, "GamePlaySceneHairSpa");
  // The spa's tools come in first: the desktop's scripts wait as long.
  await page.waitForTimeout(3200);
}

// The spa's sounds that only its steps make: scrubbing, the shower, the dryer, the cheer at the end.
const SPA_DONE = ["sounds/soap.mp3", "sounds/shower.mp3", "sounds/dryer.mp3", "sounds/congratulation2.mp3"];
function missingSpaSounds(console) {
  const played = console.trace.map((l) => JSON.parse(l)).filter((e) => e.kind === "effect" && e.op === "play").map((e) => e.file);
  return SPA_DONE.filter((file) => !played.includes(file));
}


// The page's canvas as it shows on the screen, shrunk in the page to a small grid of colours
// (so that two pictures of the same frame compare whatever pixels a point each was drawn at).
async function canvasGrid(page) {
  const png = await page.locator("#canvas").screenshot();
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const small = document.createElement("canvas");
    small.width = 40;
    small.height = 60;
    const c = small.getContext("2d");
    c.imageSmoothingQuality = "high";
    c.drawImage(image, 0, 0, small.width, small.height);
    return Array.from(c.getImageData(0, 0, small.width, small.height).data);
  }, png.toString("base64"));
}

// How far apart two grids are: the mean difference of a colour channel (0 to 255).
function gridDistance(a, b) {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < a.length; ++i) {
    if (i % 4 === 3) continue;
    sum += Math.abs(a[i] - b[i]);
    count += 1;
  }
  return sum / count;
}

// The browser says it has this many logical cores (navigator.hardwareConcurrency), whatever the
// machine running the case has: a phone's cores decide where a first visit starts.
async function claimCores(context, cores) {
  await context.addInitScript((n) => {
    Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => n, configurable: true });
  }, cores);
}

async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const r = canvas.getBoundingClientRect();
    return { w: canvas.width, h: canvas.height, cssW: r.width, cssH: r.height };
  });
}

// The width and height a PNG file's header gives.
function pngSize(bytes) {
  return { w: bytes.readUInt32BE(16), h: bytes.readUInt32BE(20) };
}

// --- the cases ---------------------------------------------------------------------------------

const CASES = {
  async chain(ctx) {
    const text = salonScript("/out");
    const deskData = path.join(ctx.work, "chain-desktop-data");
    const desktop = runDesktop(ctx, "chain", text, deskData);
    const context = await newPhone(ctx);
    const { page, log } = await salon.playScript(context, ctx.address, writeScript(ctx, "chain", text), { data: "chain" });
    check(log.exit === 0, "the page's run exited " + log.exit + ": " + log.lines.slice(-10).join(" | "));
    const a = comparable(desktop, [deskData]);
    const b = comparable(log.trace, ["/data/chain"]);
    for (let i = 0; i < Math.max(a.length, b.length); ++i)
      check(a[i] === b[i], "the traces part at event " + i + ":\n  desktop " + a[i] + "\n  page    " + b[i]);
    check(a.length > 500, "a whole salon traces hundreds of events, not " + a.length);
    check(log.files["/out/dress.png"] && log.files["/out/dress.png"].length > 10000, "the page printed the dress-up screenshot");
    await page.close();
  },

  async "finger-drags"(ctx) {
    const context = await newPhone(ctx);
    const { page, console } = await openPage(context, ctx.address + "?trace=1&data=drags");
    // The first tap on the title's floor (nothing there), a while after the music began. Nothing
    // may ask the page anything before it: the driver's questions count as a person's touch.
    const launched = Date.now() + 30000;
    while (!traceHas(console, "music", '"op":"play"') && Date.now() < launched) await page.waitForTimeout(100);
    check(traceHas(console, "music", '"op":"play"'), "the title starts its music");
    await page.waitForTimeout(3000);
    await salon.fingerTap(page, await salon.canvasBox(page), 320, 250);
    await page.waitForTimeout(500);
    const goesOn = console.lines.map((l) => /the sound starts: (\S+) goes on at ([\d.]+) s/.exec(l)).find(Boolean);
    check(goesOn && Number(goesOn[2]) >= 2, "the music that began before the first tap goes on from where it would be: " + (goesOn && goesOn[0]));
    await toTheSelection(page);
    const exitShown = (value) => console.trace.filter((l) => l.includes('"key":"exitVisible"') && l.includes('"value":' + value)).length;
    await page.goBack({ waitUntil: "commit" }).catch(() => null);
    await page.waitForTimeout(800);
    check(exitShown(true) === 1, "the browser's back opens the exit dialog");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(1500);
    check(exitShown(false) >= 2, "Escape closes it again");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(800);
    check(exitShown(true) === 2, "Escape opens it");
    await page.goBack({ waitUntil: "commit" }).catch(() => null);
    await page.waitForTimeout(1500);
    check(exitShown(false) >= 3, "a second back closes it, and the page stays");
    check((await salon.probe(page, "")).scene === "GamePlaySceneLevelSelection", "the page stays on the selection");
    await page.waitForTimeout(1600); // the stage's touches open again 1.5 s after the dialog closed
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await page.waitForTimeout(300);
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await page.waitForTimeout(300);
    check(traceHas(console, "app", '"background"') && traceHas(console, "app", '"foreground"'),
      "hidden and shown again, the page is the app in the background and back");
    await tapNode(page, "g1");
    await salon.waitForScene(page, "GamePlaySceneHairSpa");
    await page.waitForTimeout(3200); // the spa's tools come in first
    const audio = await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state);
    check(audio === "running", "the first taps started the sound (the audio is " + audio + ")");
    await playSpaByDrags(page);
    await shot(ctx, page, "phone-spa-done");
    const missing = missingSpaSounds(console);
    check(missing.length === 0, "the spa played by finger drags makes all its steps' sounds; missing " + missing.join(", "));
    await tapNode(page, "next");
    await salon.waitForScene(page, "GamePlaySceneHairCut");
    await page.close();
  },

  async "easy-touch"(ctx) {
    const context = await newPhone(ctx);
    // The grown-up check asks a product; with a seed the question is the same each time: a first
    // run reads it from the console, a second answers it and turns easy touch on.
    const open = "wait 2.5\ntap @parentsButton\nwait 0.5\n";
    const first = await salon.playScript(context, ctx.address, writeScript(ctx, "gate-probe", open), { data: "easy", seed: 5 });
    const asked = first.log.lines.map((l) => /grown-up check: asks (\d) x (\d)/.exec(l)).find(Boolean);
    check(asked, "the cog opens the grown-up check");
    const answer = Number(asked[1]) * Number(asked[2]);
    await first.page.close();
    const turnOn = open + "tap @key" + Math.floor(answer / 10) + "\ntap @key" + (answer % 10) + "\nwait 0.5\n" +
      "expect node parentsCorner visible\ntap @rowEasyTouch\nwait 0.3\nexpect store easyTouch true\ntap @close\nwait 0.5\n";
    const second = await salon.playScript(context, ctx.address, writeScript(ctx, "easy-on", turnOn), { data: "easy", seed: 5 });
    check(second.log.exit === 0, "easy touch turned on in the corner: exit " + second.log.exit + " " + second.log.lines.slice(-5).join(" | "));
    await second.page.close();
    // Now by finger taps alone: each tool, then where it goes (or the hair it works on), with the
    // waits of the desktop's tap-only script.
    const { page, console } = await openPage(context, ctx.address + "?trace=1&data=easy");
    await toTheSpa(page);
    for (const [tool, spot, wait] of [["shampo", "shampo1", 7200], ["handDown", "HairDummy", 4600], ["shower", "shower1", 7600]]) {
      await tapNode(page, tool);
      await tapNode(page, spot);
      await page.waitForTimeout(wait);
    }
    await tapNode(page, "Later");
    await page.waitForTimeout(1000);
    await tapNode(page, "dryer");
    await tapNode(page, "dryer1");
    await page.waitForTimeout(10400);
    await shot(ctx, page, "phone-easy-touch-spa-done");
    const missing = missingSpaSounds(console);
    check(missing.length === 0, "the spa played by taps alone makes all its steps' sounds; missing " + missing.join(", "));
    await page.close();
  },

  // A browser too slow for the device's pixels draws fewer a point in the middle of a run: the
  // picture still fills the same box, and a finger's tap and a mouse's click land on what is
  // under them.
  async "pixels-change"(ctx) {
    const context = await newPhone(ctx);
    const { page } = await openPage(context, ctx.address + "?data=pixels&pixels=device");
    await salon.waitForScene(page, "MainMenu");
    await page.waitForTimeout(2500);
    const before = await canvasPixels(page);
    check(before.w === 1170 && before.h === 1755, "the title is drawn at the device's 3 pixels a point: " + JSON.stringify(before));
    const sharp = await canvasGrid(page);
    await page.waitForTimeout(300);
    const sharpAgain = await canvasGrid(page);
    await page.evaluate(() => Module._salon_page_limit_pixels(1.5));
    await page.waitForFunction(() => document.getElementById("canvas").width !== 1170, null, { timeout: 10000 });
    await page.waitForTimeout(500);
    const after = await canvasPixels(page);
    check(after.w === 585 && Math.abs(after.h - 877.5) === 0.5, "1.5 pixels a point: a canvas of 585 x 877.5 pixels (rounded): " + JSON.stringify(after));
    check(after.cssW === before.cssW && after.cssH === before.cssH, "the canvas keeps its place on the page: " + JSON.stringify([before, after]));
    const reported = await salon.probe(page, "");
    check(reported.pixelRatio === 1.5 && reported.devicePixelRatio === 3, "the page reports its pixels a point: " + JSON.stringify(reported));
    const soft = await canvasGrid(page);
    // The title moves a little by itself (its idle animations); a picture drawn in the wrong
    // place or at the wrong scale differs far more.
    const still = gridDistance(sharp, sharpAgain);
    const moved = gridDistance(sharp, soft);
    check(moved < Math.max(8, 3 * still), "the picture at 1.5 pixels a point is the same picture: " + moved.toFixed(2) + " against " + still.toFixed(2));
    await shot(ctx, page, "phone-title-fewer-pixels");
    await tapNode(page, "Play");
    await salon.waitForScene(page, "GamePlaySceneLevelSelection");
    await page.waitForTimeout(1000);
    // A mouse on a computer comes in the canvas's pixels (the third girl: with those pixels
    // taken for points the click misses her card).
    const girl = await salon.nodeAt(page, "g3");
    const box = await salon.canvasBox(page);
    const p = salon.screenPoint(box, girl.x, girl.y);
    await page.mouse.click(p.x, p.y);
    await salon.waitForScene(page, "GamePlaySceneHairSpa");
    await page.close();
    // The address's word: a number of pixels a point within reason holds the page there; anything
    // else ends the run with the exit code of bad input, saying why.
    for (const [word, ratio] of [["1.25", 1.25], ["8", 3], ["1", 1], ["0.5", null], ["0", null], ["9", null], ["1.5x", null], ["", null], ["dev", null]]) {
      const { page: other, console: said } = await openPage(context, ctx.address + "?data=pixels-word&pixels=" + encodeURIComponent(word));
      if (ratio === null) {
        const code = await said.waitForExit(30000);
        check(code === 2 && said.has(/pixels are "device" or a number/), "pixels=" + word + " is refused: exit " + code + " " + said.lines.slice(-3).join(" | "));
      } else {
        await salon.waitForScene(other, "MainMenu");
        const drawn = await salon.probe(other, "");
        check(drawn.pixelRatio === ratio, "pixels=" + word + " draws at " + ratio + " pixels a point: " + JSON.stringify(drawn));
      }
      await other.close();
    }
  },

  // A first visit on a browser with few cores starts a step down from the device's pixels a
  // point (its page, drawing and compositing share them, and the title's first frames come while
  // the rest of the files arrive); more cores, or one that does not say, start at the device's.
  // The address's pixels word holds whatever the cores, and a finger lands where it is.
  async "pixels-cores"(ctx) {
    const step = 0.8;
    for (const [cores, extra, ratio] of [[2, "", 3 * step], [1, "", 3 * step], [4, "", 3], [16, "", 3], [0, "", 3], [2, "&pixels=device", 3]]) {
      const context = await newPhone(ctx);
      await claimCores(context, cores);
      const { page, console: said } = await openPage(context, ctx.address + "?data=cores-" + cores + extra);
      await salon.waitForScene(page, "MainMenu");
      const drawn = await salon.probe(page, "");
      const size = await canvasPixels(page);
      const what = cores + " cores" + (extra ? " and " + extra.slice(1) : "");
      check(Math.abs(drawn.pixelRatio - ratio) < 1e-9 && drawn.devicePixelRatio === 3, what + ": " + ratio + " pixels a point: " + JSON.stringify(drawn));
      check(size.w === Math.round(size.cssW * ratio) && size.cssW === 390, what + ": the canvas has those pixels and fills the same box: " + JSON.stringify(size));
      const told = said.lines.some((line) => /a browser on \d+ cores: [0-9.]+ pixels a point to start with/.test(line));
      check(told === ratio < 3, what + ": the log " + (ratio < 3 ? "says" : "does not say") + " it starts lower: " + said.lines.filter((l) => /pixels a point/.test(l)).join(" | "));
      check((await page.evaluate(() => localStorage.getItem("salon:pixels:" + new URLSearchParams(location.search).get("data")))) === null,
        what + ": the start is not kept (each visit asks its cores again)");
      if (cores === 2 && !extra) {
        await tapNode(page, "Play");
        await salon.waitForScene(page, "GamePlaySceneLevelSelection");
      }
      await page.close();
      await context.close();
    }
  },

  // The pixels a point a slow browser reached are kept with her data: the next visit starts
  // there instead of stuttering through the title again. What was kept for another screen, or
  // is no ratio at all, is ignored, and the address's pixels word overrides it.
  async "pixels-kept"(ctx) {
    const context = await newPhone(ctx);
    // A phone of many cores, whatever runs the case: a first visit starts at the device's ratio.
    await claimCores(context, 8);
    // A slow browser, while the flag is set: every animation frame spends 70 ms first.
    await context.addInitScript(() => {
      // A blank page (a new tab before its address) has no storage to ask.
      let slow = null;
      try {
        slow = localStorage.getItem("test-slow");
      } catch (e) {
        return;
      }
      if (slow !== "1") return;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) =>
        request((stamp) => {
          const until = performance.now() + 70;
          while (performance.now() < until);
          callback(stamp);
        });
    });
    const key = "salon:pixels:pixels-kept";
    const { page, console: said } = await openPage(context, ctx.address + "?data=pixels-kept");
    await salon.waitForScene(page, "MainMenu");
    check((await salon.probe(page, "")).pixelRatio === 3, "a first visit starts at the device's 3 pixels a point");
    check((await page.evaluate((k) => localStorage.getItem(k), key)) === null, "nothing is kept before a step");
    await page.evaluate(() => localStorage.setItem("test-slow", "1"));
    await page.reload();
    await salon.waitForScene(page, "MainMenu");
    await page.waitForFunction(() => window.salonProbe && salonProbe("").pixelRatio < 3, null, { timeout: 60000 });
    // The ratio and what is kept, read at the same moment (it may step again later).
    const slow = await page.evaluate((k) => ({ ratio: salonProbe("").pixelRatio, kept: localStorage.getItem(k) }), key);
    const kept = slow.kept === null ? "" : Buffer.from(slow.kept, "base64").toString();
    const [keptDevice, keptRatio] = kept.split(" ").map(Number);
    check(keptDevice === 3 && Math.abs(keptRatio - slow.ratio) < 1e-4, "the slow browser's step is kept with her data: " + JSON.stringify([kept, slow.ratio]));
    await page.evaluate(() => localStorage.removeItem("test-slow"));
    await page.reload();
    await salon.waitForScene(page, "MainMenu");
    const again = await salon.probe(page, "");
    check(Math.abs(again.pixelRatio - keptRatio) < 1e-4, "the next visit starts at the ratio reached: " + JSON.stringify([again, kept]));
    const size = await canvasPixels(page);
    check(size.w === Math.round(size.cssW * keptRatio), "the canvas has those pixels: " + JSON.stringify([size, keptRatio]));
    check(said.has(/as the browser reached on an earlier visit/), "the log says where the pixels come from");
    // What does not fit is ignored: the device's ratio again, and the log says so.
    // Stored bytes that are not even base64 (written by something else) read as nothing kept.
    for (const [text, stored] of [["2 1.5"], ["3 0.5"], ["3 3"], ["nonsense"], ["3 1.5 1"], ["not base64", "%%%"]]) {
      await page.evaluate(([k, v]) => localStorage.setItem(k, v), [key, stored || Buffer.from(text).toString("base64")]);
      const before = said.lines.length;
      await page.reload();
      await salon.waitForScene(page, "MainMenu");
      const drawn = await salon.probe(page, "");
      check(drawn.pixelRatio === 3, "kept \"" + text + "\" is ignored: " + JSON.stringify(drawn));
      if (!stored) check(said.lines.slice(before).some((line) => /do not fit this screen/.test(line)), "the log says why \"" + text + "\" is ignored");
    }
    check(!said.lines.some((line) => /pageerror|Uncaught/.test(line)), "no error on the page: " + said.lines.filter((line) => /pageerror|Uncaught/.test(line)).join(" | "));
    // The address's pixels word holds, whatever is kept.
    await page.evaluate(([k, v]) => localStorage.setItem(k, v), [key, Buffer.from("3 1.5").toString("base64")]);
    await page.goto(ctx.address + "?data=pixels-kept&pixels=device");
    await salon.waitForScene(page, "MainMenu");
    check((await salon.probe(page, "")).pixelRatio === 3, "pixels=device draws at the device's ratio though 1.5 is kept");
    await page.goto(ctx.address + "?data=pixels-kept");
    await salon.waitForScene(page, "MainMenu");
    check((await salon.probe(page, "")).pixelRatio === 1.5, "without it, the kept 1.5");
    await page.close();
  },

  async "book-reload"(ctx) {
    const context = await newPhone(ctx);
    const text = salonScript("/out");
    // Drawn at 1.5 pixels a point, as a slow browser would: the camera's picture still has the
    // device's 3.
    const run = await salon.playScript(context, ctx.address, writeScript(ctx, "book", text), { data: "book", extra: "&pixels=1.5" });
    check(run.log.exit === 0, "the picture run exited " + run.log.exit);
    check(traceHas(run.log, "capture", '"ok":true'), "the camera's picture was taken");
    const pictures = await run.page.evaluate(() => {
      const found = [];
      const walk = (dir) => {
        for (const name of Module.FS.readdir(dir)) {
          if (name === "." || name === "..") continue;
          const full = dir + "/" + name;
          if (Module.FS.isDir(Module.FS.stat(full).mode)) walk(full);
          else if (/^picture-\d+\.png$/.test(name) && !full.includes("/thumbs/")) found.push(Array.from(Module.FS.readFile(full).subarray(0, 32)));
        }
      };
      walk("/data/book");
      return found;
    });
    check(pictures.length === 1, "one picture in the book: " + pictures.length);
    const taken = pngSize(Buffer.from(pictures[0]));
    check(taken.w === 1170 && taken.h === 1755, "the picture has the device's pixels, 1170 x 1755: " + JSON.stringify(taken));
    await run.page.close();
    // A new page on the same storage: the book holds the picture.
    const look = "wait 2.5\ntap @book\nwait 2\nexpect scene PictureBookScene\nexpect node cell0 visible\n" +
      "tap @cell0\nwait 0.8\nexpect node viewer visible\nexpect node save visible\ntap @save\nwait 0.5\n" +
      "expect node grownUpCheck visible\n";
    const again = await salon.playScript(context, ctx.address, writeScript(ctx, "book-look", look), { data: "book", seed: 3 });
    check(again.log.exit === 0, "after a reload the book shows the picture: " + again.log.lines.slice(-4).join(" | "));
    await again.page.close();
    // A grown-up saves it onto the device: the same run answers the check (the same seed asks the
    // same question) and the browser downloads the picture.
    const asked = again.log.lines.map((l) => /grown-up check: asks (\d) x (\d)/.exec(l)).find(Boolean);
    check(asked, "the save button asks the grown-up check");
    const answer = Number(asked[1]) * Number(asked[2]);
    const save = look + "tap @key" + Math.floor(answer / 10) + "\ntap @key" + (answer % 10) + "\nwait 1\n" +
      "expect trace log saved onto the device\n";
    const page = await context.newPage();
    const log = new salon.Console(page);
    const download = page.waitForEvent("download", { timeout: 60000 });
    await page.goto(ctx.address + "?script=" + encodeURIComponent(writeScript(ctx, "book-save", save)) + "&trace=1&seed=3&data=book");
    const file = await download;
    check(await log.waitForExit(60000) === 0, "the save run exited " + log.exit + ": " + log.lines.slice(-4).join(" | "));
    check(/^salon-picture-\d{6}\.png$/.test(file.suggestedFilename()), "the download is named " + file.suggestedFilename());
    const bytes = fs.readFileSync(await file.path());
    check(bytes.length > 10000 && bytes.slice(1, 4).toString() === "PNG", "the download is the picture (" + bytes.length + " bytes)");
    await page.close();
  },

  async "book-stickers"(ctx) {
    const context = await newPhone(ctx);
    const take = await salon.playScript(context, ctx.address, writeScript(ctx, "stickers-take", salonScript("/out")), { data: "stickers" });
    check(take.log.exit === 0, "the picture run exited " + take.log.exit);
    await take.page.close();
    const decorate = "wait 2.5\ntap @book\nwait 2\nexpect scene PictureBookScene\ntap @cell0\nwait 0.8\n" +
      "tap @stickerButton\nwait 0.3\nexpect node stickerTray visible\ntap @stickerTray/#0\ntap @stickerTray/#4\n" +
      "drag @placedStickers/#0 250 650 0.5\ntap @placedStickers/#1\ntap @stickerDone\nwait 1.5\n" +
      "expect node stickerTray hidden\nexpect trace log the decorated picture is kept as picture-000002.png\n";
    const run = await salon.playScript(context, ctx.address, writeScript(ctx, "stickers-decorate", decorate), { data: "stickers" });
    check(run.log.exit === 0, "the sticker run exited " + run.log.exit + ": " + run.log.lines.slice(-6).join(" | "));
    check(traceHas(run.log, "capture", '"file":"decorated.png","ok":true'), "the decorated picture was written");
    // The copy has the original's pixel size (the PNG header's width and height).
    const sizes = await run.page.evaluate(() => ["picture-000001.png", "picture-000002.png"].map((name) => {
      const bytes = Module.FS.readFile("/data/stickers/gallery/" + name);
      const view = new DataView(bytes.buffer, bytes.byteOffset);
      return [view.getUint32(16), view.getUint32(20)];
    }));
    check(sizes[0][0] > 0 && sizes[0].join("x") === sizes[1].join("x"), "the copy is " + sizes[1].join("x") +
      ", the original " + sizes[0].join("x"));
    await run.page.close();
    const look = "wait 2.5\ntap @book\nwait 2\nexpect node cell1 visible\nexpect trace log the picture book holds 2 pictures\n";
    const again = await salon.playScript(context, ctx.address, writeScript(ctx, "stickers-look", look), { data: "stickers" });
    check(again.log.exit === 0, "after a reload the book holds both: " + again.log.lines.slice(-4).join(" | "));
    await again.page.close();
  },

  async "music-reload"(ctx) {
    const context = await newPhone(ctx);
    // (Its screenshot names a file of her data: a script writes only into the page's output folder.)
    const off = "wait 2.5\ntap 65 100\nwait 0.5\nexpect store soundState false\n" +
      "screenshot ../../data/music/GalleryImageName.png\n";
    const first = await salon.playScript(context, ctx.address, writeScript(ctx, "music-off", off), { data: "music" });
    check(first.log.exit === 0, "the title's music switch turned it off: " + first.log.lines.slice(-4).join(" | "));
    const where = await first.page.evaluate(() => [Module.FS.analyzePath("/data/music/GalleryImageName.png").exists,
      Module.FS.analyzePath("/run/out/data/music/GalleryImageName.png").exists]);
    check(!where[0] && where[1], "the script's screenshot stays in the output folder (in her data: " + where[0] + ")");
    await first.page.close();
    const look = "wait 1\nexpect store soundState false\n";
    const again = await salon.playScript(context, ctx.address, writeScript(ctx, "music-look", look), { data: "music" });
    check(again.log.exit === 0, "after a reload the music is still off: " + again.log.lines.slice(-4).join(" | "));
    await again.page.close();
  },

  async offline(ctx) {
    const context = await newPhone(ctx);
    const first = await openPage(context, ctx.address + "?data=offline");
    await salon.waitForScene(first.page, "MainMenu");
    // Every pack arrives, then the offline copy is made.
    await first.page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null, { timeout: 60000 }).catch(() => null);
    await first.page.evaluate(() => navigator.serviceWorker.ready);
    await first.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
    await first.page.close();
    await context.setOffline(true);
    const { page, console } = await openPage(context, ctx.address + "?trace=1&data=offline");
    await toTheSpa(page);
    await playSpaByDrags(page);
    const missing = missingSpaSounds(console);
    check(missing.length === 0, "offline, the spa plays through; missing " + missing.join(", "));
    await shot(ctx, page, "phone-offline-spa");
    await page.close();
    await context.setOffline(false);
  },

  async tablet(ctx) {
    const context = await ctx.browser.newContext(salon.TABLET_LANDSCAPE);
    ctx.contexts.push(context);
    const { page, console } = await openPage(context, ctx.address + "?data=tablet");
    await salon.waitForScene(page, "MainMenu");
    await page.waitForTimeout(2500);
    const box = await salon.canvasBox(page);
    const size = await page.evaluate(() => ({ w: document.getElementById("canvas").width, h: document.getElementById("canvas").height }));
    const view = salon.TABLET_LANDSCAPE.viewport;
    check(Math.abs(box.height - view.height) <= 1, "the picture fills the tablet's height: " + JSON.stringify(box));
    check(Math.abs(box.width / box.height - 2 / 3) < 0.01, "the picture keeps 2 : 3: " + JSON.stringify(box));
    check(Math.abs(box.x + box.width / 2 - view.width / 2) <= 1, "the picture is centred: " + JSON.stringify(box));
    // The tablet's 2 pixels a point, unless its browser drew too slowly for them (a loaded
    // machine's software GPU) or has few cores (a machine running the cases on two) and the page
    // said it steps down.
    const drawn = await salon.probe(page, "");
    const stepped = console.lines.filter((line) => line.includes("pixels a point from now on") || line.includes("pixels a point to start with"));
    check(drawn.devicePixelRatio === 2 && (drawn.pixelRatio === 2 || (stepped.length > 0 && drawn.pixelRatio < 2)),
      "drawn at 2 pixels a point: " + JSON.stringify(drawn) + " " + stepped.join(" | "));
    check(size.w === Math.round(box.width * drawn.pixelRatio) && size.h === Math.round(box.height * drawn.pixelRatio),
      "the canvas has the pixels a point the page reports: " + JSON.stringify([size, drawn]));
    await shot(ctx, page, "tablet-landscape-title");
    await page.close();
  },
};

async function main() {
  const args = parseArgs(process.argv);
  if (args.list) {
    console.log(Object.keys(CASES).join("\n"));
    return 0;
  }
  const names = args.all ? Object.keys(CASES) : [args.case];
  for (const name of names) if (!CASES[name]) throw new Error("no case " + name);
  fs.mkdirSync(args.work, { recursive: true });
  const { server, address } = await salon.startServer(path.resolve(args.site), path.resolve(args.work));
  const browser = await salon.launch();
  let failed = 0;
  try {
    for (const name of names) {
      const ctx = { browser, address, work: path.resolve(args.work), salon: args.salon, shots: args.shots, contexts: [] };
      // An uncaught error in any page of the case fails it, whatever the case checked: the
      // page's own work (files written when idle, storage) fails there and nowhere else.
      const pageErrors = [];
      ctx.contexts.push = function (...contexts) {
        for (const context of contexts)
          context.on("page", (page) => page.on("pageerror", (error) => pageErrors.push(page.url().replace(/^.*\//, "") + ": " + (error && error.message))));
        return Array.prototype.push.apply(this, contexts);
      };
      const began = Date.now();
      try {
        await CASES[name](ctx);
        check(pageErrors.length === 0, "uncaught errors in the page: " + pageErrors.join(" | "));
        console.log("web " + name + ": passed (" + ((Date.now() - began) / 1000).toFixed(1) + " s)");
      } catch (error) {
        failed += 1;
        console.log("web " + name + ": FAILED: " + (error instanceof Failure ? error.message : error.stack));
      } finally {
        for (const context of ctx.contexts) await context.close().catch(() => {});
      }
    }
  } finally {
    await browser.close();
    server.kill();
  }
  return failed ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.log("web: " + error.stack);
    process.exit(1);
  }
);
