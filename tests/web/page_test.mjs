// The page in a real browser engine: the browser loads it from a local
// server, cards are chosen through its real file input, the reports are read
// off the page, Convert, Export, Add saves, Delete, Restore and Make a blank
// card are pressed with the mouse or the keyboard, and every download is
// compared byte for byte with what the native cardferry makes of the same
// files; its refusals must be cardferry's, word for word. No request may
// leave the page's own files and no console error may come. The same at a
// phone's width; then the page once more, opened straight from its folder.
//
//   node tests/web/page_test.mjs ENGINE PAGE_FOLDER CARDFERRY \
//        WRITE_CARD_FIXTURES WRITE_SAMPLE_CARD SCREENSHOT_FOLDER
//
// ENGINE is chromium, firefox or webkit (browser.mjs). The test is a list
// of steps, each a name and a function of the test's context `t`, run in
// order in one page; a step is added with step(name, async (t) => ...) in
// its place in the list, and runs in every engine. What an engine's
// automation cannot do (t.browser.can) is said in the output, and the same
// action is tested another way. A screenshot of the page in each engine is
// kept in SCREENSHOT_FOLDER.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { endAll, run, startEngine, startServer } from "./browser.mjs";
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
const boundSeconds = 240;
const bound = setTimeout(async () => {
  console.error("page_test " + engine + ": not done within " + boundSeconds + " s; ending the browser and the server");
  await endAll();
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(1);
}, boundSeconds * 1000);
const cards = path.join(work, "cards");  // what the browser's file input is given
fs.mkdirSync(cards);

// A fresh folder holding copies of the named cards, for one native command.
function nativeFolder(...names) {
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  for (const name of names) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
  return folder;
}

function cardferryIn(folder, ...args) {
  return run(cardferry, args, folder);
}

// ---- What every step may use ----

const t = {
  browser: null, server: null, fixture: null, cards, work, expectEqual, expectTrue, say,
  nativeFolder, cardferryIn,
  opened: [],          // the cards opened, in the order of their sections
  sectionOf: (name) => `#card-${t.opened.indexOf(name) + 1}`,
  errorsBefore: 0,     // console errors and requests that were the driver's own test's
  requestsBefore: 0,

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
      `.indexOf(${JSON.stringify(value)})`);
    expectTrue(index >= 0, select + " offers " + value);
    await b.click(label);
    expectEqual(await b.evaluate(`document.activeElement === document.querySelector(${JSON.stringify(select)})`),
      true, "a click on " + label + " puts the focus on its choice");
    await b.press("Home", ...Array(index).fill("ArrowDown"));
    expectEqual(await b.evaluate(`document.querySelector(${JSON.stringify(select)}).value`), value,
      select + ": " + value + " chosen with the keyboard");
  },

  // What the card's section says after the action that act() does: the
  // section's messages are cleared first, so that only the new ones count.
  async after(name, act) {
    const section = name.startsWith("#") ? name : t.sectionOf(name);
    await t.browser.evaluate(`document.querySelector("${section} .messages").replaceChildren()`);
    await act();
    await t.browser.until(`document.querySelector("${section} .messages").children.length > 0`);
    return t.messages(section);
  },
  async messages(section) {
    return t.browser.evaluate(`(() => {
      const s = document.querySelector("${section} .messages");
      const text = (c) => Array.from(s.querySelectorAll(c), (e) => e.textContent).join("");
      return { out: text(".done"), err: text(".refusal") };
    })()`);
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
    await b.drag("#source", "#target");
    await b.until("window.seen.some((e) => e.type === 'dragend')", 5000).catch(() => {});
    expectEqual(await seen(), [
      { type: "dragstart", id: "source", trusted: true },
      { type: "drop", id: "target", trusted: true, data: "the source's data" },
      { type: "dragend", id: "source", trusted: true },
    ], "driver: a real drag from one element onto another");
  } else {
    say("its automation cannot make a real drag: a step that drags does the same by keys here");
  }

  for (const [width, height] of [[390, 844], [1280, 900]]) {
    await b.setViewport(width, height);
    expectEqual(await b.evaluate("[window.innerWidth, window.innerHeight]"), [width, height],
      "driver: a viewport of " + width + " x " + height);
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
    for (let waited = 0; waited < 3000 && b.consoleErrors().length === before; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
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
  expectEqual(await b.text("#status"), "Ready: choose or drop a card.", "the page's status once it has started");
});

