// What the page's test (page_test.mjs), its benchmark (bench/web_page.mjs)
// and its screenshot (scripts/web-screenshot.mjs) share: the processes they
// start, each ended by its process id within a bound of time; a local server
// for the page; and one driver per browser engine behind one interface.
//
//   const browser = await startEngine("firefox", { work });
//   await browser.open(url);
//   await browser.click("#card-1 .convert-button");
//   const download = await browser.nextDownload();
//
// The engines and how each is driven, all from Debian's packages:
//   chromium  headless Chromium over its DevTools protocol (chromium.mjs)
//   firefox   headless Firefox ESR over WebDriver BiDi (firefox.mjs)
//   webkit    WebKitGTK through WebKitWebDriver, W3C WebDriver over HTTP, on
//             an Xvfb display of its own (webkit.mjs)
//
// Each driver is a Driver (below): it gives the primitives (open, evaluate,
// setFiles, mouseClick, mouseDrag, keys, setViewport, screenshot, the
// downloads, the console's errors, close) and the Driver builds the rest on
// them, so that a step written once runs in every engine.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

export const engines = ["chromium", "firefox", "webkit"];

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Node 22 has a WebSocket of its own; before it, Debian's node-ws gives one.
export function webSocketClass() {
  if (typeof WebSocket === "function") return WebSocket;
  const require = createRequire(import.meta.url);
  for (const name of ["ws", "/usr/share/nodejs/ws"]) {
    try {
      return require(name);
    } catch { /* try the next */ }
  }
  throw new Error("this Node has no WebSocket: apt-get install node-ws");
}

// The promise's outcome, or undefined once ms have passed without one.
export function within(promise, ms) {
  let timer = null;
  return Promise.race([promise, new Promise((resolve) => { timer = setTimeout(resolve, ms); })])
    .finally(() => clearTimeout(timer));
}

// Opens a WebSocket to url; resolves once it is open.
export async function connectWebSocket(url, what) {
  const Socket = webSocketClass();
  const socket = new Socket(url);
  await new Promise((resolve, reject) => {
    socket.addEventListener("open", resolve, { once: true });
    socket.addEventListener("error", () => reject(new Error("no connection to " + what)), { once: true });
  });
  return socket;
}

// Commands and their answers over a WebSocket, as the DevTools protocol and
// WebDriver BiDi both have them: each command { id, method, params }, each
// answer with the command's id, each event with its method and params.
export class CommandSocket {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    // Once the browser has gone, nothing waits for its answers.
    socket.addEventListener("close", () => {
      for (const waiting of this.pending.values()) waiting.reject(new Error(waiting.method + ": the browser has gone"));
      this.pending.clear();
    });
    socket.addEventListener("message", (event) => {
      const message = JSON.parse(event.data.toString());
      if (typeof message.id === "number") {
        const waiting = this.pending.get(message.id);
        if (!waiting) return;
        this.pending.delete(message.id);
        if (message.error) {
          // DevTools: { error: { message } }; BiDi: { type: "error", error, message }.
          const words = typeof message.error === "object" ? message.error.message
            : message.error + ": " + message.message;
          waiting.reject(new Error(waiting.method + ": " + words));
        } else {
          waiting.resolve(message.result);
        }
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    });
  }

  // Sends a command (with any further fields of the message, such as a
  // DevTools session id); its answer's result within 30 s.
  send(method, params = {}, fields = {}) {
    const id = this.nextId++;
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
      this.socket.send(JSON.stringify({ id, method, params, ...fields }));
    });
  }

  // Calls listener(params, message) for each event of that method; returns
  // what stops it.
  on(method, listener) {
    const each = (message) => { if (message.method === method) listener(message.params, message); };
    this.listeners.add(each);
    return () => this.listeners.delete(each);
  }
}

// ---- Processes ----

const started = [];  // child processes, each the leader of a process group of its own

export function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// Waits until the child has ended, for ms at most.
export async function exitWithin(child, ms) {
  for (let waited = 0; waited < ms && !exited(child); waited += 50) await sleep(50);
}

// Ends one process that start() started, and the processes it started:
// SIGTERM to its group, SIGKILL after five seconds.
export async function end(child) {
  const at = started.indexOf(child);
  if (at >= 0) started.splice(at, 1);
  if (exited(child)) return;
  try { process.kill(-child.pid, "SIGTERM"); } catch { /* already gone */ }
  await exitWithin(child, 5000);
  if (!exited(child)) {
    try { process.kill(-child.pid, "SIGKILL"); } catch { /* already gone */ }
    await exitWithin(child, 2000);
  }
}

