// The page in a real browser engine, used as a person uses it: the browser
// loads it from a local server, files are chosen through its real file
// input (and dropped where the engine can drop them), each card is read off
// the page as the console would show it and compared with `cardferry
// check`; then saves are copied and moved from one card to another with
// real mouse drags and with the keyboard, put on from single saves, deleted
// and brought back, undone and done again, blank cards made, and the cards
// saved. Each change the page makes is made natively too, by the same
// cardferry commands on a mirror of the cards (t.mirror), and every file the
// page saves or downloads must be byte for byte the mirror's; every refusal
// must be cardferry's, word for word. Save writes back into the file opened
// where the browser lets the page (Chromium's File System Access), and
// refuses when the file changed meanwhile. The accessibility tree, the
// contrast in light and dark, the width at a phone's 390 px, the presses of
// Tab to the main actions and the focus after a change are checked; no
// request may leave the page's own files and no console error may come.
// Last, the page once more, opened straight from its folder.
//
//   node tests/web/page_test.mjs ENGINE PAGE_FOLDER CARDFERRY \
//        WRITE_CARD_FIXTURES WRITE_SAMPLE_CARD SCREENSHOT_FOLDER
//
// ENGINE is chromium, firefox or webkit (browser.mjs). The test is a list
// of steps, each a name and a function of the test's context `t`, run in
// order in one page; a step is added with step(name, async (t) => ...) in
// its place in the list, and runs in every engine. What an engine's
// automation cannot do (t.browser.can) is said in the output, and the same
// action is tested another way. Screenshots of the page in each engine,
// wide and at 390 px, are kept in SCREENSHOT_FOLDER.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { endAll, run, sleep, startEngine, startServer } from "./browser.mjs";
import { inPageWords } from "./page_words.mjs";

const [engine, ...paths] = process.argv.slice(2);
const [pageDir, cardferry, writeFixtures, writeSample, screenshots] = paths.map((p) => path.resolve(p));
const fixtureDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "driver_fixture");
const began = Date.now();
const failures = [];
let checks = 0;

function show(value) {
  return Buffer.isBuffer(value) ? value.length + " bytes" : JSON.stringify(value);
}

function expectEqual(actual, expected, what) {
  ++checks;
  const same = Buffer.isBuffer(expected) ? Buffer.isBuffer(actual) && actual.equals(expected)
    : JSON.stringify(actual) === JSON.stringify(expected);
  if (!same) {
    let where = "";
    if (Buffer.isBuffer(actual) && Buffer.isBuffer(expected)) {
      let at = 0;
      while (at < actual.length && at < expected.length && actual[at] === expected[at]) ++at;
      where = "\n    the first difference at byte " + at;
    }
    failures.push(what + ":\n    page:      " + show(actual) + "\n    expected:  " + show(expected) + where);
  }
}

function expectTrue(condition, what) {
  ++checks;
  if (!condition) failures.push(what);
}