step("the cards, written natively", async () => {
  // The tests' fixtures of every container and damage, the sample card with
  // titles and icons, a file that is no card, and saves.
  expectEqual(run(writeFixtures, [cards]).status, 0, "write_card_fixtures");
  expectEqual(run(writeSample, [path.join(cards, "sample.mcr")]).status, 0, "write_sample_card");
  fs.writeFileSync(path.join(cards, "notes.txt"), "Shopping list: milk, eggs, a memory card.\n");
  const saves = cardferryIn(cards, "export", "sample.mcr", "2");
  expectEqual(saves.out, "sample.mcr block 2 -> BESLES-00002SLIME.mcs\n", "the native export of a save");
  expectEqual(cardferryIn(cards, "export", "sample.mcr", "4", "-o", "BASLUS-00003COIN").status, 0,
    "the native export of a raw save");
});

step("several cards opened at once through the file input, each report read off the page", async ({ browser: b }) => {
  t.opened = ["sample.mcr", "raw.mcr", "vgs.mem", "dexdrive.gme", "zeroed.gme", "psp.vmp",
    "magazine.psx", "formatted.mcr", "notes.txt", "it's $HOME `id`.mcr",
    ...fs.readdirSync(cards).filter((name) => /^(damaged|edit)-/.test(name)).sort()];
  await b.setFiles("#open-card", t.opened.map((name) => path.join(cards, name)));
  await b.until(`document.querySelectorAll("#cards .card").length === ${t.opened.length}`);

  for (const name of t.opened) {
    const page = await b.evaluate(`(() => {
      const s = document.querySelector("${t.sectionOf(name)}");
      const texts = (selector) => Array.from(s.querySelectorAll(selector), (e) => e.textContent);
      return {
        name: s.querySelector(".card-name").textContent,
        summary: Object.fromEntries(Array.from(s.querySelectorAll(".summary dt"),
          (dt) => [dt.textContent, dt.nextElementSibling.textContent])),
        checkText: s.querySelector(".check-text pre").textContent,
        notes: texts(".note"),
        warnings: texts(".problem"),
        saves: Array.from(s.querySelectorAll(".saves tbody tr"), (row) => ({
          block: row.querySelector(".first-block").textContent,
          title: row.querySelector(".title").textContent,
          productCode: row.querySelector(".product-code").textContent,
          region: row.querySelector(".region").textContent,
          name: row.querySelector(".name").textContent,
          icon: !!row.querySelector("canvas"),
        })),
      };
    })()`);
    const native = cardferryIn(cards, "check", name);
    expectEqual(page.name, name, name + ": the card's heading");
    expectEqual(page.checkText, native.out, name + ": the report as cardferry check prints it");
    // The report's own fields, laid out by the page, against cardferry's lines.
    const lines = native.out.split("\n");
    const [, kind, bytes] = /^[^\n]*?: (.*), (\d+) bytes?: /.exec(lines[0]) || [];
    expectEqual([page.summary.Kind, page.summary.Size.split(" ")[0]], [kind, bytes],
      name + ": the kind of card and its size");
    expectEqual("  blocks: " + page.summary.Blocks, lines.find((l) => l.startsWith("  blocks: ")),
      name + ": the blocks");
    expectEqual(name + ": " + page.summary.Verdict, lines[lines.length - 2], name + ": the verdict");
    // The signature's verdict, for the one signed card among them (made up, so wrong).
    expectEqual(page.summary.Signature, name === "psp.vmp" ? "wrong: the console refuses this file" : undefined,
      name + ": the signature's verdict");
    expectEqual(page.notes, lines.filter((l) => l.startsWith("  note: ")).map((l) => "Note: " + l.slice(8)),
      name + ": the notes");
    expectEqual(page.warnings,
      lines.filter((l) => l.startsWith("  warning: ")).map((l) => "Warning: " + l.slice(11)),
      name + ": the warnings");
    // "  block 2: save "TITLE", SLES-00002, Europe, 2 blocks (2-3), name "NAME""
    const nativeSaves = [];
    for (const line of lines) {
      const m = /^  block (\d+): (?:save|deleted save, (?:not )?restorable(?: by [^,]*)?,)(?: without a title frame| "(.*?)")?, (.*), name "(.*)"$/.exec(line);
      if (!m) continue;
      const parts = m[3].replace(/(?:^|, )\d+ blocks?(?: \(.*\))?$/, "").split(", ").filter(Boolean);
      const region = parts.find((p) => /^(Japan|America|Europe|region ".*")$/.test(p)) || "";
      const productCode = parts.find((p) => p !== region) || "";
      nativeSaves.push([m[1], m[2] || "", productCode, region.replace(/^region "(.*)"$/, "$1"), m[4]]);
    }
    expectEqual(page.saves.length, nativeSaves.length, name + ": the number of saves");
    nativeSaves.forEach((expected, i) => {
      const save = page.saves[i] || {};
      expectEqual([save.block, save.title, save.productCode, save.region, save.name], expected,
        name + ": save " + expected[0]);
    });
  }
});

