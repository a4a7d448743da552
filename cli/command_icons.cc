// cardferry icons: each save's icon from its title frame, as a PNG file
// named after the save.
#include <set>

#include "cli/card_io.h"
#include "cli/command.h"
#include "cli/path_text.h"
#include "cli/png_image.h"
#include "memory_card/card_check.h"
#include "memory_card/card_text.h"
#include "platform/ascii_case.h"
#include "platform/status_text.h"

namespace card_ferry::cli {
namespace {

constexpr int kDefaultIconScale = 4;
constexpr int kMaxIconScale = 16;

// Two saves may share a name on a damaged card, and names that differ only
// in case are one file on Windows: the later one gets its block in its name.
std::string UniqueName(const CardSave& save, std::set<std::string>* taken) {
  std::string name = FileNameForSave(save.file_name);
  if (!taken->insert(FoldedAscii(name)).second) {
    name += "-block" + std::to_string(save.blocks[0]);
    taken->insert(FoldedAscii(name));
  }
  return name + ".png";
}

// Why a save has no icon to show, or empty when it has one.
std::string MissingIcon(const CardImage& image, const CardSave& save) {
  if (!save.title_frame) return "its first block is beyond the end of the card";
  if (!save.title_frame->has_magic) return "it has no title frame";
  const int frames = save.title_frame->IconFrames();
  if (frames == 0) return "its title frame's icon flag is none of 0x11, 0x12 and 0x13";
  const std::size_t needed =
      BlockOffset(save.blocks[0]) + kTitleFrameSize * static_cast<std::size_t>(1 + frames);
  if (needed > image.size()) return "its icon frames are beyond the end of the card";
  return {};
}

class IconsCommand final : public Command {
 public:
  void Define(CLI::App& command) override {
    command.add_option("card", card_, "The card")->required()->type_name("CARD");
    command
        .add_option("--out-dir", out_dir_,
                    "Write the PNG files into this folder instead of the current one")
        ->type_name("DIR")
        ->check(NotEmpty("folder"));
    command
        .add_option("--scale", scale_,
                    "Draw each pixel of an icon as N x N pixels (1 to 16; 4 unless given)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxIconScale));
    command.add_flag("-f,--force", force_, "Replace PNG files that exist already");
  }

  // One PNG for each save in use: its icon's frames side by side, each pixel
  // scale x scale, transparent where the icon is. One line for each on out
  // ("CARD block N -> FILE"), or on err for a save without an icon or a file
  // that could not be written.
  int Run(const CommandIo& io) override {
    if (!OutDirUsable(io, out_dir_)) return kExitUsage;
    CardFile card;
    if (Refusal refusal = ReadCardAt(io.fs, card_, &card); !refusal.ok()) {
      return io.End(card_, refusal);
    }
    const CardImage& image = card.image;
    const CardCheck check = CheckCard(image);
    bool all_written = true;
    bool any_save = false;
    std::set<std::string> taken;
    for (const CardSave& save : check.saves) {
      if (save.deleted) continue;
      any_save = true;
      const std::string from = card_ + " block " + std::to_string(save.blocks[0]);
      if (const std::string missing = MissingIcon(image, save); !missing.empty()) {
        all_written = io.Fail(from, "The save has no icon: " + missing + ".");
        continue;
      }
      const std::string target = out_dir_.empty() ? UniqueName(save, &taken)
                                                  : JoinPath(out_dir_, UniqueName(save, &taken));
      const RgbaImage icon = DecodeIcon(image.data() + BlockOffset(save.blocks[0]),
                                        save.title_frame->IconFrames(), scale_);
      const Bytes png = EncodePng(icon);
      // An icon that cannot be encoded has no reason of the file system's.
      if (png.empty()) {
        all_written = io.Fail(target, "File could not be written.");
        continue;
      }
      if (Status status = WriteFileSafely(io.fs, target, png, IfExistsFor(force_)); !status.ok()) {
        all_written = io.Fail(target, WriteFailureText(status));
        continue;
      }
      io.out << TerminalText(from) << " -> " << TerminalText(target) << std::endl;
    }
    if (!any_save) io.out << TerminalText(card_) << ": no saves" << std::endl;
    return all_written ? kExitSuccess : kExitFailure;
  }

 private:
  std::string card_;
  std::string out_dir_;  // empty: the current folder
  int scale_ = kDefaultIconScale;
  bool force_ = false;  // replace PNG files that exist already
};

}  // namespace

std::unique_ptr<Command> MakeIconsCommand() { return std::make_unique<IconsCommand>(); }

}  // namespace card_ferry::cli
