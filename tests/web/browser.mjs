// Headless Chromium driven over its DevTools protocol from plain Node (its
// own WebSocket where it has one, else Debian's node-ws), and a local server for the
// page: what the page's test (page_test.mjs) and its benchmark
// (bench/web_page.mjs) share. Whatever is started here is ended by its
// process id, within a bound of time.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

// Node 22 has a WebSocket of its own; before it, Debian's node-ws gives one.
function webSocketClass() {
  if (typeof WebSocket === "function") return WebSocket;
  const require = createRequire(import.meta.url);
  for (const name of ["ws", "/usr/share/nodejs/ws"]) {
    try {
      return require(name);
    } catch { /* try the next */ }
  }
  throw new Error("this Node has no WebSocket: apt-get install node-ws");
}

const started = [];  // child processes, each the leader of a process group of its own

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// Ends each process this module started, and the processes that it started:
// SIGTERM to its group, SIGKILL after five seconds.
export async function endAll() {
  for (const child of started.splice(0)) {
    if (exited(child)) continue;
    try { process.kill(-child.pid, "SIGTERM"); } catch { /* already gone */ }
    for (let waited = 0; waited < 5000 && !exited(child); waited += 50) await sleep(50);
    if (!exited(child)) {
      try { process.kill(-child.pid, "SIGKILL"); } catch { /* already gone */ }
    }
  }
}

function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ["ignore", "pipe", "pipe"], ...options });
  started.push(child);
  return child;
}

