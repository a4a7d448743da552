// What cardferry says, in the words the page says it: where cardferry tells
// a person which option or command asks for something, the page names its
// own control instead (the "Replace it" shown beside the refusal, Undo), or
// says nothing where it has none (it never replaces a file, it downloads);
// every other word is the same.
export function inPageWords(text) {
  return text
    .replace(/; give --replace to replace it\./g,
      '; "Replace it" puts this one in its place.')
    .replace(/; 'cardferry restore (?:[^']|'\\'')*? \d+' brings it back$/gm,
      "; Undo or its Restore button brings it back")
    .replace(/; 'cardferry check' lists the saves\./g, ".")
    .replace(/; give --force to replace it\./g, ".");
}