function say(text) {
  console.log("page_test " + engine + ": " + text);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-page-test-"));

// Everything the test starts ends within this time, whatever happens.
const boundSeconds = 300;
const bound = setTimeout(async () => {
  console.error("page_test " + engine + ": not done within " + boundSeconds + " s; ending the browser and the server");
  await endAll();
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(1);
}, boundSeconds * 1000);
const cards = path.join(work, "cards");  // what the browser's file input is given
fs.mkdirSync(cards);

function cardferryIn(folder, ...args) {
  return run(cardferry, args, folder);
}

// A fresh folder holding copies of the named cards, for one native command.
function nativeFolder(...names) {
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  for (const name of names) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
  return folder;
}

// cardferry's lines as the page shows them beside what was pressed: its
// lines of what it did as they are, each failure without the command
// line's "cardferry: FILE: " (the file named only when it is not the card
// the words are shown on; a failure about no file, "cardferry: Nothing was
// written.", by its words alone), in the page's words.
function pageWords(native, own) {
  const err = inPageWords(native.err).split("\n").filter(Boolean).map((line) => {
    const [, file, text] = /^cardferry: (.*?): (.*)$/.exec(line) || [null, null, line.replace(/^cardferry: /, "")];
    return (file === own || file === null ? "" : path.basename(file) + ": ") + text;
  });
  return { out: inPageWords(native.out).split("\n").filter(Boolean), err };
}

// ---- What every step may use ----

const t = {
  browser: null, server: null, fixture: null, cards, work, expectEqual, expectTrue, say, cardferryIn,
  errorsBefore: 0,     // console errors and requests that were the driver's own test's
  requestsBefore: 0,
  // The mirror: a folder where each change the page makes is made by the
  // native cardferry too; snapshots of it stand for the page's history.
  mirror: null,

  // A new mirror holding copies of the named cards, and the page loaded
  // anew with those cards opened through its file input, in that order.
  async openFresh(names) {
    const b = t.browser;
    t.mirror = fs.mkdtempSync(path.join(work, "mirror-"));
    for (const name of names) fs.copyFileSync(path.join(cards, name), path.join(t.mirror, name));
    // A card left with changes would make the browser ask before leaving.
    const unsaved = await b.evaluate(`Array.from(document.querySelectorAll("#cards .card.unsaved .card-name"),
      (e) => e.textContent)`).catch(() => []);
    if (unsaved?.length) throw new Error("cards left with changes not saved: " + unsaved.join(", "));
    await b.open(t.server.origin + "/index.html");
    await b.until(`document.body.dataset.ready === "true"`);
    await b.setFiles("#open-card", names.map((name) => path.join(cards, name)));
    await b.until(`document.querySelectorAll("#cards .card").length === ${names.length}`);
  },
  native(...args) {
    return cardferryIn(t.mirror, ...args);
  },
  snapshot() {
    return Object.fromEntries(fs.readdirSync(t.mirror).map((name) => [name, fs.readFileSync(path.join(t.mirror, name))]));
  },
  restore(snapshot) {
    for (const [name, bytes] of Object.entries(snapshot)) fs.writeFileSync(path.join(t.mirror, name), bytes);
  },

  // The selector of the card shown under that heading.
  async card(label) {
    const id = await t.browser.evaluate(`Array.from(document.querySelectorAll("#cards .card"))
      .find((s) => s.querySelector(".card-name").textContent === ${JSON.stringify(label)})?.id ?? null`);
    if (!id) throw new Error("no card " + label + " on the page");
    return "#" + id;
  },
  // The label of the box that ticks a file open for a merge or a split.
  async fileBox(name) {
    const id = await t.browser.evaluate(`Array.from(document.querySelectorAll(".gather-files label"))
      .find((l) => l.textContent === ${JSON.stringify(name)})?.htmlFor ?? null`);
    if (!id) throw new Error("no box for " + name + " among the files to merge or split");
    return `label[for="${id}"]`;
  },
  async single(name) {
    const id = await t.browser.evaluate(`Array.from(document.querySelectorAll("#saves .save-file"))
      .find((s) => s.querySelector(".save-name").textContent === ${JSON.stringify(name)})?.id ?? null`);
    if (!id) throw new Error("no single save " + name + " on the page");
    return "#" + id;
  },

  // The next download, checked against the native file: its name and bytes.
  async expectDownload(what, name, file) {
    const download = await t.browser.nextDownload();
    expectEqual(download && download.name, name, what + ": the download's name");
    expectEqual(download && (download.bytes || download.error || "canceled"), fs.readFileSync(file),
      what + ": the bytes");
  },

  // Chooses an option of a select as a person does with the keyboard: a
  // click on its label puts the focus on it, Home goes to the first
  // option and the Down arrow on to the one wanted.
  async choose(select, label, value) {
    const b = t.browser;
    const index = await b.evaluate(
      `Array.from(document.querySelector(${JSON.stringify(select)}).options, (o) => o.value)` +
      `.indexOf(${JSON.stringify(String(value))})`);
    expectTrue(index >= 0, select + " offers " + value);
    await b.click(label);
    expectEqual(await b.evaluate(`document.activeElement === document.querySelector(${JSON.stringify(select)})`),
      true, "a click on " + label + " puts the focus on its choice");
    await b.press("Home", ...Array(index).fill("ArrowDown"));
    expectEqual(await b.evaluate(`document.querySelector(${JSON.stringify(select)}).value`), String(value),
      select + ": " + value + " chosen with the keyboard");
  },

  // Presses Tab until the focus is on the element (at most `most` times):
  // how many presses it took, or -1.
  async tabTo(selector, most = 12) {
    const b = t.browser;
    for (let presses = 1; presses <= most; ++presses) {
      await b.press("Tab");
      if (await b.evaluate(`document.activeElement === document.querySelector(${JSON.stringify(selector)})`)) {
        return presses;
      }
    }
    return -1;
  },

  // A save chosen on a card by the keyboard alone: a click on the card's
  // name, Tab to its blocks, Home and the arrows (five blocks to a row).
  async chooseByKeys(card, block) {
    const b = t.browser;
    await b.click(`${card} .card-name`);
    const presses = await t.tabTo(`${card} .blocks`);
    expectTrue(presses > 0, card + ": Tab reaches the blocks");
    const down = Math.floor((block - 1) / 5);
    const right = (block - 1) % 5;
    await b.press("Home", ...Array(down).fill("ArrowDown"), ...Array(right).fill("ArrowRight"));
    expectEqual(await b.evaluate(`document.querySelector("${card} .blocks").getAttribute("aria-activedescendant")`),
      `${card.slice(1)}-block-${block}`, card + ": block " + block + " chosen with the arrows");
  },

  // What the area says after the action act() does: the area is emptied
  // first, so that only the new words count.
  async after(area, act) {
    const b = t.browser;
    await b.evaluate(`document.querySelector(${JSON.stringify(area)}).replaceChildren()`);
    await act();
    await b.until(`document.querySelector(${JSON.stringify(area)}).children.length > 0`);
    return t.messages(area);
  },
  // What the area says after its own "Replace it" is pressed.
  async replaced(area) {
    const b = t.browser;
    await b.evaluate(`document.querySelectorAll(${JSON.stringify(area + " > *")}).forEach((e) => e.classList.add("old"))`);
    await b.click(area + " .replace");
    await b.until(`document.querySelector(${JSON.stringify(area)}).children.length > 0 &&
      !document.querySelector(${JSON.stringify(area + " .old")})`);
    return t.messages(area);
  },
  async messages(area) {
    return t.browser.evaluate(`(() => {
      const s = document.querySelector(${JSON.stringify(area)});
      const texts = (c) => Array.from(s.querySelectorAll(c), (e) => e.textContent);
      return { out: texts(".done"), err: texts(".refusal") };
    })()`);
  },
  // The card's report as the page holds it now.
  async report(card) {
    return t.browser.text(`${card} .check-text pre`);
  },
  // Waits until the card's report is the mirror's for that card.
  async expectReport(card, name, what) {
    const native = t.native("check", name).out;
    await t.browser.until(`document.querySelector("${card} .check-text pre").textContent === ${JSON.stringify(native)}`,
      5000).catch(() => {});
    expectEqual(await t.report(card), native, what + ": the report is cardferry check's of " + name);
  },
  // Save on the card: its download must be the mirror's file.
  async expectSaved(card, name, what) {
    const said = await t.after(`${card} .card-messages`, () => t.browser.click(`${card} .save`));
    await t.expectDownload(what, name, path.join(t.mirror, name));
    expectEqual(said.err, [], what + ": nothing refused");
    expectEqual(await t.browser.evaluate(`document.querySelector("${card} .save").disabled`), true,
      what + ": Save has nothing more to save");
  },
};

const steps = [];
function step(name, body) {
  steps.push({ name, body });
}

// ---- The steps ----

step("the driver's own abilities, on a page of its own", async ({ browser: b, fixture }) => {
  await b.open(fixture.origin + "/index.html");
  const seen = async () => b.evaluate("window.seen.splice(0)");
  await b.click("#click-me");
  expectEqual(await seen(), [{ type: "click", id: "click-me", trusted: true }], "driver: a click with the mouse");

  await b.click("#typed");
  await b.type("a");
  expectEqual(await b.evaluate(`document.getElementById("typed").value`), "a", "driver: what was typed");
  // The chord as the page sees it. (What it does in a text field differs:
  // Chromium and Firefox undo the typing, WebKitGTK does not.)
  await b.press("Control+z");
  expectEqual((await seen()).map((e) => [e.key, e.ctrl, e.shift, e.trusted]),
    [["a", false, false, true], ["Control", true, false, true], ["z", true, false, true]],
    "driver: a key typed, and a chord");
  // Shift+Tab by what it does: WebKitGTK names its Tab "Unidentified", as
  // it does for the keyboard's own (GTK's ISO_Left_Tab).
  await b.press("Shift+Tab");
  await seen();
  expectEqual(await b.evaluate("document.activeElement.id"), "click-me", "driver: Shift+Tab goes back");

  if (b.can.drag) {
    for (const shift of [false, true]) {
      await b.drag("#source", "#target", { shift });
      await b.until("window.seen.some((e) => e.type === 'dragend')", 5000).catch(() => {});
      expectEqual((await seen()).filter((e) => e.type !== "keydown"), [
        { type: "dragstart", id: "source", trusted: true },
        { type: "drop", id: "target", trusted: true, data: "the source's data", shift },
        { type: "dragend", id: "source", trusted: true },
      ], "driver: a real drag from one element onto another" + (shift ? ", Shift held" : ""));
    }
  } else {
    say("its automation cannot make a real drag: a step that drags does the same by keys here");
  }

  for (const [width, height] of [[390, 844], [1280, 900]]) {
    await b.setViewport(width, height);
    expectEqual(await b.evaluate("[window.innerWidth, window.innerHeight]"), [width, height],
      "driver: a viewport of " + width + " x " + height);
    // The mouse reaches the viewport's far corner.
    await b.click("#low-button");
    expectEqual(await seen(), [{ type: "click", id: "low-button", trusted: true }],
      "driver: a click at the bottom of a viewport of " + width + " x " + height);
  }
  if (b.can.colorScheme) {
    for (const scheme of ["dark", "light"]) {
      await b.setColorScheme(scheme);
      expectEqual(await b.evaluate(`matchMedia("(prefers-color-scheme: dark)").matches`), scheme === "dark",
        "driver: the " + scheme + " colour scheme");
    }
  } else {
    say("its automation cannot choose the colour scheme: the contrast is measured in light only");
  }

  await b.click("#download");
  const download = await b.nextDownload();
  expectEqual(download && download.name, "fixture.bin", "driver: a download's name");
  expectEqual(download && download.bytes, Buffer.from([0, 1, 2, 253, 254, 255]), "driver: a download's bytes");

  // Each kind of error is caught, so that the page's test can rely on none.
  const kinds = [["console-error", /a console error on purpose/], ["throw", /an exception on purpose/],
    ["refused", /data:image|img-src|Content.Security.Policy|Refused/i]];
  for (const [button, pattern] of kinds) {
    const before = b.consoleErrors().length;
    await b.click("#" + button);
    for (let waited = 0; waited < 3000 && b.consoleErrors().length === before; waited += 50) await sleep(50);
    const caught = b.consoleErrors().slice(before);
    expectTrue(caught.some((e) => pattern.test(e)), "driver: " + button + " is caught as a console error: " +
      JSON.stringify(caught));
  }
  t.errorsBefore = b.consoleErrors().length;
});

step("the page loads", async ({ browser: b, server }) => {
  t.requestsBefore = b.requests()?.length;
  await b.open(server.origin + "/index.html");
  await b.until(`document.body.dataset.ready === "true"`);
  expectEqual(await b.text("#status"), "Ready: open or drop a card.", "the page's status once it has started");
});

step("the cards, written natively", async () => {
  // The tests' fixtures of every container and damage, the sample card with
  // titles and icons, a file that is no card, and saves; and two cards as a
  // person has them, an ePSXe card and a DuckStation one, made by cardferry.
  expectEqual(run(writeFixtures, [cards]).status, 0, "write_card_fixtures");
  expectEqual(run(writeSample, [path.join(cards, "sample.mcr")]).status, 0, "write_sample_card");
  fs.writeFileSync(path.join(cards, "notes.txt"), "Shopping list: milk, eggs, a memory card.\n");
  expectEqual(cardferryIn(cards, "export", "sample.mcr", "2").out, "sample.mcr block 2 -> BESLES-00002SLIME.mcs\n",
    "the native export of a save");
  expectEqual(cardferryIn(cards, "export", "sample.mcr", "4", "-o", "BASLUS-00003COIN").status, 0,
    "the native export of a raw save");
  fs.copyFileSync(path.join(cards, "sample.mcr"), path.join(cards, "epsxe000.mcr"));
  for (const args of [["new", "shared_card_1.mcd"], ["copy", "raw.mcr", "1", "shared_card_1.mcd"],
    ["copy", "raw.mcr", "6", "shared_card_1.mcd"], ["copy", "sample.mcr", "4", "shared_card_1.mcd"]]) {
    expectEqual(cardferryIn(cards, ...args).status, 0, "cardferry " + args.join(" "));
  }
});

step("files opened at once through the file input: each card as the console shows it", async ({ browser: b }) => {
  const cardNames = ["sample.mcr", "raw.mcr", "vgs.mem", "dexdrive.gme", "zeroed.gme", "psp.vmp", "magazine.psx",
    "formatted.mcr", "it's $HOME `id`.mcr", ...fs.readdirSync(cards).filter((name) => /^(damaged|edit)-/.test(name)).sort()];
  const saves = ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"];
  const all = [...cardNames, ...saves, "notes.txt"];
  await b.setFiles("#open-card", all.map((name) => path.join(cards, name)));
  await b.until(`document.querySelectorAll("#cards .card").length + document.querySelectorAll("#saves .save-file")
    .length + document.querySelectorAll("#not-opened li").length === ${all.length}`);

  let shownAsCards = 0;
  for (const name of cardNames) {
    const native = cardferryIn(cards, "check", name);
    const json = JSON.parse(cardferryIn(cards, "check", "--json", name).out)[0];
    if (!json.container) {
      // Neither a card nor a save: named beside Open, with its report, and no card shown.
      const item = await b.evaluate(`Array.from(document.querySelectorAll("#not-opened li"))
        .find((li) => li.firstChild.textContent.startsWith(${JSON.stringify(name + ": ")}))
        ?.querySelector("pre")?.textContent ?? null`);
      expectEqual(item, native.out, name + ": not opened as a card, the report beside Open");
      continue;
    }
    ++shownAsCards;
    const card = await t.card(name);
    const page = await b.evaluate(`(() => {
      const s = document.querySelector("${card}");
      const texts = (selector) => Array.from(s.querySelectorAll(selector), (e) => e.textContent);
      return {
        summary: Object.fromEntries(Array.from(s.querySelectorAll(".summary dt"),
          (dt) => [dt.textContent, dt.nextElementSibling.textContent])),
        checkText: s.querySelector(".check-text pre").textContent,
        notes: texts(".note"),
        warnings: texts(".problem-list .problem"),
        slots: Array.from(s.querySelectorAll(".slot"), (slot) => [slot.className.split(" ")[1],
          slot.getAttribute("aria-label")]),
        draws: Array.from(s.querySelectorAll(".slot canvas"), (c) =>
          Array.from(c.getContext("2d").getImageData(0, 0, 16, 16).data).some((v) => v !== 0)),
      };
    })()`);
    expectEqual(page.checkText, native.out, name + ": the report as cardferry check prints it");
    const lines = native.out.split("\n");
    expectEqual([page.summary.Kind, page.summary.Blocks, page.summary.Verdict, page.summary.Signature],
      [json.kind, json.phrases.blocks, json.phrases.verdict, json.phrases.signature || undefined],
      name + ": the kind of card, its blocks, its verdict and its signature");
    expectEqual(page.notes, lines.filter((l) => l.startsWith("  note: ")).map((l) => "Note: " + l.slice(8)),
      name + ": the notes");
    expectEqual(page.warnings,
      lines.filter((l) => l.startsWith("  warning: ")).map((l) => "Warning: " + l.slice(11)),
      name + ": the warnings");
    // Each block as the console shows it: a save in use over each block of
    // its chain, else a deleted save's, else free; the title plain.
    const plain = (title) => title.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xFEE0))
      .replace(/\u3000/g, " ");
    const expected = [];
    for (let block = 1; block <= 15; ++block) {
      const holders = json.saves.filter((s) => s.blocks.includes(block));
      const save = holders.find((s) => !s.deleted) || holders[0];
      if (!save) {
        expected.push(["free", "Block " + block + ": free"]);
        continue;
      }
      const part = save.blocks.indexOf(block);
      expected.push([save.deleted ? "deleted" : "used", "Block " + block + ": " +
        (save.title !== null ? plain(save.title) : save.name) + ", " + save.state_text +
        (save.block_count > 1 ? ", block " + (part + 1) + " of " + save.block_count : "")]);
    }
    expectEqual(page.slots, expected, name + ": the fifteen blocks");
    expectEqual(page.draws.filter(Boolean).length, expected.filter(([state], i) => state !== "free" &&
      (json.saves.find((s) => s.blocks.includes(i + 1) && !s.deleted) ||
        json.saves.find((s) => s.blocks.includes(i + 1))).icon_frames > 0).length,
    name + ": an icon drawn over each block of a save that has one");
  }
  expectTrue(shownAsCards >= 28, "the cards shown: " + shownAsCards);

  // A single save is shown as a save, with check's report.
  for (const name of saves) {
    const item = await t.single(name);
    expectEqual(await b.text(`${item} .check-text pre`), cardferryIn(cards, "check", name).out,
      name + ": shown as a single save, with its report");
  }
  const notes = await b.evaluate(`Array.from(document.querySelectorAll("#not-opened li"), (li) => li.firstChild.textContent)
    .find((text) => text.startsWith("notes.txt: "))`);
  expectEqual(notes, "notes.txt: not a memory card or a save that cardferry reads (unknown format, 42 bytes: not a whole card).",
    "notes.txt: named beside Open, as no card or save");
});

