// Writes the card fixtures of the tests into a folder, one file each, as
// the first inputs of the fuzzer: whole cards, card files of every container
// and near misses, and their first 8192 bytes alone, where the fuzzer's
// changes matter most; and the saves of the card with saves as .mcs files
// and raw saves.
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

namespace {

bool Write(const std::string& path, const card_ferry::CardImage& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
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
