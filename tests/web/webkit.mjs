// WebKitGTK driven by W3C WebDriver over HTTP: Debian's WebKitWebDriver (or
// CARD_FERRY_WEBKIT_DRIVER) on a port of its own, starting webkit_shell.py
// (a window holding a web view and nothing else) on an Xvfb display of the
// test's own. The shell writes the page's console messages and its
// downloads to standard output, through WebKitWebDriver's, where they are
// read here.
import { execFile } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  DownloadQueue, Driver, end, exited, findProgram, sleep, start, startXvfb, within,
  webDriverClickActions, webDriverKeyActions,
} from "./browser.mjs";

const shell = path.join(path.dirname(fileURLToPath(import.meta.url)), "webkit_shell.py");
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// One W3C WebDriver command: its value, or an Error with the driver's words.
function command(port, method, route, body) {
  const data = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: "127.0.0.1", port, method, path: route, timeout: 60000,
      headers: data ? { "content-type": "application/json", "content-length": Buffer.byteLength(data) } : {},
    }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => { text += chunk; });
      response.on("end", () => {
        let answer;
        try {
          answer = JSON.parse(text);
        } catch {
          return reject(new Error(method + " " + route + ": " + response.statusCode + " " + text));
        }
        if (answer.value && answer.value.error) {
          reject(new Error(method + " " + route + ": " + answer.value.error + ": " + answer.value.message));
        } else {
          resolve(answer.value);
        }
      });
    });
    request.on("timeout", () => request.destroy(new Error(method + " " + route + ": no answer within 60 s")));
    request.on("error", reject);
    request.end(data);
  });
}

function xdotool(display, args) {
  return new Promise((resolve, reject) => {
    const program = findProgram("xdotool", null, "apt-get install xdotool");
    execFile(program, args, { env: { ...process.env, DISPLAY: display }, timeout: 20000 }, (error, stdout, stderr) => {
      if (error) reject(new Error("xdotool " + args.join(" ") + ": " + error.message + " " + stderr)); else resolve();
    });
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class WebKitDriver extends Driver {
  constructor(version, port, session, webDriver, xvfb) {
    super("webkit", version);
    this.can = { ...this.can, drag: true };
    this.port = port;
    this.session = "/session/" + session;
    this.webDriver = webDriver;
    this.xvfb = xvfb;  // { process, display, width, height }
  }

  send(method, route, body) {
    return command(this.port, method, this.session + route, body);
  }

  async open(url) {
    await this.send("POST", "/url", { url });
  }

  async evaluate(expression) {
    const answer = await this.send("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${expression})).then(
          (value) => done({ value: JSON.stringify(value) }),
          (error) => done({ error: String(error && error.stack || error) }));`,
      args: [],
    });
    if (answer.error) throw new Error("in the page: " + answer.error);
    return answer.value === undefined ? undefined : JSON.parse(answer.value);
  }

  // WebDriver adds the files sent to an input that takes several to those
  // it holds; a file dialog replaces them, so the input is cleared first.
  async setFiles(selector, files) {
    const element = await this.send("POST", "/element", { using: "css selector", value: selector });
    const route = "/element/" + element[elementKey];
    if (await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).files.length > 0`)) {
      await this.send("POST", route + "/clear", {});
    }
    await this.send("POST", route + "/value", { text: files.join("\n") });
  }

  async mouseClick(at) {
    await this.send("POST", "/actions", { actions: webDriverClickActions(at) });
  }

  // WebKitWebDriver's own pointer actions start a drag but never drop it:
  // once GTK's drag and drop has begun it follows the X server's pointer,
  // not the events the automation hands the web view. So the drag is made
  // with the X server's own input (XTEST, through xdotool) on the test's
  // display, where the window is the only one; then the pointer is moved
  // off the window, so that it hovers over nothing later.
  async mouseDrag(from, to, { shift = false } = {}, steps = 10) {
    const window = await this.send("GET", "/window/rect");
    const at = (p) => [String(Math.round(window.x + p.x)), String(Math.round(window.y + p.y))];
    const moves = [];
    for (let i = 1; i <= steps; ++i) {
      moves.push("mousemove", ...at({ x: from.x + (to.x - from.x) * i / steps,
        y: from.y + (to.y - from.y) * i / steps }), "sleep", "0.03");
    }
    // Shift, when asked for, is pressed once the drag has begun.
    if (shift) moves.splice(moves.length / 2, 0, "keydown", "shift");
    await xdotool(this.xvfb.display, ["mousemove", ...at(from), "mousedown", "1", ...moves, "sleep", "0.2",
      "mouseup", "1", ...(shift ? ["keyup", "shift"] : []), "sleep", "0.1", "mousemove", String(this.xvfb.width - 1),
      String(this.xvfb.height - 1)]);
  }

  async keys(chords) {
    await this.send("POST", "/actions", { actions: webDriverKeyActions(chords) });
  }

  // The window is the web view alone, so its size is the viewport's; it is
  // measured all the same, and the difference made up once.
  async setViewport(width, height) {
    await this.send("POST", "/window/rect", { width, height });
    const inner = await this.evaluate("[window.innerWidth, window.innerHeight]");
    if (inner[0] !== width || inner[1] !== height) {
      await this.send("POST", "/window/rect", { width: 2 * width - inner[0], height: 2 * height - inner[1] });
    }
  }

  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.send("GET", "/screenshot"), "base64"));
  }

  async close() {
    await within(this.send("DELETE", "").catch(() => {}), 5000);
    await end(this.webDriver);
    await end(this.xvfb.process);
  }
}