step("the same file opened again is shown once; a file too large is refused with no card", async ({ browser: b }) => {
  const before = await b.evaluate(`document.querySelectorAll("#cards .card").length`);
  await b.setFiles("#open-card", [path.join(cards, "sample.mcr")]);
  await b.until(`document.getElementById("status").textContent.startsWith("sample.mcr is open already.")`);
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), before,
    "sample.mcr opened again: no second card");
  fs.writeFileSync(path.join(cards, "huge.bin"), Buffer.alloc(40 * 1024 * 1024, 0x4d));
  await b.setFiles("#open-card", [path.join(cards, "huge.bin")]);
  await b.until(`Array.from(document.querySelectorAll("#not-opened li")).some((li) => li.textContent.startsWith("huge.bin: "))`);
  // cardferry reads such a file only in part, for its report; the page
  // does not take it in at all, and says so as cardferry says of a file
  // too large to read (module_test holds those words to cardferry's).
  const refusal = await b.evaluate(`Array.from(document.querySelectorAll("#not-opened li"), (li) => li.firstChild.textContent)
    .find((text) => text.startsWith("huge.bin: "))`);
  expectTrue(/^huge\.bin: File could not be read: it is too large/.test(refusal), "huge.bin: refused as too large: " + JSON.stringify(refusal));
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), before, "huge.bin: no card shown");
  fs.rmSync(path.join(cards, "huge.bin"));
});

step("the icons taken turns, and each with its name", async ({ browser: b }) => {
  const card = await t.card("sample.mcr");
  const iconPixels = `Array.from(document.querySelector("${card}-block-2 canvas")
    .getContext("2d").getImageData(0, 0, 16, 16).data).join()`;
  const firstFrame = await b.evaluate(iconPixels);
  await b.until(`${iconPixels} !== ${JSON.stringify(firstFrame)}`, 3000).then(
    () => expectTrue(true, ""), () => expectTrue(false, "sample.mcr: the slime's icon of two frames is animated"));
  await b.click(`${card}-block-2`);
  expectEqual(await b.attribute(`${card} .detail-icon`, "aria-label"), "The icon of スライム LV3",
    "the chosen save's icon is named");
  expectEqual(await b.text(`${card} .detail-title`), "スライム　ＬＶ３", "the exact title in the details");
});

