// The page in a real browser: headless Chromium loads it from a local
// server, cards are chosen through its real file input, the reports are read
// off the page, Convert, Export, Add saves, Delete, Restore and Make a blank
// card are pressed with the mouse, and
// every download is compared byte for byte with what the native cardferry
// makes of the same files; its refusals must be cardferry's, word for word.
// No request may leave the page's own files. Then the page once more, opened
// straight from its folder.
//
//   node tests/web/page_test.mjs PAGE_FOLDER CARDFERRY \
//        WRITE_CARD_FIXTURES WRITE_SAMPLE_CARD
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { catchDownloads, endAll, openTab, run, startBrowser, startServer } from "./browser.mjs";

const [pageDir, cardferry, writeFixtures, writeSample] = process.argv.slice(2).map((p) => path.resolve(p));
const failures = [];
let checks = 0;

function expectEqual(actual, expected, what) {
  ++checks;
  const same = Buffer.isBuffer(expected) ? Buffer.isBuffer(actual) && actual.equals(expected)
    : JSON.stringify(actual) === JSON.stringify(expected);
  if (!same) {
    const show = (v) => Buffer.isBuffer(v) ? v.length + " bytes" : JSON.stringify(v);
    failures.push(what + ":\n    page:      " + show(actual) + "\n    cardferry: " + show(expected));
  }
}

function expectTrue(condition, what) {
  ++checks;
  if (!condition) failures.push(what);
}

// Everything the test starts ends within this time, whatever happens.
const bound = setTimeout(async () => {
  console.error("page_test: not done within 240 s; ending the browser and the server");
  await endAll();
  process.exit(1);
}, 240000);

const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-page-test-"));
const cards = path.join(work, "cards");      // what the browser's file input is given
const downloads = path.join(work, "downloads");
for (const folder of [cards, downloads]) fs.mkdirSync(folder);

// A fresh folder holding copies of the named cards, for one native command.
function nativeFolder(...names) {
  const folder = fs.mkdtempSync(path.join(work, "native-"));
  for (const name of names) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
  return folder;
}

function cardferryIn(folder, ...args) {
  return run(cardferry, args, folder);
}