// Ends every process started here and not ended yet, the last started first.
export async function endAll() {
  while (started.length) await end(started[started.length - 1]);
}

// Starts a program as the leader of a process group of its own, so that
// end() reaches whatever it starts in turn. Its output is kept (the last
// 64 KiB of each) for the message when it fails.
export function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ["ignore", "pipe", "pipe"], ...options });
  child.output = "";
  for (const stream of [child.stdout, child.stderr]) {
    stream?.on("data", (data) => { child.output = (child.output + data.toString()).slice(-65536); });
  }
  child.on("error", (error) => { child.output += "\n" + error; });
  started.push(child);
  return child;
}

// Resolves with the first match of pattern in the child's standard error
// (or output, with stream "stdout"), within timeout.
export function waitForOutput(child, pattern, what, timeout = 30000, stream = "stderr") {
  return new Promise((resolve, reject) => {
    let seen = "";
    const timer = setTimeout(() => fail(new Error(what + " did not start within " + timeout / 1000 +
      " s:\n" + child.output)), timeout);
    const fail = (error) => { clearTimeout(timer); reject(error); };
    child[stream].on("data", (data) => {
      seen += data.toString();
      const found = pattern.exec(seen);
      if (found) {
        clearTimeout(timer);
        resolve(found);
      }
    });
    child.on("exit", () => fail(new Error(what + " ended at its start:\n" + child.output)));
  });
}

// The program to use: the environment variable's value, else name on the PATH.
export function findProgram(name, variable, hint) {
  if (variable && process.env[variable]) return process.env[variable];
  for (const folder of (process.env.PATH || "").split(":")) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error(name + " is not on the PATH (" + hint + ")" + (variable ? ", nor set in " + variable : ""));
}

// An X display of its own (Xvfb, a free display number it picks itself).
export async function startXvfb(width = 1600, height = 1200) {
  const xvfb = start(findProgram("Xvfb", null, "apt-get install xvfb"),
    ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"],
    { stdio: ["ignore", "pipe", "pipe", "pipe"] });
  const [, number] = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start:\n" + xvfb.output)), 10000);
    xvfb.stdio[3].on("data", (data) => {
      text += data.toString();
      const found = /(\d+)\n/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found);
      }
    });
    xvfb.on("exit", () => reject(new Error("Xvfb ended at its start:\n" + xvfb.output)));
  });
  return { process: xvfb, display: ":" + number, width, height };
}

// Python's http.server on 127.0.0.1 at a port of the system's choosing,
// serving folder; its log of requests is kept, one line each.
export async function startServer(folder) {
  const server = start("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
    { cwd: folder });
  const log = [];
  server.stderr.on("data", (data) => {
    for (const line of data.toString().split("\n")) if (line.trim()) log.push(line);
  });
  const [, port] = await waitForOutput(server, /port (\d+)/, "the server", 10000, "stdout");
  return { origin: "http://127.0.0.1:" + port, log, process: server };
}

// Runs a native program to its end; its output as text.
export function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: "utf8", timeout: 30000 });
  if (result.error) throw result.error;
  return { status: result.status, out: result.stdout, err: result.stderr };
}

// ---- Keys ----

// The keys a step may press, by their names in KeyboardEvent.key: a
// WebDriver key code (the W3C table), and for the DevTools protocol the
// code and the Windows virtual key. A printable character stands for
// itself; a chord is its keys joined by "+", modifiers first ("Control+z").
export const keyTable = {
  Backspace: { webDriver: "\uE003", code: "Backspace", keyCode: 8 },
  Tab: { webDriver: "\uE004", code: "Tab", keyCode: 9 },
  Enter: { webDriver: "\uE006", code: "Enter", keyCode: 13, text: "\r" },  // \uE007 is the keypad's
  Shift: { webDriver: "\uE008", code: "ShiftLeft", keyCode: 16, modifier: 8 },
  Control: { webDriver: "\uE009", code: "ControlLeft", keyCode: 17, modifier: 2 },
  Alt: { webDriver: "\uE00A", code: "AltLeft", keyCode: 18, modifier: 1 },
  Escape: { webDriver: "\uE00C", code: "Escape", keyCode: 27 },
  " ": { webDriver: "\uE00D", code: "Space", keyCode: 32, text: " " },
  PageUp: { webDriver: "\uE00E", code: "PageUp", keyCode: 33 },
  PageDown: { webDriver: "\uE00F", code: "PageDown", keyCode: 34 },
  End: { webDriver: "\uE010", code: "End", keyCode: 35 },
  Home: { webDriver: "\uE011", code: "Home", keyCode: 36 },
  ArrowLeft: { webDriver: "\uE012", code: "ArrowLeft", keyCode: 37 },
  ArrowUp: { webDriver: "\uE013", code: "ArrowUp", keyCode: 38 },
  ArrowRight: { webDriver: "\uE014", code: "ArrowRight", keyCode: 39 },
  ArrowDown: { webDriver: "\uE015", code: "ArrowDown", keyCode: 40 },
  Delete: { webDriver: "\uE017", code: "Delete", keyCode: 46 },
  Meta: { webDriver: "\uE03D", code: "MetaLeft", keyCode: 91, modifier: 4 },
};