export async function startDriver({ work }) {
  const xvfb = await startXvfb();
  const home = fs.mkdtempSync(path.join(work, "webkit-home-"));
  const downloads = fs.mkdtempSync(path.join(work, "webkit-downloads-"));
  const port = await freePort();
  const webDriver = start(findProgram("WebKitWebDriver", "CARD_FERRY_WEBKIT_DRIVER",
    "apt-get install webkit2gtk-driver"), ["--port=" + port], {
    env: {
      ...process.env, DISPLAY: xvfb.display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1", HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"), XDG_CACHE_HOME: path.join(home, "cache"),
      XDG_DATA_HOME: path.join(home, "data"), CARD_FERRY_WEBKIT_DOWNLOADS: downloads,
    },
  });
  // The shell's lines and the page's console messages, as they come.
  const downloaded = new DownloadQueue();
  const errors = [];
  let partial = "";
  const take = (data) => {
    const lines = (partial + data.toString()).split("\n");
    partial = lines.pop();
    for (const line of lines) {
      const download = /^CARD-FERRY-DOWNLOAD (.*)$/.exec(line);
      if (download) {
        const { name, path: file, error } = JSON.parse(download[1]);
        if (error) downloaded.add({ name, error }); else downloaded.addFile(name, file);
      } else if (/ CONSOLE (\w+ )?ERROR /.test(" " + line)) {
        errors.push(line);
      }
    }
  };
  webDriver.stdout.on("data", take);
  webDriver.stderr.on("data", take);

  for (let waited = 0; ; waited += 100) {
    if (exited(webDriver)) throw new Error("WebKitWebDriver ended at its start:\n" + webDriver.output);
    try {
      if ((await command(port, "GET", "/status")).ready) break;
    } catch (error) {
      if (waited > 20000) throw new Error("WebKitWebDriver did not answer within 20 s: " + error.message);
    }
    await sleep(100);
  }
  const { sessionId, capabilities } = await command(port, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: shell, args: [] } } },
  });
  const driver = new WebKitDriver("WebKitGTK " + capabilities.browserVersion, port, sessionId, webDriver, xvfb);
  driver.downloads = downloaded;
  driver.errors = errors;
  await driver.setViewport(1280, 900);
  return driver;
}