step("files dropped onto the page open; a save dropped onto a card is put there", async ({ browser: b }) => {
  if (!b.can.dropFiles) {
    say("its automation cannot drop a file from outside the browser: the card is opened through the file input, " +
      "and the save is put on with its button");
  }
  const folder = nativeFolder("shared_card_1.mcd", "BASLUS-00003COIN");
  if (b.can.dropFiles) await b.dropFiles("header", [path.join(cards, "shared_card_1.mcd")]);
  else await b.setFiles("#open-card", [path.join(cards, "shared_card_1.mcd")]);
  await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "shared_card_1.mcd")`);
  const card = await t.card("shared_card_1.mcd");
  expectEqual(await t.report(card), cardferryIn(cards, "check", "shared_card_1.mcd").out, "the dropped card's report");
  // The same save is on it already: refused, with the way on.
  const native = cardferryIn(folder, "import", "shared_card_1.mcd", "BASLUS-00003COIN");
  let said;
  if (b.can.dropFiles) {
    said = await t.after(`${card} .card-messages`, () => b.dropFiles(`${card} .blocks`, [path.join(cards, "BASLUS-00003COIN")]));
  } else {
    const single = await t.single("BASLUS-00003COIN");
    await t.choose(`${single} .put-to`, `${single} .put-label`, card.slice(6));
    said = await t.after(`${single} .messages`, () => b.click(`${single} .put`));
  }
  expectTrue(native.status !== 0, "cardferry refuses the save already there");
  expectEqual(said, pageWords(native, b.can.dropFiles ? "shared_card_1.mcd" : "BASLUS-00003COIN"),
    "the save already on the card: refused in cardferry's words");
});

step("a copy and a move by a real drag (or by keys), undone and done again, saved as cardferry makes them", async ({ browser: b }) => {
  await t.openFresh(["epsxe000.mcr", "shared_card_1.mcd"]);
  const from = await t.card("epsxe000.mcr");
  const to = await t.card("shared_card_1.mcd");
  const start = t.snapshot();
  const drag = b.can.drag;
  if (!drag) say("the copy and the move are made by keys: arrows to the save, Copy and Move to the other card");

  // A copy of block 2, dropped onto a free block of the other card.
  let native = t.native("copy", "epsxe000.mcr", "2", "shared_card_1.mcd");
  let said;
  if (drag) {
    said = await t.after(`${to} .card-messages`, () => b.drag(`${from}-block-2`, `${to}-block-9`));
  } else {
    await t.chooseByKeys(from, 2);
    expectEqual(await t.tabTo(`${from} .copy`), 5, "Tab from the blocks to Copy: Export as, Export, Delete, " +
      "the card, Copy");
    expectEqual(await b.attribute(`${from} .copy`, "aria-label"), "Copy to shared_card_1.mcd", "Copy names the card");
    said = await t.after(`${from} .details .messages`, () => b.press("Enter"));
  }
  expectEqual(said, pageWords(native, "epsxe000.mcr"), "the copy: what is said");
  await t.expectReport(to, "shared_card_1.mcd", "after the copy");
  const afterCopy = t.snapshot();

  // A move of block 1: by a drag onto the card's name with Shift held, or
  // with the keys and Move.
  native = t.native("copy", "epsxe000.mcr", "1", "shared_card_1.mcd");
  const deleted = t.native("delete", "epsxe000.mcr", "1");
  if (drag) {
    said = await t.after(`${to} .card-messages`, () => b.drag(`${from}-block-1`, `${to} .card-name`, { shift: true }));
  } else {
    await t.chooseByKeys(from, 1);
    await t.tabTo(`${from} .move`);
    said = await t.after(`${from} .details .messages`, () => b.press("Enter"));
  }
  expectEqual(said, { out: [...pageWords(native, "").out, ...pageWords(deleted, "").out], err: [] },
    "the move: the copy and the delete, what is said");
  await t.expectReport(from, "epsxe000.mcr", "after the move");
  await t.expectReport(to, "shared_card_1.mcd", "after the move");
  const afterMove = t.snapshot();
  // The save is chosen where it went.
  expectEqual(await b.evaluate(`document.querySelector("${to} .detail-title").textContent`), "ハートの冒険　第１章",
    "after the move, the save is chosen on the card it went to");
  const changes = (card) => b.evaluate(`Array.from(document.querySelectorAll("${card} .change-list li"), (li) => li.textContent)`);
  const copied = "Copied \"スライム LV3\" from epsxe000.mcr to shared_card_1.mcd";
  const moved = "Moved \"ハートの冒険 第1章\" from epsxe000.mcr to shared_card_1.mcd";
  expectEqual([await changes(from), await changes(to)], [[moved], [copied, moved]], "each card lists its changes");

  // Undo twice (Ctrl+Z, then the Undo button), so both cards are as opened.
  expectEqual(await b.attribute("#undo", "aria-label"), "Undo: Moved \"ハートの冒険 第1章\" from epsxe000.mcr to shared_card_1.mcd",
    "Undo names what it takes back");
  await b.click(`${from} .card-name`);
  await b.press("Control+z");
  t.restore(afterCopy);
  await t.expectReport(from, "epsxe000.mcr", "Ctrl+Z");
  await t.expectReport(to, "shared_card_1.mcd", "Ctrl+Z");
  await b.click("#undo");
  t.restore(start);
  await t.expectReport(to, "shared_card_1.mcd", "Undo");
  expectEqual(await b.evaluate(`[document.querySelector("${from} .save").disabled, document.querySelector("${to} .save").disabled,
    document.getElementById("undo").disabled]`), [true, true, true], "undone to the start: nothing to save or undo");
  // Redo: Ctrl+Shift+Z, then Ctrl+Y.
  await b.press("Control+Shift+z");
  t.restore(afterCopy);
  await t.expectReport(to, "shared_card_1.mcd", "Ctrl+Shift+Z");
  await b.press("Control+y");
  t.restore(afterMove);
  await t.expectReport(from, "epsxe000.mcr", "Ctrl+Y");
  await t.expectReport(to, "shared_card_1.mcd", "Ctrl+Y");
  // Saved: both, byte for byte what cardferry made.
  await t.expectSaved(from, "epsxe000.mcr", "epsxe000.mcr saved after the move");
  await t.expectSaved(to, "shared_card_1.mcd", "shared_card_1.mcd saved after the move");
});

step("a move with the page's choice, refusals in cardferry's words and their way on", async ({ browser: b }) => {
  await t.openFresh(["sample.mcr", "raw.mcr", "magazine.psx", "damaged-DirectoryChecksum.mcr"]);
  const sample = await t.card("sample.mcr");
  const raw = await t.card("raw.mcr");
  const magazine = await t.card("magazine.psx");
  const damaged = await t.card("damaged-DirectoryChecksum.mcr");
  // "Dragging moves a save" ticked: a drag moves (by keys: Move).
  await b.click("#drag-moves");
  let native = t.native("copy", "sample.mcr", "4", "raw.mcr");
  const deleted = t.native("delete", "sample.mcr", "4");
  let said;
  if (b.can.drag) {
    said = await t.after(`${raw} .card-messages`, () => b.drag(`${sample}-block-4`, `${raw}-block-12`));
  } else {
    await t.chooseByKeys(sample, 4);
    await t.tabTo(`${sample} .move`);
    said = await t.after(`${sample} .details .messages`, () => b.press("Enter"));
  }
  await b.click("#drag-moves");
  expectEqual(said.out, [...pageWords(native, "").out, ...pageWords(deleted, "").out], "a move with the choice ticked");
  await t.expectReport(sample, "sample.mcr", "after the move");

  // The same save back onto sample.mcr, where it is deleted but restorable:
  // copied there; then copied again: a save of that name is there already,
  // refused; "Replace it" replaces it.
  await b.click(`${raw}-block-8`);
  await t.choose(`${raw} .to-card`, `${raw} .to-card-label`, sample.slice(6));
  native = t.native("copy", "raw.mcr", "8", "sample.mcr");
  said = await t.after(`${raw} .details .messages`, () => b.click(`${raw} .copy`));
  expectEqual(said, pageWords(native, "raw.mcr"), "a copy back: what is said");
  native = t.native("copy", "raw.mcr", "8", "sample.mcr");
  said = await t.after(`${raw} .details .messages`, () => b.click(`${raw} .copy`));
  expectTrue(native.status !== 0, "cardferry refuses a save of the same name");
  expectEqual(said, pageWords(native, "raw.mcr"), "a save of the same name: refused in cardferry's words");
  native = t.native("copy", "--replace", "raw.mcr", "8", "sample.mcr");
  said = await t.replaced(`${raw} .details .messages`);
  expectEqual(said, pageWords(native, "raw.mcr"), "Replace it: replaced as --replace replaces it");
  await t.expectReport(sample, "sample.mcr", "after the save was replaced");

  // Onto a read-only card and a damaged one: refused, nothing changed.
  for (const [card, name] of [[magazine, "magazine.psx"], [damaged, "damaged-DirectoryChecksum.mcr"]]) {
    await b.click(`${raw}-block-4`);
    await t.choose(`${raw} .to-card`, `${raw} .to-card-label`, card.slice(6));
    native = t.native("copy", "raw.mcr", "4", name);
    said = await t.after(`${raw} .details .messages`, () => b.click(`${raw} .copy`));
    expectTrue(native.status !== 0, "cardferry refuses a copy onto " + name);
    expectEqual(said, pageWords(native, "raw.mcr"), "a copy onto " + name + ": refused in cardferry's words");
    expectEqual(await b.evaluate(`document.querySelector("${card} .save").disabled`), true, name + ": not changed");
  }
  // A move off the read-only card: the copy is made, the delete refused, and
  // the copy taken back, so that nothing changes.
  await b.click(`${magazine}-block-6`);
  await t.choose(`${magazine} .to-card`, `${magazine} .to-card-label`, sample.slice(6));
  const before = t.snapshot();
  expectEqual(t.native("copy", "magazine.psx", "6", "sample.mcr").status, 0, "cardferry copies off magazine.psx");
  native = t.native("delete", "magazine.psx", "6");
  t.restore(before);
  said = await t.after(`${magazine} .details .messages`, () => b.click(`${magazine} .move`));
  expectTrue(native.status !== 0, "cardferry refuses to delete on magazine.psx");
  expectEqual(said, pageWords(native, "magazine.psx"), "a move off a read-only card: the delete's refusal");
  await t.expectReport(sample, "sample.mcr", "a move that was refused changed nothing");
  await t.expectSaved(raw, "raw.mcr", "raw.mcr saved");
  await t.expectSaved(sample, "sample.mcr", "sample.mcr saved");
});

step("single saves put on a card, by their button and by a drag", async ({ browser: b }) => {
  await t.openFresh(["formatted.mcr", "dexdrive.gme"]);
  await b.setFiles("#open-card", ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"].map((f) => path.join(cards, f)));
  await b.until(`document.querySelectorAll("#saves .save-file").length === 2`);
  for (const save of ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"]) fs.copyFileSync(path.join(cards, save), path.join(t.mirror, save));
  const formatted = await t.card("formatted.mcr");
  const dexdrive = await t.card("dexdrive.gme");
  const slime = await t.single("BESLES-00002SLIME.mcs");
  const coin = await t.single("BASLUS-00003COIN");
  await t.choose(`${slime} .put-to`, `${slime} .put-label`, formatted.slice(6));
  let native = t.native("import", "formatted.mcr", "BESLES-00002SLIME.mcs");
  let said = await t.after(`${slime} .messages`, () => b.click(`${slime} .put`));
  expectEqual(said, pageWords(native, "BESLES-00002SLIME.mcs"), "a save put on with its button");
  native = t.native("import", "dexdrive.gme", "BASLUS-00003COIN");
  if (b.can.drag) {
    said = await t.after(`${dexdrive} .card-messages`, () => b.drag(`${coin} .save-name`, `${dexdrive} .check-text summary`));
    expectEqual(said, pageWords(native, "dexdrive.gme"), "a save dragged onto a card");
  } else {
    await t.choose(`${coin} .put-to`, `${coin} .put-label`, dexdrive.slice(6));
    said = await t.after(`${coin} .messages`, () => b.click(`${coin} .put`));
    expectEqual(said, pageWords(native, "BASLUS-00003COIN"), "a save put on with its button (no drag)");
  }
  await t.expectReport(dexdrive, "dexdrive.gme", "the save put on the DexDrive card");
  // The DexDrive comments of the card in the save's details.
  await b.click(`${dexdrive}-block-1`);
  expectEqual(await b.evaluate(`Array.from(document.querySelectorAll("${dexdrive} .detail-fields dt"))
    .find((dt) => dt.textContent === "DexDrive comment")?.nextElementSibling.textContent`),
  "Before the last boss", "the save's DexDrive comment in its details");
  await t.expectSaved(formatted, "formatted.mcr", "formatted.mcr saved");
  await t.expectSaved(dexdrive, "dexdrive.gme", "dexdrive.gme saved");
});

step("delete and restore, by the buttons and by the Delete key, on a signed card too; the focus stays", async ({ browser: b }) => {
  await t.openFresh(["raw.mcr", "psp.vmp"]);
  for (const name of ["raw.mcr", "psp.vmp"]) {
    const card = await t.card(name);
    const original = t.snapshot()[name];
    // Delete with the key, on the blocks.
    await t.chooseByKeys(card, 4);
    let native = t.native("delete", name, "4");
    let said = await t.after(`${card} .details .messages`, () => b.press("Delete"));
    expectEqual(said, pageWords(native, name), name + ": deleted with the Delete key");
    expectEqual(await b.evaluate(`document.activeElement === document.querySelector("${card} .blocks")`), true,
      name + ": the focus stays on the blocks");
    // Restore with its button, pressed with Enter: the focus stays on it.
    expectTrue(await t.tabTo(`${card} .edit`) > 0, name + ": Tab reaches Restore");
    expectEqual(await b.text(`${card} .edit`), "Restore", name + ": the deleted save offers Restore");
    native = t.native("restore", name, "4");
    said = await t.after(`${card} .details .messages`, () => b.press("Enter"));
    expectEqual(said, pageWords(native, name), name + ": restored");
    expectEqual(await b.evaluate(`[document.activeElement === document.querySelector("${card} .edit"),
      document.activeElement.textContent]`), [true, "Delete"], name + ": the focus stays on the button, now Delete");
    // (A signed card is signed anew by each edit, so that its bytes differ
    // from a card whose signature was wrong.)
    if (name === "raw.mcr") expectEqual(t.snapshot()[name], original, name + ": cardferry's delete and restore give it back");
    // Deleted once more with the mouse, and saved.
    native = t.native("delete", name, "1");
    await b.click(`${card}-block-1`);
    said = await t.after(`${card} .details .messages`, () => b.click(`${card} .edit`));
    expectEqual(said, pageWords(native, name), name + ": deleted with the mouse");
    await t.expectReport(card, name, name + " after the edits");
    await t.expectSaved(card, name, name + " saved after delete, restore and delete");
  }
  const psp = await t.card("psp.vmp");
  expectEqual(await b.evaluate(`Array.from(document.querySelectorAll("${psp} .summary dt"))
    .find((dt) => dt.textContent === "Signature")?.nextElementSibling.textContent`),
  "right: the console takes this file", "psp.vmp signed by the page: its signature's verdict");
  // A deleted save the card came with offers Restore as well.
  const raw = await t.card("raw.mcr");
  await b.click(`${raw}-block-7`);
  expectEqual(await b.text(`${raw} .edit`), "Restore", "raw.mcr block 7: a restorable deleted save offers Restore");
  // The edits that have to decide what a deleted save's chain is, and a card
  // whose name a shell would read otherwise: a save whose links were cut
  // comes back whole; a delete whose save cannot come back says why, and
  // offers no way back. Each as cardferry does it, word for word and byte
  // for byte.
  const decided = [["edit-LinksCut.mcr", "8", "restore"], ["edit-BlockInTwo.mcr", "8", "delete"],
    ["edit-BlockReused.mcr", "8", "delete"], ["it's $HOME `id`.mcr", "4", "delete"]];
  await t.openFresh(decided.map(([name]) => name));
  for (const [name, block, command] of decided) {
    const card = await t.card(name);
    const native = t.native(command, name, block);
    expectEqual(native.status, 0, name + " block " + block + ": cardferry " + command + " does it");
    await b.click(`${card}-block-${block}`);
    expectEqual(await b.text(`${card} .edit`), command === "delete" ? "Delete" : "Restore",
      name + " block " + block + ": offers " + command);
    const said = await t.after(`${card} .details .messages`, () => b.click(`${card} .edit`));
    expectEqual(said, pageWords(native, name), name + " block " + block + ": " + command + ", what is said");
    await t.expectReport(card, name, name + " after " + command);
    await t.expectSaved(card, name, name + " saved after " + command);
  }
});

// cardferry rename and comment, where cardferry has them: the page offers
// both exactly when its module has them (the module's card_ferry_rename
// and card_ferry_comment, built from the same commands).
step("a save renamed and its DexDrive comment set, as cardferry rename and comment do", async ({ browser: b }) => {
  await t.openFresh(["dexdrive.gme", "raw.mcr"]);
  const dexdrive = await t.card("dexdrive.gme");
  const raw = await t.card("raw.mcr");
  await b.click(`${dexdrive}-block-4`);
  const has = (command) => cardferryIn(cards, command, "--help").status === 0;
  const offered = await b.evaluate(`[!document.querySelector("${dexdrive} .rename-group").hidden,
    !document.querySelector("${dexdrive} .comment-group").hidden]`);
  expectEqual(offered, [has("rename"), has("comment")], "Rename and the comment offered as cardferry has them");
  if (!offered[0] && !offered[1]) {
    say("cardferry has no rename and no comment here: the page offers neither");
    return;
  }
  // Typed as a person types: the field's text chosen whole, and the new text.
  const retype = async (field, text) => {
    await b.click(field);
    await b.press("Control+a");
    await b.type(text);
  };
  for (const [edit, field, button, text, args] of [
    ["rename", ".rename-text", ".rename", "BESCES_00344SAVE2", ["rename", "dexdrive.gme", "4", "BESCES_00344SAVE2"]],
    ["rename", ".rename-text", ".rename", "BASLUS-00001GAME0001", ["rename", "dexdrive.gme", "4", "BASLUS-00001GAME0001"]],
    ["comment", ".comment-text", ".comment", "Moved here", ["comment", "dexdrive.gme", "4", "Moved here"]]]) {
    if (!offered[edit === "rename" ? 0 : 1]) continue;
    const native = t.native(...args);
    await retype(`${dexdrive} ${field}`, text);
    const said = await t.after(`${dexdrive} .details .messages`, () => b.click(`${dexdrive} ${button}`));
    expectEqual(said, pageWords(native, "dexdrive.gme"), args.join(" ") + ": what is said");
    await t.expectReport(dexdrive, "dexdrive.gme", args.join(" "));
  }
  // Elsewhere than on a DexDrive card the comment is not offered.
  await b.click(`${raw}-block-4`);
  expectEqual(await b.evaluate(`document.querySelector("${raw} .comment-group").hidden`), true,
    "raw.mcr: no DexDrive comment offered");
  // Undo takes the last edit back.
  const before = t.snapshot();
  await b.click("#undo");
  fs.copyFileSync(path.join(cards, "dexdrive.gme"), path.join(t.mirror, "dexdrive.gme"));
  // The last edit was the comment where it was offered, else the rename.
  if (offered[0] && offered[1]) t.native("rename", "dexdrive.gme", "4", "BESCES_00344SAVE2");
  await t.expectReport(dexdrive, "dexdrive.gme", "the last edit undone");
  await b.click("#redo");
  t.restore(before);
  await t.expectReport(dexdrive, "dexdrive.gme", "and done again");
  await t.expectSaved(dexdrive, "dexdrive.gme", "dexdrive.gme saved");
});

step("Export a save in each layout, and Save as every writable format", async ({ browser: b }) => {
  await t.openFresh(["sample.mcr", "dexdrive.gme", "psp.vmp", "magazine.psx"]);
  const sample = await t.card("sample.mcr");
  for (const [block, layout, nativeArgs] of [["2", "mcs", []], ["4", "raw", ["-o", "BASLUS-00003COIN"]],
    ["2", "psv", ["--to", "psv"]], ["1", "psx", ["--to", "psx"]]]) {
    const folder = nativeFolder("sample.mcr");
    const native = cardferryIn(folder, "export", "sample.mcr", block, ...nativeArgs);
    await b.click(`${sample}-block-${block}`);
    await t.choose(`${sample} .export-layout`, `${sample} .export-label`, layout);
    const said = await t.after(`${sample} .details .messages`, () => b.click(`${sample} .export`));
    const target = / -> (.*)\n$/.exec(native.out)[1];
    const what = "sample.mcr block " + block + " exported as " + layout;
    await t.expectDownload(what, target, path.join(folder, target));
    expectEqual(said, pageWords(native, "sample.mcr"), what + ": what is said");
  }
  const writable = await b.evaluate(`Array.from(document.querySelector("${sample} .save-as-format").options, (o) => o.value)`);
  expectEqual(writable, ["mcr", "mcd", "mc", "srm", "bin", "ddf", "vm1", "sav", "psm", "ps", "mem", "vgs", "gme", "vmp"],
    "the formats Save as offers");
  // Save as starts on a format other than the card's own.
  for (const [name, first] of [["sample.mcr", "mcd"], ["dexdrive.gme", "mcr"], ["psp.vmp", "mcr"]]) {
    expectEqual(await b.evaluate(`document.querySelector("${await t.card(name)} .save-as-format").value`), first,
      name + ": Save as starts on another format than the card's");
  }
  const conversions = [...writable.map((format) => ["sample.mcr", format]), ["dexdrive.gme", "mcr"],
    ["psp.vmp", "mcd"], ["psp.vmp", "vmp"], ["dexdrive.gme", "vmp"], ["magazine.psx", "mem"]];
  for (const [name, format] of conversions) {
    const folder = nativeFolder(name);
    const native = cardferryIn(folder, "convert", "--to", format, name);
    const card = await t.card(name);
    const said = await t.after(`${card} .card-messages`, async () => {
      await t.choose(`${card} .save-as-format`, `${card} .save-as-label`, format);
      await b.click(`${card} .save-as`);
    });
    const what = name + " saved as " + format;
    if (native.status === 0) {
      const target = /-> (.*)\n$/.exec(native.out)[1];
      await t.expectDownload(what, target, path.join(folder, target));
    }
    expectEqual(said, pageWords(native, name), what + ": what is said");
  }
});

step("a blank card made, undone and done again, and saved", async ({ browser: b }) => {
  await t.openFresh(["sample.mcr"]);
  for (const format of ["mcr", "gme", "vmp"]) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const native = cardferryIn(folder, "new", "blank." + format);
    expectEqual(native.status, 0, "cardferry makes a blank " + format + " card");
    await t.choose("#new-format", "label[for='new-format']", format);
    if (format === "gme") {
      expectEqual(await t.tabTo("#new-button"), 1, "Tab goes from the format to Make it");
      await b.press("Enter");
    } else {
      await b.click("#new-button");
    }
    await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "blank.${format}")`);
    const card = await t.card("blank." + format);
    expectEqual(await t.report(card), cardferryIn(folder, "check", "blank." + format).out,
      "blank." + format + ": made as cardferry new makes it");
    if (format === "mcr") {
      // Undo takes it off the page, Redo brings it back.
      await b.click("#undo");
      await b.until(`!Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "blank.mcr")`);
      await b.click("#redo");
      await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "blank.mcr")`);
    }
    const again = await t.card("blank." + format);
    await b.click(`${again} .save`);
    await t.expectDownload("blank." + format + " saved", "blank." + format, path.join(folder, "blank." + format));
  }
});

// Merge: the open cards and single saves ticked, in the order shown, onto
// a new card that opens on the page; Save downloads it as cardferry merge
// wrote it. Two different saves of one name are refused in cardferry's
// words, with the two ways on as buttons.
step("Merge onto one card: cards and a single save, a file left out, two saves of one name", async ({ browser: b }) => {
  await t.openFresh(["raw.mcr", "magazine.psx", "sample.mcr", "vgs.mem"]);
  await b.setFiles("#open-card", [path.join(cards, "BESLES-00002SLIME.mcs")]);
  await b.until(`document.querySelectorAll("#saves .save-file").length === 1`);
  fs.copyFileSync(path.join(cards, "BESLES-00002SLIME.mcs"), path.join(t.mirror, "BESLES-00002SLIME.mcs"));
  expectEqual(await b.evaluate(`Array.from(document.querySelectorAll(".gather-files label"), (l) => l.textContent)`),
    ["raw.mcr", "magazine.psx", "sample.mcr", "vgs.mem", "BESLES-00002SLIME.mcs"],
    "the files to merge, in the order the page shows them");
  expectEqual(await b.evaluate(`[document.getElementById("merge-name").value, document.getElementById("merge-format").value]`),
    ["merged", "mcr"], "the new card's name and format as offered");
  // vgs.mem left out, by a click on its label.
  await b.click(await t.fileBox("vgs.mem"));
  expectEqual(await b.attribute("#merge-button", "aria-label"), "Merge 4 files onto merged.mcr", "Merge names what it does");
  // A dry run first: where each save would go, nothing opened.
  await b.click("label[for='merge-dry-run']");
  const files = ["raw.mcr", "magazine.psx", "sample.mcr", "BESLES-00002SLIME.mcs"];
  let native = t.native("merge", ...files, "-o", "merged.mcr", "--dry-run");
  let said = await t.after("#merge-messages", () => b.click("#merge-button"));
  expectEqual(said, pageWords(native, null), "a dry run of the merge, in cardferry's words");
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 4, "a dry run opens no card");
  await b.click("label[for='merge-dry-run']");
  // Pressed from the keyboard: Tab from the format to Merge, Enter.
  native = t.native("merge", ...files, "-o", "merged.mcr");
  expectEqual(native.status, 0, "cardferry merges them");
  await b.click("label[for='merge-format']");
  expectEqual(await t.tabTo("#merge-button"), 2, "Tab from the format: the dry run's box, Merge");
  said = await t.after("#merge-messages", () => b.press("Enter"));
  const words = pageWords(native, null);
  expectEqual(said, { out: [...words.out, "Opened on the page: merged.mcr; Save downloads it."], err: [] },
    "the merge: cardferry's lines, and where its card is");
  await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "merged.mcr")`);
  const merged = await t.card("merged.mcr");
  await t.expectReport(merged, "merged.mcr", "the merged card");
  expectEqual(await b.text(`${merged} .card-state`), "New, not saved yet.", "the merged card is new, not saved");
  // Undo takes it off the page, Redo brings it back; Save downloads it.
  await b.click("#undo");
  await b.until(`!Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "merged.mcr")`);
  await b.click("#redo");
  await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "merged.mcr")`);
  await t.expectSaved(await t.card("merged.mcr"), "merged.mcr", "merged.mcr saved");

  // Two different saves of one name: refused, then both kept, then the
  // later one; each in its own format.
  await t.openFresh(["raw.mcr", "damaged-IconFlagZero.mcr"]);
  const clash = ["raw.mcr", "damaged-IconFlagZero.mcr"];
  for (const [button, flag, format] of [[".keep-both", "--keep-both", "gme"], [".keep-later", "--replace", "mem"]]) {
    const output = "merged." + format;
    await t.choose("#merge-format", "label[for='merge-format']", format);
    native = t.native("merge", ...clash, "-o", output);
    expectTrue(native.status !== 0, "cardferry refuses two different saves of one name");
    said = await t.after("#merge-messages", () => b.click("#merge-button"));
    expectEqual(said, pageWords(native, null), "two saves of one name: refused in cardferry's words");
    expectTrue(said.err.some((line) => line.endsWith('; "Keep both" keeps both, and "Keep the later one" keeps the later one.')),
      "the refusal names the page's buttons: " + JSON.stringify(said.err));
    expectEqual(await b.evaluate(`Array.from(document.querySelectorAll("#merge-messages button"), (e) => e.textContent)`),
      ["Keep both", "Keep the later one"], "the ways on, beside the refusal");
    if (button === ".keep-both") {
      await b.evaluate(`document.getElementById("merge").scrollIntoView({ block: "start" })`);
      await b.screenshot(path.join(screenshots, engine + "-merge-refused.png"));
    }
    native = t.native("merge", ...clash, "-o", output, flag);
    expectEqual(native.status, 0, "cardferry merges them with " + flag);
    await b.evaluate(`document.querySelectorAll("#merge-messages > *").forEach((e) => e.classList.add("old"))`);
    await b.click("#merge-messages " + button);
    await b.until(`document.querySelector("#merge-messages").children.length > 0 && !document.querySelector("#merge-messages .old")`);
    said = await t.messages("#merge-messages");
    expectEqual(said, { out: [...pageWords(native, null).out, "Opened on the page: " + output + "; Save downloads it."], err: [] },
      button.slice(1) + ": merged as " + flag + " merges them");
    expectEqual(await b.evaluate(`document.activeElement === document.getElementById("merge-button")`), true,
      "the focus goes back to Merge once its way on is gone");
    await b.until(`Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === ${JSON.stringify(output)})`);
    const card = await t.card(output);
    await t.expectSaved(card, output, output + " saved after " + flag);
    // Closed, so that the next merge is of the two cards again.
    await b.click(`${card} .close`);
  }

  // Saves that need more blocks than one card has: the merged card and the
  // numbered one after it, both opened, one Undo taking both away, and
  // each saved as cardferry writes it.
  const many = ["edit-BlockInTwo.mcr", "sample.mcr"];
  await t.openFresh(many);
  native = t.native("merge", ...many, "-o", "merged.mcr");
  expectEqual(native.status, 0, "cardferry merges them onto two cards");
  expectTrue(fs.existsSync(path.join(t.mirror, "merged-2.mcr")), "cardferry writes merged-2.mcr");
  said = await t.after("#merge-messages", () => b.click("#merge-button"));
  expectEqual(said, { out: [...pageWords(native, null).out, "Opened on the page: merged.mcr, merged-2.mcr; Save downloads each."],
    err: [] }, "a merge onto two cards: cardferry's lines, and where its cards are");
  const onPage = (name) => `Array.from(document.querySelectorAll(".card-name")).some((h) => h.textContent === "${name}")`;
  await b.until(`${onPage("merged.mcr")} && ${onPage("merged-2.mcr")}`);
  await b.click("#undo");
  await b.until(`!${onPage("merged.mcr")} && !${onPage("merged-2.mcr")}`);
  await b.click("#redo");
  await b.until(`${onPage("merged.mcr")} && ${onPage("merged-2.mcr")}`);
  for (const name of ["merged.mcr", "merged-2.mcr"]) {
    const card = await t.card(name);
    await t.expectReport(card, name, name + " of a merge onto two cards");
    await t.expectSaved(card, name, name + " saved");
  }
});

// Split: the files ticked, a layout of those cardferry split takes; each
// card offered as a download under a name without folders, all of them as
// one .zip with their folders, and in Chromium written into a folder
// chosen, never over a file there unless the person says so.
step("Split into per-game cards in each layout, each card a download, all as a .zip; written into a folder", async ({ browser: b }) => {
  await t.openFresh(["raw.mcr", "epsxe000.mcr"]);
  const layouts = await b.evaluate(`Array.from(document.getElementById("split-layout").options, (o) => o.value)`);
  expectEqual(layouts, ["plain", "duckstation", "memcard-pro", "psp"], "the layouts offered, as cardferry split takes them");
  // raw.mcr left out: epsxe000.mcr alone is split.
  await b.click(await t.fileBox("raw.mcr"));
  expectEqual(await b.attribute("#split-button", "aria-label"), "Split 1 file into per-game cards", "Split names what it does");
  // What cardferry writes into a folder named after the layout, by path.
  const splitNatively = (layout, given, ...flags) => {
    const folder = nativeFolder(...given);
    fs.mkdirSync(path.join(folder, layout));
    const native = cardferryIn(folder, "split", ...given, "--out-dir", layout, "--layout", layout, ...flags);
    return { native, root: path.join(folder, layout) };
  };
  const filesUnder = (root, inside = "") => fs.readdirSync(path.join(root, inside), { withFileTypes: true })
    .flatMap((entry) => {
      const name = inside ? inside + "/" + entry.name : entry.name;
      return entry.isDirectory() ? filesUnder(root, name) : [name];
    });
  // The .zip of the split's cards, taken apart by Python's zipfile (every
  // entry's CRC-32 checked): cardferry's files at their paths, in the
  // order listed, each folder before its cards.
  async function expectZip(what, zipName, root, order) {
    expectEqual(await b.text("#split-zip"), "Download all as " + zipName, what + ": the .zip offered");
    await b.click("#split-zip");
    const zip = await b.nextDownload();
    expectEqual(await b.evaluate(`document.activeElement === document.getElementById("split-zip")`), true,
      what + ": the focus stays on the .zip's button");
    expectEqual(zip && zip.name, zipName, what + ": the .zip's name");
    const zipFile = path.join(work, zipName);
    fs.writeFileSync(zipFile, zip && zip.bytes ? zip.bytes : Buffer.alloc(0));
    const into = fs.mkdtempSync(path.join(work, "unzipped-"));
    const unpacked = run("python3", ["-c", `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    z.extractall(sys.argv[2])
    print(json.dumps({"bad": bad, "entries": [[i.filename, i.is_dir(), i.compress_type, i.flag_bits]
        for i in z.infolist()]}))`, zipFile, into]);
    expectEqual(unpacked.status, 0, what + ": the .zip opens: " + unpacked.err);
    const { bad, entries } = JSON.parse(unpacked.out || '{"entries": []}');
    expectEqual(bad, null, what + ": every CRC-32 right");
    const folders = [...new Set(filesUnder(root).filter((name) => name.includes("/"))
      .map((name) => name.slice(0, name.lastIndexOf("/") + 1)))];
    expectEqual(entries.filter((entry) => entry[1]).map((entry) => entry[0]).sort(), folders.sort(),
      what + ": the folders in the .zip, as cardferry made them");
    const inZip = entries.filter((entry) => !entry[1]);
    expectEqual(inZip.map((entry) => entry[0]), order, what + ": the .zip's cards, in the order listed");
    for (const [name, , method, flags] of inZip) {
      expectEqual([method, flags & 0x800], [0, 0x800], what + ": " + name + " stored, its name in UTF-8");
    }
    // Unpacked, it is the folder cardferry wrote.
    expectEqual(filesUnder(into).sort(), filesUnder(root).sort(), what + ": the .zip unpacks to cardferry's cards");
    for (const name of filesUnder(root)) {
      expectEqual(fs.readFileSync(path.join(into, name)), fs.readFileSync(path.join(root, name)), what + ": " + name + " unpacked");
    }
    expectTrue(entries.every((entry, i) => !entry[1] ||
      entries.every((card, j) => card[1] || !card[0].startsWith(entry[0]) || j > i)), what + ": each folder before its cards");
  }
  for (const [layout, downloads] of [
    ["duckstation", ["SLPS-00001_1.mcd", "SLES-00002_1.mcd", "SLUS-00003_1.mcd"]],
    ["memcard-pro", ["SLPS-00001-1.mcd", "SLES-00002-1.mcd", "SLUS-00003-1.mcd"]],
    ["psp", ["SLPS00001_SCEVMC0.VMP", "SLES00002_SCEVMC0.VMP", "SLUS00003_SCEVMC0.VMP"]]]) {
    const { native, root } = splitNatively(layout, ["epsxe000.mcr"]);
    expectEqual(native.status, 0, "cardferry splits epsxe000.mcr for " + layout);
    await t.choose("#split-layout", "label[for='split-layout']", layout);
    const said = await t.after("#split-messages", () => b.click("#split-button"));
    expectEqual(said, pageWords(native, "epsxe000.mcr"), "the split for " + layout + ", in cardferry's words");
    expectEqual(await b.evaluate(`document.activeElement === document.getElementById("split-button")`), true,
      layout + ": the focus stays on Split");
    const offered = await b.evaluate(`Array.from(document.querySelectorAll("#split-cards .download-card"), (e) => e.textContent)`);
    expectEqual(offered, downloads.map((name) => "Download " + name), layout + ": each card offered as a download");
    // The downloads, in the order offered, against the files cardferry
    // wrote at their places.
    const paths = native.out.split("\n").filter((line) => line.startsWith(layout + "/"))
      .map((line) => line.slice(layout.length + 1, line.indexOf(": ")));
    expectEqual(paths.sort(), filesUnder(root).sort(), layout + ": cardferry's lines name the cards it wrote");
    const order = await b.evaluate(`Array.from(document.querySelectorAll("#split-cards li"), (li) =>
      li.querySelector(".split-path")?.textContent ?? li.querySelector(".download-card").textContent.slice(9))`);
    for (let i = 0; i < downloads.length; ++i) {
      await b.click(`#split-cards li:nth-child(${i + 1}) .download-card`);
      await t.expectDownload(layout + ": " + order[i], downloads[i], path.join(root, order[i]));
    }
    await expectZip(layout, "epsxe000-" + layout + ".zip", root, order);
  }
  // Both cards and a single save at once, as cardferry split takes them:
  // the saves of all onto their games' cards (the single save the same as
  // one of epsxe000.mcr's, put once), all of them as one .zip named after
  // the split's folder.
  let said;
  await b.setFiles("#open-card", [path.join(cards, "BESLES-00002SLIME.mcs")]);
  await b.until(`document.querySelectorAll("#saves .save-file").length === 1`);
  await b.click(await t.fileBox("raw.mcr"));
  await t.choose("#split-layout", "label[for='split-layout']", "duckstation");
  const given = ["raw.mcr", "epsxe000.mcr", "BESLES-00002SLIME.mcs"];
  const both = splitNatively("duckstation", given);
  expectEqual(both.native.status, 0, "cardferry splits raw.mcr, epsxe000.mcr and a single save");
  expectEqual(await b.attribute("#split-button", "aria-label"), "Split 3 files into per-game cards", "Split names what it does");
  said = await t.after("#split-messages", () => b.click("#split-button"));
  expectEqual(said, pageWords(both.native, null), "a split of two cards and a single save, in cardferry's words");
  const bothOrder = await b.evaluate(`Array.from(document.querySelectorAll("#split-cards .download-card"), (e) => e.textContent.slice(9))`);
  expectEqual(bothOrder.slice().sort(), filesUnder(both.root).sort(), "the split of three files: cardferry's cards offered");
  await expectZip("three files", "duckstation.zip", both.root, bothOrder);
  for (const name of ["raw.mcr", "BESLES-00002SLIME.mcs"]) await b.click(await t.fileBox(name));

  // A dry run: where each save would go, no card offered.
  await t.choose("#split-layout", "label[for='split-layout']", "plain");
  await b.click("label[for='split-dry-run']");
  const dry = splitNatively("plain", ["epsxe000.mcr"], "--dry-run").native;
  said = await t.after("#split-messages", () => b.click("#split-button"));
  expectEqual(said, pageWords(dry, "epsxe000.mcr"), "a dry run of the split, in cardferry's words");
  expectEqual(await b.evaluate(`document.getElementById("split-cards").hidden`), true, "a dry run offers no card");
  await b.click("label[for='split-dry-run']");

  // The cards of the MemCard PRO, in their folders, as the page lists
  // them, wide and at 390 px.
  await t.choose("#split-layout", "label[for='split-layout']", "memcard-pro");
  expectEqual(await b.text("#split-example"), "A game's first card, as the MemCard PRO names it: SLUS-00594/SLUS-00594-1.mcd",
    "how the layout chosen names a card");
  await b.click("#split-button");
  await b.until(`!document.getElementById("split-cards").hidden`);
  await b.evaluate(`document.getElementById("gather").scrollIntoView({ block: "start" })`);
  await b.screenshot(path.join(screenshots, engine + "-merge-split.png"));
  await b.setViewport(390, 844);
  // (Where it scrolls: the widths, and what is wider than its box.)
  expectEqual(await b.evaluate("document.documentElement.scrollWidth <= window.innerWidth"), true,
    "no sideways scroll at 390 px with the split's cards listed: " + await b.evaluate(`[document.documentElement.scrollWidth,
      window.innerWidth, ...Array.from(document.querySelectorAll("#gather *")).filter((e) => e.scrollWidth > e.clientWidth + 1 &&
      e.clientWidth > 0).map((e) => e.tagName + "#" + e.id + "." + e.className + " " + e.scrollWidth + "/" + e.clientWidth)].join(", ")`));
  await b.evaluate(`document.getElementById("split").scrollIntoView({ block: "start" })`);
  await b.screenshot(path.join(screenshots, engine + "-merge-split-390px.png"));
  await b.setViewport(1280, 900);
  const canWrite = await b.evaluate("typeof window.showDirectoryPicker === 'function'");
  expectEqual(await b.evaluate(`document.querySelector("#split-cards .folder-group").hidden`), !canWrite,
    "Write them into a folder offered exactly where the browser can write one");
  if (!canWrite) {
    say("it has no File System Access: the split's cards are downloads alone");
    return;
  }
  // The folder picker cannot be driven (see Save's step below): it gives a
  // folder of the origin's private file system, "memcards", and what the
  // page does after the choice is its own.
  say("its folder picker cannot be driven: the picker gives a folder of the origin's private file system");
  await b.evaluate(`window.showDirectoryPicker = async () =>
    (await navigator.storage.getDirectory()).getDirectoryHandle("memcards", { create: true })`);
  const written = (name) => b.evaluate(`(async () => {
    let at = await (await navigator.storage.getDirectory()).getDirectoryHandle("memcards");
    const parts = ${JSON.stringify(name)}.split("/");
    for (const part of parts.slice(0, -1)) at = await at.getDirectoryHandle(part);
    let text = "";
    for (const byte of new Uint8Array(await (await (await at.getFileHandle(parts.pop())).getFile()).arrayBuffer())) {
      text += String.fromCharCode(byte);
    }
    return btoa(text);
  })()`).then((text) => Buffer.from(text, "base64"));
  const mine = fs.mkdtempSync(path.join(work, "native-"));
  fs.copyFileSync(path.join(cards, "epsxe000.mcr"), path.join(mine, "epsxe000.mcr"));
  fs.mkdirSync(path.join(mine, "memcards"));
  const first = cardferryIn(mine, "split", "epsxe000.mcr", "--out-dir", "memcards", "--layout", "memcard-pro");
  expectEqual(first.status, 0, "cardferry splits into memcards");
  const cardsWritten = filesUnder(path.join(mine, "memcards"));
  said = await t.after("#folder-messages", () => b.click("#split-folder"));
  const order = await b.evaluate(`Array.from(document.querySelectorAll("#split-cards .split-path"), (e) => e.textContent)`);
  expectEqual(said, { out: ["Written into memcards: " + order.join(", ") + "."], err: [] }, "the cards written into the folder");
  expectEqual(order.slice().sort(), cardsWritten.sort(), "the cards the page wrote are cardferry's");
  for (const name of cardsWritten) {
    expectEqual(await written(name), fs.readFileSync(path.join(mine, "memcards", name)), "memcards/" + name + ": cardferry's bytes");
  }
  // Once more into the same folder: refused, as cardferry split refuses
  // without --force, word for word; "Replace them" writes them.
  const again = cardferryIn(mine, "split", "epsxe000.mcr", "--out-dir", "memcards", "--layout", "memcard-pro");
  expectTrue(again.status !== 0, "cardferry refuses to split over the cards there");
  await b.evaluate(`(async () => {
    const at = await (await navigator.storage.getDirectory()).getDirectoryHandle("memcards");
    const game = await at.getDirectoryHandle(${JSON.stringify(order[0].split("/")[0])});
    const writable = await (await game.getFileHandle(${JSON.stringify(order[0].split("/")[1])})).createWritable();
    await writable.write(new Uint8Array([1, 2, 3]));
    await writable.close();
  })()`);
  said = await t.after("#folder-messages", () => b.click("#split-folder"));
  // (The paths as cardferry names them beside the folder, in the page's words.)
  expectEqual(said, { out: [], err: inPageWords(again.err).split("\n").filter(Boolean).map((line) => line.replace(/^cardferry: /, "")) },
    "cards there already: refused in cardferry's words");
  expectEqual(await written(order[0]), Buffer.from([1, 2, 3]), "refused: the file there is kept");
  said = await t.replaced("#folder-messages");
  expectEqual(said.err, [], "Replace them: nothing refused");
  for (const name of cardsWritten) {
    expectEqual(await written(name), fs.readFileSync(path.join(mine, "memcards", name)), "replaced: memcards/" + name);
  }
  await b.evaluate(`(async () => (await navigator.storage.getDirectory()).removeEntry("memcards", { recursive: true }))()`);
});