// A chord's keys, each { key, webDriver, code, keyCode, text, modifier }.
export function chordKeys(chord) {
  const names = chord === "+" ? ["+"] : chord.split(/\+(?!$)/);
  return names.map((name) => {
    if (keyTable[name]) return { key: name, ...keyTable[name] };
    if ([...name].length !== 1) throw new Error("no key named " + JSON.stringify(name));
    const upper = name.toUpperCase();
    const letter = /^[A-Z]$/.test(upper);
    const digit = /^[0-9]$/.test(name);
    return {
      key: name, webDriver: name, text: name,
      code: letter ? "Key" + upper : digit ? "Digit" + name : "",
      keyCode: letter || digit ? upper.charCodeAt(0) : 0,
    };
  });
}

// The W3C WebDriver actions (BiDi and classic alike) of the chords, pressed
// one after the other: each key down in order, then up in reverse.
export function webDriverKeyActions(chords) {
  const actions = [];
  for (const chord of chords) {
    const keys = chordKeys(chord);
    for (const key of keys) actions.push({ type: "keyDown", value: key.webDriver });
    for (const key of [...keys].reverse()) actions.push({ type: "keyUp", value: key.webDriver });
  }
  return [{ type: "key", id: "keyboard", actions }];
}

// A mouse's W3C WebDriver actions: a click at a point, or a drag from one
// point to another in small steps, as a hand moves.
export function webDriverClickActions({ x, y }) {
  return [{
    type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
    actions: [
      { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport" },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ],
  }];
}

export function webDriverDragActions(from, to, steps = 10) {
  const actions = [
    { type: "pointerMove", x: Math.round(from.x), y: Math.round(from.y), origin: "viewport" },
    { type: "pointerDown", button: 0 },
  ];
  for (let i = 1; i <= steps; ++i) {
    actions.push({
      type: "pointerMove", duration: 20, origin: "viewport",
      x: Math.round(from.x + (to.x - from.x) * i / steps), y: Math.round(from.y + (to.y - from.y) * i / steps),
    });
  }
  actions.push({ type: "pause", duration: 100 }, { type: "pointerUp", button: 0 });
  return [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }];
}

// ---- Downloads ----

// The downloads a driver has caught, in the order they ended: each
// { name, bytes } when complete, { name, error } when it failed or its file
// could not be read, { name, canceled: true } when canceled.
export class DownloadQueue {
  constructor() {
    this.done = [];
    this.waiters = [];
  }

  // A complete download in file: its bytes are read and the file removed,
  // so that a later download of the same name is not renamed.
  addFile(name, file) {
    let download;
    try {
      download = { name, bytes: fs.readFileSync(file) };
    } catch (error) {
      download = { name, error: String(error) };
    }
    fs.rmSync(file, { force: true });
    this.add(download);
  }

  add(download) {
    if (this.waiters.length) this.waiters.shift()(download); else this.done.push(download);
  }

  // The next download, or null when none comes within the time.
  next(timeout = 10000) {
    if (this.done.length) return Promise.resolve(this.done.shift());
    return new Promise((resolve) => {
      const waiter = (download) => { clearTimeout(timer); resolve(download); };
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(null);
      }, timeout);
      this.waiters.push(waiter);
    });
  }

  pending() {
    return this.done.length;
  }
}

// ---- The interface ----

