// Headless Firefox ESR (Debian's firefox-esr, or CARD_FERRY_FIREFOX) driven
// over WebDriver BiDi, a WebSocket of its own: one tab, with a new profile
// whose preferences put every download into a folder of the test's, under
// the name the page gave it, without asking.
import fs from "node:fs";
import path from "node:path";
import {
  CommandSocket, Driver, connectWebSocket, end, exitWithin, findProgram, start, waitForOutput, within,
  webDriverClickActions, webDriverDragActions, webDriverKeyActions,
} from "./browser.mjs";

class FirefoxDriver extends Driver {
  constructor(version, browser, bidi, context, profile) {
    super("firefox", version);
    // Its pointer actions start an HTML drag (dragstart) but never drop it,
    // headless or not (the same with Firefox's asynchronous events); the
    // pointer's own events do come, for mouseDrag().
    this.can = { ...this.can, listRequests: true };
    this.browser = browser;
    this.bidi = bidi;
    this.context = context;
    this.profile = profile;
    this.requested = [];
  }

  async open(url) {
    await this.bidi.send("browsingContext.navigate", { context: this.context, url, wait: "complete" });
  }

  async script(expression) {
    const result = await this.bidi.send("script.evaluate", {
      expression, target: { context: this.context }, awaitPromise: true, resultOwnership: "none",
    });
    if (result.type === "exception") {
      throw new Error("in the page: " + result.exceptionDetails.text);
    }
    return result.result;
  }

  // The value goes through JSON, as the DevTools protocol's returnByValue.
  async evaluate(expression) {
    const result = await this.script(`(async () => JSON.stringify(await (${expression})))()`);
    return result.type === "string" ? JSON.parse(result.value) : undefined;
  }

  async setFiles(selector, files) {
    const node = await this.script(`document.querySelector(${JSON.stringify(selector)})`);
    if (node.type !== "node") throw new Error("no " + selector + " on the page");
    await this.bidi.send("input.setFiles", { context: this.context, element: { sharedId: node.sharedId }, files });
  }

  async perform(actions) {
    await this.bidi.send("input.performActions", { context: this.context, actions });
  }

  async mouseClick(at) {
    await this.perform(webDriverClickActions(at));
  }

  async mouseDrag(from, to) {
    await this.perform(webDriverDragActions(from, to));
  }

  async keys(chords) {
    await this.perform(webDriverKeyActions(chords));
  }

  async setViewport(width, height) {
    await this.bidi.send("browsingContext.setViewport", { context: this.context, viewport: { width, height } });
  }

  async screenshot(file) {
    const { data } = await this.bidi.send("browsingContext.captureScreenshot", { context: this.context });
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  requests() {
    return [...this.requested];
  }

  // Firefox closes when asked; if it has not ended within ten seconds, it
  // is ended.
  async close() {
    await within(this.bidi.send("browser.close").catch(() => {}), 5000);
    await exitWithin(this.browser, 5000);
    this.bidi.socket.close();
    await end(this.browser);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

export async function startDriver({ work }) {
  const profile = fs.mkdtempSync(path.join(work, "firefox-profile-"));
  const downloads = fs.mkdtempSync(path.join(work, "firefox-downloads-"));
  const home = fs.mkdtempSync(path.join(work, "firefox-home-"));
  const prefs = {
    "browser.download.folderList": 2,  // the folder named in browser.download.dir
    "browser.download.dir": downloads,
    "browser.download.useDownloadDir": true,
    "browser.download.start_downloads_in_tmp_dir": false,
    "browser.download.always_ask_before_handling_new_types": false,
    "browser.download.alwaysOpenPanel": false,
    "browser.download.manager.addToRecentDocs": false,
    // The mouse's events made in the parent process, as the system's are:
    // a click then gives the page the focus, and with it Enter and the
    // space bar press a focused button (they do not while the focus is
    // still in the browser's own window).
    "remote.events.async.mouse.enabled": true,
  };
  fs.writeFileSync(path.join(profile, "user.js"), Object.entries(prefs)
    .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(""));
  // The headless window larger than any viewport the tests set: the
  // mouse's events are made in the window, and one beyond its edge (its own
  // 1366 x 768 unless MOZ_HEADLESS_WIDTH and _HEIGHT say otherwise, less its
  // bars) reaches nothing, whatever the viewport.
  const browser = start(findProgram("firefox-esr", "CARD_FERRY_FIREFOX", "apt-get install firefox-esr"),
    ["--headless", "--no-remote", "--profile", profile, "--remote-debugging-port=0", "about:blank"],
    { env: { ...process.env, HOME: home, MOZ_CRASHREPORTER_DISABLE: "1", MOZ_HEADLESS_WIDTH: "1600",
      MOZ_HEADLESS_HEIGHT: "1200" } });
  const [, url] = await waitForOutput(browser, /WebDriver BiDi listening on (ws:\/\/\S+)/, "firefox");
  const bidi = new CommandSocket(await connectWebSocket(url + "/session", "firefox"));
  const { capabilities } = await bidi.send("session.new", { capabilities: {} });
  const { contexts } = await bidi.send("browsingContext.getTree", {});
  const driver = new FirefoxDriver("Firefox " + capabilities.browserVersion, browser, bidi, contexts[0].context,
    profile);

  bidi.on("network.beforeRequestSent", (params) => {
    if (params.context === driver.context) driver.requested.push(params.request.url);
  });
  // Console errors and uncaught exceptions of the page.
  bidi.on("log.entryAdded", (params) => {
    if (params.level === "error") driver.errors.push(params.type + ": " + params.text);
  });
  const begun = new Map();
  bidi.on("browsingContext.downloadWillBegin", (params) => begun.set(params.navigation, params.suggestedFilename));
  bidi.on("browsingContext.downloadEnd", (params) => {
    const suggested = begun.get(params.navigation);
    begun.delete(params.navigation);
    if (params.status === "complete") {
      // The name it was saved under, which is what the person gets.
      driver.downloads.addFile(path.basename(params.filepath), params.filepath);
    } else {
      driver.downloads.add({ name: suggested, canceled: true });
    }
  });
  await bidi.send("session.subscribe", {
    events: ["log.entryAdded", "network.beforeRequestSent", "browsingContext.downloadWillBegin",
      "browsingContext.downloadEnd"],
  });
  await driver.setViewport(1280, 900);
  return driver;
}
