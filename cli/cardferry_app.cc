#include "cli/cardferry_app.h"

#include <CLI/CLI.hpp>

#include "card_containers/card_containers.h"
#include "cli/check_files.h"
#include "cli/convert_files.h"
#include "cli/failure_text.h"
#include "cli/formats_command.h"
#include "cli/icon_files.h"
#include "cli/save_files.h"

namespace card_ferry::cli {
namespace {

constexpr const char* kDescription =
    "Converts PlayStation memory-card files between the formats of emulators and devices "
    "(raw cards such as .mcr, .mcd and .srm, VGS .mem, DexDrive .gme, and more; see 'cardferry "
    "formats'), checks what a card holds, and moves single saves between cards.";

constexpr const char* kFooter =
    "Exit status: 0 when every file worked (for check: was read and looks healthy), 1 when "
    "any did not or the format cannot be written, 2 for a wrong command line.\n"
    "Run 'cardferry COMMAND --help' for the options of a command, or see cardferry(1).";

// Turns a format's short name, given in any letter case, into the name as
// the table of formats spells it, and refuses any other text, so that
// --to means exactly the format that the table holds for it.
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

// A script's unset variable gives an empty argument, which names nothing.
CLI::Validator NotEmpty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("the name is empty, so it names no ") + what
                            : std::string();
      },
      "");
}

// An --out-dir names a folder that exists: none is made. False, and said on
// err, when it names none; an empty out_dir is no --out-dir and passes. The
// file system is asked, as for every other path, so that the in-memory one
// of the tests answers too.
bool OutDirExists(FileSystem& fs, const std::string& out_dir, std::ostream& err) {
  if (out_dir.empty()) return true;
  EntryInfo info;
  const Status status = fs.Inspect(out_dir, &info);
  if (status.ok() && info.kind == EntryKind::kFolder) return true;
  err << "cardferry: " << out_dir << ": ";
  if (!status.ok()) {
    err << "The folder cannot be used: " << ReasonText(status) << ".";
  } else if (info.kind == EntryKind::kMissing) {
    err << "There is no such folder.";
  } else if (info.kind == EntryKind::kRegularFile) {
    err << "It is a file, not a folder.";
  } else {
    err << "It is not a folder: " << ReasonText(Status(ErrorForKind(info.kind))) << ".";
  }
  err << std::endl;
  return false;
}

}  // namespace