// Python's http.server on 127.0.0.1 at a port of the system's choosing,
// serving folder; its log of requests is kept, one line each.
export async function startServer(folder) {
  const server = start("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
    { cwd: folder });
  const log = [];
  let output = "";
  server.stderr.on("data", (data) => {
    for (const line of data.toString().split("\n")) if (line.trim()) log.push(line);
  });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the server did not start: " + output)), 10000);
    server.stdout.on("data", (data) => {
      output += data.toString();
      const found = /port (\d+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    server.on("exit", () => reject(new Error("the server ended: " + output)));
  });
  return { origin: "http://127.0.0.1:" + port, log };
}

// The Chromium to use: CARD_FERRY_CHROMIUM, or chromium on the PATH.
export function findChromium() {
  if (process.env.CARD_FERRY_CHROMIUM) return process.env.CARD_FERRY_CHROMIUM;
  for (const folder of (process.env.PATH || "").split(":")) {
    const candidate = path.join(folder, "chromium");
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error("chromium is not on the PATH (apt-get install chromium), nor set in CARD_FERRY_CHROMIUM");
}

// One connection to the browser; commands for a page go with its session id.
class DevTools {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    socket.addEventListener("message", (event) => {
      const message = JSON.parse(event.data.toString());
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        if (!waiting) return;
        this.pending.delete(message.id);
        if (message.error) {
          waiting.reject(new Error(waiting.method + ": " + message.error.message));
        } else {
          waiting.resolve(message.result);
        }
      } else {
        for (const listener of this.listeners) listener(message);
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(method + ": no answer within 30 s"));
      }, 30000);
      this.pending.set(id, {
        method,
        resolve: (result) => { clearTimeout(timer); resolve(result); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      this.socket.send(JSON.stringify(message));
    });
  }

  // Calls listener(params, message) for each event of that method.
  on(method, listener) {
    const each = (message) => { if (message.method === method) listener(message.params, message); };
    this.listeners.add(each);
    return () => this.listeners.delete(each);
  }

  // The first event of that method for which accept(params) is true.
  waitFor(method, accept = () => true, timeout = 30000) {
    return new Promise((resolve, reject) => {
      let stop = null;
      const timer = setTimeout(() => {
        stop();
        reject(new Error("no " + method + " within " + timeout / 1000 + " s"));
      }, timeout);
      stop = this.on(method, (params) => {
        if (!accept(params)) return;
        clearTimeout(timer);
        stop();
        resolve(params);
      });
    });
  }
}

// Starts headless Chromium with a new empty profile and connects to it.
export async function startBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-chromium-"));
  const flags = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--mute-audio",
    "--user-data-dir=" + profile, "--remote-debugging-port=0",
  ];
  // The sandbox needs an unprivileged user; as root Chromium runs only without it.
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  const browser = start(findChromium(), [...flags, "about:blank"]);
  let output = "";
  browser.stderr.on("data", (data) => { output += data.toString(); });
  const activePort = path.join(profile, "DevToolsActivePort");
  let lines = null;
  for (let waited = 0; waited < 30000 && !lines; waited += 100) {
    if (exited(browser)) throw new Error("chromium ended at its start:\n" + output);
    try {
      const text = fs.readFileSync(activePort, "utf8").split("\n");
      if (text.length >= 2 && text[1]) lines = text;
    } catch { /* not yet */ }
    if (!lines) await sleep(100);
  }
  if (!lines) throw new Error("chromium did not open its DevTools port:\n" + output);
  const Socket = webSocketClass();
  const socket = new Socket("ws://127.0.0.1:" + lines[0].trim() + lines[1].trim());
  await new Promise((resolve, reject) => {
    socket.addEventListener("open", resolve, { once: true });
    socket.addEventListener("error", () => reject(new Error("no connection to chromium")),
      { once: true });
  });
  const devTools = new DevTools(socket);
  return {
    devTools,
    async close() {
      socket.close();
      await endAll();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new tab, with the domains the tests use, every request it makes listed.
export async function openTab(devTools) {
  const { targetId } = await devTools.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await devTools.send("Target.attachToTarget", { targetId, flatten: true });
  const requests = [];
  devTools.on("Network.requestWillBeSent", (params, message) => {
    if (message.sessionId === sessionId) requests.push(params.request.url);
  });
  const send = (method, params = {}) => devTools.send(method, params, sessionId);
  for (const domain of ["Page", "Network", "Runtime", "DOM"]) await send(domain + ".enable");

  const tab = {
    requests,
    send,
    async evaluate(expression) {
      const result = await send("Runtime.evaluate",
        { expression, returnByValue: true, awaitPromise: true });
      if (result.exceptionDetails) {
        throw new Error("in the page: " + (result.exceptionDetails.exception?.description ||
          result.exceptionDetails.text));
      }
      return result.result.value;
    },
    // Waits until the expression is true in the page.
    async until(expression, timeout = 20000) {
      for (let waited = 0; waited < timeout; waited += 25) {
        if (await tab.evaluate(expression)) return;
        await sleep(25);
      }
      throw new Error("the page never had " + expression);
    },
    async navigate(url) {
      const loaded = devTools.waitFor("Page.loadEventFired", () => true);
      await send("Page.navigate", { url });
      await loaded;
    },
    // Chooses files through the page's file input, as the file dialog does.
    async chooseFiles(selector, files) {
      const { root } = await send("DOM.getDocument", { depth: 0 });
      const { nodeId } = await send("DOM.querySelector", { nodeId: root.nodeId, selector });
      if (!nodeId) throw new Error("no " + selector + " on the page");
      await send("DOM.setFileInputFiles", { nodeId, files });
    },
    // Clicks the middle of the element with the mouse.
    async click(selector) {
      // A person's clicks are a moment apart; Chromium drops a download
      // that follows ten others too closely.
      await sleep(300);
      const box = await tab.evaluate(`(() => {
        const e = document.querySelector(${JSON.stringify(selector)});
        if (!e) return null;
        e.scrollIntoView({ block: "center" });
        const r = e.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      })()`);
      if (!box) throw new Error("no " + selector + " on the page");
      const at = { x: box.x, y: box.y, button: "left", clickCount: 1 };
      await send("Input.dispatchMouseEvent", { type: "mouseMoved", x: box.x, y: box.y });
      await send("Input.dispatchMouseEvent", { type: "mousePressed", ...at });
      await send("Input.dispatchMouseEvent", { type: "mouseReleased", ...at });
    },
  };
  return tab;
}

// Downloads go into folder under the names of their ids; each download's
// name and bytes are had through next() once it has completed.
export async function catchDownloads(devTools, folder) {
  await devTools.send("Browser.setDownloadBehavior",
    { behavior: "allowAndName", downloadPath: folder, eventsEnabled: true });
  const begun = new Map();
  const done = [];
  const waiters = [];
  devTools.on("Browser.downloadWillBegin", (params) => {
    begun.set(params.guid, params.suggestedFilename);
  });
  devTools.on("Browser.downloadProgress", (params) => {
    // Each download once, when it has ended.
    if (params.state !== "completed" && params.state !== "canceled") return;
    if (!begun.has(params.guid)) return;
    const name = begun.get(params.guid);
    begun.delete(params.guid);
    const file = path.join(folder, params.guid);
    let download = { name, canceled: true };
    if (params.state === "completed") {
      // A file that cannot be read fails the comparison, not the process,
      // so that the browser and the server are still ended.
      try {
        download = { name, bytes: fs.readFileSync(file) };
      } catch (error) {
        download = { name, error: String(error) };
      }
      fs.rmSync(file, { force: true });
    }
    if (waiters.length) waiters.shift()(download); else done.push(download);
  });
  return {
    // The next download, or null when none comes within the time.
    next(timeout = 10000) {
      if (done.length) return Promise.resolve(done.shift());
      return new Promise((resolve) => {
        const waiter = (download) => { clearTimeout(timer); resolve(download); };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          resolve(null);
        }, timeout);
        waiters.push(waiter);
      });
    },
    pending() { return done.length; },
  };
}

// Runs a native program to its end; its output as text.
export function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: "utf8", timeout: 30000 });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout, err: result.stderr };
}
