// The page's figures (bench/web): its size, the module's start after
// navigation, two cards opened and shown, a save moved from one to the
// other, and a Save as, in headless Chromium; each beside the native
// cardferry doing the same work. Prints a Markdown table; the raw numbers
// go to OUT_JSON.
//
//   node bench/web_page.mjs PAGE_FOLDER CARDFERRY WRITE_SAMPLE_CARD OUT_JSON
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import zlib from "node:zlib";
import { endAll, run, startEngine, startServer } from "../tests/web/browser.mjs";

const [pageDir, cardferry, writeSample, outJson] = process.argv.slice(2).map((p) => path.resolve(p));
const rounds = 15;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const bound = setTimeout(async () => {
  console.error("web_page: not done within 240 s");
  await endAll();
  process.exit(1);
}, 240000);

// Two cards as a person has them: an ePSXe card (the sample card, three
// saves with titles in Shift-JIS and icons of one to three frames) and a
// DuckStation card that cardferry made with two of them.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-bench-web-"));
const cards = path.join(work, "cards");
fs.mkdirSync(cards);
run(writeSample, [path.join(cards, "epsxe000.mcr")]);
for (const args of [["new", "shared_card_1.mcd"], ["copy", "epsxe000.mcr", "1", "shared_card_1.mcd"],
  ["copy", "epsxe000.mcr", "4", "shared_card_1.mcd"]]) {
  const made = run(cardferry, args, cards);
  if (made.status !== 0) throw new Error("cardferry " + args.join(" ") + ": " + made.err);
}
const names = ["epsxe000.mcr", "shared_card_1.mcd"];

// The native cardferry, each run a whole process (a fresh copy of the cards
// for each): its start alone (formats), the two cards checked, a save
// moved (copy, then delete, each with its locked, flushed safe write), and
// a conversion.
function nativeMs(commands) {
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    for (const name of names) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
    const start = performance.now();
    for (const args of commands) {
      const result = run(cardferry, args, folder);
      if (result.status !== 0) throw new Error("cardferry " + args.join(" ") + ": " + result.err);
    }
    times.push(performance.now() - start);
    fs.rmSync(folder, { recursive: true, force: true });
  }
  return median(times);
}
const native = {
  start: nativeMs([["formats"]]),
  opened: nativeMs([["check", ...names]]),
  move: nativeMs([["copy", "epsxe000.mcr", "2", "shared_card_1.mcd"], ["delete", "epsxe000.mcr", "2"]]),
  conversion: nativeMs([["convert", "--to", "gme", "-o", "out.gme", "epsxe000.mcr"]]),
};

const files = ["index.html", "card_ferry.css", "card_ferry.js", "card_ferry_module.js"];
const size = { bytes: 0, gzip: 0 };
for (const file of files) {
  const bytes = fs.readFileSync(path.join(pageDir, file));
  size.bytes += bytes.length;
  size.gzip += zlib.gzipSync(bytes, { level: 9 }).length;
}

const page = { ready: [], opened: [], warmUp: [], move: [], movePainted: [], conversion: [] };
let browser = null;
try {
  const server = await startServer(pageDir);
  browser = await startEngine("chromium", { work });
  // The round's cards are left unsaved: the page asks before it is left,
  // and the bench answers "leave".
  browser.onTab("Page.javascriptDialogOpening", () =>
    browser.send("Page.handleJavaScriptDialog", { accept: true }).catch(() => {}));
  for (let i = 0; i < rounds; ++i) {
    // Each round a fresh load of the page, after a blank one.
    await browser.open("about:blank");
    await browser.open(server.origin + "/index.html");
    await browser.until(`document.body.dataset.ready === "true"`);
    await browser.setFiles("#open-card", names.map((name) => path.join(cards, name)));
    await browser.until(`window.cardFerryTimings.opened.length === 1`);
    // A person's first move comes seconds after the cards are shown, when
    // the page's warm-up (card_ferry.js) is long done: it is waited for.
    await browser.until(`window.cardFerryTimings.warmUp !== null`);
    // The slime (blocks 2-3) moved with the mouse: chosen, then Move.
    await browser.click("#card-1-block-2");
    await browser.click("#card-1 .move");
    await browser.until(`window.cardFerryTimings.movesPainted.length === 1`);
    await browser.evaluate(`document.querySelector("#card-2 .save-as-format").value = "gme"`);
    await browser.click("#card-2 .save-as");
    await browser.until(`window.cardFerryTimings.conversions.length === 1`);
    await browser.nextDownload();
    const timings = await browser.evaluate("window.cardFerryTimings");
    if (!(await browser.evaluate(`document.querySelector("#card-2-block-3").getAttribute("aria-label")`))
      .startsWith("Block 3: スライム LV3")) {
      throw new Error("the move did not land in block 3 of shared_card_1.mcd");
    }
    page.ready.push(timings.ready);
    page.opened.push(timings.opened[0]);
    page.warmUp.push(timings.warmUp);
    page.move.push(timings.moves[0]);
    page.movePainted.push(timings.movesPainted[0]);
    page.conversion.push(timings.conversions[0]);
  }
} finally {
  if (browser) await browser.close();
  await endAll();
  clearTimeout(bound);
}

const figures = {
  rounds,
  size,
  page: Object.fromEntries(Object.entries(page).map(([what, values]) => [what, median(values)])),
  native,
  raw: page,
};
fs.writeFileSync(outJson, JSON.stringify(figures, null, 2) + "\n");
fs.rmSync(work, { recursive: true, force: true });

const ms = (v) => v.toFixed(v < 10 ? 2 : 1) + " ms";
const ratio = (a, b) => (a / b).toFixed(2);
const verdict = (ok) => (ok ? "met" : "**missed**");
const p = figures.page;
console.log("| What | Page | Goal | Verdict | Native cardferry, same work | Page / native |");
console.log("|---|---|---|---|---|---|");
console.log(`| Page and module, gzip | ${(size.gzip / 1024).toFixed(1)} KiB (${(size.bytes / 1024).toFixed(1)} KiB unpacked) | <= 150 KiB | ${verdict(size.gzip <= 150 * 1024)} | | |`);
console.log(`| Module ready after navigation | ${ms(p.ready)} | <= 300 ms | ${verdict(p.ready <= 300)} | ${ms(native.start)} (\`cardferry formats\`, a whole process) | ${ratio(p.ready, native.start)} |`);
console.log(`| Two cards opened and shown, from the files chosen | ${ms(p.opened)} | <= 100 ms | ${verdict(p.opened <= 100)} | ${ms(native.opened)} (\`cardferry check\` of both) | ${ratio(p.opened, native.opened)} |`);
console.log(`| A save moved, from the press to both cards shown | ${ms(p.move)} | <= 16 ms (a frame) | ${verdict(p.move <= 16)} | ${ms(native.move)} (\`cardferry copy\`, then \`delete\`) | ${ratio(p.move, native.move)} |`);
console.log(`| The same, to the next frame drawn | ${ms(p.movePainted)} | - | - | | |`);
console.log(`| The page's warm-up, once, while idle after the first card | ${ms(p.warmUp)} | - | - | | |`);
console.log(`| Save as (.mcd to .gme), from the press | ${ms(p.conversion)} | <= 5 ms | ${verdict(p.conversion <= 5)} | ${ms(native.conversion)} (\`cardferry convert\`, with its safe write) | ${ratio(p.conversion, native.conversion)} |`);