int RunCardFerry(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                 std::ostream& err) {
  CLI::App app(kDescription, "cardferry");
  // A path such as "/cards/a.mcr" is a file, on Windows too, so that both
  // builds read a command line the same way.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.set_version_flag("--version", "cardferry " CARD_FERRY_VERSION);
  app.footer(kFooter);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "cardferry: " + std::string(e.what()) +
           "\nRun 'cardferry --help' for the commands and their options.\n";
  });

  ConvertRequest request;
  std::string target_name;
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert each card to one format: the card stays byte for byte, only its container "
      "changes. The output goes beside its source with the new extension, unless --out-dir or "
      "-o says otherwise.");
  convert
      ->add_option("--to", target_name,
                   "The format to write, in any letter case; 'cardferry formats' tells which is "
                   "which, and which are only read")
      ->required()
      ->type_name("FORMAT")
      ->transform(FormatName());
  CLI::Option* out_dir =
      convert
          ->add_option("--out-dir", request.out_dir, "Write every output into this folder instead")
          ->type_name("DIR")
          ->check(NotEmpty("folder"));
  CLI::Option* out_file = convert
                              ->add_option("-o,--output", request.out_file,
                                           "Write the output to this file (one source only)")
                              ->type_name("FILE")
                              ->check(NotEmpty("file"));
  out_dir->excludes(out_file);
  convert->add_flag("-f,--force", request.force, "Replace outputs that exist already");
  convert->add_option("files", request.sources, "The cards to convert")
      ->required()
      ->type_name("FILE");

  std::vector<std::string> check_paths;
  CLI::App* check = app.add_subcommand(
      "check",
      "Report each card's container, size, directory and saves, and warn of anything that "
      "looks damaged. Nothing is changed.");
  check->add_option("files", check_paths, "The cards to check")->required()->type_name("FILE");

  IconsRequest icons_request;
  CLI::App* icons = app.add_subcommand(
      "icons",
      "Write each save's icon as a PNG file named after the save: its frames side by side, "
      "scaled up. The card is not changed.");
  icons->add_option("card", icons_request.card, "The card")->required()->type_name("CARD");
  icons
      ->add_option("--out-dir", icons_request.out_dir,
                   "Write the PNG files into this folder instead of the current one")
      ->type_name("DIR")
      ->check(NotEmpty("folder"));
  icons
      ->add_option("--scale", icons_request.scale,
                   "Draw each pixel of an icon as N x N pixels (1 to 16; 4 unless given)")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxIconScale));
  icons->add_flag("-f,--force", icons_request.force, "Replace PNG files that exist already");

  ExportRequest export_request;
  CLI::App* export_save = app.add_subcommand(
      "export",
      "Write one save as a single-save file: a .mcs file when its name ends in .mcs, a raw save "
      "otherwise. The card is not changed.");
  export_save->add_option("card", export_request.card, "The card")->required()->type_name("CARD");
  export_save
      ->add_option("save", export_request.save,
                   "The save: its first block, or its name as check shows it")
      ->required()
      ->type_name("SAVE");
  export_save
      ->add_option("-o,--output", export_request.out_file,
                   "The file to write; the save's name with .mcs, here, unless given")
      ->type_name("FILE")
      ->check(NotEmpty("file"));
  export_save->add_flag("-f,--force", export_request.force, "Replace an output that exists");

  ImportRequest import_request;
  CLI::App* import_saves = app.add_subcommand(
      "import",
      "Put single saves (.mcs files or raw saves) onto a card, into its free blocks. The card is "
      "written once, when every save has found its place.");
  import_saves->add_option("card", import_request.card, "The card")->required()->type_name("CARD");
  import_saves->add_option("files", import_request.files, "The saves to put on it")
      ->required()
      ->type_name("FILE");
  import_saves->add_flag("--replace", import_request.replace,
                         "Replace a save of the same name on the card");

  CopyRequest copy_request;
  CLI::App* copy = app.add_subcommand(
      "copy", "Copy one save from a card onto another, whatever kinds of card files they are.");
  copy->add_option("source", copy_request.source_card, "The card to copy from")
      ->required()
      ->type_name("SOURCE_CARD");
  copy->add_option("save", copy_request.save,
                   "The save: its first block, or its name as check shows it")
      ->required()
      ->type_name("SAVE");
  copy->add_option("target", copy_request.target_card, "The card to copy onto")
      ->required()
      ->type_name("TARGET_CARD");
  copy->add_flag("--replace", copy_request.replace, "Replace a save of the same name on it");

  CLI::App* formats = app.add_subcommand(
      "formats",
      "List the card formats: their names, headers, whether they are written, and which "
      "emulators and devices use them.");

  std::vector<const char*> argv = {"cardferry"};
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse too, successfully.
    return app.exit(e, out, err) == 0 ? kExitSuccess : kExitUsage;
  }

  if (check->parsed()) {
    return CheckFiles(check_paths, fs, out, err) ? kExitSuccess : kExitFailure;
  }
  if (icons->parsed()) {
    if (!OutDirExists(fs, icons_request.out_dir, err)) return kExitUsage;
    return WriteIcons(icons_request, fs, out, err) ? kExitSuccess : kExitFailure;
  }
  if (export_save->parsed()) {
    return ExportSave(export_request, fs, out, err) ? kExitSuccess : kExitFailure;
  }
  if (import_saves->parsed()) {
    return ImportSaves(import_request, fs, out, err) ? kExitSuccess : kExitFailure;
  }
  if (copy->parsed()) {
    return CopySave(copy_request, fs, out, err) ? kExitSuccess : kExitFailure;
  }
  if (formats->parsed()) {
    out << FormatsReport() << std::flush;
    return kExitSuccess;
  }
  if (!request.out_file.empty() && request.sources.size() > 1) {
    err << "cardferry: -o names one output file, but " << request.sources.size()
        << " cards are given; use --out-dir for several." << std::endl;
    return kExitUsage;
  }
  if (!OutDirExists(fs, request.out_dir, err)) return kExitUsage;
  // The option's transform has turned the name into one of the table's.
  request.target = *FindFormat(target_name);
  if (!request.target.container->Writable()) {
    err << "cardferry: --to " << target_name << ": " << request.target.container->write_refusal
        << std::endl;
    return kExitFailure;
  }
  return ConvertFiles(request, fs, out, err) ? kExitSuccess : kExitFailure;
}

}  // namespace card_ferry::cli
