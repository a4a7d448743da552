// Writes the tests' card files into a folder, for the tests that run the
// page in a browser (tests/web/): the card of every container, each kind of
// damage, the cards on which a delete or a restore has to decide what a
// deleted save's chain is, a card whose name a shell would read otherwise,
// and a formatted card without saves.
//
//   write_card_fixtures FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"

namespace {

bool Write(const std::string& path, const card_ferry::CardImage& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "write_card_fixtures: %s could not be written\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_card_fixtures FOLDER\n");
    return 2;
  }
  namespace fixtures = card_ferry::testing;
  const std::string folder = std::string(argv[1]) + "/";
  bool written = Write(folder + "formatted.mcr", fixtures::FormattedCard());
  for (const fixtures::ContainerFixture& fixture : fixtures::ContainerFixtures()) {
    written = Write(folder + fixture.file_name, fixture.bytes) && written;
  }
  for (const fixtures::DamagedCard& damaged : fixtures::DamagedCards()) {
    written = Write(folder + "damaged-" + damaged.name + ".mcr", damaged.bytes) && written;
  }
  for (const fixtures::EditCard& card : fixtures::EditCards()) {
    written = Write(folder + "edit-" + card.name + ".mcr", card.bytes) && written;
  }
  // The way back that a delete offers names it in single quotes.
  written = Write(folder + "it's $HOME `id`.mcr", fixtures::CardWithSaves()) && written;
  return written ? 0 : 1;
}
