// Headless Chromium (Debian's chromium, or CARD_FERRY_CHROMIUM) driven over
// its DevTools protocol: one tab, with a new empty profile.
import fs from "node:fs";
import path from "node:path";
import {
  CommandSocket, Driver, chordKeys, connectWebSocket, end, exitWithin, exited, findProgram, keyTable, sleep,
  start,
} from "./browser.mjs";

// The words of a console message's arguments, as the console shows them.
function consoleText(args) {
  return args.map((a) => (a.value !== undefined ? String(a.value) : a.description || a.type)).join(" ");
}

class ChromiumDriver extends Driver {
  constructor(version, browser, devTools, sessionId, profile) {
    super("chromium", version);
    this.can = { drag: true, dropFiles: true, listRequests: true, colorScheme: true, accessibilityTree: true,
      leaveDialog: true };
    this.browser = browser;
    this.devTools = devTools;
    this.sessionId = sessionId;
    this.profile = profile;
    this.requested = [];
    this.modifiers = 0;
    this.lastDownload = 0;
  }

  send(method, params = {}) {
    return this.devTools.send(method, params, { sessionId: this.sessionId });
  }

  // Events of this tab only.
  onTab(method, listener) {
    return this.devTools.on(method, (params, message) => {
      if (message.sessionId === this.sessionId) listener(params);
    });
  }