let browser = null;
try {
  // The cards: the tests' fixtures of every container and damage, the
  // sample card with titles and icons, a file that is no card, and saves.
  expectEqual(run(writeFixtures, [cards]).status, 0, "write_card_fixtures");
  expectEqual(run(writeSample, [path.join(cards, "sample.mcr")]).status, 0, "write_sample_card");
  fs.writeFileSync(path.join(cards, "notes.txt"), "Shopping list: milk, eggs, a memory card.\n");
  const saves = cardferryIn(cards, "export", "sample.mcr", "2");
  expectEqual(saves.out, "sample.mcr block 2 -> BESLES-00002SLIME.mcs\n", "the native export of a save");
  expectEqual(cardferryIn(cards, "export", "sample.mcr", "4", "-o", "BASLUS-00003COIN").status, 0,
    "the native export of a raw save");

  const server = await startServer(pageDir);
  browser = await startBrowser();
  const { devTools } = browser;
  const caught = await catchDownloads(devTools, downloads);
  const tab = await openTab(devTools);
  await tab.navigate(server.origin + "/index.html");
  await tab.until(`document.body.dataset.ready === "true"`);

  // ---- Open several cards at once through the file input ----
  const opened = ["sample.mcr", "raw.mcr", "vgs.mem", "dexdrive.gme", "zeroed.gme", "psp.vmp",
    "magazine.psx", "formatted.mcr", "notes.txt", "it's $HOME `id`.mcr",
    ...fs.readdirSync(cards).filter((name) => /^(damaged|edit)-/.test(name)).sort()];
  await tab.chooseFiles("#open-card", opened.map((name) => path.join(cards, name)));
  await tab.until(`document.querySelectorAll("#cards .card").length === ${opened.length}`);
  const sectionOf = (name) => `#card-${opened.indexOf(name) + 1}`;

  for (const name of opened) {
    const page = await tab.evaluate(`(() => {
      const s = document.querySelector("${sectionOf(name)}");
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
  // A file larger than any card is refused before the module takes it in,
  // and the page goes on working.
  fs.writeFileSync(path.join(cards, "huge.bin"), Buffer.alloc(17 * 1024 * 1024, 0x4d));
  await tab.chooseFiles("#open-card", [path.join(cards, "huge.bin")]);
  await tab.until(`document.querySelectorAll("#cards .card").length === ${opened.length + 1}`);
  const huge = await tab.evaluate(`document.querySelector("#card-${opened.length + 1} .refusal")?.textContent`);
  expectTrue(/^cardferry: huge\.bin: .+\n$/.test(huge || ""), "huge.bin is refused: " + JSON.stringify(huge));
  expectEqual(await tab.evaluate(`document.querySelectorAll("#card-${opened.length + 1} .saves tbody tr").length`),
    0, "huge.bin: no saves shown");

  const sampleIcons = await tab.evaluate(
    `document.querySelectorAll("${sectionOf("sample.mcr")} .saves canvas").length`);
  expectEqual(sampleIcons, 3, "sample.mcr: an icon drawn for each save");
  // The icon of two frames takes turns: its pixels change while it is shown.
  const iconPixels = `Array.from(document.querySelector("${sectionOf("sample.mcr")} tr[data-first-block='2'] canvas")
    .getContext("2d").getImageData(0, 0, 16, 16).data).join()`;
  const firstFrame = await tab.evaluate(iconPixels);
  await tab.until(`${iconPixels} !== ${JSON.stringify(firstFrame)}`, 3000).then(
    () => expectTrue(true, ""), () => expectTrue(false, "sample.mcr: the slime's icon of two frames is animated"));

  // ---- A card dropped onto the page ----
  await tab.send("Input.dispatchDragEvent", {
    type: "dragEnter", x: 200, y: 200,
    data: { items: [], files: [path.join(cards, "vgs.mem")], dragOperationsMask: 1 },
  });
  for (const type of ["dragOver", "drop"]) {
    await tab.send("Input.dispatchDragEvent", {
      type, x: 200, y: 200,
      data: { items: [], files: [path.join(cards, "vgs.mem")], dragOperationsMask: 1 },
    });
  }
  const dropped = opened.length + 2;
  await tab.until(`document.querySelector("#card-${dropped} .check-text pre")?.textContent.length > 0`);
  expectEqual(await tab.evaluate(`document.querySelector("#card-${dropped} .check-text pre").textContent`),
    cardferryIn(cards, "check", "vgs.mem").out, "vgs.mem dropped onto the page: its report");

  // ---- Convert from the keyboard: Tab from the choice to Convert, and Enter ----
  {
    const folder = nativeFolder("dexdrive.gme");
    const native = cardferryIn(folder, "convert", "--to", "mcr", "dexdrive.gme");
    await tab.evaluate(`document.querySelector("${sectionOf("dexdrive.gme")} .convert-to").focus()`);
    const key = (type, k, code, keyCode) => tab.send("Input.dispatchKeyEvent",
      { type, key: k, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
    await key("keyDown", "Tab", "Tab", 9);
    await key("keyUp", "Tab", "Tab", 9);
    expectEqual(await tab.evaluate(`document.activeElement.className`), "convert-button",
      "Tab goes from the format to Convert");
    await key("keyDown", "Enter", "Enter", 13);
    await tab.send("Input.dispatchKeyEvent", { type: "char", text: "\r" });
    await key("keyUp", "Enter", "Enter", 13);
    const download = await caught.next();
    expectEqual(download && download.name, "dexdrive.mcr", "Enter on Convert: the download's name");
    expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, "dexdrive.mcr")),
      "Enter on Convert: the bytes");
    expectEqual(native.status, 0, "cardferry converts dexdrive.gme");
  }

  // ---- Convert: every writable format, the download against cardferry's file ----
  async function convert(name, format) {
    await tab.evaluate(`(() => {
      const select = document.querySelector("${sectionOf(name)} .convert-to");
      select.value = ${JSON.stringify(format)};
      select.dispatchEvent(new Event("change"));
    })()`);
    await tab.click(`${sectionOf(name)} .convert-button`);
  }
  // What the card's section says after the action that act() does: the
  // section's messages are cleared first, so that only the new ones count.
  async function after(name, act) {
    await tab.evaluate(`document.querySelector("${sectionOf(name)} .messages").replaceChildren()`);
    await act();
    await tab.until(`document.querySelector("${sectionOf(name)} .messages").children.length > 0`);
    return messages(name);
  }
  async function messages(name) {
    return tab.evaluate(`(() => {
      const s = document.querySelector("${sectionOf(name)} .messages");
      const text = (c) => Array.from(s.querySelectorAll(c), (e) => e.textContent).join("");
      return { out: text(".done"), err: text(".refusal") };
    })()`);
  }

  const writable = await tab.evaluate(
    `Array.from(document.querySelector("${sectionOf("sample.mcr")} .convert-to").options, (o) => o.value)`);
  expectEqual(writable, ["mcr", "mcd", "mc", "srm", "bin", "ddf", "vm1", "sav", "psm", "ps", "mem",
    "vgs", "gme"], "the formats offered");
  const conversions = [...writable.map((format) => ["sample.mcr", format]),
    ["dexdrive.gme", "mcr"], ["zeroed.gme", "gme"], ["psp.vmp", "mcd"], ["magazine.psx", "mem"],
    ["vgs.mem", "gme"], ["notes.txt", "mcr"], ["damaged-ShortCard.mcr", "gme"]];
  for (const [name, format] of conversions) {
    const folder = nativeFolder(name);
    const native = cardferryIn(folder, "convert", "--to", format, name);
    const said = await after(name, () => convert(name, format));
    const what = name + " converted to " + format;
    if (native.status === 0) {
      const target = /-> (.*)\n$/.exec(native.out)[1];
      const download = await caught.next();
      expectEqual(download && download.name, target, what + ": the download's name");
      expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, target)), what + ": the bytes");
    }
    expectEqual(said, { out: native.out, err: native.err }, what + ": what is said");
  }

  // ---- Export a save, as .mcs and as a raw save ----
  for (const [block, button, nativeArgs] of [["2", "export-mcs", []], ["4", "export-raw", ["-o", "BASLUS-00003COIN"]]]) {
    const folder = nativeFolder("sample.mcr");
    const native = cardferryIn(folder, "export", "sample.mcr", block, ...nativeArgs);
    const said = await after("sample.mcr",
      () => tab.click(`${sectionOf("sample.mcr")} tr[data-first-block="${block}"] .${button}`));
    const download = await caught.next();
    const target = / -> (.*)\n$/.exec(native.out)[1];
    const what = "sample.mcr block " + block + " exported (" + button + ")";
    expectEqual(download && download.name, target, what + ": the download's name");
    expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, target)), what + ": the bytes");
    expectEqual(said, { out: native.out, err: native.err }, what + ": what is said");
  }

  // ---- Add saves, and the refusals ----
  expectEqual(await tab.evaluate(`document.querySelector("${sectionOf("raw.mcr")} .add-button").disabled`),
    true, "Add saves waits for saves to be chosen");
  async function addSaves(name, files, replace = false) {
    await tab.chooseFiles(`${sectionOf(name)} .add-files`, files.map((f) => path.join(cards, f)));
    if (replace) await tab.click(`${sectionOf(name)} .add-replace`);
    await tab.click(`${sectionOf(name)} .add-button`);
  }
  const additions = [
    ["formatted.mcr", ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"]],  // both put on
    ["dexdrive.gme", ["BASLUS-00003COIN"]],                              // kept a DexDrive card
    ["sample.mcr", ["BESLES-00002SLIME.mcs"]],                           // the same name is there
    ["damaged-DirectoryChecksum.mcr", ["BESLES-00002SLIME.mcs"]],       // a damaged card
    ["raw.mcr", ["notes.txt"]],                                          // a wrong file
    ["raw.mcr", ["vgs.mem"]],                                            // a card, not a save
    ["psp.vmp", ["BASLUS-00003COIN"]],                                   // read only
  ];
  for (const [name, files] of additions) {
    const folder = nativeFolder(name, ...files);
    const native = cardferryIn(folder, "import", name, ...files);
    const said = await after(name, () => addSaves(name, files));
    const what = files.join(" and ") + " added to " + name;
    if (native.status === 0) {
      const download = await caught.next();
      expectEqual(download && download.name, name, what + ": the download's name");
      expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, name)), what + ": the bytes");
    } else {
      expectTrue(native.err.length > 0, what + ": cardferry refuses");
    }
    expectEqual(said, { out: native.out, err: native.err }, what + ": what is said");
  }
  // The card on the page is now the one with the saves added.
  const formattedSaves = await tab.evaluate(
    `Array.from(document.querySelectorAll("${sectionOf("formatted.mcr")} .saves .name"), (e) => e.textContent)`);
  expectEqual(formattedSaves, ["BESLES-00002SLIME", "BASLUS-00003COIN"], "formatted.mcr's saves after adding");
  // Replacing, when asked: the check box, as --replace.
  {
    const folder = nativeFolder("sample.mcr", "BESLES-00002SLIME.mcs");
    const native = cardferryIn(folder, "import", "--replace", "sample.mcr", "BESLES-00002SLIME.mcs");
    const said = await after("sample.mcr", () => addSaves("sample.mcr", ["BESLES-00002SLIME.mcs"], true));
    const download = await caught.next();
    expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, "sample.mcr")),
      "a save replaced on sample.mcr: the bytes");
    expectEqual(said, { out: native.out, err: native.err }, "a save replaced on sample.mcr: what is said");
  }
  // ---- Delete a save, then bring it back: the card changed as cardferry changes it ----
  {
    const folder = nativeFolder("sample.mcr");
    for (const [command, button] of [["delete", "delete"], ["restore", "restore"]]) {
      const native = cardferryIn(folder, command, "sample.mcr", "2");
      const said = await after("sample.mcr",
        () => tab.click(`${sectionOf("sample.mcr")} tr[data-first-block="2"] .${button}`));
      const download = await caught.next();
      const what = "sample.mcr block 2: " + command;
      expectEqual(native.status, 0, what + ": cardferry does it");
      expectEqual(download && download.name, "sample.mcr", what + ": the download's name");
      expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, "sample.mcr")),
        what + ": the bytes");
      expectEqual(said, { out: native.out, err: native.err }, what + ": what is said");
      // The report is now the changed card's, with the other edit offered.
      await tab.until(`document.querySelector("${sectionOf("sample.mcr")} tr[data-first-block='2'] .${
        command === "delete" ? "restore" : "delete"}") !== null`);
      expectEqual(await tab.evaluate(`document.querySelector("${sectionOf("sample.mcr")} .check-text pre").textContent`),
        cardferryIn(folder, "check", "sample.mcr").out, what + ": the report shown after it");
    }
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
    const said = await after(name,
      () => tab.click(`${sectionOf(name)} tr[data-first-block="${block}"] .${command}`));
    const download = await caught.next();
    const what = name + " block " + block + ": " + command;
    expectEqual(native.status, 0, what + ": cardferry does it");
    expectEqual(download && download.name, name, what + ": the download's name");
    expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, name)), what + ": the bytes");
    expectEqual(said, { out: native.out, err: native.err }, what + ": what is said");
  }
  // A refusal: a read-only container, in cardferry's words, and no download.
  {
    const block = await tab.evaluate(
      `document.querySelector("${sectionOf("psp.vmp")} tr .delete")?.closest("tr").dataset.firstBlock`);
    expectTrue(block !== undefined, "psp.vmp: Delete is offered on a save");
    const native = cardferryIn(nativeFolder("psp.vmp"), "delete", "psp.vmp", String(block));
    const said = await after("psp.vmp",
      () => tab.click(`${sectionOf("psp.vmp")} tr[data-first-block="${block}"] .delete`));
    expectTrue(native.status !== 0 && native.err.length > 0, "cardferry refuses to delete on psp.vmp");
    expectEqual(said, { out: native.out, err: native.err }, "psp.vmp: deleting, what is said");
  }

  // ---- New blank card, in two formats, with the mouse and from the keyboard ----
  for (const format of ["mcr", "gme"]) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const native = cardferryIn(folder, "new", "blank." + format);
    await tab.evaluate(`document.querySelector("#new .messages").replaceChildren()`);
    await tab.evaluate(`(() => {
      const select = document.getElementById("new-format");
      select.value = ${JSON.stringify(format)};
      select.dispatchEvent(new Event("change"));
    })()`);
    if (format === "mcr") {
      await tab.click("#new-button");
    } else {
      // From the keyboard: Tab from the format to the button, and Enter.
      await tab.evaluate(`document.getElementById("new-format").focus()`);
      const key = (type, k, code, keyCode) => tab.send("Input.dispatchKeyEvent",
        { type, key: k, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
      await key("keyDown", "Tab", "Tab", 9);
      await key("keyUp", "Tab", "Tab", 9);
      expectEqual(await tab.evaluate(`document.activeElement.id`), "new-button",
        "Tab goes from the format to Make a blank card");
      await key("keyDown", "Enter", "Enter", 13);
      await tab.send("Input.dispatchKeyEvent", { type: "char", text: "\r" });
      await key("keyUp", "Enter", "Enter", 13);
    }
    const download = await caught.next();
    const what = "a new blank " + format + " card";
    expectEqual(native.status, 0, what + ": cardferry makes it");
    expectEqual(download && download.name, "blank." + format, what + ": the download's name");
    expectEqual(download && download.bytes, fs.readFileSync(path.join(folder, "blank." + format)),
      what + ": the bytes");
    expectEqual(await tab.evaluate(`document.querySelector("#new .messages .done")?.textContent`),
      native.out, what + ": what is said");
  }
  expectEqual(await tab.evaluate(`document.querySelector("label[for='new-format']")?.textContent`),
    "Format", "the blank card's format is labelled");

  expectEqual(caught.pending(), 0, "no download beyond those expected");

  // ---- Nothing but the page's own files ----
  const own = ["index.html", "card_ferry.css", "card_ferry.js", "card_ferry_module.js"]
    .map((f) => server.origin + "/" + f);
  const foreign = tab.requests.filter((url) => !own.includes(url) && !/^(data|blob):/.test(url));
  expectEqual(foreign, [], "requests beyond the page's own files");
  const served = server.log.map((line) => (/"(\w+ \S+)/.exec(line) || [line])[1]);
  expectTrue(served.every((r) => own.map((u) => "GET " + u.slice(server.origin.length)).includes(r)),
    "the server's log holds only the page's own files: " + JSON.stringify(served));

  // ---- The page opened straight from its folder ----
  const fileTab = await openTab(devTools);
  await fileTab.navigate("file://" + path.join(pageDir, "index.html"));
  await fileTab.until(`document.body.dataset.ready === "true"`);
  await fileTab.chooseFiles("#open-card", [path.join(cards, "dexdrive.gme")]);
  await fileTab.until(`document.querySelector("#card-1 .check-text pre")?.textContent.length > 0`);
  expectEqual(await fileTab.evaluate(`document.querySelector("#card-1 .check-text pre").textContent`),
    cardferryIn(cards, "check", "dexdrive.gme").out, "opened from its folder: dexdrive.gme's report");
} catch (error) {
  failures.push("the test stopped: " + (error.stack || error));
} finally {
  if (browser) await browser.close();
  await endAll();
  clearTimeout(bound);
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures.length) {
  console.error(failures.length + " of " + checks + " checks failed:\n  " + failures.join("\n  "));
  process.exit(1);
}
console.log("page_test: all " + checks + " checks passed");