step("a file larger than any card is refused, and the page goes on working", async ({ browser: b }) => {
  fs.writeFileSync(path.join(cards, "huge.bin"), Buffer.alloc(17 * 1024 * 1024, 0x4d));
  await b.setFiles("#open-card", [path.join(cards, "huge.bin")]);
  t.opened.push("huge.bin");
  await b.until(`document.querySelectorAll("#cards .card").length === ${t.opened.length}`);
  const huge = await b.text(`${t.sectionOf("huge.bin")} .refusal`);
  expectTrue(/^cardferry: huge\.bin: .+\n$/.test(huge || ""), "huge.bin is refused: " + JSON.stringify(huge));
  expectEqual(await b.evaluate(`document.querySelectorAll("${t.sectionOf("huge.bin")} .saves tbody tr").length`),
    0, "huge.bin: no saves shown");
});

step("the icons drawn, the one of two frames taking turns", async ({ browser: b }) => {
  expectEqual(await b.evaluate(`document.querySelectorAll("${t.sectionOf("sample.mcr")} .saves canvas").length`),
    3, "sample.mcr: an icon drawn for each save");
  const iconPixels = `Array.from(document.querySelector("${t.sectionOf("sample.mcr")} tr[data-first-block='2'] canvas")
    .getContext("2d").getImageData(0, 0, 16, 16).data).join()`;
  const firstFrame = await b.evaluate(iconPixels);
  await b.until(`${iconPixels} !== ${JSON.stringify(firstFrame)}`, 3000).then(
    () => expectTrue(true, ""), () => expectTrue(false, "sample.mcr: the slime's icon of two frames is animated"));
});

step("a card dropped onto the page", async ({ browser: b }) => {
  const file = path.join(cards, "vgs.mem");
  t.opened.push("vgs.mem (dropped)");
  if (b.can.dropFiles) {
    await b.dropFiles("#open", [file]);
  } else {
    say("its automation cannot drop a file from outside the browser: the card is opened through the file input");
    await b.setFiles("#open-card", [file]);
  }
  const section = t.sectionOf("vgs.mem (dropped)");
  await b.until(`document.querySelector("${section} .check-text pre")?.textContent.length > 0`);
  expectEqual(await b.text(`${section} .check-text pre`), cardferryIn(cards, "check", "vgs.mem").out,
    "vgs.mem dropped onto the page: its report");
});

step("Convert from the keyboard: Tab from the choice to Convert, and Enter", async ({ browser: b }) => {
  const folder = nativeFolder("dexdrive.gme");
  const native = cardferryIn(folder, "convert", "--to", "mcr", "dexdrive.gme");
  const section = t.sectionOf("dexdrive.gme");
  await t.choose(`${section} .convert-to`, `${section} .convert-label`, "mcr");
  await b.press("Tab");
  expectEqual(await b.evaluate(`document.activeElement.className`), "convert-button",
    "Tab goes from the format to Convert");
  await b.press("Enter");
  expectEqual(native.status, 0, "cardferry converts dexdrive.gme");
  await t.expectDownload("Enter on Convert", "dexdrive.mcr", path.join(folder, "dexdrive.mcr"));
});

