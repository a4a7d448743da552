// Writes the card fixtures of the tests into a folder, one file each, as
// the first inputs of the fuzzer: whole cards, card files of every container
// and near misses, and their first 8192 bytes alone, where the fuzzer's
// changes matter most; the saves of the card with saves as .mcs files and
// raw saves; and inputs of split_merge_fuzzer that give split and merge
// two files at once, with saves of one name and one game on both.
//
//   write_card_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "memory_card/save_edits.h"
#include "memory_card/single_save.h"
#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"
#include "tests/fuzz/split_merge_input.h"

namespace {

bool Write(const std::string& path, const card_ferry::CardImage& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// The header block and the first blocks of a raw card, which the fuzzer
// makes whole again (kPad).
card_ferry::CardImage FirstBlocks(const card_ferry::CardImage& card, int blocks) {
  return card_ferry::CardImage(
      card.begin(), card.begin() + static_cast<std::ptrdiff_t>((blocks + 1) * card_ferry::kBlockSize));
}

// Inputs of split_merge_fuzzer: two files, in several requests each.
void AddSplitMergeSeeds(std::vector<std::pair<std::string, card_ferry::CardImage>>* seeds) {
  using namespace card_ferry;
  using namespace card_ferry::fuzz;
  using testing::AddSave;
  const CardImage with_saves = testing::CardWithSaves();
  // A save of the same name as the first save of the card with saves, with
  // other bytes, and another of a game of that card.
  CardImage other = testing::FormattedCard();
  AddSave(other, {{3, 4}, "BASLUS-00001GAME0002", false, "OTHER"});
  AddSave(other, {{1, 2}, "BASLUS-00001GAME0001", false, "LATER"});
  AddSave(other, {{5}, "BASCUS-94163FF7-S01", false, "FF7"});
  const std::vector<InputFile> two_cards = {{kPad, FirstBlocks(with_saves, 7)},
                                            {1 | kPad, FirstBlocks(other, 5)}};
  auto command = [](bool split, int layout, int rule, std::uint8_t more) {
    return static_cast<std::uint8_t>((split ? kSplit : 0) | layout << kLayoutShift |
                                     rule << kRuleShift | more);
  };
  seeds->push_back({"split-merge-keep-both", MakeInput(command(false, 1, 1, 0), 0, 0, two_cards)});
  seeds->push_back({"split-merge-replace-duckstation",
                    MakeInput(command(true, 1, 2, kInFolder), 0, 2, two_cards)});
  seeds->push_back({"split-merge-refused-memcard-pro",
                    MakeInput(command(true, 2, 0, kInFolder), 0, 0, two_cards)});
  seeds->push_back({"split-merge-card-in-the-way",
                    MakeInput(command(true, 2, 1, kInFolder | kForce), 5, 10 | 8 << 4, two_cards)});

  // One game on two cards' worth of blocks: an 8-block save on a card, and
  // one as a .mcs file.
  CardImage big = testing::FormattedCard();
  AddSave(big, {{1, 2, 3, 4, 5, 6, 7, 8}, "BASLUS-00892FF8-01", false, "DISC 1"});
  CardImage big_too = testing::FormattedCard();
  AddSave(big_too, {{1, 2, 3, 4, 5, 6, 7, 8}, "BASLUS-00892FF8-02", false, "DISC 2"});
  SingleSave disc2;
  if (TakeSave(big_too, CheckCard(big_too).saves[0], &disc2).ok()) {
    const std::vector<InputFile> one_game = {{kPad, FirstBlocks(big, 8)}, {5, McsFile(disc2)}};
    seeds->push_back({"split-merge-two-cards-of-a-game-linked",
                      MakeInput(command(true, 1, 0, kForce), 4, 0, one_game)});
    seeds->push_back({"split-merge-write-fails",
                      MakeInput(command(false, 2, 0, 0), 0, 2 | 1 << 4, one_game)});
  }

  // A card and a raw save of its own, split into the PSP's folders.
  const CardCheck check = CheckCard(with_saves);
  SingleSave europe;
  if (check.saves.size() > 1 && TakeSave(with_saves, check.saves[1], &europe).ok()) {
    seeds->push_back({"split-merge-psp",
                      MakeInput(command(true, 3, 0, 0), 0, 5,
                                {{kPad, FirstBlocks(with_saves, 7)}, {4, RawSave(europe)}})});
  }
  // Cards of saves in short (kSaves): saves of one name on both, of one
  // game in other letter cases, in split and merge.
  const std::vector<InputFile> in_short = {
      {kSaves, {0x02, 0x00, 1, 0x21, 0x09, 2, 0x00, 0x05, 3, 0x03, 0x10, 4}},
      {kSaves | kDexDrive | 1, {0x22, 0x00, 1, 0x07, 0x04, 5, 0x0E, 0x0A, 6}},
      {kSaves | 2, {0x00, 0x00, 1, 0x41, 0x18, 7, 0x08, 0x07, 8, 0x01, 0x06, 9}}};
  seeds->push_back({"split-merge-short-keep-both",
                    MakeInput(command(false, 1, 1, 0), 0, 3 | 1 << 4, in_short)});
  seeds->push_back({"split-merge-short-duckstation",
                    MakeInput(command(true, 1, 2, kInFolder), 0, 10 | 5 << 4, in_short)});
  seeds->push_back({"split-merge-short-memcard-pro",
                    MakeInput(command(true, 2, 1, kInFolder | kForce), 1, 8, in_short)});
  // A merge whose output is the first card, replaced.
  seeds->push_back({"split-merge-onto-its-input",
                    MakeInput(command(false, 0, 1, kForce), 0, 7, {{7 | kPad, FirstBlocks(other, 5)},
                                                                   {kPad, FirstBlocks(with_saves, 7)}})});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_card_seeds FOLDER\n");
    return 2;
  }
  using namespace card_ferry;
  struct Seed {
    std::string name;
    CardImage bytes;
  };
  std::vector<Seed> seeds = {{"formatted", testing::FormattedCard()},
                             {"saves", testing::CardWithSaves()}};
  // One card file of every container, and files that only look like one.
  for (testing::ContainerFixture& file : testing::ContainerFixtures()) {
    seeds.push_back({"container-" + file.file_name, std::move(file.bytes)});
  }
  const CardImage saves = testing::CardWithSaves();
  CardImage vgs_changed = testing::VgsFile(saves);
  vgs_changed[0x20] ^= 0x01;
  seeds.push_back({"near-vgs-header-changed", vgs_changed});
  CardImage gme_magic = testing::DexDriveFile(saves);
  gme_magic[10] = 'X';
  seeds.push_back({"near-gme-magic", gme_magic});
  CardImage vmp_long = testing::PspCardFile(saves);
  vmp_long.push_back(0);
  seeds.push_back({"near-vmp-long", vmp_long});
  for (testing::DamagedCard& damaged : testing::DamagedCards()) {
    seeds.push_back({"damaged-" + damaged.name, std::move(damaged.bytes)});
  }
  // The cards on which a delete or a restore has to decide what a deleted
  // save's chain is, and each of them with its save in block 8 deleted.
  for (testing::EditCard& card : testing::EditCards()) {
    CardImage deleted = card.bytes;
    if (DeleteSave(&deleted, 8).ok()) seeds.push_back({"edit-deleted-" + card.name, deleted});
    seeds.push_back({"edit-" + card.name, std::move(card.bytes)});
  }

  const CardCheck check = CheckCard(saves);
  for (const CardSave& save : check.saves) {
    SingleSave taken;
    if (!TakeSave(saves, save, &taken).ok()) continue;
    const std::string name = "save-" + std::to_string(save.blocks[0]);
    seeds.push_back({name + ".mcs", McsFile(taken)});
    seeds.push_back({name + ".raw", RawSave(taken)});
  }

  std::vector<std::pair<std::string, CardImage>> split_merge;
  AddSplitMergeSeeds(&split_merge);
  for (auto& [name, bytes] : split_merge) seeds.push_back({name, std::move(bytes)});

  const std::string folder = argv[1];
  for (const Seed& seed : seeds) {
    CardImage header_block(
        seed.bytes.begin(),
        seed.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(seed.bytes.size(), kBlockSize)));
    if (!Write(folder + "/" + seed.name, seed.bytes) ||
        !Write(folder + "/" + seed.name + "-header-block", header_block)) {
      std::fprintf(stderr, "write_card_seeds: cannot write into %s\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