step("closing a card with changes asks first", async ({ browser: b }) => {
  await t.openFresh(["sample.mcr", "raw.mcr"]);
  const sample = await t.card("sample.mcr");
  const raw = await t.card("raw.mcr");
  await b.click(`${sample}-block-1`);
  await b.click(`${sample} .edit`);
  await b.until(`!document.querySelector("${sample} .save").disabled`);
  await b.click(`${sample} .close`);
  expectEqual(await b.evaluate(`[!document.querySelector("${sample} .confirm-close").hidden,
    document.activeElement === document.querySelector("${sample} .keep-open")]`), [true, true],
  "Close on a changed card asks first, the focus on Keep it open");
  await b.press("Enter");
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 2, "Keep it open keeps it");
  await b.click(`${sample} .close`);
  await b.click(`${sample} .close-anyway`);
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 1, "Close without saving closes it");
  expectEqual(await b.evaluate(`[document.getElementById("undo").disabled,
    document.activeElement === document.querySelector("${raw} .card-name")]`), [true, true],
  "its changes leave the history, and the focus goes to the next card");
  // An unchanged card closes at once.
  await b.click(`${raw} .close`);
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 0, "an unchanged card closes at once");
});

step("Save writes back into the file opened (File System Access), unless it changed meanwhile", async ({ browser: b }) => {
  await t.openFresh(["raw.mcr"]);
  const canWrite = await b.evaluate("typeof window.showOpenFilePicker === 'function'");
  if (!canWrite) {
    say("it has no File System Access: Save downloads the card under its own name (tested above)");
    const raw = await t.card("raw.mcr");
    await b.click(`${raw}-block-4`);
    await b.click(`${raw} .edit`);
    t.native("delete", "raw.mcr", "4");
    await t.expectSaved(raw, "raw.mcr", "raw.mcr saved as a download");
    return;
  }
  // Its picker cannot be driven: headless, it ends at once as if closed,
  // and the protocol's interception of file choosers only cancels it. So
  // the file is one the page's picker gives: a file of the origin's own
  // file system (the same FileSystemFileHandle as one chosen on the disk),
  // handed over by the picker of the test, and everything after the choice
  // is the page's own.
  say("its file picker cannot be driven: the picker gives a file of the origin's private file system");
  const b64 = (name) => fs.readFileSync(path.join(cards, name)).toString("base64");
  await b.evaluate(`(async () => {
    const root = await navigator.storage.getDirectory();
    const put = async (name, b64) => {
      const handle = await root.getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      await writable.close();
      return handle;
    };
    window.pickedFiles = [await put("epsxe000.mcr", "${b64("epsxe000.mcr")}"), await put("psp.vmp", "${b64("psp.vmp")}")];
    window.showOpenFilePicker = async () => window.pickedFiles;
  })()`);
  const opfs = (name) => b.evaluate(`(async () => {
    const file = await (await (await navigator.storage.getDirectory()).getFileHandle(${JSON.stringify(name)})).getFile();
    let text = "";
    for (const byte of new Uint8Array(await file.arrayBuffer())) text += String.fromCharCode(byte);
    return btoa(text);
  })()`).then((text) => Buffer.from(text, "base64"));
  for (const name of ["epsxe000.mcr", "psp.vmp"]) fs.copyFileSync(path.join(cards, name), path.join(t.mirror, name));
  await b.click("label[for='open-card']");
  await b.until(`document.querySelectorAll("#cards .card").length === 3`);
  const epsxe = await t.card("epsxe000.mcr");
  const psp = await t.card("psp.vmp");
  const raw = await t.card("raw.mcr");
  // Opened again through the picker: the same files, shown once.
  await b.click("label[for='open-card']");
  await b.until(`document.getElementById("status").textContent.includes("is open already")`);
  expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 3, "the same files, shown once");

  // A move from epsxe000.mcr to psp.vmp, then both saved: written back.
  await b.click(`${epsxe}-block-2`);
  await t.choose(`${epsxe} .to-card`, `${epsxe} .to-card-label`, psp.slice(6));
  t.native("copy", "epsxe000.mcr", "2", "psp.vmp");
  t.native("delete", "epsxe000.mcr", "2");
  await b.click(`${epsxe} .move`);
  await t.expectReport(psp, "psp.vmp", "psp.vmp after the move");
  for (const [card, name] of [[epsxe, "epsxe000.mcr"], [psp, "psp.vmp"]]) {
    const said = await t.after(`${card} .card-messages`, () => b.click(`${card} .save`));
    expectEqual(said, { out: ["Saved: " + name + " written."], err: [] }, name + ": Save writes the file back");
    expectEqual(await opfs(name), fs.readFileSync(path.join(t.mirror, name)), name + ": the file written is cardferry's");
  }
  expectEqual(b.pendingDownloads(), 0, "written back, nothing downloaded");
  // Another program writes epsxe000.mcr meanwhile: Save writes nothing and says so.
  await b.click(`${epsxe}-block-1`);
  await b.click(`${epsxe} .edit`);
  t.native("delete", "epsxe000.mcr", "1");
  const theirs = fs.readFileSync(path.join(cards, "raw.mcr"));
  await b.evaluate(`(async () => {
    const writable = await window.pickedFiles[0].createWritable();
    await writable.write(Uint8Array.from(atob("${theirs.toString("base64")}"), (c) => c.charCodeAt(0)));
    await writable.close();
  })()`);
  const said = await t.after(`${epsxe} .card-messages`, () => b.click(`${epsxe} .save`));
  expectEqual(said.err, ["epsxe000.mcr changed on the disk since the page read it (another program wrote it); nothing " +
    "was written. Open it again to see it as it is now."], "a file changed meanwhile: refused");
  expectEqual(await opfs("epsxe000.mcr"), theirs, "a file changed meanwhile: the other program's bytes are kept");
  await b.click(`${epsxe} .card-messages .download`);
  await t.expectDownload("the card kept as a download instead", "epsxe000.mcr", path.join(t.mirror, "epsxe000.mcr"));
  // A card chosen through the file input is saved as a download.
  await b.click(`${raw}-block-4`);
  await b.click(`${raw} .edit`);
  t.native("delete", "raw.mcr", "4");
  await t.expectSaved(raw, "raw.mcr", "raw.mcr, from the file input, saved as a download");
  await b.evaluate(`(async () => { const root = await navigator.storage.getDirectory();
    for (const name of ["epsxe000.mcr", "psp.vmp"]) await root.removeEntry(name); })()`);
});

