// The page's script: a card manager over the WebAssembly module
// (card_ferry_web.cc). Each file a person opens or drops is given to the
// module once, which keeps it; a card is shown as the console shows it, its
// fifteen blocks as slots with the saves' icons over the blocks they take,
// and a single save as a save to put on a card. Every change (a save copied
// or moved from one card to another, put on, deleted, brought back, a blank
// card made) is one of cardferry's own card commands run by the module on
// its copy of the card, so that a saved card is byte for byte what the same
// cardferry commands make; this script keeps the history of those changes
// as the cards' bytes, sets them back for Undo and forward for Redo, and
// writes nothing until the person saves. Every sentence about a card and
// every refusal comes from the module; this script only lays them out, in
// the page's words where the page differs from a command line. It makes no
// request of its own and keeps nothing once the page is closed.
"use strict";

(function () {
  const $ = (selector, within = document) => within.querySelector(selector);
  const statusLine = $("#status");
  const notOpened = $("#not-opened");
  const cardsArea = $("#cards");
  const savesArea = $("#saves");
  const undoButton = $("#undo");
  const redoButton = $("#redo");
  const dragMoves = $("#drag-moves");

  // How long the page took, for bench/: the module's start after
  // navigation; each opening, from the files chosen to every one shown;
  // each copy or move, from the press (or the drop) to both cards shown
  // anew, and to the next frame drawn after it; each Save as, from the
  // press to the new file's bytes; the warm-up (below), once done
  // (milliseconds).
  const timings = { ready: null, opened: [], moves: [], movesPainted: [], conversions: [], warmUp: null };
  window.cardFerryTimings = timings;

  let core = null;
  let formats = { cards: [], saves: [] };
  let nextId = 1;
  const utf8 = new TextDecoder();
  const encoder = new TextEncoder();
  const cards = [];    // the open cards, in the page's order
  const singles = [];  // the single saves open
  // Every change since the page was opened: each { what, changes: [{ card,
  // before, after }] } with the cards' bytes, or { what, made: [card...] }
  // for a blank card made or the cards a merge made; the first `done` of
  // them are done.
  const history = { entries: [], done: 0 };

  // ---- The module ----

  // One thing done with the module at a time: a call that signs waits for
  // Web Crypto between its runs, and a second click meanwhile must not come
  // between them.
  let queue = Promise.resolve();
  function exclusive(task) {
    const done = queue.then(async () => {
      const focused = document.activeElement;
      const within = focused && focused.closest ? focused.closest(".card, #merge, #split") : null;
      try {
        return await task();
      } finally {
        keepFocus(focused, within);
      }
    });
    queue = done.catch((error) => { statusLine.textContent = "The page failed: " + error; });
    return done;
  }

  // The focus stays where the person was after a change; where that
  // control has gone (a Delete became nothing, a button can no longer be
  // pressed, a way on beside a refusal is done), it goes to the blocks of
  // its card, to Merge or Split where it was beside them, or to the next
  // control of the page's bar.
  function keepFocus(focused, within) {
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    if (!focused || focused === document.body) return;
    const usable = (e) => e && e.isConnected && !e.disabled && e.getClientRects().length > 0;
    if (usable(focused)) return focused.focus();
    const fallback = within && within.isConnected ? $(within.matches(".card") ? ".blocks" : "button", within)
      : [undoButton, redoButton, $("#open-card")].find(usable);
    if (fallback) fallback.focus();
  }

  // A call of the module (use gives its result), through the module's own
  // Web Crypto for the signatures of PSP / PS Vita cards and PS3 saves,
  // which answers only asynchronously: the call is run again until its
  // answers are there, and what its last run gave is read. Each run's
  // result is read and freed at once.
  function call(use) {
    return core.withCrypto(() => answer(use()));
  }

  // A result of the module's: its JSON, and the bytes that go with it
  // (copied out, so that the result can be freed at once).
  function answer(result) {
    try {
      const at = core._card_ferry_result_text(result);
      const json = JSON.parse(utf8.decode(
        core.HEAPU8.subarray(at, at + core._card_ferry_result_text_size(result))));
      const bytesAt = core._card_ferry_result_bytes(result);
      const bytes = core.HEAPU8.slice(bytesAt, bytesAt + core._card_ferry_result_bytes_size(result));
      return { json, bytes };
    } finally {
      core._card_ferry_free(result);
    }
  }

  // use(at) with the text as a C string at at, freed when what use gave
  // (a value, or a promise) is there.
  async function withText(text, use) {
    const bytes = encoder.encode(text + "\0");
    const at = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    try {
      return await use(at);
    } finally {
      core._free(at);
    }
  }

  // Gives the module a file ({ name, size, bytes }) to keep until it is
  // removed, in a folder of its own or beside the file numbered beside:
  // its number there, or else the module's answer of why it is too large.
  async function giveFile(file, beside) {
    const number = await withText(file.name, (name) => beside === undefined
      ? core._card_ferry_add_file(name, file.size)
      : core._card_ferry_add_file_beside(beside, name, file.size));
    if (number === 0) return withText(file.name, (name) => answer(core._card_ferry_too_large(name)).json);
    core.HEAPU8.set(file.bytes, core._card_ferry_file_bytes(number));
    return number;
  }

  function moduleBytes(file) {
    const at = core._card_ferry_file_bytes(file);
    return core.HEAPU8.slice(at, at + core._card_ferry_file_size(file));
  }

  function setModuleBytes(file, bytes) {
    core.HEAPU8.set(bytes, core._card_ferry_replace_file(file, bytes.length));
  }

  // Whether two files' bytes are the same, compared eight bytes at a time
  // where they can be.
  function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    const whole = a.length - a.length % 8;
    if (a.byteOffset % 8 === 0 && b.byteOffset % 8 === 0) {
      const a8 = new BigUint64Array(a.buffer, a.byteOffset, whole / 8);
      const b8 = new BigUint64Array(b.buffer, b.byteOffset, whole / 8);
      for (let i = 0; i < a8.length; ++i) if (a8[i] !== b8[i]) return false;
    } else {
      for (let i = 0; i < whole; ++i) if (a[i] !== b[i]) return false;
    }
    for (let i = whole; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // ---- Words ----

  // Full-width letters, digits and signs (FF01h-FF5Eh) and the ideographic
  // space as the plain ones they stand for, so that a title such as
  // "ＦＦ７／ＳＡＶＥ０１" reads as "FF7/SAVE01" where the page has little
  // room, and in fonts without Japanese; the exact title stays in the
  // details and the report.
  function plainTitle(title) {
    return title.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xFEE0))
      .replace(/\u3000/g, " ");
  }

  function titleOf(save) {
    return save.title !== null ? plainTitle(save.title) : save.name;
  }

  function element(tag, className, content) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  // A term and its value, in a group of their own where the list is laid
  // out in a row.
  function addTerm(list, term, value, className) {
    if (value === undefined || value === null || value === "") return;
    const dd = element("dd", className, value);
    const dt = element("dt", "", term);
    if (list.classList.contains("summary")) {
      const group = element("div");
      group.append(dt, dd);
      list.append(group);
    } else {
      list.append(dt, dd);
    }
    return dd;
  }

  // What a command said, beside what was pressed: its lines of what it
  // did, then each refusal in cardferry's words, without the command
  // line's "cardferry: FILE: " (the file is named only when it is not the
  // one the words are shown on), and the way on where there is one
  // (replace the save of that name: ways.replace; keep both of two
  // different saves of one name, or the later one: ways.keepBoth and
  // ways.keepLater, once after the refusals).
  function say(area, result, ownName, ways = {}) {
    area.replaceChildren();
    const lines = (result.out || "").split("\n").filter(Boolean);
    for (const line of lines) area.append(element("p", "done", line));
    for (const refusal of result.refusals || []) {
      const p = element("p", "refusal",
        (refusal.file && refusal.file !== ownName ? refusal.file + ": " : "") + refusal.text);
      area.append(p);
      if (refusal.replace && ways.replace) {
        const button = element("button", "replace", "Replace it");
        button.type = "button";
        button.addEventListener("click", () => exclusive(ways.replace));
        area.append(button);
      }
    }
    if (ways.keepBoth && (result.refusals || []).some((refusal) => refusal.keep_both)) {
      for (const [className, text, way] of [["keep-both", "Keep both", ways.keepBoth],
        ["keep-later", "Keep the later one", ways.keepLater]]) {
        const button = element("button", className, text);
        button.type = "button";
        button.addEventListener("click", () => exclusive(way));
        area.append(button);
      }
    }
  }

  function sayText(area, text, refusal = false) {
    area.replaceChildren(element("p", refusal ? "refusal" : "done", text));
  }

  // ---- Icons ----

  // The icons' frames take turns, as on the console's card menu: every
  // canvas drawn from a save's frames is in drawn until it leaves the page.
  let drawn = [];
  setInterval(() => {
    drawn = drawn.filter((icon) => icon.canvas.isConnected);
    for (const icon of drawn) {
      icon.frame = (icon.frame + 1) % icon.frames.length;
      icon.context.putImageData(icon.frames[icon.frame], 0, 0);
    }
  }, 250);

  // A save's frames as images, from its 16 x 16 RGBA frames side by side.
  function iconFrames(pixels, count) {
    const frames = [];
    for (let f = 0; f < count; ++f) {
      const image = new ImageData(16, 16);
      for (let y = 0; y < 16; ++y) {
        const row = (y * 16 * count + f * 16) * 4;
        image.data.set(pixels.subarray(row, row + 64), y * 64);
      }
      frames.push(image);
    }
    return frames;
  }

  function drawIcon(canvas, frames) {
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, 16, 16);
    drawn = drawn.filter((icon) => icon.canvas !== canvas);
    if (!frames || !frames.length) return;
    context.putImageData(frames[0], 0, 0);
    if (frames.length > 1) drawn.push({ canvas, context, frames, frame: 0 });
  }

  // ---- Reading files ----

  // A file larger than the module takes is not read at all; giveFile
  // refuses it by its size.
  function readFile(file) {
    const when = file.lastModified;
    if (file.size > core._card_ferry_largest_input()) {
      return Promise.resolve({ name: file.name, size: file.size, bytes: null, when });
    }
    return file.arrayBuffer().then((buffer) =>
      ({ name: file.name, size: buffer.byteLength, bytes: new Uint8Array(buffer), when }));
  }

  // The report on a file the module keeps, and each save's icon frames.
  async function checkFile(file) {
    const { json, bytes } = await call(() => core._card_ferry_check(file));
    const report = json.reports[0];
    report.check_text = json.text;
    let at = 0;
    for (const save of report.saves) {
      const size = 16 * 16 * 4 * save.icon_frames;
      save.frames = iconFrames(bytes.subarray(at, at + size), save.icon_frames);
      at += size;
    }
    return report;
  }

  // The name a card goes by on the page: its file's, and a number after it
  // when an open card has that name already.
  function labelFor(name) {
    const taken = new Set(cards.map((card) => card.label));
    if (!taken.has(name)) return name;
    let n = 2;
    while (taken.has(name + " (" + n + ")")) ++n;
    return name + " (" + n + ")";
  }

  // The card or save already open from this file: by the file itself
  // where the browser can tell (File System Access), else by its name and
  // bytes as they were read.
  async function openAlready(file, handle) {
    for (const open of [...cards, ...singles]) {
      if (handle && open.handle && await open.handle.isSameEntry(handle)) return open;
      if (open.name === file.name && sameBytes(open.diskBytes, file.bytes)) return open;
    }
    return null;
  }

  // Opens the files chosen or dropped: a card as a card, a single save as
  // a save to put on a card, anything else (a file too large, one of no
  // kind that cardferry reads) named with why beside the Open button.
  async function openFiles(fileList, handles = []) {
    if (!core) return;
    const chosenAt = performance.now();
    const files = await Promise.all(Array.from(fileList, readFile));
    const said = [];
    let focus = null;
    for (let i = 0; i < files.length; ++i) {
      await exclusive(async () => {
        const opened = await openFile(files[i], handles[i], said);
        if (opened && !focus) focus = opened;
      });
    }
    timings.opened.push(performance.now() - chosenAt);
    const open = cards.length;
    statusLine.textContent = [...said,
      open + (open === 1 ? " card" : " cards") + " open" +
      (singles.length ? ", " + singles.length + (singles.length === 1 ? " save" : " saves") : "") + "."]
      .join(" ");
    if (focus) $(focus.kind === "card" ? ".blocks" : ".save-name", focus.element).focus();
  }

  async function openFile(file, handle, said) {
    const already = file.bytes && await openAlready(file, handle);
    if (already) {
      said.push(file.name + " is open already.");
      return already;
    }
    const given = await giveFile(file);
    if (typeof given !== "number") {
      refuseFile(file.name, given.refusals[0].text);
      return null;
    }
    const report = await checkFile(given);
    if (report.save_format) return addSingle(file, given, report);
    if (report.container) return addCard(file, given, report, handle);
    // Neither a card nor a save: what the report found, and the report.
    core._card_ferry_remove_file(given);
    refuseFile(file.name, "not a memory card or a save that cardferry reads (" + report.kind + ", " +
      report.phrases.size + ").", report.check_text);
    return null;
  }

  function refuseFile(name, text, checkText) {
    const item = element("li", "refusal", name + ": " + text);
    if (checkText) {
      const details = element("details", "check-text");
      details.append(element("summary", "", "The report as cardferry check prints it"),
        element("pre", "", checkText));
      item.append(details);
    }
    const dismiss = element("button", "dismiss", "Dismiss");
    dismiss.type = "button";
    dismiss.setAttribute("aria-label", "Dismiss the message about " + name);
    dismiss.addEventListener("click", () => {
      item.remove();
      $("#open-card").focus();
    });
    item.append(dismiss);
    notOpened.append(item);
  }

  // ---- Cards ----

  function addCard(file, number, report, handle) {
    const id = nextId++;
    const section = $("#card-template").content.firstElementChild.cloneNode(true);
    const card = {
      kind: "card", id, name: file.name, label: labelFor(file.name), file: number, handle,
      diskBytes: file.bytes,            // the file as it was read, or last written
      // The card's bytes now, always the module's (the same array from one
      // change to the next, in the history too, so that an undo back to
      // what was saved is known without comparing them), and as last
      // saved (null: never).
      current: file.bytes,
      savedBytes: file.bytes,
      report, selected: 1, element: section,
    };
    section.id = "card-" + id;
    section.setAttribute("aria-labelledby", section.id + "-name");
    $(".card-name", section).id = section.id + "-name";
    for (const [control, label] of [[".save-as-format", ".save-as-label"], [".export-layout", ".export-label"],
      [".to-card", ".to-card-label"], [".rename-text", ".rename-label"], [".comment-text", ".comment-label"]]) {
      const input = $(control, section);
      input.id = section.id + "-" + control.slice(1);
      $(label, section).htmlFor = input.id;
    }
    const blocks = $(".blocks", section);
    for (let b = 1; b <= 15; ++b) {
      const slot = element("div", "slot");
      slot.id = section.id + "-block-" + b;
      slot.setAttribute("role", "option");
      slot.dataset.block = b;
      const canvas = element("canvas", "icon");
      canvas.width = canvas.height = 16;
      canvas.setAttribute("aria-hidden", "true");
      const top = element("span", "slot-top");
      top.append(element("span", "slot-number", String(b)), element("span", "slot-state"));
      slot.append(top, canvas, element("span", "slot-caption"));
      blocks.append(slot);
    }
    wireCard(card);
    cards.push(card);
    cardsArea.append(section);
    renderCard(card);
    updateCardChoices();
    warmUp(card);
    return card;
  }

  // The browser compiles each of the module's functions on its first call,
  // which made a person's first move take twice as long as the next. So
  // once a card with a save is open, a copy of one of its saves onto a
  // blank card of the module's own, its delete there and a check of that
  // card are made once while the page is idle; nobody sees that card, and
  // the person's card is only read.
  let warmed = false;
  function warmUp(card) {
    const save = card.report.saves.find((one) => !one.deleted);
    if (warmed || !save) return;
    warmed = true;
    const idle = window.requestIdleCallback || ((task) => setTimeout(task, 50));
    idle(() => exclusive(async () => {
      const start = performance.now();
      const { json, bytes } = await withText("mcr", (at) => call(() => core._card_ferry_new(at)));
      const scratch = await giveFile({ name: json.name, size: bytes.length, bytes });
      try {
        if ((await call(() => core._card_ferry_copy(card.file, save.first_block, scratch, 0))).json.ok) {
          await call(() => core._card_ferry_delete(scratch, 1));
        }
        await checkFile(scratch);
      } finally {
        core._card_ferry_remove_file(scratch);
      }
      timings.warmUp = performance.now() - start;
    }));
  }

  function wireCard(card) {
    const s = card.element;
    const on = (selector, type, handler) => $(selector, s).addEventListener(type, handler);
    on(".save", "click", () => exclusive(() => saveCard(card)));
    on(".save-as", "click", () => {
      const at = performance.now();
      exclusive(() => saveCardAs(card, at));
    });
    on(".close", "click", () => closeCard(card));
    on(".close-anyway", "click", () => closeCard(card, true));
    on(".keep-open", "click", () => {
      $(".confirm-close", s).hidden = true;
      $(".close", s).focus();
    });
    on(".export", "click", () => exclusive(() => exportSave(card)));
    on(".edit", "click", () => exclusive(() => editSave(card, $(".edit", s).dataset.edit)));
    for (const [selector, move] of [[".copy", false], [".move", true]]) {
      on(selector, "click", () => {
        const at = performance.now();
        exclusive(() => transfer(card, card.selectedSave.first_block, cardById($(".to-card", s).value), move, false,
          $(".details .messages", s), at));
      });
    }
    on(".to-card", "change", () => nameTransferButtons(card));
    on(".rename", "click", () => exclusive(() => editText(card, "rename", $(".rename-text", s).value)));
    on(".comment", "click", () => exclusive(() => editText(card, "comment", $(".comment-text", s).value)));
    // Enter in either field presses its button.
    for (const [field, button] of [[".rename-text", ".rename"], [".comment-text", ".comment"]]) {
      on(field, "keydown", (event) => {
        if (event.key === "Enter") $(button, s).click();
      });
    }

    // The slots: a click chooses a save, the arrows go from slot to slot
    // (the slots are five to a row), Delete deletes the save chosen.
    const blocks = $(".blocks", s);
    blocks.addEventListener("click", (event) => {
      const slot = event.target.closest(".slot");
      if (slot) choose(card, Number(slot.dataset.block));
      blocks.focus();
    });
    blocks.addEventListener("keydown", (event) => {
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -5, ArrowDown: 5, Home: -15, End: 15 };
      if (event.key in moves && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        choose(card, Math.min(15, Math.max(1, card.selected + moves[event.key])));
      } else if (event.key === "Delete" && card.selectedSave && !card.selectedSave.deleted) {
        event.preventDefault();
        exclusive(() => editSave(card, "delete"));
      }
    });

    // A save dragged from one card onto another: copied, or moved when the
    // page's choice says so or Shift is held at the drop.
    blocks.addEventListener("dragstart", (event) => {
      const slot = event.target.closest(".slot");
      const save = slot && saveInSlot(card, Number(slot.dataset.block));
      if (!save) return event.preventDefault();
      choose(card, Number(slot.dataset.block));
      event.dataTransfer.setData("application/x-card-ferry-save", JSON.stringify({ card: card.id,
        block: save.first_block }));
      event.dataTransfer.setData("text/plain", titleOf(save));
      event.dataTransfer.effectAllowed = "copyMove";
      dragged = { card, block: save.first_block, title: titleOf(save) };
      for (const b of save.blocks) blocks.children[b - 1]?.classList.add("picked");
    });
    blocks.addEventListener("dragend", () => {
      dragged = null;
      for (const slot of blocks.children) slot.classList.remove("picked");
      for (const c of cards) leave(c.element);
    });
    // The card takes what is dragged over it from elsewhere: dragenter and
    // dragover both say so (WebKit asks at each element entered).
    const over = (event) => {
      const types = Array.from(event.dataTransfer.types);
      const fromElsewhere = dragged ? dragged.card !== card : types.includes("application/x-card-ferry-save") ||
        types.includes("application/x-card-ferry-single") || types.includes("Files");
      if (!fromElsewhere) return;
      event.preventDefault();
      event.stopPropagation();
      const move = dragged && movesAsked(event);
      event.dataTransfer.dropEffect = move ? "move" : "copy";
      s.classList.add("drop-target");
      // What the drop will do, on the card it will do it to.
      const hint = $(".drop-here", s);
      hint.textContent = dragged ? (move ? "Drop to move \u201c" : "Drop to copy \u201c") + dragged.title +
        "\u201d here" : "Drop to put it on this card";
      hint.hidden = false;
    };
    s.addEventListener("dragenter", over);
    s.addEventListener("dragover", over);
    s.addEventListener("dragleave", (event) => {
      if (!s.contains(event.relatedTarget)) leave(s);
    });
    s.addEventListener("drop", (event) => {
      event.preventDefault();
      event.stopPropagation();
      leave(s);
      const at = performance.now();
      const data = event.dataTransfer;
      const save = data.getData("application/x-card-ferry-save");
      const single = data.getData("application/x-card-ferry-single");
      const area = $(".card-messages", s);
      if (save) {
        const from = JSON.parse(save);
        const source = cardById(from.card);
        if (source && source !== card) {
          exclusive(() => transfer(source, from.block, card, movesAsked(event), false, area, at));
        }
      } else if (single) {
        const found = singles.find((one) => one.id === Number(single));
        if (found) exclusive(() => putSave(found, card, false, area));
      } else if (data.files && data.files.length) {
        dropFilesOnCard(card, data.files);
      }
    });
  }

  let dragged = null;

  function leave(section) {
    section.classList.remove("drop-target");
    $(".drop-here", section).hidden = true;
  }

  // A drag moves when the page's choice says so, or Shift is held at the
  // drop: the event says so, or (WebKitGTK, where GTK takes the key) the
  // drag was narrowed from copy or move to a move.
  function movesAsked(event) {
    return dragMoves.checked || event.shiftKey || event.dataTransfer.effectAllowed === "move";
  }

  function cardById(id) {
    return cards.find((card) => card.id === Number(id)) || null;
  }

  // The save that shows in a block: a save in use there, else a deleted
  // save whose blocks it was.
  function saveInSlot(card, block) {
    let deleted = null;
    for (const save of card.report.saves) {
      if (!save.blocks.includes(block)) continue;
      if (!save.deleted) return save;
      deleted = deleted || save;
    }
    return deleted;
  }

  function choose(card, block) {
    card.selected = block;
    renderSlots(card);
    renderDetails(card);
  }

  function unsaved(card) {
    return card.current !== card.savedBytes;
  }

  // The card laid out anew from its report, with the focus where it was.
  function renderCard(card) {
    const s = card.element;
    const report = card.report;
    $(".card-name", s).textContent = card.label;
    const summary = $(".summary", s);
    summary.replaceChildren();
    addTerm(summary, "Kind", report.kind);
    addTerm(summary, "Size", report.phrases.size);
    addTerm(summary, "Directory", report.phrases.directory);
    addTerm(summary, "Blocks", report.phrases.blocks);
    addTerm(summary, "Signature", report.phrases.signature);
    addTerm(summary, "Verdict", report.phrases.verdict, report.healthy ? "" : "problem");
    const notes = $(".notes", s);
    notes.replaceChildren();
    if (report.notes.length) {
      const list = element("ul", "note-list");
      for (const note of report.notes) list.append(element("li", "note", "Note: " + note.text));
      notes.append(list);
    }
    // Many warnings (a damaged card) are folded away behind their count.
    const problems = $(".problems", s);
    problems.replaceChildren();
    if (report.problems.length) {
      const list = element("ul", "problem-list");
      for (const problem of report.problems) list.append(element("li", "problem", "Warning: " + problem.text));
      if (report.problems.length > 3) {
        const details = element("details", "problem-details");
        details.append(element("summary", "problem", report.problems.length + " warnings"), list);
        problems.append(details);
      } else {
        problems.append(list);
      }
    }
    $(".check-text pre", s).textContent = report.check_text;
    $(".blocks", s).setAttribute("aria-label", "The blocks of " + card.label);
    saveAsOptions(card);
    renderState(card);
    renderSlots(card);
    renderDetails(card);
  }

  // Whether the card has changes that are not saved, and its list of the
  // changes made since it was opened.
  function renderState(card) {
    const s = card.element;
    const changed = unsaved(card);
    const own = history.entries.slice(0, history.done).filter((entry) => touches(entry, card));
    $(".card-state", s).textContent = card.savedBytes === null ? "New, not saved yet."
      : changed ? "Changed, not saved: nothing is written until you press Save." : own.length ? "Saved." : "";
    s.classList.toggle("unsaved", changed);
    $(".save", s).disabled = !changed;
    $(".changes", s).hidden = own.length === 0;
    $(".changes-summary", s).textContent = "Changes since it was opened: " + own.length;
    $(".change-list", s).replaceChildren(...own.map((entry) => element("li", "", entry.what)));
  }

  function touches(entry, card) {
    return (entry.made || []).includes(card) || (entry.changes || []).some((change) => change.card === card);
  }

  function renderSlots(card) {
    const s = card.element;
    const chosen = saveInSlot(card, card.selected);
    const blocks = $(".blocks", s);
    blocks.setAttribute("aria-activedescendant", s.id + "-block-" + card.selected);
    for (const slot of blocks.children) {
      const block = Number(slot.dataset.block);
      const save = saveInSlot(card, block);
      const part = save ? save.blocks.indexOf(block) : -1;
      const state = !save ? "free" : save.deleted ? "deleted" : "used";
      slot.className = "slot " + state + (part > 0 ? " continued" : "") +
        (save && save === chosen ? " in-chosen" : "") + (block === card.selected ? " chosen" : "");
      slot.setAttribute("aria-selected", String(block === card.selected));
      slot.draggable = !!save;
      const caption = $(".slot-caption", slot);
      const canvas = $("canvas", slot);
      $(".slot-state", slot).textContent = save && save.deleted ? "Deleted" : "";
      if (!save) {
        caption.textContent = "Free";
        drawIcon(canvas, null);
        slot.setAttribute("aria-label", "Block " + block + ": free");
        slot.removeAttribute("title");
        continue;
      }
      const title = titleOf(save);
      caption.textContent = part > 0 ? "(" + (part + 1) + " of " + save.block_count + ")" : title;
      drawIcon(canvas, save.frames);
      slot.setAttribute("aria-label", "Block " + block + ": " + title + ", " + save.state_text +
        (save.block_count > 1 ? ", block " + (part + 1) + " of " + save.block_count : ""));
      slot.title = title;
    }
  }

  // The chosen save's details and what can be done with it.
  function renderDetails(card) {
    const s = card.element;
    const save = saveInSlot(card, card.selected);
    card.selectedSave = save;
    const fields = $(".details .detail-fields", s);
    fields.replaceChildren();
    const icon = $(".detail-icon", s);
    $(".save-actions", s).hidden = !save;
    if (!save) {
      $(".detail-title", s).textContent = "Block " + card.selected + ": free";
      icon.hidden = true;
      drawIcon(icon, null);
      return;
    }
    const title = $(".detail-title", s);
    title.textContent = save.title !== null ? save.title : "(no title frame)";
    // Japanese fonts for a title of Japanese characters.
    title.lang = /[^\x00-\x7f]/.test(title.textContent) ? "ja" : "";
    icon.hidden = save.icon_frames === 0;
    icon.setAttribute("aria-label", "The icon of " + titleOf(save));
    drawIcon(icon, save.frames);
    addTerm(fields, "Blocks", save.block_list);
    addTerm(fields, "Product code", save.product_code);
    addTerm(fields, "Region", save.region || save.region_code);
    addTerm(fields, "Name", save.name);
    addTerm(fields, "State", save.state_text);
    if (save.pocketstation) addTerm(fields, "Program", "PocketStation");
    const comment = card.report.notes.find((note) => note.kind === "comment" && note.block === save.first_block);
    // 'DexDrive comment on block 4: "TEXT".', the comment between the quotes.
    const commentText = comment ? comment.text.slice(comment.text.indexOf(": \"") + 3, -2) : "";
    addTerm(fields, "DexDrive comment", commentText);
    const warnings = card.report.problems.filter((problem) =>
      problem.blocks.some((block) => save.blocks.includes(block)));
    for (const warning of warnings) addTerm(fields, "Warning", warning.text, "problem");

    const edit = $(".edit", s);
    edit.dataset.edit = !save.deleted ? "delete" : save.restorable ? "restore" : "";
    edit.textContent = !save.deleted ? "Delete" : "Restore";
    edit.hidden = !edit.dataset.edit;
    const others = cards.filter((other) => other !== card);
    $(".transfer-group", s).hidden = others.length === 0;
    $(".export-group", s).hidden = false;
    // The comment and the name, where the module edits them.
    const rename = $(".rename-group", s);
    rename.hidden = !edits.rename;
    if (edits.rename) $(".rename-text", s).value = save.name;
    $(".comment-group", s).hidden = !edits.comment || card.report.container !== "dexdrive";
    if (edits.comment) $(".comment-text", s).value = commentText;
    nameTransferButtons(card);
  }

  // Copy and Move say which card they go to.
  function nameTransferButtons(card) {
    const s = card.element;
    const to = cardById($(".to-card", s).value);
    for (const [selector, verb] of [[".copy", "Copy"], [".move", "Move"]]) {
      const button = $(selector, s);
      button.disabled = !to || !card.selectedSave;
      if (to) button.setAttribute("aria-label", verb + " to " + to.label);
    }
  }

  // The other open cards, in each card's choice of where to copy or move.
  function updateCardChoices() {
    for (const card of cards) {
      cardOptions($(".to-card", card.element), cards.filter((other) => other !== card));
      renderDetails(card);
    }
    for (const single of singles) putOptions(single);
    renderGather();
  }

  // The cards among as the options of a select, the one chosen kept where
  // it is still there.
  function cardOptions(select, among = cards) {
    const kept = cardById(select.value);
    select.replaceChildren(...among.map((card) => {
      const option = element("option", "", card.label);
      option.value = card.id;
      return option;
    }));
    if (among.includes(kept)) select.value = kept.id;
  }

  // The formats a card can be saved as: every writable one, the first
  // chosen that is not its own (Save writes that; Save as in it signs a
  // PSP / PS Vita card anew, or writes a new DexDrive header).
  function saveAsOptions(card) {
    const select = $(".save-as-format", card.element);
    if (select.options.length) return;
    const own = ownFormat(card);
    addFormatOptions(select);
    const other = Array.from(select.options).find((option) => option.value !== own);
    if (other) select.value = other.value;
  }

  // Every format that cardferry writes, as options of the select.
  function addFormatOptions(select) {
    for (const format of formats.cards) {
      if (format.refusal) continue;
      const option = element("option", "", format.name + " (." + format.format + ")");
      option.value = format.format;
      select.append(option);
    }
  }

  // The card's own format: its extension among its container's formats.
  function ownFormat(card) {
    const dot = card.name.lastIndexOf(".");
    const extension = dot < 0 ? "" : card.name.slice(dot + 1).toLowerCase();
    const of = { raw: (f) => f.header === "none", vgs: (f) => f.format === "mem" || f.format === "vgs",
      dexdrive: (f) => f.format === "gme", psp: (f) => f.format === "vmp" }[card.report.container];
    const mine = formats.cards.filter((f) => of && of(f));
    return (mine.find((f) => f.format === extension) || (card.report.container === "raw" ? {} : mine[0]) || {})
      .format;
  }

  // ---- Changes ----

  // Runs a change of the cards given (act gives the module's answer); when
  // it worked, their bytes before and after go into the history, and they
  // are shown anew, each with the block that pick (if any) chooses from its
  // new report. A change that failed has written nothing.
  async function change(what, changed, act, pick = () => null) {
    const result = await act();
    if (!result.ok) return result;
    const changes = changed.map((card) => ({ card, before: card.current, after: moduleBytes(card.file) }));
    for (const { card, after } of changes) card.current = after;
    record({ what: typeof what === "function" ? what() : what, changes });
    await Promise.all(changed.map((card) => refresh(card, (report) => pick(card, report))));
    return result;
  }

  // The block where a save of that name is in use on a card, by its report.
  function blockOfName(report, name) {
    const found = report.saves.find((one) => !one.deleted && one.name === name);
    return found ? found.first_block : null;
  }

  function record(entry) {
    // What was undone and not done again is dropped, and so are the cards
    // it made.
    for (const dropped of history.entries.splice(history.done)) {
      for (const card of dropped.made || []) if (!cards.includes(card)) core._card_ferry_remove_file(card.file);
    }
    history.entries.push(entry);
    history.done = history.entries.length;
    renderHistory();
  }

  async function refresh(card, pick = () => null) {
    card.report = await checkFile(card.file);
    card.selected = pick(card.report) || card.selected;
    if (cards.includes(card)) renderCard(card);
  }

  function renderHistory() {
    const last = history.entries[history.done - 1];
    const next = history.entries[history.done];
    undoButton.disabled = !last;
    redoButton.disabled = !next;
    undoButton.setAttribute("aria-label", last ? "Undo: " + last.what : "Undo");
    redoButton.setAttribute("aria-label", next ? "Redo: " + next.what : "Redo");
    undoButton.title = last ? "Undo: " + last.what + " (Ctrl+Z)" : "Nothing to undo";
    redoButton.title = next ? "Redo: " + next.what + " (Ctrl+Shift+Z, Ctrl+Y)" : "Nothing to redo";
    for (const card of cards) renderState(card);
  }

  // Undo sets the cards of the last change back to their bytes before it
  // (the cards it made are taken off the page), Redo forward again.
  async function step(back) {
    const entry = back ? history.entries[history.done - 1] : history.entries[history.done];
    if (!entry) return;
    history.done += back ? -1 : 1;
    for (const card of entry.made || []) {
      if (back) removeCard(card); else showCard(card);
    }
    for (const { card, before, after } of entry.changes || []) {
      card.current = back ? before : after;
      setModuleBytes(card.file, card.current);
      await refresh(card);
    }
    renderHistory();
    statusLine.textContent = (back ? "Undone: " : "Done again: ") + entry.what;
  }

  function saveWords(save) {
    return "\"" + titleOf(save) + "\"";
  }

  // A save copied from one open card onto another, as cardferry copy
  // copies it; moved: copied, then deleted from the first card as
  // cardferry delete deletes it, both one change. area is where its words
  // go, beside what was pressed (the target card, for a drop).
  async function transfer(from, block, to, move, replace, area, at = performance.now()) {
    if (!to || !cards.includes(from) || !cards.includes(to)) return;
    const save = from.report.saves.find((one) => one.first_block === block);
    const what = (move ? "Moved " : "Copied ") + saveWords(save) + " from " + from.label + " to " + to.label;
    const result = await change(what, move ? [to, from] : [to], async () => {
      const targetBefore = to.current;
      const copied = (await call(() => core._card_ferry_copy(from.file, block, to.file, replace ? 1 : 0))).json;
      if (!move || !copied.ok) return copied;
      const deleted = (await call(() => core._card_ferry_delete(from.file, block))).json;
      if (deleted.ok) return { ...deleted, out: copied.out + deleted.out };
      // The save could not be taken off the first card: the copy is taken back.
      setModuleBytes(to.file, targetBefore);
      return deleted;
    // The save is chosen where it now is, on the card it went to.
    }, (card, report) => card === to ? blockOfName(report, save.name) : null);
    say(area, result, area.closest(".card") === to.element ? to.name : from.name,
      { replace: () => transfer(from, block, to, move, true, area, performance.now()) });
    if (result.ok) {
      timings.moves.push(performance.now() - at);
      requestAnimationFrame(() => timings.movesPainted.push(performance.now() - at));
    }
  }

  async function editSave(card, edit) {
    const save = card.selectedSave;
    if (!save || !edit) return;
    const what = (edit === "delete" ? "Deleted " : "Restored ") + saveWords(save) + " on " + card.label;
    const result = await change(what, [card], async () => (await call(() => edit === "delete"
      ? core._card_ferry_delete(card.file, save.first_block)
      : core._card_ferry_restore(card.file, save.first_block))).json);
    say($(".details .messages", card.element), result, card.name);
  }

  // cardferry rename and comment, where the module has them: the module's
  // card_ferry_rename(card, block, name) and card_ferry_comment(card,
  // block, text), each answering as delete does.
  const edits = { rename: null, comment: null };

  async function editText(card, edit, text) {
    const save = card.selectedSave;
    if (!save || !edits[edit]) return;
    const what = (edit === "rename" ? "Renamed " + saveWords(save) + " " + JSON.stringify(text)
      : "Set the comment of " + saveWords(save)) + " on " + card.label;
    const result = await change(what, [card], () => withText(text,
      async (at) => (await call(() => edits[edit](card.file, save.first_block, at))).json));
    say($(".details .messages", card.element), result, card.name);
  }

  // A single save put on a card, as cardferry import puts it: the save is
  // given to the module beside the card for the import, and let go after.
  async function putSave(single, card, replace, area) {
    const what = "Put " + saveWords(single.report.saves[0] || { title: null, name: single.name }) +
      " from " + single.name + " on " + card.label;
    const result = await change(what, [card], async () => {
      const number = await giveFile(single, card.file);
      try {
        return await withList([number], async (list) =>
          (await call(() => core._card_ferry_import(card.file, list, 1, replace ? 1 : 0))).json);
      } finally {
        core._card_ferry_remove_file(number);
      }
    }, (_, report) => single.report.saves[0] ? blockOfName(report, single.report.saves[0].name) : null);
    say(area, result, area.closest(".card") ? card.name : single.name,
      { replace: () => putSave(single, card, true, area) });
  }

  async function withList(numbers, use) {
    const list = core._malloc(4 * Math.max(numbers.length, 1));
    try {
      new Int32Array(core.HEAPU8.buffer, list, numbers.length).set(numbers);
      return await use(list);
    } finally {
      core._free(list);
    }
  }

  // Files dropped onto a card: the single saves among them are put on it,
  // the cards opened.
  async function dropFilesOnCard(card, fileList) {
    const files = await Promise.all(Array.from(fileList, readFile));
    const others = [];
    for (const file of files) {
      await exclusive(async () => {
        const given = await giveFile(file);
        if (typeof given !== "number") return refuseFile(file.name, given.refusals[0].text);
        const report = await checkFile(given);
        core._card_ferry_remove_file(given);
        if (!report.save_format) return others.push(file);
        await putSave({ ...file, report }, card, false, $(".card-messages", card.element));
      });
    }
    if (others.length) openFiles(others.map((file) => new File([file.bytes], file.name)));
  }

  async function exportSave(card) {
    const save = card.selectedSave;
    const layout = $(".export-layout", card.element).value;
    const { json, bytes } = await withText(layout,
      (at) => call(() => core._card_ferry_export(card.file, save.first_block, at)));
    say($(".details .messages", card.element), json, card.name);
    if (json.ok) download(json.name, bytes);
  }

  // ---- Saving ----

  function download(name, bytes) {
    // Only the file's own name: the module may put a folder in front of
    // names that were given twice.
    const fileName = name.slice(name.lastIndexOf("/") + 1);
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // Save: the card in its own container, back into the file it was opened
  // from where the browser lets the page write it (File System Access), but
  // only if that file is still what the page read (another program, an
  // emulator, may have written it meanwhile: then nothing is written);
  // elsewhere as a download under its own name.
  async function saveCard(card) {
    const area = $(".card-messages", card.element);
    const bytes = card.current;
    if (!card.handle) {
      download(card.name, bytes);
      card.savedBytes = bytes;
      renderState(card);
      sayText(area, "Saved as the download " + card.name + (window.showOpenFilePicker
        ? " (only a card opened with Open is written back into its file)." : "."));
      return;
    }
    const keep = () => {
      const button = element("button", "download", "Download it instead");
      button.type = "button";
      button.addEventListener("click", () => {
        download(card.name, bytes);
        card.savedBytes = bytes;
        renderState(card);
        sayText(area, "Saved as the download " + card.name + "; " + card.name + " itself was not written.");
      });
      area.append(button);
    };
    let writable = null;
    try {
      if (await card.handle.queryPermission({ mode: "readwrite" }) !== "granted" &&
          await card.handle.requestPermission({ mode: "readwrite" }) !== "granted") {
        sayText(area, "The browser was not allowed to write " + card.name + "; nothing was written.", true);
        return keep();
      }
      const now = new Uint8Array(await (await card.handle.getFile()).arrayBuffer());
      if (!sameBytes(now, card.diskBytes)) {
        sayText(area, card.name + " changed on the disk since the page read it (another program wrote it); " +
          "nothing was written. Open it again to see it as it is now.", true);
        return keep();
      }
      writable = await card.handle.createWritable();
      await writable.write(bytes);
      await writable.close();
    } catch (error) {
      if (writable) await writable.abort().catch(() => {});
      sayText(area, card.name + " could not be written: " + error.message + " Nothing was written.", true);
      return keep();
    }
    card.diskBytes = bytes;
    card.savedBytes = bytes;
    renderState(card);
    sayText(area, "Saved: " + card.name + " written.");
  }

  async function saveCardAs(card, pressed) {
    const format = $(".save-as-format", card.element).value;
    const { json, bytes } = await withText(format, (at) => call(() => core._card_ferry_convert(card.file, at)));
    timings.conversions.push(performance.now() - pressed);
    say($(".card-messages", card.element), json, card.name);
    if (json.ok) download(json.name, bytes);
  }

  // Closing a card that has changes not saved asks first, on the card.
  function closeCard(card, anyway = false) {
    const s = card.element;
    if (!anyway && unsaved(card)) {
      $(".confirm-text", s).textContent = card.label + " has changes that are not saved. Close it, and lose them?";
      $(".confirm-close", s).hidden = false;
      $(".keep-open", s).focus();
      return;
    }
    $(".confirm-close", s).hidden = true;
    const at = cards.indexOf(card);
    removeCard(card);
    // Its changes leave the history; a change that was of two cards stays
    // as the other's.
    history.entries = history.entries.filter((entry, i) => {
      if (entry.changes) entry.changes = entry.changes.filter((one) => one.card !== card);
      if (entry.made) entry.made = entry.made.filter((one) => one !== card);
      const keep = (entry.made || entry.changes).length > 0;
      if (!keep && i < history.done) --history.done;
      return keep;
    });
    core._card_ferry_remove_file(card.file);
    renderHistory();
    statusLine.textContent = card.label + " closed. " + cards.length + (cards.length === 1 ? " card" : " cards") + " open.";
    const next = cards[Math.min(at, cards.length - 1)];
    (next ? $(".card-name", next.element) : $("#open-card")).focus();
  }

  function removeCard(card) {
    const at = cards.indexOf(card);
    if (at < 0) return;
    cards.splice(at, 1);
    card.element.remove();
    updateCardChoices();
  }

  function showCard(card) {
    if (cards.includes(card)) return;
    cards.push(card);
    cardsArea.append(card.element);
    renderCard(card);
    updateCardChoices();
  }

  // A blank card, as cardferry new makes one, opened on the page as a new
  // card: a change, so that Undo takes it back.
  async function newCard() {
    const format = $("#new-format").value;
    const { json, bytes } = await withText(format, (at) => call(() => core._card_ferry_new(at)));
    if (!json.ok) return sayText(statusLine, json.refusals.map((r) => r.text).join(" "), true);
    const card = await addNewCard(json.name, bytes);
    record({ what: "Made the blank card " + card.label, made: [card] });
    statusLine.textContent = "Made the blank card " + card.label + ": " + json.out.trim();
    $(".card-name", card.element).focus();
  }

  // A card made on the page (blank, or by a merge), opened as a new card
  // that has never been saved.
  async function addNewCard(name, bytes) {
    const file = { name, size: bytes.length, bytes };
    const number = await giveFile(file);
    const card = addCard(file, number, await checkFile(number));
    card.savedBytes = null;
    card.diskBytes = null;
    return card;
  }

  // ---- Single saves ----

  function addSingle(file, number, report) {
    const item = $("#save-template").content.firstElementChild.cloneNode(true);
    const single = { kind: "save", id: nextId++, name: file.name, size: file.size, bytes: file.bytes,
      diskBytes: file.bytes, report, element: item };
    item.id = "save-" + single.id;
    const save = report.saves[0];
    $(".save-name", item).textContent = file.name;
    const icon = $("canvas", item);
    icon.hidden = !save || save.icon_frames === 0;
    if (save) {
      icon.setAttribute("aria-label", "The icon of " + titleOf(save));
      drawIcon(icon, save.frames);
    }
    const fields = $(".detail-fields", item);
    addTerm(fields, "Kind", report.kind);
    if (save) {
      addTerm(fields, "Title", save.title).lang = "ja";
      addTerm(fields, "Blocks", String(save.block_count));
      addTerm(fields, "Product code", save.product_code);
      addTerm(fields, "Region", save.region || save.region_code);
      addTerm(fields, "Name", save.name);
    }
    for (const note of report.notes) addTerm(fields, "Note", note.text);
    for (const problem of report.problems) addTerm(fields, "Warning", problem.text, "problem");
    addTerm(fields, "Verdict", report.phrases.verdict, report.healthy ? "" : "problem");
    $(".check-text pre", item).textContent = report.check_text;
    const select = $(".put-to", item);
    select.id = item.id + "-to";
    $(".put-label", item).htmlFor = select.id;
    $(".put", item).addEventListener("click",
      () => exclusive(() => putSave(single, cardById(select.value), false, $(".messages", item))));
    $(".forget", item).setAttribute("aria-label", "Close " + file.name);
    $(".forget", item).addEventListener("click", () => {
      singles.splice(singles.indexOf(single), 1);
      item.remove();
      savesArea.hidden = singles.length === 0;
      renderGather();
      (singles[0] ? $(".save-name", singles[0].element) : $("#open-card")).focus();
    });
    // Its head is what is picked up to drag it onto a card (a button inside
    // a draggable element is not pressed in every browser).
    const head = $(".save-head", item);
    head.draggable = true;
    head.addEventListener("dragstart", (event) => {
      event.dataTransfer.setData("application/x-card-ferry-single", String(single.id));
      event.dataTransfer.effectAllowed = "copy";
    });
    $(".save-name", item).tabIndex = -1;
    // The module need not keep it: it is given anew beside a card to put it there.
    core._card_ferry_remove_file(number);
    singles.push(single);
    $(".save-files", savesArea).append(item);
    savesArea.hidden = false;
    putOptions(single);
    renderGather();
    return single;
  }

  function putOptions(single) {
    cardOptions($(".put-to", single.element));
    $(".put", single.element).disabled = cards.length === 0;
  }

  // ---- Merge and split ----

  // cardferry merge and split over the files open: the section is shown
  // once a file is, with every card and single save to tick, in the order
  // the page shows them, for a merge or a split of those ticked.
  const gather = $("#gather");
  const leftOut = new Set();  // the ids of the files not ticked for a merge or a split
  let split = null;           // the cards the last split made: { files: [{ name, bytes }] }

  function renderGather() {
    const open = [...cards, ...singles];
    gather.hidden = open.length === 0;
    $(".gather-files ul", gather).replaceChildren(...open.map((one) => {
      const item = element("li");
      const box = element("input");
      box.type = "checkbox";
      box.id = "gather-file-" + one.id;
      box.checked = !leftOut.has(one.id);
      box.addEventListener("change", () => {
        if (box.checked) leftOut.delete(one.id); else leftOut.add(one.id);
        renderGatherButtons();
      });
      const label = element("label", "", one.label || one.name);
      label.htmlFor = box.id;
      item.append(box, " ", label);
      return item;
    }));
    renderGatherButtons();
  }

  // The files ticked, in the page's order.
  function chosenFiles() {
    return [...cards, ...singles].filter((one) => !leftOut.has(one.id));
  }

  function filesText(count) {
    return count + (count === 1 ? " file" : " files");
  }

  function mergeOutput() {
    return $("#merge-name").value.trim() + "." + $("#merge-format").value;
  }

  function renderGatherButtons() {
    const chosen = chosenFiles();
    const merge = $("#merge-button");
    merge.disabled = chosen.length === 0 || !$("#merge-name").value.trim();
    merge.setAttribute("aria-label", "Merge " + filesText(chosen.length) + " onto " + mergeOutput());
    const split = $("#split-button");
    split.disabled = chosen.length === 0;
    split.setAttribute("aria-label", "Split " + filesText(chosen.length) + " into per-game cards");
  }

  // Runs use(list, count) over the module's numbers of the files: a card's
  // own, and a single save given to the module for this call alone.
  async function withFiles(chosen, use) {
    const given = [];
    try {
      for (const one of chosen) if (one.kind === "save") given.push(await giveFile(one));
      let next = 0;
      const numbers = chosen.map((one) => one.kind === "card" ? one.file : given[next++]);
      return await withList(numbers, (list) => use(list, numbers.length));
    } finally {
      for (const number of given) core._card_ferry_remove_file(number);
    }
  }

  const kKeepBoth = 1, kKeepLater = 2, kDryRun = 4;

  // The cards a merge or a split made: each file's name and bytes.
  function madeFiles(json, bytes) {
    let at = 0;
    return json.files.map((file) => ({ name: file.name, bytes: bytes.slice(at, at += file.size) }));
  }

  // The ticked files onto as few cards as they need, as cardferry merge
  // puts them; the cards made open on the page as new cards, one change
  // that Undo takes back. The single saves are given to the module for the
  // merge alone.
  async function mergeFiles(options) {
    const area = $("#merge-messages");
    const chosen = chosenFiles();
    if (!chosen.length) return;
    const dry = $("#merge-dry-run").checked;
    const { json, bytes } = await withFiles(chosen, (list, count) => withText(mergeOutput(), (output) =>
      call(() => core._card_ferry_merge(list, count, output, options | (dry ? kDryRun : 0)))));
    say(area, json, null, { keepBoth: () => mergeFiles(kKeepBoth), keepLater: () => mergeFiles(kKeepLater) });
    if (!json.ok || dry) return;
    const made = [];
    for (const file of madeFiles(json, bytes)) made.push(await addNewCard(file.name, file.bytes));
    const names = made.map((card) => card.label).join(", ");
    record({ what: "Merged " + filesText(chosen.length) + " onto " + names, made });
    area.append(element("p", "done", "Opened on the page: " + names + "; Save downloads " +
      (made.length === 1 ? "it." : "each.")));
  }

  // The cards split writes are named inside a folder: the layout's name,
  // unless a file given has that name.
  function splitFolder(chosen, layout) {
    return chosen.some((one) => one.name === layout) ? layout + "-cards" : layout;
  }

  // The saves of the files ticked onto a card per game, as cardferry split
  // puts them; each card offered as a download, all of them as one .zip,
  // and where the browser lets a page write into a folder (File System
  // Access), all of them into one.
  async function splitFiles(options) {
    const chosen = chosenFiles();
    if (!chosen.length) return;
    const layout = $("#split-layout").value;
    const dry = $("#split-dry-run").checked;
    const folder = splitFolder(chosen, layout);
    const { json, bytes } = await withFiles(chosen, (list, count) => withText(layout, (named) =>
      withText(folder, (at) => call(() => core._card_ferry_split(list, count, named, at, options | (dry ? kDryRun : 0))))));
    say($("#split-messages"), json, chosen.length === 1 ? chosen[0].name : null,
      { keepBoth: () => splitFiles(kKeepBoth), keepLater: () => splitFiles(kKeepLater) });
    split = json.ok && !dry ? { files: madeFiles(json, bytes), zip: zipName(chosen, folder, layout) } : null;
    renderSplit();
  }

  // The .zip of a split's cards: of one file, its name without its
  // extension and the layout ("epsxe000-memcard-pro.zip"); of more, the
  // split's folder ("memcard-pro.zip").
  function zipName(chosen, folder, layout) {
    if (chosen.length !== 1) return folder + ".zip";
    const name = chosen[0].name;
    const dot = name.lastIndexOf(".");
    return (dot > 0 ? name.slice(0, dot) : name) + "-" + layout + ".zip";
  }

  // A download keeps no folder: a card in one is downloaded under its own
  // name, with its folder's name and "_" before it where the name does
  // not begin with the folder's (the PSP's SLUS00067/SCEVMC0.VMP).
  function flatName(name) {
    const parts = name.split("/");
    const file = parts.pop();
    return parts.length && !file.startsWith(parts[parts.length - 1]) ? parts.join("_") + "_" + file : file;
  }

  function renderSplit() {
    const area = $("#split-cards");
    area.hidden = !split;
    $("#folder-messages").replaceChildren();
    if (!split) return;
    const inFolders = split.files.some((file) => file.name.includes("/"));
    const folders = !!window.showDirectoryPicker;
    const how = $(".split-how", area);
    how.textContent = (inFolders ? "The .zip keeps the folders. A card downloaded alone has none: its folder's name " +
      "and \u201c_\u201d go before its own where that does not begin with the folder's. " : "") +
      (folders ? "Write them into a folder writes them all into the folder you choose" +
        (inFolders ? ", each in its own folder there." : ".") : "");
    how.hidden = !how.textContent;
    $(".folder-group", area).hidden = !folders;
    $("#split-zip", area).textContent = "Download all as " + split.zip;
    $(".split-files", area).replaceChildren(...split.files.map((file) => {
      const item = element("li");
      const name = flatName(file.name);
      if (name !== file.name) item.append(element("span", "split-path", file.name), " ");
      const button = element("button", "download-card", "Download " + name);
      button.type = "button";
      button.addEventListener("click", () => download(name, file.bytes));
      item.append(button);
      return item;
    }));
  }

  // The split's cards as one .zip file, each at its path (the folders of a
  // layout that keeps a game's cards in a folder of its own kept): where
  // the page cannot write into a folder, one download that unpacks to the
  // very files cardferry split writes. The cards are stored as they are,
  // not compressed, with their CRC-32s; the folders get entries of their
  // own, before their cards, for the programs that make no folder
  // otherwise.
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function zipFile(files, when = new Date()) {
    const entries = [];
    const folders = new Set();
    for (const file of files) {
      const parts = file.name.split("/");
      for (let n = 1; n < parts.length; ++n) {
        const folder = parts.slice(0, n).join("/") + "/";
        if (!folders.has(folder)) {
          folders.add(folder);
          entries.push({ name: folder, bytes: new Uint8Array(0), folder: true });
        }
      }
      entries.push({ name: file.name, bytes: file.bytes, folder: false });
    }
    // The time in the form the format keeps it: MS-DOS's local date and
    // time, to two seconds, from 1980.
    const year = Math.max(when.getFullYear(), 1980);
    const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
    const date = ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
    const parts = [];
    const directory = [];
    let at = 0;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32(entry.bytes);
      // Version 2.0 needed (folders), bit 11: the name is UTF-8; method 0:
      // stored.
      const common = (view, from) => {
        view.setUint16(from, 20, true);
        view.setUint16(from + 2, 0x0800, true);
        view.setUint16(from + 4, 0, true);
        view.setUint16(from + 6, time, true);
        view.setUint16(from + 8, date, true);
        view.setUint32(from + 10, crc, true);
        view.setUint32(from + 14, entry.bytes.length, true);
        view.setUint32(from + 18, entry.bytes.length, true);
        view.setUint16(from + 22, name.length, true);
      };
      const local = new Uint8Array(30 + name.length);
      const localView = new DataView(local.buffer);
      localView.setUint32(0, 0x04034b50, true);
      common(localView, 4);
      local.set(name, 30);
      const central = new Uint8Array(46 + name.length);
      const centralView = new DataView(central.buffer);
      centralView.setUint32(0, 0x02014b50, true);
      centralView.setUint16(4, 20, true);  // made by: MS-DOS attributes, version 2.0
      common(centralView, 6);
      centralView.setUint32(38, entry.folder ? 0x10 : 0, true);  // MS-DOS's folder attribute
      centralView.setUint32(42, at, true);
      central.set(name, 46);
      parts.push(local, entry.bytes);
      directory.push(central);
      at += local.length + entry.bytes.length;
    }
    const size = directory.reduce((sum, part) => sum + part.length, 0);
    const end = new Uint8Array(22);
    const endView = new DataView(end.buffer);
    endView.setUint32(0, 0x06054b50, true);
    endView.setUint16(8, entries.length, true);
    endView.setUint16(10, entries.length, true);
    endView.setUint32(12, size, true);
    endView.setUint32(16, at, true);
    const zip = new Uint8Array(at + size + end.length);
    let next = 0;
    for (const part of [...parts, ...directory, end]) {
      zip.set(part, next);
      next += part.length;
    }
    return zip;
  }

  // A file at that path inside the folder, or anything else in its way.
  async function taken(folder, name) {
    const parts = name.split("/");
    try {
      let at = folder;
      for (const part of parts.slice(0, -1)) at = await at.getDirectoryHandle(part);
      await at.getFileHandle(parts[parts.length - 1]);
      return true;
    } catch (error) {
      return error.name !== "NotFoundError";
    }
  }

  // The split's cards written into a folder the person chooses, each at
  // its path there (its folders made); as cardferry split without --force,
  // nothing is written when a card would replace a file, unless the person
  // says so ("Replace them"). A card that fails does not stop the others.
  async function writeSplit(folder = null, replace = false) {
    const area = $("#folder-messages");
    const files = split.files;
    if (!folder) {
      try {
        folder = await window.showDirectoryPicker({ id: "card-ferry-split", mode: "readwrite" });
      } catch {
        return;  // the person closed the picker
      }
    }
    if (await folder.queryPermission({ mode: "readwrite" }) !== "granted" &&
        await folder.requestPermission({ mode: "readwrite" }) !== "granted") {
      return sayText(area, "The browser was not allowed to write into " + folder.name + "; nothing was written.", true);
    }
    if (!replace) {
      const there = [];
      for (const file of files) if (await taken(folder, file.name)) there.push(file.name);
      if (there.length) {
        area.replaceChildren(...there.map((name) => element("p", "refusal", folder.name + "/" + name + ": File exists.")),
          element("p", "refusal", "Nothing was written."));
        const button = element("button", "replace", "Replace them");
        button.type = "button";
        button.addEventListener("click", () => exclusive(() => writeSplit(folder, true)));
        area.append(button);
        return;
      }
    }
    const written = [];
    const failed = [];
    for (const file of files) {
      let writable = null;
      try {
        const parts = file.name.split("/");
        let at = folder;
        for (const part of parts.slice(0, -1)) at = await at.getDirectoryHandle(part, { create: true });
        writable = await (await at.getFileHandle(parts[parts.length - 1], { create: true })).createWritable();
        await writable.write(file.bytes);
        await writable.close();
        written.push(file.name);
      } catch (error) {
        if (writable) await writable.abort().catch(() => {});
        failed.push(element("p", "refusal", folder.name + "/" + file.name + " could not be written: " + error.message));
      }
    }
    area.replaceChildren(...(written.length
      ? [element("p", "done", "Written into " + folder.name + ": " + written.join(", ") + ".")] : []), ...failed);
  }

  // ---- Start ----

  const openInput = $("#open-card");
  // Where the browser lets a page write back the files it opened (File
  // System Access, in Chromium), cards are opened through its picker, so
  // that Save can write them back; elsewhere through the file input.
  openInput.addEventListener("click", (event) => {
    if (!window.showOpenFilePicker) return;
    event.preventDefault();
    window.showOpenFilePicker({ multiple: true }).then(async (handles) => {
      const files = await Promise.all(handles.map((handle) => handle.getFile()));
      await openFiles(files, handles);
    }, () => { /* the person closed the picker */ });
  });
  openInput.addEventListener("change", () => {
    openFiles(openInput.files);
    openInput.value = "";
  });
  document.addEventListener("dragover", (event) => {
    if (Array.from(event.dataTransfer.types).includes("Files")) event.preventDefault();
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    if (event.dataTransfer && event.dataTransfer.files.length) openFiles(event.dataTransfer.files);
  });
  undoButton.addEventListener("click", () => exclusive(() => step(true)));
  redoButton.addEventListener("click", () => exclusive(() => step(false)));
  // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, except in a text field, whose own undo
  // they are there.
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || !core) return;
    if (event.target.closest && event.target.closest("input[type=text], textarea")) return;
    const key = event.key.toLowerCase();
    if (key !== "z" && key !== "y") return;
    event.preventDefault();
    exclusive(() => step(key === "z" && !event.shiftKey));
  });
  window.addEventListener("beforeunload", (event) => {
    if (cards.some(unsaved)) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  CardFerryModule().then((module) => {
    core = module;
    edits.rename = core._card_ferry_rename || null;
    edits.comment = core._card_ferry_comment || null;
    formats = answer(core._card_ferry_formats()).json;
    addFormatOptions($("#new-format"));
    addFormatOptions($("#merge-format"));
    // The layouts that cardferry split takes, as the module names them, and
    // how the one chosen names a game's first card.
    const layouts = $("#split-layout");
    for (const layout of formats.layouts) {
      const option = element("option", "", layout.layout);
      option.value = layout.layout;
      layouts.append(option);
    }
    const example = () => {
      const layout = formats.layouts.find((one) => one.layout === layouts.value);
      $("#split-example").textContent = "A game's first card, as " + layout.name + " names it: " + layout.example;
    };
    layouts.addEventListener("change", example);
    example();
    $("#merge-button").addEventListener("click", () => exclusive(() => mergeFiles(0)));
    $("#split-button").addEventListener("click", () => exclusive(() => splitFiles(0)));
    $("#split-folder").addEventListener("click", () => exclusive(() => writeSplit()));
    $("#split-zip").addEventListener("click", () => download(split.zip, zipFile(split.files)));
    for (const control of ["#merge-name", "#merge-format"]) $(control).addEventListener("input", renderGatherButtons);
    $("#merge-name").addEventListener("keydown", (event) => {
      if (event.key === "Enter") $("#merge-button").click();
    });
    const newButton = $("#new-button");
    newButton.addEventListener("click", () => exclusive(newCard));
    newButton.disabled = false;
    timings.ready = performance.now();
    statusLine.textContent = "Ready: open or drop a card.";
    document.body.dataset.ready = "true";
  }, (error) => {
    statusLine.textContent = "This browser could not start the page's WebAssembly: " + error;
  });
})();