step("Convert: every writable format, the download against cardferry's file", async ({ browser: b }) => {
  const writable = await b.evaluate(
    `Array.from(document.querySelector("${t.sectionOf("sample.mcr")} .convert-to").options, (o) => o.value)`);
  expectEqual(writable, ["mcr", "mcd", "mc", "srm", "bin", "ddf", "vm1", "sav", "psm", "ps", "mem",
    "vgs", "gme", "vmp"], "the formats offered");
  const conversions = [...writable.map((format) => ["sample.mcr", format]),
    ["dexdrive.gme", "mcr"], ["zeroed.gme", "gme"], ["psp.vmp", "mcd"], ["magazine.psx", "mem"],
    ["vgs.mem", "gme"], ["notes.txt", "mcr"], ["damaged-ShortCard.mcr", "gme"], ["psp.vmp", "vmp"],
    ["dexdrive.gme", "vmp"]];
  for (const [name, format] of conversions) {
    const folder = nativeFolder(name);
    const native = cardferryIn(folder, "convert", "--to", format, name);
    const section = t.sectionOf(name);
    const said = await t.after(name, async () => {
      await t.choose(`${section} .convert-to`, `${section} .convert-label`, format);
      await b.click(`${section} .convert-button`);
    });
    const what = name + " converted to " + format;
    if (native.status === 0) {
      const target = /-> (.*)\n$/.exec(native.out)[1];
      await t.expectDownload(what, target, path.join(folder, target));
    }
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
  }
});

step("Export a save, as .mcs, as a raw save and as the PS3's signed .psv", async ({ browser: b }) => {
  for (const [block, button, nativeArgs] of [["2", "export-mcs", []], ["4", "export-raw", ["-o", "BASLUS-00003COIN"]],
    ["2", "export-psv", ["--to", "psv"]]]) {
    const folder = nativeFolder("sample.mcr");
    const native = cardferryIn(folder, "export", "sample.mcr", block, ...nativeArgs);
    const said = await t.after("sample.mcr",
      () => b.click(`${t.sectionOf("sample.mcr")} tr[data-first-block="${block}"] .${button}`));
    const target = / -> (.*)\n$/.exec(native.out)[1];
    const what = "sample.mcr block " + block + " exported (" + button + ")";
    await t.expectDownload(what, target, path.join(folder, target));
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
  }
});

step("Add saves, and the refusals", async ({ browser: b }) => {
  expectEqual(await b.evaluate(`document.querySelector("${t.sectionOf("raw.mcr")} .add-button").disabled`),
    true, "Add saves waits for saves to be chosen");
  async function addSaves(name, files, replace = false) {
    await b.setFiles(`${t.sectionOf(name)} .add-files`, files.map((f) => path.join(cards, f)));
    if (replace) await b.click(`${t.sectionOf(name)} .add-replace`);
    await b.click(`${t.sectionOf(name)} .add-button`);
  }
  const additions = [
    ["formatted.mcr", ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"]],  // both put on
    ["dexdrive.gme", ["BASLUS-00003COIN"]],                              // kept a DexDrive card
    ["sample.mcr", ["BESLES-00002SLIME.mcs"]],                           // the same name is there
    ["damaged-DirectoryChecksum.mcr", ["BESLES-00002SLIME.mcs"]],       // a damaged card
    ["raw.mcr", ["notes.txt"]],                                          // a wrong file
    ["raw.mcr", ["vgs.mem"]],                                            // a card, not a save
    ["psp.vmp", ["BASLUS-00003COIN"]],                                   // signed anew
    ["magazine.psx", ["BASLUS-00003COIN"]],                              // read only
  ];
  for (const [name, files] of additions) {
    const folder = nativeFolder(name, ...files);
    const native = cardferryIn(folder, "import", name, ...files);
    const said = await t.after(name, () => addSaves(name, files));
    const what = files.join(" and ") + " added to " + name;
    if (native.status === 0) {
      await t.expectDownload(what, name, path.join(folder, name));
    } else {
      expectTrue(native.err.length > 0, what + ": cardferry refuses");
    }
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
  }
  // The card on the page is now the one with the saves added.
  const formattedSaves = await b.evaluate(
    `Array.from(document.querySelectorAll("${t.sectionOf("formatted.mcr")} .saves .name"), (e) => e.textContent)`);
  expectEqual(formattedSaves, ["BESLES-00002SLIME", "BASLUS-00003COIN"], "formatted.mcr's saves after adding");
  // Replacing, when asked: the check box, as --replace.
  const folder = nativeFolder("sample.mcr", "BESLES-00002SLIME.mcs");
  const native = cardferryIn(folder, "import", "--replace", "sample.mcr", "BESLES-00002SLIME.mcs");
  const said = await t.after("sample.mcr", () => addSaves("sample.mcr", ["BESLES-00002SLIME.mcs"], true));
  await t.expectDownload("a save replaced on sample.mcr", "sample.mcr", path.join(folder, "sample.mcr"));
  expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, "a save replaced on sample.mcr: what is said");
});

