// The card commands, one function each, below every face: cardferry's
// command line parses its options into a request and calls one of these,
// and the page calls the very same ones on its file system in memory. Each
// says what it did, and what it could not do, on a CommandOutput, in the
// same lines for every face, and gives back how it ended and what it wrote.
// None knows of options, buttons or a terminal.
#ifndef CARD_COMMANDS_CARD_COMMANDS_H_
#define CARD_COMMANDS_CARD_COMMANDS_H_

#include <optional>
#include <string>
#include <vector>

#include "card_commands/command_output.h"
#include "card_containers/card_containers.h"
#include "card_report/card_report.h"
#include "platform/file_system.h"

namespace card_ferry {

// Each card into one format, its image byte for byte in the format's
// container, through the safe write: one line "SOURCE -> TARGET" for each.
struct ConvertRequest {
  FormatChoice target;               // a format that is written
  std::vector<std::string> sources;  // the cards
  std::string out_dir;               // empty: each output beside its source
  std::string out_file;              // the one output's path, for one source
  bool force = false;                // replace outputs that exist
};
CommandResult ConvertCards(FileSystem& fs, const ConvertRequest& request, CommandOutput& out);

// Each file's report, as text or as one JSON array; nothing is written.
// Failed when a file could not be read or does not look healthy.
struct CheckRequest {
  std::vector<std::string> paths;
  bool json = false;
};
CommandResult CheckFiles(FileSystem& fs, const CheckRequest& request, CommandOutput& out);

// The report on the file at path: a card file of any container, or a
// single save by itself, with the bytes that its saves' blocks are in (the
// card's image, or the single save's blocks, whose first block is 0), for
// drawing their icons. Only what is looked at is read, so that a report on
// a file of any size stays small.
struct FileReport {
  CardReport report;
  Bytes blocks;
};
Refusal ReportOnFileAt(FileSystem& fs, const std::string& path, FileReport* file_report);

// Each save's icon as a PNG file named after the save.
struct IconsRequest {
  std::string card;
  std::string out_dir;  // empty: the current folder
  int scale = 4;        // each pixel as scale x scale pixels
  bool force = false;   // replace PNG files that exist
};
CommandResult WriteIcons(FileSystem& fs, const IconsRequest& request, CommandOutput& out);

// One save into a single-save file of the layout asked for, or else the
// one its name ends in.
struct ExportRequest {
  std::string card;
  std::string save;    // its first block ("7"), or its name as check shows it
  std::string output;  // empty: the name the layout proposes, in the current folder
  std::string layout;  // "mcs", "psx", "psv", "raw"; empty: output's extension, or mcs
  bool force = false;
};
CommandResult ExportSave(FileSystem& fs, const ExportRequest& request, CommandOutput& out);

// Single saves of any layout onto a card, all or none, in one edit of it.
struct ImportRequest {
  std::string card;
  std::vector<std::string> files;
  bool replace = false;       // replace saves of the same name
  std::string name;           // the name of a raw save, for one file; empty: its file's name
  bool even_if_open = false;  // though another program has the card open
};
CommandResult ImportSaves(FileSystem& fs, const ImportRequest& request, CommandOutput& out);

// One save from a card onto another, in one edit of the target.
struct CopyRequest {
  std::string source_card;
  std::string save;  // on the source: its first block, or its name
  std::string target_card;
  bool replace = false;
  bool even_if_open = false;  // though another program has the target open
};
CommandResult CopySave(FileSystem& fs, const CopyRequest& request, CommandOutput& out);

// A formatted blank card. kUsage when no format is given and the name's
// extension names none that is written.
struct NewCardRequest {
  std::string card;
  std::optional<FormatChoice> format;  // none: the format that the name's extension names
  bool force = false;                  // replace a file that exists
};
CommandResult MakeBlankCard(FileSystem& fs, const NewCardRequest& request, CommandOutput& out);

// One save deleted as the console deletes it, or a deleted one brought
// back, in the card file itself.
struct SaveEditRequest {
  std::string card;
  std::string save;           // its first block, or its name as check shows it
  bool even_if_open = false;  // though another program has the card open
};
CommandResult DeleteSaveAt(FileSystem& fs, const SaveEditRequest& request, CommandOutput& out);
CommandResult RestoreSaveAt(FileSystem& fs, const SaveEditRequest& request, CommandOutput& out);

// The DexDrive comment of one save, in the header of the DexDrive card
// itself; an empty text clears it. Any other card file is refused, as it
// has no place for one.
struct CommentRequest {
  std::string card;
  std::string save;  // its first block, or its name as check shows it
  std::string text;  // printable ASCII, at most 255 characters; empty: none
  bool even_if_open = false;  // though another program has the card open
};
CommandResult CommentSaveAt(FileSystem& fs, const CommentRequest& request, CommandOutput& out);

// One save given a new name (its region code, product code and the game's
// own name for it), in the card file itself.
struct RenameRequest {
  std::string card;
  std::string save;  // its first block, or its name as check shows it
  std::string name;  // the new name: 1 to 20 characters of ASCII, BI, BA or BE first
  bool even_if_open = false;  // though another program has the card open
};
CommandResult RenameSaveAt(FileSystem& fs, const RenameRequest& request, CommandOutput& out);
// How saves of one name from different files are taken, for split and
// merge: the same bytes always once; different ones refused, both kept
// (the later one renamed), or the later one kept.
enum class SameNames { kRefuse, kKeepBoth, kReplace };

// Every save of the cards (and single saves) given onto one card per game,
// in the container and under the names of a per-game layout
// (card_commands/per_game_layouts.h), into a folder; a game whose saves do
// not fit one card is split over cards numbered as the layout numbers
// them. Nothing is written when any file cannot be read, two saves of one
// name differ (unless same_names says how to take them), a game needs more
// cards than the layout keeps, two cards would be one file, a card's
// folder is not there, or a card would replace a file without force; then
// each card is written whole or not at all, one line each, and a summary.
struct SplitRequest {
  std::vector<std::string> cards;
  std::string out_dir;          // empty: the current folder
  std::string layout = "plain";  // a key of kPerGameLayouts, in any letter case
  SameNames same_names = SameNames::kRefuse;
  bool force = false;    // replace cards that exist
  bool dry_run = false;  // say what would go where; write nothing
};
CommandResult SplitCards(FileSystem& fs, const SplitRequest& request, CommandOutput& out);

// Every save of the files given (cards of any container, single saves of
// any layout), in their order, onto as few cards as they need: output,
// then output numbered ("all.mcr", "all-2.mcr", ...), in the format asked
// for or else that of output's extension (kUsage when neither names one
// that is written). The rules of split for what is not written.
struct MergeRequest {
  std::vector<std::string> files;
  std::string output;
  std::optional<FormatChoice> format;  // none: the format that output's extension names
  SameNames same_names = SameNames::kRefuse;
  bool force = false;
  bool dry_run = false;
};
CommandResult MergeCards(FileSystem& fs, const MergeRequest& request, CommandOutput& out);

// The tables of card formats and single-save layouts, aligned, with how
// each is recognised and why those not written are not.
std::string FormatsText();
// The same rows for a page: {"cards": [ROW...], "saves": [ROW...],
// "layouts": [LAYOUT...]}, each row {"format", "name", "header", "access",
// "used_by", "refusal"}, each layout of split {"layout", "name", "example",
// "refusal"} (the key --layout takes, who names cards so, a game's first
// card, and why its cards are not written, or "").
std::string FormatsJson();

}  // namespace card_ferry

#endif  // CARD_COMMANDS_CARD_COMMANDS_H_
