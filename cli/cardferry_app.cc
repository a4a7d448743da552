#include "cli/cardferry_app.h"

#include <CLI/CLI.hpp>

#include "cli/check_files.h"
#include "cli/convert_files.h"
#include "cli/folder.h"

namespace card_ferry::cli {
namespace {

constexpr const char* kDescription =
    "Converts PlayStation memory-card files between the bleem! (.mcd), ePSXe / PSEmu Pro "
    "(.mcr) and VGS (.mem) formats, and checks what a card holds.";

constexpr const char* kFooter =
    "Exit status: 0 when every file worked (for check: was read and looks healthy), 1 when "
    "any did not, 2 for a wrong command line.\n"
    "Run 'cardferry COMMAND --help' for the options of a command, or see cardferry(1).";

CardFormat FormatOf(const std::string& name) {
  if (name == "mcd") return CardFormat::kBleem;
  if (name == "mem") return CardFormat::kVgs;
  return CardFormat::kEpsxe;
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
      "Convert each card to one format. The output goes beside its source with the new "
      "extension, as the Windows programs propose it, unless --out-dir or -o says otherwise.");
  convert
      ->add_option("--to", target_name,
                   "The format to write: mcr (ePSXe / PSEmu Pro), mcd (bleem!) or mem (VGS)")
      ->required()
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"mcr", "mcd", "mem"}, CLI::ignore_case));
  CLI::Option* out_dir =
      convert
          ->add_option("--out-dir", request.out_dir, "Write every output into this folder instead")
          ->type_name("DIR");
  CLI::Option* out_file = convert
                              ->add_option("-o,--output", request.out_file,
                                           "Write the output to this file (one source only)")
                              ->type_name("FILE");
  out_dir->excludes(out_file);
  convert->add_flag("-f,--force", request.force, "Replace outputs that exist already");
  convert->add_option("files", request.sources, "The cards to convert")
      ->required()
      ->type_name("FILE");

  std::vector<std::string> check_paths;
  CLI::App* check = app.add_subcommand(
      "check",
      "Report each card's format, size, directory and saves, and warn of anything that looks "
      "damaged. Nothing is changed.");
  check->add_option("files", check_paths, "The cards to check")->required()->type_name("FILE");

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
  if (!request.out_file.empty() && request.sources.size() > 1) {
    err << "cardferry: -o names one output file, but " << request.sources.size()
        << " cards are given; use --out-dir for several." << std::endl;
    return kExitUsage;
  }
  if (!request.out_dir.empty() && !IsFolder(request.out_dir)) {
    err << "cardferry: " << request.out_dir << ": There is no such folder." << std::endl;
    return kExitUsage;
  }
  request.target = FormatOf(target_name);
  return ConvertFiles(request, fs, out, err) ? kExitSuccess : kExitFailure;
}

}  // namespace card_ferry::cli
