// The page with two cards open side by side, a save being moved from the
// one to the other, photographed in headless Chromium (scripts/web-screenshot);
// and the same two cards at a phone's width, one above the other.
//
//   node scripts/web-screenshot.mjs PAGE_FOLDER CARDFERRY WRITE_SAMPLE_CARD WIDE_PNG PHONE_PNG
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { endAll, run, startEngine, startServer } from "../tests/web/browser.mjs";

const [pageDir, cardferry, writeSample, widePng, phonePng] = process.argv.slice(2).map((p) => path.resolve(p));
const bound = setTimeout(async () => {
  console.error("web-screenshot: not done within 60 s");
  await endAll();
  process.exit(1);
}, 60000);

// Cards named as a person's are: an ePSXe card (the sample card of
// tests/write_sample_card.cc) and a DuckStation card that cardferry made
// with two of its saves. The folder is the page's business only.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-screenshot-"));
const epsxe = path.join(work, "epsxe000.mcr");
run(writeSample, [epsxe]);
for (const args of [["new", "shared_card_1.mcd"], ["copy", "epsxe000.mcr", "1", "shared_card_1.mcd"],
  ["copy", "epsxe000.mcr", "4", "shared_card_1.mcd"]]) {
  const made = run(cardferry, args, work);
  if (made.status !== 0) throw new Error("cardferry " + args.join(" ") + ": " + made.err);
}
let browser = null;
try {
  const server = await startServer(pageDir);
  browser = await startEngine("chromium", { work });
  await browser.setViewport(1280, 900);
  await browser.open(server.origin + "/index.html");
  await browser.until(`document.body.dataset.ready === "true"`);
  await browser.setFiles("#open-card", [epsxe, path.join(work, "shared_card_1.mcd")]);
  await browser.until(`document.querySelectorAll("#cards .card").length === 2`);
  // "Dragging moves a save" ticked, the slime chosen and picked up, and
  // held over the other card, which shows that it takes it.
  await browser.click("#drag-moves");
  await browser.click("#card-1-block-2");
  const from = await browser.middleOf("#card-1-block-2");
  const to = await browser.evaluate(`(() => {
    const r = document.querySelector("#card-2-block-5").getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  await browser.send("Input.setInterceptDrags", { enabled: true });
  let data = null;
  const stop = browser.onTab("Input.dragIntercepted", (params) => { data = params.data; });
  await browser.send("Input.dispatchMouseEvent", { type: "mouseMoved", ...from });
  await browser.send("Input.dispatchMouseEvent", { type: "mousePressed", ...from, button: "left", buttons: 1, clickCount: 1 });
  for (let i = 1; i <= 10 && !data; ++i) {
    await browser.send("Input.dispatchMouseEvent", { type: "mouseMoved", button: "left", buttons: 1,
      x: from.x + (to.x - from.x) * i / 10, y: from.y + (to.y - from.y) * i / 10 });
  }
  if (!data) throw new Error("the drag did not begin");
  for (const type of ["dragEnter", "dragOver"]) await browser.send("Input.dispatchDragEvent", { type, ...to, data });
  await browser.until(`document.querySelector("#card-2").classList.contains("drop-target")`);
  fs.mkdirSync(path.dirname(widePng), { recursive: true });
  await browser.evaluate("window.scrollTo(0, 0)");
  await browser.screenshot(widePng);
  console.log("web-screenshot: " + widePng + " (1280 x 900)");
  // Dropped: the save moved.
  await browser.send("Input.dispatchDragEvent", { type: "drop", ...to, data });
  await browser.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...to, button: "left", buttons: 0, clickCount: 1 });
  stop();
  await browser.send("Input.setInterceptDrags", { enabled: false });
  await browser.until(`document.querySelector("#card-2 .card-messages").children.length > 0`);
  await browser.setViewport(390, 844);
  await browser.evaluate(`document.querySelector("#card-1 .blocks").scrollIntoView({ block: "start" })`);
  await browser.screenshot(phonePng);
  console.log("web-screenshot: " + phonePng + " (390 x 844), after the move");
} finally {
  if (browser) await browser.close();
  await endAll();
  clearTimeout(bound);
  fs.rmSync(work, { recursive: true, force: true });
}
