// Where a card command says what it did and what it could not do: lines,
// the same whichever face shows them (cardferry's terminal, the page). A
// face gives its own words for how a person asks it for something (an
// option, a button); everything else is said here once.
#ifndef CARD_COMMANDS_COMMAND_OUTPUT_H_
#define CARD_COMMANDS_COMMAND_OUTPUT_H_

#include <string>
#include <vector>

#include "memory_card/card_wording.h"
#include "memory_card/refusal.h"
#include "platform/file_system.h"

namespace card_ferry {

// How a command ended; cardferry's exit status is its number.
enum class Outcome {
  kDone = 0,    // every file worked
  kFailed = 1,  // at least one file did not
  kUsage = 2,   // what was asked names nothing that can be done; nothing was done
};

// What a command gives back besides its lines: how it ended, and the files
// it wrote, in the order written (the card itself for an edit of a card).
struct CommandResult {
  Outcome outcome = Outcome::kDone;
  std::vector<std::string> written;
};

// The face's own words: the clauses of its refusals, and how it brings back
// a save that was just deleted.
struct Face {
  FaceWords words;
  // The clause after a delete's line that says how to bring the save in
  // first_block of the card at card_path back ("'cardferry restore CARD 7'
  // brings it back"); empty for none.
  std::string (*restore_hint)(const std::string& card_path, int first_block) = nullptr;
};

class CommandOutput {
 public:
  explicit CommandOutput(const Face& face) : face_(face) {}
  virtual ~CommandOutput() = default;
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  // A line of what was done, without its line end; it may hold several
  // lines (a card's report).
  virtual void Say(const std::string& line) = 0;
  // A line about what went wrong, or what the command waits for, whole.
  virtual void Tell(const std::string& line) = 0;

  // "cardferry: PATH: MESSAGE", the one form of every failure about a file;
  // gives false, so that a caller can return it.
  bool Fail(const std::string& path, const std::string& message) {
    Failed(path, message, nullptr);
    return false;
  }
  bool Fail(const std::string& path, const Refusal& refusal) {
    Failed(path, Words(refusal), &refusal);
    return false;
  }
  // The same, for a failure that ends the command.
  CommandResult End(const std::string& path, const Refusal& refusal) {
    Fail(path, refusal);
    return {Outcome::kFailed, {}};
  }
  // The refusal's words, with the face's clauses.
  std::string Words(const Refusal& refusal) const { return RefusalText(refusal, face_.words); }

  const Face& face() const { return face_; }

 protected:
  // Says a failure about the file at path: the line "cardferry: PATH:
  // MESSAGE" on Tell. A face that lays its failures out itself (the page,
  // beside the control that was pressed) takes them here as they are: the
  // file, the words, and the refusal that was worded (null for none).
  virtual void Failed(const std::string& path, const std::string& message, const Refusal* refusal);

 private:
  const Face& face_;
};

// How an edit of the card at path waits for another cardferry that is
// changing it: it says so after a moment, and gives up after half a minute.
LockWait EditWait(CommandOutput& out, const std::string& path);

// True unless out_dir is empty (none asked for) or names an existing folder,
// which is never made; the reason goes to out.
bool OutDirUsable(FileSystem& fs, CommandOutput& out, const std::string& out_dir);

}  // namespace card_ferry

#endif  // CARD_COMMANDS_COMMAND_OUTPUT_H_
