// The page's WebAssembly module under Node against the native cardferry, on
// every card of the tests' fixtures and every format: the report as
// cardferry check prints it, each conversion's bytes, name and words, each
// save's export, each save deleted and brought back, each save's DexDrive
// comment written and each save renamed, two saves added, saves copied from
// one open card onto another, a blank card of each format, and merges and
// splits of many cards, must be the same; each refusal taken apart must be
// cardferry's line without its "cardferry: FILE: ". An open card set back to
// its bytes before a change (the page's Undo) must be that card again. The
// page's own test (page_test.mjs) goes through the page in a browser for a
// part of these.
//
//   node --no-experimental-fetch tests/web/module_test.mjs PAGE_FOLDER CARDFERRY \
//        WRITE_CARD_FIXTURES WRITE_SAMPLE_CARD
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { run } from "./browser.mjs";
import { inPageWords } from "./page_words.mjs";

const [pageDir, cardferry, writeFixtures, writeSample] = process.argv.slice(2).map((p) => path.resolve(p));
const createModule = createRequire(import.meta.url)(path.join(pageDir, "card_ferry_module.js"));
const failures = [];
let checks = 0;

function expectEqual(actual, expected, what) {
  ++checks;
  const same = Buffer.isBuffer(expected) ? Buffer.isBuffer(actual) && actual.equals(expected)
    : JSON.stringify(actual) === JSON.stringify(expected);
  if (!same) {
    const show = (v) => Buffer.isBuffer(v) ? v.length + " bytes" : JSON.stringify(v);
    failures.push(what + ":\n    module:    " + show(actual) + "\n    cardferry: " + show(expected));
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "card-ferry-module-test-"));
const cards = path.join(work, "cards");
fs.mkdirSync(cards);
try {
  run(writeFixtures, [cards]);
  run(writeSample, [path.join(cards, "sample.mcr")]);
  const core = await createModule();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const cString = (text) => {
    const bytes = encoder.encode(text + "\0");
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    return at;
  };
  // A call's result (call gives it), through the module's Web Crypto
  // (Node's crypto.subtle here) as the page makes it: run again until a
  // signature's answers are there. Each run's result is read and freed; the
  // JSON of the last is given, and its bytes are the last output.
  let lastOutput = Buffer.alloc(0);
  const answer = (call) => core.withCrypto(() => {
    const result = call();
    const at = core._card_ferry_result_text(result);
    const json = JSON.parse(decoder.decode(
      core.HEAPU8.subarray(at, at + core._card_ferry_result_text_size(result))));
    const bytesAt = core._card_ferry_result_bytes(result);
    lastOutput = Buffer.from(core.HEAPU8.slice(bytesAt, bytesAt + core._card_ferry_result_bytes_size(result)));
    core._card_ferry_free(result);
    return json;
  });
  const output = () => lastOutput;
  // Files given to the module, by name, kept there until let go.
  const given = new Map();
  const give = (name, from = path.join(cards, name), beside = undefined) => {
    const bytes = fs.readFileSync(from);
    const file = beside === undefined ? core._card_ferry_add_file(cString(name), bytes.length)
      : core._card_ferry_add_file_beside(beside, cString(name), bytes.length);
    core.HEAPU8.set(bytes, core._card_ferry_file_bytes(file));
    given.set(name, file);
    return file;
  };
  const letGo = () => {
    for (const file of given.values()) core._card_ferry_remove_file(file);
    given.clear();
  };
  // What cardferry says, as the page says it: its lines, and each failure
  // taken apart into the file's name and the words after it.
  const said = (native) => ({ ok: native.status === 0, out: inPageWords(native.out),
    err: inPageWords(native.err),
    refusals: inPageWords(native.err).split("\n").filter(Boolean).map((line) => {
      // A failure about no file ("cardferry: Nothing was written.") is of the file "".
      const [, file, text] = /^cardferry: (.*?): (.*)$/.exec(line) || [null, "", line.replace(/^cardferry: /, "")];
      return { file: path.basename(file), text, replace: /"Replace it"/.test(text),
        keep_both: /"Keep both"/.test(text) };
    }) });
  const saidBy = (result) => ({ ok: result.ok, out: result.out, err: result.err, refusals: result.refusals });

  // The table as cardferry formats prints it; the page offers the writable ones.
  const table = (await answer(() => core._card_ferry_formats())).cards;
  expectEqual(table.map((f) => f.format + " " + f.access),
    run(cardferry, ["formats"], work).out.split("\n\n")[0].split("\n").slice(1)
      .map((line) => line.split(/ +/)[0] + " " + (/read only/.test(line) ? "read only" : "read, write")),
    "the formats");
  const formats = table.filter((f) => !f.refusal).map((f) => f.format);

  // Two saves to add: a .mcs file and a raw save, as cardferry exports them.
  const saves = path.join(work, "saves");
  fs.mkdirSync(saves);
  fs.copyFileSync(path.join(cards, "sample.mcr"), path.join(saves, "sample.mcr"));
  run(cardferry, ["export", "sample.mcr", "2"], saves);
  run(cardferry, ["export", "sample.mcr", "4", "-o", "BASLUS-00003COIN"], saves);
  const saveFiles = ["BESLES-00002SLIME.mcs", "BASLUS-00003COIN"];

  // A blank card of each format, as cardferry new makes one.
  for (const format of formats) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const native = run(cardferry, ["new", "blank." + format], folder);
    const result = await answer(() => core._card_ferry_new(cString(format)));
    const what = "a new blank " + format + " card";
    expectEqual({ ...saidBy(result), name: result.name },
      { ...said(native), name: "blank." + format }, what + ": what is said");
    expectEqual(native.status, 0, what + ": cardferry makes it");
    expectEqual(output(), fs.readFileSync(path.join(folder, "blank." + format)), what + ": the bytes");
    fs.rmSync(folder, { recursive: true, force: true });
  }

  // A file too large for the module, refused as cardferry refuses it.
  const tooLarge = await answer(() => core._card_ferry_too_large(cString("huge.bin")));
  expectEqual(tooLarge.refusals.length === 1 && tooLarge.ok === false &&
    tooLarge.err === "cardferry: huge.bin: " + tooLarge.refusals[0].text + "\n" &&
    /too large/i.test(tooLarge.refusals[0].text), true, "a file too large: " + JSON.stringify(tooLarge));

  const cardNames = fs.readdirSync(cards).sort();
  // Each save of the sample card copied onto every card, and with
  // --replace; and every card's saves copied onto a formatted card and onto
  // the sample: the target changed in the module as cardferry copy changes
  // it, with its words. Then the target set back to its bytes before the
  // copy, as the page's Undo does, is the card it was.
  // again.mcr holds the sample's saves, so that each is refused there
  // without --replace, and replaced with it.
  fs.copyFileSync(path.join(cards, "sample.mcr"), path.join(saves, "again.mcr"));
  const copies = [
    ...["1", "2", "4"].flatMap((block) =>
      [[path.join(saves, "sample.mcr"), block, "again.mcr", false], [path.join(saves, "sample.mcr"), block, "again.mcr", true]]),
    ...cardNames.flatMap((name) => ["1", "2", "4"].flatMap((block) =>
      [[path.join(saves, "sample.mcr"), block, name, false], [path.join(saves, "sample.mcr"), block, name, true]])),
    ...cardNames.flatMap((name) => [1, 4, 6, 7, 9].flatMap((block) =>
      [[path.join(cards, name), String(block), "formatted.mcr", false],
        [path.join(cards, name), String(block), "sample.mcr", false]])),
  ];
  for (const [sourcePath, block, targetName, replace] of copies) {
    const sourceName = path.basename(sourcePath);
    if (sourceName === targetName) continue;
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const targetFrom = fs.existsSync(path.join(cards, targetName)) ? path.join(cards, targetName)
      : path.join(saves, targetName);
    fs.copyFileSync(targetFrom, path.join(folder, targetName));
    fs.copyFileSync(sourcePath, path.join(folder, sourceName));
    const native = run(cardferry, ["copy", ...(replace ? ["--replace"] : []), sourceName, block, targetName], folder);
    const source = give(sourceName, sourcePath);
    const target = give(targetName, targetFrom);
    const before = Buffer.from(fs.readFileSync(targetFrom));
    const result = await answer(() => core._card_ferry_copy(source, Number(block), target, replace ? 1 : 0));
    const what = sourceName + " block " + block + " copied onto " + targetName + (replace ? " with --replace" : "");
    expectEqual(saidBy(result), said(native), what + ": what is said");
    const after = Buffer.from(core.HEAPU8.slice(core._card_ferry_file_bytes(target),
      core._card_ferry_file_bytes(target) + core._card_ferry_file_size(target)));
    expectEqual(after, fs.readFileSync(path.join(folder, targetName)), what + ": the target card kept by the module");
    if (native.status === 0) {
      expectEqual(result.name, targetName, what + ": the name");
      expectEqual(output(), fs.readFileSync(path.join(folder, targetName)), what + ": the bytes");
    }
    core.HEAPU8.set(before, core._card_ferry_replace_file(target, before.length));
    expectEqual((await answer(() => core._card_ferry_check(target))).text,
      run(cardferry, ["check", targetName], path.dirname(targetFrom)).out, what + ": the target set back");
    letGo();
    fs.rmSync(folder, { recursive: true, force: true });
  }

  for (const name of cardNames) {
    // Both saves put on the card, with cardferry's rules and words.
    for (const replace of [false, true]) {
      const folder = fs.mkdtempSync(path.join(work, "native-"));
      fs.copyFileSync(path.join(cards, name), path.join(folder, name));
      for (const file of saveFiles) fs.copyFileSync(path.join(saves, file), path.join(folder, file));
      const native = run(cardferry, ["import", ...(replace ? ["--replace"] : []), name, ...saveFiles], folder);
      const card = give(name);
      const list = core._malloc(4 * saveFiles.length);
      new Int32Array(core.HEAPU8.buffer, list, saveFiles.length)
        .set(saveFiles.map((file) => give(file, path.join(saves, file), card)));
      const result = await answer(() => core._card_ferry_import(card, list, saveFiles.length, replace ? 1 : 0));
      core._free(list);
      letGo();
      const what = "the saves added to " + name + (replace ? " with --replace" : "");
      expectEqual(saidBy(result), said(native), what + ": what is said");
      if (native.status === 0) {
        expectEqual(result.name, name, what + ": the name");
        expectEqual(output(), fs.readFileSync(path.join(folder, name)), what + ": the bytes");
      }
      fs.rmSync(folder, { recursive: true, force: true });
    }
    // One card given once, for its report, every conversion and every export.
    const card = give(name);
    const checked = await answer(() => core._card_ferry_check(card));
    expectEqual(checked.text, run(cardferry, ["check", name], cards).out, name + ": the report");
    expectEqual(checked.reports, JSON.parse(run(cardferry, ["check", "--json", name], cards).out),
      name + ": the report as JSON");
    const report = checked.reports[0];
    for (const format of formats) {
      const folder = fs.mkdtempSync(path.join(work, "native-"));
      fs.copyFileSync(path.join(cards, name), path.join(folder, name));
      const native = run(cardferry, ["convert", "--to", format, name], folder);
      const result = await answer(() => core._card_ferry_convert(card, cString(format)));
      const what = name + " to " + format;
      expectEqual(saidBy(result), said(native), what + ": what is said");
      if (native.status === 0) {
        const target = /-> (.*)\n$/.exec(native.out)[1];
        expectEqual(result.name, target, what + ": the name");
        expectEqual(output(), fs.readFileSync(path.join(folder, target)), what + ": the bytes");
      }
      fs.rmSync(folder, { recursive: true, force: true });
    }
    // Each save exported as a .mcs file and as the PS3's signed .psv file.
    for (const [save, layout, args] of report.saves.flatMap((save) =>
      [[save, "mcs", []], [save, "psv", ["--to", "psv"]]])) {
      const folder = fs.mkdtempSync(path.join(work, "native-"));
      fs.copyFileSync(path.join(cards, name), path.join(folder, name));
      const native = run(cardferry, ["export", name, String(save.first_block), ...args], folder);
      const result = await answer(() => core._card_ferry_export(card, save.first_block, cString(layout)));
      const what = name + " block " + save.first_block + " exported" + (layout === "psv" ? " as .psv" : "");
      expectEqual(saidBy(result), said(native), what + ": what is said");
      if (native.status === 0) {
        const target = / -> (.*)\n$/.exec(native.out)[1];
        expectEqual(result.name, target, what + ": the name");
        expectEqual(output(), fs.readFileSync(path.join(folder, target)), what + ": the bytes");
      }
      fs.rmSync(folder, { recursive: true, force: true });
    }
    letGo();
    // Each save deleted and each brought back, refusals and all, the card
    // changed in place as cardferry changes it.
    for (const save of report.saves) {
      for (const command of ["delete", "restore"]) {
        const folder = fs.mkdtempSync(path.join(work, "native-"));
        fs.copyFileSync(path.join(cards, name), path.join(folder, name));
        const native = run(cardferry, [command, name, String(save.first_block)], folder);
        const edited = give(name);
        const result = await answer(() => core["_card_ferry_" + command](edited, save.first_block));
        letGo();
        const what = name + " block " + save.first_block + ": " + command;
        expectEqual(saidBy(result), said(native), what + ": what is said");
        if (native.status === 0) {
          expectEqual(result.name, name, what + ": the name");
          expectEqual(output(), fs.readFileSync(path.join(folder, name)), what + ": the bytes");
        }
        fs.rmSync(folder, { recursive: true, force: true });
      }
    }
    // Each save's DexDrive comment written and cleared, and each save
    // renamed, refusals and all: a comment outside ASCII, a name in use
    // (another save's), a name of no region, a name outside ASCII.
    for (const save of report.saves) {
      const other = report.saves.find((o) => o !== save);
      const edits = [["comment", "Level 3, all stars"], ["comment", ""], ["comment", "caf\u00e9"],
        ["rename", save.name.slice(0, 12) + "RENAMED"], ["rename", "SLUS-00001"],
        ["rename", "BASLUS-0000\u00e9"], ...(other ? [["rename", other.name]] : [])];
      for (const [command, text] of edits) {
        const folder = fs.mkdtempSync(path.join(work, "native-"));
        fs.copyFileSync(path.join(cards, name), path.join(folder, name));
        const native = run(cardferry, [command, name, String(save.first_block), "--", text], folder);
        const edited = give(name);
        const textAt = cString(text);
        const result = await answer(() => core["_card_ferry_" + command](edited, save.first_block, textAt));
        core._free(textAt);
        letGo();
        const what = name + " block " + save.first_block + ": " + command + " " + JSON.stringify(text);
        expectEqual(saidBy(result), said(native), what + ": what is said");
        if (native.status === 0) {
          expectEqual(result.name, name, what + ": the name");
          expectEqual(output(), fs.readFileSync(path.join(folder, name)), what + ": the bytes");
        }
        fs.rmSync(folder, { recursive: true, force: true });
      }
    }
  }

  // Merge and split, of many files at once, against cardferry merge and
  // split in a folder of those files: the words, and every card written, by
  // name and byte for byte. Two cards with one save of a name whose bytes
  // differ (a changed icon flag) are refused, or both kept, or the later
  // one kept; every fixture at once is refused for its damaged cards.
  const allCards = fs.readdirSync(cards).sort();
  const healthy = ["raw.mcr", "vgs.mem", "sample.mcr", "psp.vmp", "dexdrive.gme", "zeroed.gme",
    "magazine.psx", "formatted.mcr"];
  const clash = ["raw.mcr", "damaged-IconFlagZero.mcr"];
  const options = { keepBoth: 1, replace: 2, dryRun: 4 };
  const flags = (n) => [...(n & options.keepBoth ? ["--keep-both"] : []),
    ...(n & options.replace ? ["--replace"] : []), ...(n & options.dryRun ? ["--dry-run"] : [])];
  // The files under a folder, by their paths inside it, '/' between parts.
  const filesUnder = (root, inside = "") => fs.readdirSync(path.join(root, inside), { withFileTypes: true })
    .flatMap((entry) => {
      const name = inside ? inside + "/" + entry.name : entry.name;
      return entry.isDirectory() ? filesUnder(root, name) : [name];
    }).sort();
  // The cards an answer hands over, by name.
  const cardsOf = (result) => {
    const handed = new Map();
    let at = 0;
    for (const file of result.files) {
      handed.set(file.name, lastOutput.subarray(at, at + file.size));
      at += file.size;
    }
    expectEqual(at, lastOutput.length, "the cards handed over fill the bytes");
    return handed;
  };
  const compareCards = (handed, root, names, what) => {
    expectEqual([...handed.keys()].sort(), names, what + ": the cards written");
    for (const name of names) {
      if (handed.has(name)) {
        expectEqual(Buffer.from(handed.get(name)), fs.readFileSync(path.join(root, name)), what + ": " + name);
      }
    }
  };
  // The files given, each once, and a list of their numbers in the order
  // of names (a name twice is its file twice); the view of the list is
  // made once every file is in, as giving one may grow the memory.
  const giveList = (names) => {
    for (const name of new Set(names)) give(name);
    const list = core._malloc(4 * names.length);
    new Int32Array(core.HEAPU8.buffer, list, names.length).set(names.map((name) => given.get(name)));
    return list;
  };
  const mergeCases = [
    { files: healthy, output: "all.gme", options: 0 },
    { files: ["sample.mcr", "raw.mcr", "sample.mcr"], output: "shared_card_1.mcd", options: options.dryRun },
    { files: clash, output: "all.mcr", options: 0 },
    { files: clash, output: "all.mcr", options: options.keepBoth },
    { files: clash, output: "all.mcr", options: options.replace },
    { files: allCards, output: "all.mcr", options: options.keepBoth },
    { files: [...healthy, ...clash, "sample.mcr"], output: "all.mem", options: options.keepBoth },
  ];
  for (const c of mergeCases) {
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    for (const name of new Set(c.files)) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
    const before = filesUnder(folder);
    const native = run(cardferry, ["merge", ...c.files, "-o", c.output, ...flags(c.options)], folder);
    const list = giveList(c.files);
    const result = await answer(() => core._card_ferry_merge(list, c.files.length, cString(c.output), c.options));
    core._free(list);
    letGo();
    const what = "merge of " + c.files.length + " files onto " + c.output + " " + flags(c.options).join(" ");
    expectEqual(saidBy(result), said(native), what + ": what is said");
    compareCards(cardsOf(result), folder, filesUnder(folder).filter((name) => !before.includes(name)), what);
    fs.rmSync(folder, { recursive: true, force: true });
  }
  const splitCases = [
    { files: ["sample.mcr", "raw.mcr"], options: 0 },
    { files: ["dexdrive.gme", "psp.vmp", "sample.mcr"], options: options.dryRun },
    { files: clash, options: 0 },
    { files: clash, options: options.keepBoth },
  ];
  // The PSP's layout is written once its cards are.
  const pspRefusal = table.find((f) => f.format === "vmp").refusal;
  for (const layout of ["plain", "duckstation", "memcard-pro", ...(pspRefusal ? [] : ["psp"])]) {
    for (const c of splitCases) {
      const folder = fs.mkdtempSync(path.join(work, "native-"));
      for (const name of c.files) fs.copyFileSync(path.join(cards, name), path.join(folder, name));
      fs.mkdirSync(path.join(folder, "per-game"));
      const native = run(cardferry, ["split", ...c.files, "--out-dir", "per-game", "--layout", layout,
        ...flags(c.options)], folder);
      const list = giveList(c.files);
      const result = await answer(() => core._card_ferry_split(list, c.files.length, cString(layout),
        cString("per-game"), c.options));
      core._free(list);
      letGo();
      const what = "split of " + c.files.join(", ") + " " + layout + " " + flags(c.options).join(" ");
      expectEqual(saidBy(result), said(native), what + ": what is said");
      compareCards(cardsOf(result), path.join(folder, "per-game"), filesUnder(path.join(folder, "per-game")), what);
      fs.rmSync(folder, { recursive: true, force: true });
    }
  }
  // While the PSP's cards are not written, neither is its layout.
  if (pspRefusal) {
    const list = giveList(["sample.mcr"]);
    const result = await answer(() => core._card_ferry_split(list, 1, cString("psp"), cString("per-game"), 0));
    core._free(list);
    letGo();
    expectEqual({ ok: result.ok, out: result.out, err: result.err, files: result.files },
      { ok: false, out: "", err: "cardferry: psp: " + pspRefusal + "\n", files: [] }, "split for the PSP");
  }
} catch (error) {
  failures.push("the test stopped: " + (error.stack || error));
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}

if (failures.length) {
  console.error(failures.length + " of " + checks + " checks failed:\n  " + failures.slice(0, 40).join("\n  "));
  process.exit(1);
}
console.log("module_test: all " + checks + " checks passed");
