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

// One or two sentences for a person, ending in a full stop.
std::string RefusalText(const Refusal& refusal);

// Why restore would not bring a save back, as a clause after "it cannot be
// brought back: ", without a full stop: for what RestoreSave refuses a
// deleted save with (kNotRestorable, kNameInUse); any other refusal's own
// sentence.
std::string NotBroughtBackText(const Refusal& refusal);

// A short stable name of the problem for scripts: "bad-checksum", "link-loop".
const char* ProblemKey(CardProblem problem);

}  // namespace card_ferry

#endif  // MEMORY_CARD_CARD_WORDING_H_