step("Delete a save, then bring it back: the card changed as cardferry changes it", async ({ browser: b }) => {
  const folder = nativeFolder("sample.mcr");
  const section = t.sectionOf("sample.mcr");
  for (const [command, button] of [["delete", "delete"], ["restore", "restore"]]) {
    const native = cardferryIn(folder, command, "sample.mcr", "2");
    const said = await t.after("sample.mcr", () => b.click(`${section} tr[data-first-block="2"] .${button}`));
    const what = "sample.mcr block 2: " + command;
    expectEqual(native.status, 0, what + ": cardferry does it");
    await t.expectDownload(what, "sample.mcr", path.join(folder, "sample.mcr"));
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
    // The report is now the changed card's, with the other edit offered.
    await b.until(`document.querySelector("${section} tr[data-first-block='2'] .${
      command === "delete" ? "restore" : "delete"}") !== null`);
    expectEqual(await b.text(`${section} .check-text pre`), cardferryIn(folder, "check", "sample.mcr").out,
      what + ": the report shown after it");
  }
  // The edits that have to decide what a deleted save's chain is, and a card
  // whose name a shell would read otherwise: a save whose links were cut
  // comes back whole; a delete whose save cannot come back says why, and
  // offers no way back; a delete names the card for a shell as cardferry
  // does. Each as cardferry does it, word for word and byte for byte.
  for (const [name, block, command] of [["edit-LinksCut.mcr", "8", "restore"],
    ["edit-BlockInTwo.mcr", "8", "delete"], ["edit-BlockReused.mcr", "8", "delete"],
    ["it's $HOME `id`.mcr", "4", "delete"]]) {
    const folder = nativeFolder(name);
    const native = cardferryIn(folder, command, name, block);
    const said = await t.after(name,
      () => b.click(`${t.sectionOf(name)} tr[data-first-block="${block}"] .${command}`));
    const what = name + " block " + block + ": " + command;
    expectEqual(native.status, 0, what + ": cardferry does it");
    await t.expectDownload(what, name, path.join(folder, name));
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
  }
  // A refusal: a read-only container, in cardferry's words, and no download.
  const readOnly = t.sectionOf("magazine.psx");
  const block = await b.evaluate(`document.querySelector("${readOnly} tr .delete")?.closest("tr").dataset.firstBlock`);
  expectTrue(block !== undefined, "magazine.psx: Delete is offered on a save");
  const native = cardferryIn(nativeFolder("magazine.psx"), "delete", "magazine.psx", String(block));
  const said = await t.after("magazine.psx", () => b.click(`${readOnly} tr[data-first-block="${block}"] .delete`));
  expectTrue(native.status !== 0 && native.err.length > 0, "cardferry refuses to delete on magazine.psx");
  expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) },
    "magazine.psx: deleting, what is said");
});

step("On a PSP / PS Vita card: delete, then restore, each signed as cardferry signs it", async ({ browser: b }) => {
  const folder = nativeFolder("psp.vmp");
  cardferryIn(folder, "import", "psp.vmp", path.join(cards, "BASLUS-00003COIN"));  // as added above
  const original = fs.readFileSync(path.join(folder, "psp.vmp"));
  const section = t.sectionOf("psp.vmp");
  const block = await b.evaluate(`document.querySelector("${section} tr .delete")?.closest("tr").dataset.firstBlock`);
  expectTrue(block !== undefined, "psp.vmp: Delete is offered on a save");
  for (const [command, button] of [["delete", "delete"], ["restore", "restore"]]) {
    const native = cardferryIn(folder, command, "psp.vmp", String(block));
    const said = await t.after("psp.vmp", () => b.click(`${section} tr[data-first-block="${block}"] .${button}`));
    const what = "psp.vmp block " + block + ": " + command;
    expectEqual(native.status, 0, what + ": cardferry does it");
    await t.expectDownload(what, "psp.vmp", path.join(folder, "psp.vmp"));
    expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, what + ": what is said");
    await b.until(`document.querySelector("${section} tr[data-first-block='${block}'] .${
      command === "delete" ? "restore" : "delete"}") !== null`);
  }
  expectEqual(fs.readFileSync(path.join(folder, "psp.vmp")), original, "psp.vmp: delete and restore give it back");
  expectEqual(await b.text(`${section} .check-text pre`), cardferryIn(folder, "check", "psp.vmp").out,
    "psp.vmp: the report after the edits");
  expectEqual(await b.evaluate(`(() => {
    const s = document.querySelector("${section}");
    const dt = Array.from(s.querySelectorAll(".summary dt")).find((e) => e.textContent === "Signature");
    return dt ? dt.nextElementSibling.textContent : null;
  })()`), "right: the console takes this file", "psp.vmp signed by the page: its signature's verdict");
});

