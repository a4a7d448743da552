// Lists each event the driver makes, with whether it came from real input
// (isTrusted), and answers the buttons.
"use strict";
window.seen = [];
const note = (event, extra = {}) =>
  window.seen.push({ type: event.type, id: event.target.id || "", trusted: event.isTrusted, ...extra });

document.getElementById("click-me").addEventListener("click", (event) => note(event));
document.getElementById("low-button").addEventListener("click", (event) => note(event));
document.addEventListener("keydown", (event) =>
  note(event, { key: event.key, ctrl: event.ctrlKey, shift: event.shiftKey }));
const source = document.getElementById("source");
const target = document.getElementById("target");
// A drag that may copy or move, as the page's: Shift held asks for the move,
// which a page is told by the drop's shiftKey, or (WebKitGTK, where GTK
// takes the key) by the drag narrowed to a move.
source.addEventListener("dragstart", (event) => {
  event.dataTransfer.setData("text/plain", "the source's data");
  event.dataTransfer.effectAllowed = "copyMove";
  note(event);
});
// The target takes the drag where it enters and where it moves, as a page
// must for every engine to drop on it.
target.addEventListener("dragenter", (event) => event.preventDefault());
target.addEventListener("dragover", (event) => event.preventDefault());
target.addEventListener("drop", (event) => {
  event.preventDefault();
  note(event, { data: event.dataTransfer.getData("text/plain"),
    shift: event.shiftKey || event.dataTransfer.effectAllowed === "move" });
});
source.addEventListener("dragend", (event) => note(event));

document.getElementById("download").addEventListener("click", () => {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([new Uint8Array([0, 1, 2, 253, 254, 255])]));
  link.download = "fixture.bin";
  document.body.appendChild(link);
  link.click();
  link.remove();
});
document.getElementById("console-error").addEventListener("click", () =>
  console.error("fixture: a console error on purpose"));
document.getElementById("throw").addEventListener("click", () => {
  throw new Error("fixture: an exception on purpose");
});
document.getElementById("refused").addEventListener("click", () => {
  const picture = document.createElement("img");
  picture.src = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
  document.body.appendChild(picture);
});
