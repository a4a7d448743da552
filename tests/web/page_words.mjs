// What cardferry says, in the words the page says it: where cardferry tells
// a person which option or command asks for something, the page names its
// own control instead (the "Replace it", "Keep both" and "Keep the later
// one" shown beside the refusal, Undo), or says nothing where it has none
// (it replaces no file but after its own question: it downloads, or writes
// into a folder and asks first); every other word is the same.
export function inPageWords(text) {
  return text
    .replace(/; give --keep-both to keep both or --replace to keep the later one\./g,
      '; "Keep both" keeps both, and "Keep the later one" keeps the later one.')
    .replace(/; give --replace to replace it\./g,
      '; "Replace it" puts this one in its place.')
    .replace(/; to bring it back(?:: cardferry restore .* \d+|, give cardferry restore this card and block \d+)$/gm,
      "; Undo or its Restore button brings it back")
    .replace(/ Give --name NAME to name it\./g, "")
    .replace(/; 'cardferry check' lists the saves\./g, ".")
    .replace(/; give --force to replace it\./g, ".");
}