step("every control named in the accessibility tree, few Tab presses to the main actions", async ({ browser: b }) => {
  await t.openFresh(["epsxe000.mcr", "shared_card_1.mcd", "raw.mcr"]);
  await b.setFiles("#open-card", [path.join(cards, "BESLES-00002SLIME.mcs")]);
  await b.until(`document.querySelectorAll("#saves .save-file").length === 1`);
  const epsxe = await t.card("epsxe000.mcr");
  // A change, so that Save, Undo and the changes are there too.
  await b.click(`${epsxe}-block-4`);
  await b.click(`${epsxe} .edit`);
  await b.until(`!document.getElementById("undo").disabled`);
  if (b.can.accessibilityTree) {
    const controls = ["button", "combobox", "listbox", "option", "MenuListOption", "checkbox", "textbox", "link",
      "image"];
    const nodes = (await b.accessibilityTree()).filter((node) => !node.ignored && controls.includes(node.role));
    const unnamed = nodes.filter((node) => !node.name.trim());
    expectEqual(unnamed, [], "controls and pictures without a name in the accessibility tree");
    const names = nodes.map((node) => node.role + ": " + node.name.replace(/\s+/g, " "));
    for (const expected of ["button: Open cards or saves…", "button: Undo: Deleted \"COIN RUN 2-1  12:34\" on epsxe000.mcr",
      "listbox: The blocks of epsxe000.mcr", "option: Block 4: COIN RUN 2-1 12:34, deleted, restorable",
      "button: Copy to shared_card_1.mcd", "image: The icon of COIN RUN 2-1 12:34", "combobox: Save as",
      "checkbox: BESLES-00002SLIME.mcs", "button: Merge 4 files onto merged.mcr", "button: Split 4 files into per-game cards"].map((name) =>
      name.replace(/\s+/g, " "))) {
      expectTrue(names.includes(expected), "the accessibility tree names " + expected + "; it has " +
        JSON.stringify(names.filter((n) => n.startsWith(expected.split(":")[0] + ":")).slice(0, 30)));
    }
  } else {
    say("its automation gives no accessibility tree: each control's name is read from the page instead");
  }
  // In every engine: each control has a label, a name of its own, or its text.
  const unnamed = await b.evaluate(`Array.from(document.querySelectorAll("button, select, input, [role=listbox], [role=option], canvas[role=img]"))
    .filter((e) => e.getClientRects().length > 0)
    .filter((e) => !(e.getAttribute("aria-label") || (e.labels && e.labels.length && e.labels[0].textContent.trim()) ||
      (e.tagName === "BUTTON" && e.textContent.trim())))
    .map((e) => e.outerHTML.slice(0, 80))`);
  expectEqual(unnamed, [], "controls without a name on the page");
  // From the top of the page: Open, Undo, the new card's format, Make it,
  // Dragging moves, then the first card's Save.
  await b.evaluate("(document.activeElement.blur(), window.scrollTo(0, 0))");
  await b.click("h1");
  expectEqual(await t.tabTo(`${epsxe} .save`, 20), 6, "Tab presses from the top to the first card's Save");
  expectEqual(await t.tabTo(`${epsxe} .blocks`, 20), 4, "and on to its blocks: Save as, Save as, Close, the blocks");
  t.native("delete", "epsxe000.mcr", "4");
  await t.expectSaved(epsxe, "epsxe000.mcr", "epsxe000.mcr saved");
});

