// The commands of cardferry that move one save at a time: export (a save
// into a single-save file), import (single-save files onto a card) and copy
// (a save from one card onto another).
#ifndef CLI_SAVE_FILES_H_
#define CLI_SAVE_FILES_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace card_ferry::cli {

// A save is named by its first block ("7") or by its name as check shows it.
struct ExportRequest {
  std::string card;
  std::string save;
  std::string out_file;  // a name ending in .mcs gets a .mcs file, any other a raw
                         // save; empty: the save's name with .mcs, here
  bool force = false;    // replace an existing output
};

struct ImportRequest {
  std::string card;
  std::vector<std::string> files;  // .mcs files and raw saves
  bool replace = false;            // replace saves of the same name
};

struct CopyRequest {
  std::string source_card;
  std::string save;
  std::string target_card;
  bool replace = false;
};

// Each writes one line on out when it worked, or "cardferry: PATH: what went
// wrong" lines on err, and says whether it worked. A card is written with
// the safe write, and all at once: when anything fails, it keeps every byte.
bool ExportSave(const ExportRequest& request, FileSystem& fs, std::ostream& out, std::ostream& err);
bool ImportSaves(const ImportRequest& request, FileSystem& fs, std::ostream& out,
                 std::ostream& err);
bool CopySave(const CopyRequest& request, FileSystem& fs, std::ostream& out, std::ostream& err);

}  // namespace card_ferry::cli

#endif  // CLI_SAVE_FILES_H_
