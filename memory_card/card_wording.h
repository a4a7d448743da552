// The words for a person about a card: each warning of the check as one
// sentence, and each refusal. Written here once, for the text report, the JSON report and the
// web page alike.
#ifndef MEMORY_CARD_CARD_WORDING_H_
#define MEMORY_CARD_CARD_WORDING_H_

#include <string>

#include "memory_card/card_check.h"
#include "memory_card/refusal.h"

namespace card_ferry {

// One sentence, without the file's name, ending in a full stop.
std::string WarningText(const CardWarning& warning);

// What a face (cardferry's command line, the page) adds to a refusal to
// tell a person how to ask there for what the refusal says can be had: a
// clause without its full stop. An empty clause says nothing.
struct FaceWords {
  // How to replace a file that exists: "give --force to replace it".
  std::string replace_file;
  // How to replace a save of the same name: "give --replace to replace it".
  std::string replace;
  // How to name the format of a new card: "give --to FORMAT to choose one".
  std::string choose_format;
  // Where the saves of a card are listed: "'cardferry check' lists the saves".
  std::string list_saves;
  // How to keep both of two different saves of one name, or the later one:
  // "give --keep-both to keep both or --replace to keep the later one".
  // Empty unless given, for a face that gathers no saves from many files.
  std::string keep_both = {};
  // How to give a raw save a name of its own, as a sentence: "Give --name
  // NAME to name it". Empty unless given.
  std::string name_raw_save = {};
};

// One or two sentences for a person, ending in a full stop, with the
// face's clauses where a refusal says what could be asked for instead.
std::string RefusalText(const Refusal& refusal, const FaceWords& face = {});

// Why restore would not bring a save back, as a clause after "it cannot be
// brought back: ", without a full stop: for what RestoreSave refuses a
// deleted save with (kNotRestorable, kNameInUse); any other refusal's own
// sentence.
std::string NotBroughtBackText(const Refusal& refusal);

// A short stable name of the problem for scripts: "bad-checksum", "link-loop".
const char* ProblemKey(CardProblem problem);

}  // namespace card_ferry

#endif  // MEMORY_CARD_CARD_WORDING_H_
