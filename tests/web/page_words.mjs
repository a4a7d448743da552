// What cardferry says, in the words the page says it: where cardferry tells
// a person which option or command asks for something, the page names its
// own control instead (the "Replace it" shown beside the refusal, Undo), or
// says nothing where it has none (it never replaces a file, it downloads);
// every other word is the same.
export function inPageWords(text) {
  return text
    .replace(/; give --keep-both to keep both or --replace to keep the later one\./g,
      '; tick "Keep both" to keep both or "Replace saves of the same name" to keep the later one.')
    .replace(/; give --replace to replace it\./g,
      '; "Replace it" puts this one in its place.')
    .replace(/; to bring it back(?:: cardferry restore .* \d+|, give cardferry restore this card and block \d+)$/gm,
      "; Undo or its Restore button brings it back")
    .replace(/ Give --name NAME to name it\./g, "")
    .replace(/; 'cardferry check' lists the saves\./g, ".")
    .replace(/; give --force to replace it\./g, ".");
}