step("no sideways scroll at 390 px; the contrast of every text, in light and dark; screenshots", async ({ browser: b }) => {
  await t.openFresh(["epsxe000.mcr", "shared_card_1.mcd"]);
  await b.setFiles("#open-card", [path.join(cards, "notes.txt")]);
  await b.until(`document.querySelectorAll("#not-opened li").length === 1`);
  const epsxe = await t.card("epsxe000.mcr");
  const shared = await t.card("shared_card_1.mcd");
  // A save being moved: chosen on the one card, Move named, a change made.
  await b.click(`${epsxe}-block-1`);
  await b.click(`${epsxe} .edit`);
  await b.click(`${epsxe}-block-2`);
  // The ratio of every text's colour to the colour behind it (WCAG's
  // relative luminance), the lowest few.
  const contrast = `(() => {
    const rgba = (text) => (text.match(/[\\d.]+/g) || []).map(Number);
    const luminance = ([r, g, b]) => [r, g, b].map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    // The first background that is not see-through, else the canvas's own
    // (Chromium's dark canvas is #121212).
    const canvas = matchMedia("(prefers-color-scheme: dark)").matches &&
      /dark/.test(getComputedStyle(document.documentElement).colorScheme) ? [18, 18, 18] : [255, 255, 255];
    const behind = (e) => {
      for (; e; e = e.parentElement) {
        const c = rgba(getComputedStyle(e).backgroundColor);
        if (c.length >= 3 && (c.length < 4 || c[3] > 0.5)) return c;
      }
      return canvas;
    };
    const low = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const e = node.parentElement;
      if (!node.textContent.trim() || e.closest("[hidden], details:not([open]) > :not(summary)") ||
          e.getClientRects().length === 0) continue;
      const style = getComputedStyle(e);
      if (style.visibility === "hidden") continue;
      const fore = luminance(rgba(style.color));
      const back = luminance(behind(e));
      const ratio = (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05);
      if (ratio < 4.5) low.push(ratio.toFixed(2) + " " + node.textContent.trim().slice(0, 40));
    }
    return low;
  })()`;
  for (const scheme of b.can.colorScheme ? ["light", "dark"] : ["light"]) {
    if (b.can.colorScheme) await b.setColorScheme(scheme);
    expectEqual(await b.evaluate(contrast), [], "texts below 4.5:1 in " + scheme);
  }
  if (b.can.colorScheme) await b.setColorScheme("light");
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    await b.setViewport(width, height);
    expectEqual(await b.evaluate("document.documentElement.scrollWidth <= window.innerWidth"), true,
      "no sideways scroll at " + width + " px: " + await b.evaluate("document.documentElement.scrollWidth"));
    expectEqual(await b.evaluate(`(() => {
      const a = document.querySelector("${epsxe}").getBoundingClientRect();
      const b = document.querySelector("${shared}").getBoundingClientRect();
      return Math.abs(a.top - b.top) < 1 ? "side by side" : a.bottom <= b.top ? "one above the other" : "overlapping";
    })()`), width > 1000 ? "side by side" : "one above the other", "the two cards at " + width + " px");
    await b.evaluate(`document.querySelector("${epsxe} .blocks").scrollIntoView({ block: "start" })`);
    await b.screenshot(path.join(screenshots, engine + (width === 1280 ? "" : "-390px") + ".png"));
  }
  await b.setViewport(1280, 900);
});

