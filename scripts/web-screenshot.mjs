// The page with the sample card open, photographed in headless Chromium
// (scripts/web-screenshot).
//
//   node scripts/web-screenshot.mjs PAGE_FOLDER WRITE_SAMPLE_CARD PNG
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { endAll, openTab, run, startBrowser, startServer } from "../tests/web/browser.mjs";

const [pageDir, writeSample, png] = process.argv.slice(2).map((p) => path.resolve(p));
const bound = setTimeout(async () => {
  console.error("web-screenshot: not done within 60 s");
  await endAll();
  process.exit(1);
}, 60000);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-screenshot-"));
// A name such as a person's card has; the folder is the page's business only.
const card = path.join(work, "epsxe000.mcr");
run(writeSample, [card]);
let browser = null;
try {
  const server = await startServer(pageDir);
  browser = await startBrowser();
  const tab = await openTab(browser.devTools);
  await tab.send("Emulation.setDeviceMetricsOverride",
    { width: 1100, height: 900, deviceScaleFactor: 1, mobile: false });
  await tab.navigate(server.origin + "/index.html");
  await tab.until(`document.body.dataset.ready === "true"`);
  await tab.chooseFiles("#open-card", [card]);
  await tab.until(`document.querySelectorAll("#card-1 .saves tbody tr").length > 0`);
  const height = await tab.evaluate("document.documentElement.scrollHeight");
  await tab.evaluate("window.scrollTo(0, 0)");
  const shot = await tab.send("Page.captureScreenshot", {
    format: "png", captureBeyondViewport: true,
    clip: { x: 0, y: 0, width: 1100, height, scale: 1 },
  });
  fs.mkdirSync(path.dirname(png), { recursive: true });
  fs.writeFileSync(png, Buffer.from(shot.data, "base64"));
  console.log("web-screenshot: " + png + " (1100 x " + height + ")");
} finally {
  if (browser) await browser.close();
  await endAll();
  clearTimeout(bound);
  fs.rmSync(work, { recursive: true, force: true });
}
