#include "cli/command.h"

#include "card_commands/path_text.h"
#include "card_containers/card_containers.h"
#include "card_containers/save_containers.h"
#include "memory_card/card_text.h"
#include "memory_card/single_save.h"

namespace card_ferry::cli {
namespace {

// The command line that brings the save back, to paste; in words where the
// card's path cannot be written for a shell.
std::string RestoreHint(const std::string& card_path, int first_block) {
  if (const std::optional<std::string> command = RestoreCommand(card_path, first_block)) {
    return "to bring it back: " + *command;
  }
  return "to bring it back, give cardferry restore this card and block " +
         std::to_string(first_block);
}

}  // namespace

const Face& CommandLineFace() {
  static const Face face{{"give --force to replace it", "give --replace to replace it",
                          "give --to FORMAT to choose one", "'cardferry check' lists the saves",
                          "give --keep-both to keep both or --replace to keep the later one",
                          "Give --name NAME to name it"},
                         RestoreHint};
  return face;
}

void AddEvenIfOpen(CLI::App& command, bool* flag) {
  command.add_flag("--even-if-open", *flag,
                   "Change the card though another program has it open (that program's later "
                   "writes go to the card it opened and are lost)");
}

void AddSaveArgument(CLI::App& command, std::string* save, const std::string& what) {
  command.add_option("save", *save, what + ": its first block, or its name as check shows it")
      ->required()
      ->type_name("SAVE");
}

CLI::Validator NotEmpty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("the name is empty, so it names no ") + what
                            : std::string();
      },
      "");
}

CLI::Validator SaveNameValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return IsSaveName(text) ? std::string()
                                : "\"" + TerminalText(text) +
                                      "\" is no save's name: 1 to 20 characters of plain text";
      },
      "");
}

CLI::Validator FormatName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<FormatChoice> choice = FindFormat(text);
        if (!choice) return "\"" + text + "\" is not a format; 'cardferry formats' lists them";
        text = std::string(choice->format->short_name);
        return {};
      },
      "");
}

CLI::Validator SaveFormatName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const SaveContainer* container = FindSaveContainerNamed(text);
        if (!container) {
          return "\"" + text + "\" is not a layout of single saves; 'cardferry formats' lists them";
        }
        text = std::string(container->short_name);
        return {};
      },
      "");
}

void SameNameOptions::Define(CLI::App& command) {
  CLI::Option* keep_both = command.add_flag(
      "--keep-both", keep_both_,
      "Keep both of two different saves of one name, the later one renamed (its name ends in ~2)");
  CLI::Option* replace = command.add_flag(
      "--replace", replace_, "Of two different saves of one name, keep the later one");
  keep_both->excludes(replace);
}

}  // namespace card_ferry::cli