step("leaving the page with changes not saved asks first", async ({ browser: b }) => {
  // The page's own answer, in every engine: its beforeunload is cancelled.
  expectEqual(await b.evaluate(`(() => {
    const event = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  })()`), true, "with a change not saved, the page asks before it is left");
  if (b.can.leaveDialog) {
    expectEqual(await b.leaveAsksFirst(), true, "leaving: the browser asks first");
    expectEqual(await b.evaluate(`document.querySelectorAll("#cards .card").length`), 2, "and the page stays");
  } else {
    say("its automation does not answer the dialog of leaving a page: the page's beforeunload is checked alone");
  }
  // Closed without saving, so that the page can be left.
  const epsxe = await t.card("epsxe000.mcr");
  await b.click(`${epsxe} .close`);
  await b.click(`${epsxe} .close-anyway`);
  expectEqual(await b.evaluate(`(() => {
    const event = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  })()`), false, "with every change saved or let go, the page lets itself be left");
});

step("no download beyond those expected", async ({ browser: b }) => {
  await sleep(500);
  expectEqual(b.pendingDownloads(), 0, "no download beyond those expected");
});

step("nothing but the page's own files", async ({ browser: b, server }) => {
  const own = ["index.html", "card_ferry.css", "card_ferry.js", "card_ferry_module.js"]
    .map((f) => server.origin + "/" + f);
  const requested = b.requests()?.slice(t.requestsBefore);
  if (requested) {
    const foreign = requested.filter((url) => !own.includes(url) && !/^(data|blob):/.test(url) && url !== "about:blank");
    expectEqual(foreign, [], "requests beyond the page's own files");
  } else {
    say("it lists no requests of its own: the server's log alone shows what the page asked for");
  }
  const served = server.log.map((line) => (/"(\w+ \S+)/.exec(line) || [line])[1]);
  expectTrue(served.length > 0 &&
    served.every((r) => own.map((u) => "GET " + u.slice(server.origin.length)).includes(r)),
  "the server's log holds only the page's own files: " + JSON.stringify(served));
});

step("the page opened straight from its folder", async ({ browser: b }) => {
  await b.open("file://" + path.join(pageDir, "index.html"));
  await b.until(`document.body.dataset.ready === "true"`);
  await b.setFiles("#open-card", [path.join(cards, "dexdrive.gme")]);
  await b.until(`document.querySelector("#cards .card .check-text pre")?.textContent.length > 0`);
  expectEqual(await b.text("#cards .card .check-text pre"), cardferryIn(cards, "check", "dexdrive.gme").out,
    "opened from its folder: dexdrive.gme's report");
});

step("no console error from the page's load to its last click", async ({ browser: b }) => {
  expectEqual(b.consoleErrors().slice(t.errorsBefore), [], "console errors");
});

// ---- The run ----

let stopped = null;
try {
  fs.mkdirSync(screenshots, { recursive: true });
  t.server = await startServer(pageDir);
  t.fixture = await startServer(fixtureDir);
  t.browser = await startEngine(engine, { work });
  say("in " + t.browser.version);
  for (const { name, body } of steps) {
    stopped = name;
    await body(t);
  }
  stopped = null;
} catch (error) {
  failures.push("the test stopped" + (stopped ? " in the step \"" + stopped + "\"" : "") + ": " +
    (error.stack || error));
} finally {
  if (t.browser) await t.browser.close().catch((error) => failures.push("closing the browser: " + error));
  await endAll();
  clearTimeout(bound);
  fs.rmSync(work, { recursive: true, force: true });
}

const took = ((Date.now() - began) / 1000).toFixed(1) + " s";
if (failures.length) {
  console.error("page_test " + engine + ": " + failures.length + " of " + checks + " checks failed (" + took +
    "):\n  " + failures.join("\n  "));
  process.exit(1);
}
say("all " + checks + " checks passed in " + took);