  async open(url) {
    const loaded = new Promise((resolve, reject) => {
      const timer = setTimeout(() => { stop(); reject(new Error("no load of " + url + " within 30 s")); }, 30000);
      const stop = this.onTab("Page.loadEventFired", () => { clearTimeout(timer); stop(); resolve(); });
    });
    const { errorText } = await this.send("Page.navigate", { url });
    if (errorText) throw new Error("cannot open " + url + ": " + errorText);
    await loaded;
  }

  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) {
      throw new Error("in the page: " + (result.exceptionDetails.exception?.description ||
        result.exceptionDetails.text));
    }
    return result.result.value;
  }

  async setFiles(selector, files) {
    const { root } = await this.send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await this.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    if (!nodeId) throw new Error("no " + selector + " on the page");
    await this.send("DOM.setFileInputFiles", { nodeId, files });
  }

  mouse(type, { x, y }, extra = {}) {
    return this.send("Input.dispatchMouseEvent", { type, x, y, modifiers: this.modifiers, ...extra });
  }

  // Chromium drops a download that follows ten others too closely: what
  // may start one waits until the last began 300 ms ago, as a person's
  // clicks are a moment apart.
  async spaceDownloads() {
    const wait = this.lastDownload + 300 - Date.now();
    if (wait > 0) await sleep(wait);
  }

  async mouseClick(at) {
    await this.spaceDownloads();
    await this.mouse("mouseMoved", at);
    await this.mouse("mousePressed", at, { button: "left", buttons: 1, clickCount: 1 });
    await this.mouse("mouseReleased", at, { button: "left", buttons: 0, clickCount: 1 });
  }

  // Headless Chromium has no drag loop of the system's: the drag that the
  // mouse starts is handed to the protocol (Input.dragIntercepted), which
  // then moves it over the target and drops it there, with the data the
  // page put into it. Shift, when asked for, is held once the drag has
  // begun, as a hand presses it on the way.
  async mouseDrag(from, to, { shift = false } = {}, steps = 10) {
    await this.send("Input.setInterceptDrags", { enabled: true });
    let data = null;
    const stop = this.onTab("Input.dragIntercepted", (params) => { data = params.data; });
    const held = this.modifiers;
    try {
      await this.mouse("mouseMoved", from);
      await this.mouse("mousePressed", from, { button: "left", buttons: 1, clickCount: 1 });
      for (let i = 1; i <= steps; ++i) {
        const at = { x: from.x + (to.x - from.x) * i / steps, y: from.y + (to.y - from.y) * i / steps };
        await this.mouse("mouseMoved", at, { button: "left", buttons: 1 });
        if (data) break;
      }
      for (let waited = 0; !data && waited < 1000; waited += 50) await sleep(50);
      if (shift) this.modifiers |= keyTable.Shift.modifier;
      if (data) {
        for (const type of ["dragEnter", "dragOver", "drop"]) {
          await this.send("Input.dispatchDragEvent", { type, ...to, data, modifiers: this.modifiers });
        }
      }
      await this.mouse("mouseReleased", to, { button: "left", buttons: 0, clickCount: 1 });
    } finally {
      this.modifiers = held;
      stop();
      await this.send("Input.setInterceptDrags", { enabled: false });
    }
  }

  async dropFiles(selector, files) {
    const at = await this.middleOf(selector);
    const data = { items: [], files, dragOperationsMask: 1 };
    for (const type of ["dragEnter", "dragOver", "drop"]) {
      await this.send("Input.dispatchDragEvent", { type, ...at, data });
    }
  }

  async keys(chords) {
    await this.spaceDownloads();
    for (const chord of chords) {
      const keys = chordKeys(chord);
      for (const key of keys) {
        this.modifiers |= key.modifier || 0;
        // A character is typed only without Control, Alt or Meta held.
        const text = this.modifiers & 7 ? undefined : key.text;
        await this.send("Input.dispatchKeyEvent", {
          type: text ? "keyDown" : "rawKeyDown", key: key.key, code: key.code, text,
          windowsVirtualKeyCode: key.keyCode, nativeVirtualKeyCode: key.keyCode, modifiers: this.modifiers,
        });
      }
      for (const key of [...keys].reverse()) {
        this.modifiers &= ~(key.modifier || 0);
        await this.send("Input.dispatchKeyEvent", {
          type: "keyUp", key: key.key, code: key.code,
          windowsVirtualKeyCode: key.keyCode, nativeVirtualKeyCode: key.keyCode, modifiers: this.modifiers,
        });
      }
    }
  }

  async setViewport(width, height) {
    await this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  }

  async screenshot(file) {
    const shot = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(file, Buffer.from(shot.data, "base64"));
  }

  requests() {
    return [...this.requested];
  }

  async setColorScheme(scheme) {
    await this.send("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value: scheme }] });
  }

  async accessibilityTree() {
    await this.send("Accessibility.enable");
    const { nodes } = await this.send("Accessibility.getFullAXTree");
    return nodes.map((node) => ({ role: node.role?.value, name: node.name?.value ?? "", ignored: node.ignored }));
  }

  // Navigating away runs the page's beforeunload: a dialog that asks first
  // is answered "stay".
  async leaveAsksFirst() {
    let asked = false;
    const stop = this.onTab("Page.javascriptDialogOpening", (params) => {
      if (params.type !== "beforeunload") return;
      asked = true;
      this.send("Page.handleJavaScriptDialog", { accept: false }).catch(() => {});
    });
    try {
      await this.send("Page.navigate", { url: "about:blank" });
      for (let waited = 0; !asked && waited < 1000; waited += 50) await sleep(50);
    } finally {
      stop();
    }
    return asked;
  }

  // Asked to close, Chromium ends without an answer; if it has not ended
  // within five seconds, it is ended.
  async close() {
    this.devTools.send("Browser.close").catch(() => {});
    await exitWithin(this.browser, 5000);
    this.devTools.socket.close();
    await end(this.browser);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

export async function startDriver({ work }) {
  const profile = fs.mkdtempSync(path.join(work, "chromium-profile-"));
  const downloads = fs.mkdtempSync(path.join(work, "chromium-downloads-"));
  const flags = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--mute-audio",
    "--user-data-dir=" + profile, "--remote-debugging-port=0",
  ];
  // The sandbox needs an unprivileged user; as root Chromium runs only without it.
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  const browser = start(findProgram("chromium", "CARD_FERRY_CHROMIUM", "apt-get install chromium"),
    [...flags, "about:blank"]);
  const activePort = path.join(profile, "DevToolsActivePort");
  let lines = null;
  for (let waited = 0; waited < 30000 && !lines; waited += 100) {
    if (exited(browser)) throw new Error("chromium ended at its start:\n" + browser.output);
    try {
      const text = fs.readFileSync(activePort, "utf8").split("\n");
      if (text.length >= 2 && text[1]) lines = text;
    } catch { /* not yet */ }
    if (!lines) await sleep(100);
  }
  if (!lines) throw new Error("chromium did not open its DevTools port:\n" + browser.output);
  const socket = await connectWebSocket("ws://127.0.0.1:" + lines[0].trim() + lines[1].trim(), "chromium");
  const devTools = new CommandSocket(socket);
  const { product } = await devTools.send("Browser.getVersion");

  const { targetId } = await devTools.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await devTools.send("Target.attachToTarget", { targetId, flatten: true });
  const driver = new ChromiumDriver(product.replace(/^(Headless)?Chrome\//, "Chromium "), browser, devTools,
    sessionId, profile);

  driver.onTab("Network.requestWillBeSent", (params) => driver.requested.push(params.request.url));
  driver.onTab("Runtime.consoleAPICalled", (params) => {
    if (params.type === "error" || params.type === "assert") {
      driver.errors.push("console." + params.type + ": " + consoleText(params.args));
    }
  });
  driver.onTab("Runtime.exceptionThrown", ({ exceptionDetails: e }) => {
    driver.errors.push("uncaught: " + (e.exception?.description || e.text));
  });
  // Refused loads (a Content-Security-Policy, a request that failed) and
  // the browser's other errors about the page.
  driver.onTab("Log.entryAdded", ({ entry }) => {
    if (entry.level === "error") driver.errors.push(entry.source + ": " + entry.text + (entry.url ? " " + entry.url : ""));
  });
  for (const domain of ["Page", "Network", "Runtime", "DOM", "Log"]) await driver.send(domain + ".enable");

  // Downloads go into their folder under the names of their ids.
  await devTools.send("Browser.setDownloadBehavior",
    { behavior: "allowAndName", downloadPath: downloads, eventsEnabled: true });
  const begun = new Map();
  devTools.on("Browser.downloadWillBegin", (params) => {
    begun.set(params.guid, params.suggestedFilename);
    driver.lastDownload = Date.now();
  });
  devTools.on("Browser.downloadProgress", (params) => {
    // Each download once, when it has ended.
    if (params.state !== "completed" && params.state !== "canceled") return;
    if (!begun.has(params.guid)) return;
    const name = begun.get(params.guid);
    begun.delete(params.guid);
    if (params.state === "completed") {
      driver.downloads.addFile(name, path.join(downloads, params.guid));
    } else {
      driver.downloads.add({ name, canceled: true });
    }
  });
  await driver.setViewport(1280, 900);
  return driver;
}