step("New blank card, in three formats, with the mouse and from the keyboard", async ({ browser: b }) => {
  for (const format of ["mcr", "gme", "vmp"]) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const native = cardferryIn(folder, "new", "blank." + format);
    const said = await t.after("#new", async () => {
      await t.choose("#new-format", "label[for='new-format']", format);
      if (format !== "gme") {
        await b.click("#new-button");
      } else {
        await b.press("Tab");
        expectEqual(await b.evaluate(`document.activeElement.id`), "new-button",
          "Tab goes from the format to Make a blank card");
        await b.press("Enter");
      }
    });
    const what = "a new blank " + format + " card";
    expectEqual(native.status, 0, what + ": cardferry makes it");
    await t.expectDownload(what, "blank." + format, path.join(folder, "blank." + format));
    expectEqual(said, { out: native.out, err: "" }, what + ": what is said");
  }
  expectEqual(await b.text("label[for='new-format']"), "Format", "the blank card's format is labelled");
});

step("at a phone's width: a card converted with the mouse", async ({ browser: b }) => {
  await b.setViewport(390, 844);
  const folder = nativeFolder("raw.mcr");
  const native = cardferryIn(folder, "convert", "--to", "gme", "raw.mcr");
  const section = t.sectionOf("raw.mcr");
  const said = await t.after("raw.mcr", async () => {
    await t.choose(`${section} .convert-to`, `${section} .convert-label`, "gme");
    await b.click(`${section} .convert-button`);
  });
  await t.expectDownload("raw.mcr converted at 390 px", "raw.gme", path.join(folder, "raw.gme"));
  expectEqual(said, { out: inPageWords(native.out), err: inPageWords(native.err) }, "raw.mcr converted at 390 px: what is said");
  await b.evaluate(`document.querySelector("${section}").scrollIntoView()`);
  await b.screenshot(path.join(screenshots, engine + "-390px.png"));
  await b.setViewport(1280, 900);
});

step("no download beyond those expected", async ({ browser: b }) => {
  await new Promise((resolve) => setTimeout(resolve, 500));
  expectEqual(b.pendingDownloads(), 0, "no download beyond those expected");
});

step("nothing but the page's own files", async ({ browser: b, server }) => {
  const own = ["index.html", "card_ferry.css", "card_ferry.js", "card_ferry_module.js"]
    .map((f) => server.origin + "/" + f);
  const requested = b.requests()?.slice(t.requestsBefore);
  if (requested) {
    const foreign = requested.filter((url) => !own.includes(url) && !/^(data|blob):/.test(url));
    expectEqual(foreign, [], "requests beyond the page's own files");
  } else {
    say("it lists no requests of its own: the server's log alone shows what the page asked for");
  }
  const served = server.log.map((line) => (/"(\w+ \S+)/.exec(line) || [line])[1]);
  expectTrue(served.length > 0 &&
    served.every((r) => own.map((u) => "GET " + u.slice(server.origin.length)).includes(r)),
  "the server's log holds only the page's own files: " + JSON.stringify(served));
});

step("a screenshot of the page", async ({ browser: b }) => {
  await b.evaluate("window.scrollTo(0, 0)");
  await b.screenshot(path.join(screenshots, engine + ".png"));
});

step("the page opened straight from its folder", async ({ browser: b }) => {
  await b.open("file://" + path.join(pageDir, "index.html"));
  await b.until(`document.body.dataset.ready === "true"`);
  await b.setFiles("#open-card", [path.join(cards, "dexdrive.gme")]);
  await b.until(`document.querySelector("#card-1 .check-text pre")?.textContent.length > 0`);
  expectEqual(await b.text("#card-1 .check-text pre"), cardferryIn(cards, "check", "dexdrive.gme").out,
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