// A browser with one page in it, driven by a person's input. Subclasses
// give the primitives; the rest is built here on them.
//
// Each driver has:
//   name, version            "firefox", "Firefox 153.9.0"
//   can.drag                 a real HTML drag from one element to another (drag()):
//                            dragstart, then drop with the data, then dragend; with
//                            { shift: true } Shift is pressed once the drag has begun
//                            and held to the drop
//   can.colorScheme          the page seen in a light or a dark colour scheme
//   can.accessibilityTree    the browser's own accessibility tree of the page
//   can.leaveDialog          whether leaving the page asks first (its beforeunload)
//   can.dropFiles            files dropped onto the page from outside (dropFiles())
//   can.listRequests         the browser's own list of requests (requests())
// and, given by each driver:
//   open(url)                navigates and waits for the load event
//   evaluate(expression)     its value in the page (a JSON value; promises awaited)
//   setFiles(selector, paths)   files chosen through a file input, as its dialog does
//   mouseClick(point)        press and release the left button at {x, y} (CSS px, viewport)
//   mouseDrag(from, to, { shift })   press at one point, move to the other,
//                            release (an HTML drag only where can.drag); Shift held
//                            from the drag's start to the drop when shift
//   keys(chords)             press each chord in turn ("Tab", "Shift+Tab", "Control+z")
//   setViewport(width, height)  the page's viewport, in CSS px
//   screenshot(file)         the viewport as a PNG
//   nextDownload(timeout), pendingDownloads()   see DownloadQueue
//   consoleErrors()          every console error, uncaught exception and refused load so far
//   requests()               every URL the page asked for, or null where the engine gives none
//   setColorScheme(scheme)   "light" or "dark" (can.colorScheme)
//   accessibilityTree()      each node of it { role, name, ignored } (can.accessibilityTree)
//   leaveAsksFirst()         tries to leave the page: true when it asked first (the
//                            dialog is then answered "stay"), false when the page
//                            let itself be left (can.leaveDialog)
//   close()                  ends the browser and whatever was started for it
// and, built here on those for every engine:
//   click(selector)          the mouse on the element's middle, brought into view
//   drag(from, to, options)  the one element dragged onto the other (can.drag)
//   press(...chords), type(text)   keys, as keys() and one key per character
//   dropFiles(selector, paths)     only where can.dropFiles
//   text(selector), attribute(selector, name), middleOf(selector)
//   until(expression, timeout)     waits until the expression is true in the page
export class Driver {
  constructor(name, version) {
    this.name = name;
    this.version = version;
    this.can = { drag: false, dropFiles: false, listRequests: false, colorScheme: false,
      accessibilityTree: false, leaveDialog: false };
    this.downloads = new DownloadQueue();
    this.errors = [];
  }

  nextDownload(timeout = 10000) {
    return this.downloads.next(timeout);
  }

  pendingDownloads() {
    return this.downloads.pending();
  }

  consoleErrors() {
    return [...this.errors];
  }

  requests() {
    return null;
  }

  // Waits until the expression is true in the page.
  async until(expression, timeout = 20000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > end) throw new Error("the page never had " + expression);
      await sleep(25);
    }
  }

  // The element's middle in the viewport, brought into view first.
  async middleOf(selector) {
    const box = await this.evaluate(`(() => {
      const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null;
      e.scrollIntoView({ block: "center", inline: "center" });
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    if (!box) throw new Error("no " + selector + " on the page");
    return box;
  }

  // Clicks the middle of the element with the mouse.
  async click(selector) {
    await this.mouseClick(await this.middleOf(selector));
  }

  // Drags the one element onto the other with the mouse (can.drag). Both
  // must be in view at once, as for a hand: the first is brought into view
  // and the second must then be in view too.
  async drag(fromSelector, toSelector, options = {}) {
    if (!this.can.drag) throw new Error(this.name + " cannot make a real drag");
    const points = await this.evaluate(`(() => {
      const from = document.querySelector(${JSON.stringify(fromSelector)});
      const to = document.querySelector(${JSON.stringify(toSelector)});
      if (!from || !to) return null;
      from.scrollIntoView({ block: "nearest", inline: "nearest" });
      const middle = (e) => {
        const r = e.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      };
      return [middle(from), middle(to), window.innerWidth, window.innerHeight];
    })()`);
    if (!points) throw new Error("no " + fromSelector + " or no " + toSelector + " on the page");
    const [from, to, width, height] = points;
    if (to.x < 0 || to.y < 0 || to.x >= width || to.y >= height) {
      throw new Error(toSelector + " is not in view with " + fromSelector + ": no drag between them");
    }
    await this.mouseDrag(from, to, options);
  }

  async press(...chords) {
    await this.keys(chords);
  }

  // Types text, one key per character.
  async type(text) {
    await this.keys([...text]);
  }

  async dropFiles() {
    throw new Error(this.name + " cannot drop files from outside the page");
  }

  async text(selector) {
    return this.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  }

  async attribute(selector, name) {
    return this.evaluate(
      `document.querySelector(${JSON.stringify(selector)})?.getAttribute(${JSON.stringify(name)}) ?? null`);
  }
}

// Starts the named engine. options.work is a folder of the test's own, for
// the profile and the downloads; it is left for the caller to remove.
export async function startEngine(name, options) {
  if (!engines.includes(name)) throw new Error("no engine " + name + "; there are " + engines.join(", "));
  const module = await import("./" + name + ".mjs");
  return module.startDriver(options);
}
