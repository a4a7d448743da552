// New cards made of saves gathered from many files: what split and merge
// share. Every file is read, and every save taken off it, before anything
// is written; saves of one name are settled by a rule; the saves are packed
// onto as few cards as they need, each card formatted anew with the saves
// put on it in their order; and the cards are written one by one with the
// safe write, so that a failure part way leaves each card written whole and
// names the cards that were not.
#ifndef CARD_COMMANDS_NEW_CARDS_H_
#define CARD_COMMANDS_NEW_CARDS_H_

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/command_output.h"
#include "card_containers/card_containers.h"
#include "memory_card/single_save.h"
#include "platform/file_system.h"

namespace card_ferry {

// A save in use taken off a file, and where it came from.
struct GatheredSave {
  SingleSave save;
  std::string file;     // the file it was read from, as given
  int first_block = 0;  // its first block on that card; 0 for a single-save file

  // "a.mcr block 4", or "BASLUS-00001GAME.mcs" for a single-save file, as
  // a terminal shows it.
  std::string Where() const;
};

struct Gathering {
  std::vector<GatheredSave> saves;  // in the order of the files, each card's by first block
  std::size_t files = 0;
  bool all_cards = true;  // every file was a card, none a single save
  // What is worth telling and not wrong, one line each: a deleted save left
  // out, what was done to read a single save.
  std::vector<std::string> notes;

  // "40 cards", or "3 files" when some of them were single saves.
  std::string FilesText() const;
};

// Reads every file: a card file of any container that cardferry reads
// (each of its saves in use), or a single save of any layout. Each file or
// save that cannot be read is said on out; false when any could not.
bool GatherSaves(FileSystem& fs, const std::vector<std::string>& files, CommandOutput& out,
                 Gathering* gathering);

// Settles the saves of one name in *saves, in their order, by rule (the
// same bytes are put once whatever the rule; with kReplace the later save
// takes the earlier one's place in the order): each
// save kept, renamed or left out gets a note in *notes. A refusal of each
// pair is said on out; false when any was refused, and *saves is then as it
// was.
bool SettleNames(std::vector<GatheredSave>* saves, SameNames rule, CommandOutput& out,
                 std::vector<std::string>* notes);

// The name under which a save of a name taken already goes on with
// kKeepBoth: the console takes any name of 1 to 20 characters of plain
// text, and a game finds its saves by their region and product code, the
// first 12 characters, which stay; after them "~2" (or "~3", ...: the
// first that no name in taken has) ends the name, in place of its last
// characters when the name would be longer than 20.
std::string KeptBothName(const std::string& name, const std::set<std::string>& taken);

// The saves' blocks (in order) packed onto cards of 15 blocks: each card
// the indexes of its saves, in their order. Each save goes onto the first
// card with room for it, in the order given; when that takes more cards
// than the blocks need, the saves are placed largest first instead, if
// that takes fewer, each card still holding its saves in their order and
// the cards ordered by their first save.
std::vector<std::vector<std::size_t>> PackOntoCards(const std::vector<int>& blocks);

// One card to be written: where, and which of the saves it holds.
struct NewCard {
  std::string path;
  std::string folder;  // a folder that path is in, to be made when missing; empty for none
  std::vector<std::size_t> saves;  // indexes into the saves
};

struct NewCardsWrite {
  const Container* container = nullptr;  // a container that cardferry writes
  bool force = false;                    // replace cards that exist
  bool dry_run = false;                  // say what would go where, write nothing
};

// Writes the cards, each a formatted card with its saves put on it in
// their order, in the container asked for: first every card's place is
// looked at (a card that exists is replaced only with force, and only a
// regular file; a folder to make is made only where nothing is; a card's
// folder must be there otherwise; no two cards at one path, in any letter
// case), and when any is in the way, nothing is written. Then the cards,
// each whole or not at all, with one line for each card written; a card
// that fails does not stop the others, and the cards not written are named
// at the end, with the saves they were to hold. The notes are said before
// the cards, the summary ("34 saves from 40 cards onto 3 cards") after
// them. A dry run looks at the places and says where each save would go.
CommandResult WriteNewCards(FileSystem& fs, const std::vector<GatheredSave>& saves,
                            const std::vector<NewCard>& cards, const Gathering& gathering,
                            const std::vector<std::string>& notes, const NewCardsWrite& write,
                            CommandOutput& out);

// Says that nothing was written, after what stopped the command was said.
CommandResult NothingWritten(CommandOutput& out);

// The path of the n-th card (1 first) of a set whose first card is path:
// path itself, then "-2", "-3", ... before the extension of its file name
// ("all.mcr", "all-2.mcr").
std::string NumberedPath(const std::string& path, int n);

}  // namespace card_ferry

#endif  // CARD_COMMANDS_NEW_CARDS_H_
