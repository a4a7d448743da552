// libFuzzer target: cardferry's split and merge, through the card commands'
// own requests, on files made of any bytes (tests/fuzz/split_merge_input.h
// says how an input becomes files and a request), on the file system in
// memory with faults. What a split or a merge promises is checked against
// the saves read from the files directly, with the card check and the
// single-save readers, not by the code under test:
// - a run refused (a file that cannot be read, two different saves of one
//   name without a rule, a card in the way, a game on more cards than its
//   layout keeps, two cards at one path) writes nothing at all, and a dry
//   run never writes;
// - a run that succeeds wrote every save in use of the files, each on
//   exactly one card byte for byte (a save kept both under its new name),
//   on cards that pass the check with nothing wrong but what the saves
//   themselves carry, named and ordered as the command says, and nothing
//   else appeared;
// - a dry run ends as the run does, and says the same places;
// - a fault at any step of a card's write fails the run, leaves each card
//   written whole, as the run without the fault wrote it, and leaves no
//   temporary; a crash leaves each card whole or not there;
// - the cards of a split merged back, or of a merge split again, hold the
//   same saves.
// Besides that, the sanitizers' verdict.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "card_commands/card_commands.h"
#include "card_commands/new_cards.h"
#include "card_commands/path_text.h"
#include "card_commands/per_game_layouts.h"
#include "card_containers/card_file.h"
#include "card_containers/save_containers.h"
#include "memory_card/card_check.h"
#include "memory_card/signature.h"
#include "memory_card/single_save.h"
#include "platform/ascii_case.h"
#include "tests/card_fixtures.h"
#include "tests/container_fixtures.h"
#include "tests/fault_file_system.h"
#include "tests/fuzz/split_merge_input.h"

namespace {

using namespace card_ferry;
using namespace card_ferry::fuzz;
using testing::FaultFileSystem;
using testing::Step;
using Files = FaultFileSystem::Files;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "split_merge_fuzzer: broken: %s\n", what);
  std::abort();
}

// ---- The input: files, the request, what is in the way, a fault ----

struct Input {
  std::uint8_t command = kSplit;
  std::uint8_t obstacle = 0;
  std::uint8_t fault = 0;
  std::vector<InputFile> files;
};

Input ParseInput(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (size < sizeof kMagic + 3 || !std::equal(kMagic, kMagic + sizeof kMagic, data)) {
    input.files.push_back({0, Bytes(data, data + size)});
    return input;
  }
  input.command = data[4];
  input.obstacle = data[5];
  input.fault = data[6];
  const std::uint8_t* at = data + 7;
  const std::uint8_t* end = data + size;
  while (at < end) {
    const std::uint8_t* cut =
        input.files.size() + 1 == kMostFiles
            ? end
            : std::search(at, end, kSeparator, kSeparator + sizeof kSeparator);
    // An empty piece is an empty file of the first kind.
    input.files.push_back(cut == at ? InputFile{0, {}} : InputFile{*at, Bytes(at + 1, cut)});
    at = cut == end ? end : cut + sizeof kSeparator;
  }
  return input;
}

std::string FileName(std::uint8_t kind, std::size_t i) {
  const std::string n = std::to_string(i);
  switch (kind & 7) {
    case 0:
      return "card" + n + ".mcr";
    case 1:
      return "card" + n + ".gme";
    case 2:
      return "in/card" + n + ".mem";
    case 3:
      return "BASLUS-00001GAME0001";
    case 4:
      return "BESCES_0034" + n + "SAVE";
    case 5:
      return "save" + n + ".mcs";
    case 6:
      return "BA";
    default:
      return "all.mcr";
  }
}

// A card of saves in short (kSaves): games whose codes differ in case, in
// "-" or "_", and names shorter than a region and a product code, so that
// saves of one name and of one game meet often; the saves' bytes depend on
// the blocks they are in and their titles.
Bytes CardOfSaves(const Bytes& described, bool dexdrive) {
  static const char* const kGames[] = {"BASLUS-00892", "BASCUS-94163", "BESCES_00344",
                                       "BESCES-00344", "BAslus-00892", "BISLPS-01234",
                                       "BA",           "BASLUS-0001"};
  static const char* const kNames[] = {"GAME0001", "GAME0002", "S01", ""};
  CardImage card = testing::FormattedCard();
  int next = 1;
  for (std::size_t i = 0; i + 3 <= described.size(); i += 3) {
    const std::uint8_t a = described[i], b = described[i + 1], c = described[i + 2];
    const int blocks = 1 + (a & 15) % 15;
    const int first = next + ((a & 0x20) ? 1 : 0);
    if (first + blocks - 1 > kDataBlocks) break;
    testing::FixtureSave save;
    for (int block = first; block < first + blocks; ++block) save.blocks.push_back(block);
    save.name = std::string(kGames[b % 8]) + kNames[(b >> 3) % 4];
    save.deleted = (a & 0x40) != 0;
    save.title = "T" + std::to_string(c);
    save.icon_frames = 1 + c % 3;
    testing::AddSave(card, save);
    next = first + blocks;
  }
  return dexdrive ? testing::DexDriveFile(card) : card;
}

// The world before the run: regular files, folders and links.
struct World {
  Files files;
  std::set<std::string> read_only;
  std::set<std::string> folders;
  std::map<std::string, std::string> links;

  void AddFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) folders.insert(path.substr(0, slash));
  }
  void Populate(FaultFileSystem& fs) const {
    for (const std::string& folder : folders) fs.AddEntry(folder, EntryKind::kFolder);
    for (const auto& [path, bytes] : files) fs.AddFile(path, bytes, read_only.count(path) > 0);
    for (const auto& [path, target] : links) fs.AddLink(path, target);
  }
};

// The files as the command is given them, and the world they are in.
void PlaceFiles(const Input& input, World* world, std::vector<std::string>* listed) {
  world->folders.insert("out");
  for (std::size_t i = 0; i < input.files.size(); ++i) {
    const InputFile& file = input.files[i];
    const int place = (file.kind >> kPlaceShift) & 3;
    if (place == 1 && !listed->empty()) {
      listed->push_back(listed->back());
      continue;
    }
    const std::string path = FileName(file.kind, i);
    listed->push_back(path);
    if (place == 2) continue;
    world->folders.erase(path);
    world->files.erase(path);
    if (place == 3) {
      world->folders.insert(path);
      continue;
    }
    world->AddFolderOf(path);
    Bytes bytes = (file.kind & kSaves) ? CardOfSaves(file.bytes, file.kind & kDexDrive) : file.bytes;
    if (file.kind & kPad) {
      if (const Container* container = FindContainer(bytes)) {
        bytes.resize(std::max(bytes.size(), container->header_size + kCardSize), 0);
      }
    }
    world->files[path] = std::move(bytes);
  }
}

// ---- The saves, read from the files directly ----

struct Save {
  std::string name;  // as it goes onto the new cards
  Bytes blocks;
  std::set<CardProblem> problems;  // of its name and title frame, as it was read
  bool renamed = false;
  std::string read_as;  // its name in the file, when renamed

  int BlockCount() const { return static_cast<int>(blocks.size() / kBlockSize); }
};

std::set<CardProblem> ProblemsOf(const Bytes& directory_frame, const Bytes& blocks) {
  std::vector<CardWarning> warnings;
  CheckSaveFile(directory_frame.data(), blocks, &warnings);
  std::set<CardProblem> problems;
  for (const CardWarning& warning : warnings) problems.insert(warning.problem);
  return problems;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The saves in use of a card file, or the single save of a single-save
// file; false when the file cannot be read whole.
bool ReadSaves(const World& world, const std::string& path, std::vector<Save>* saves) {
  const auto found = world.files.find(path);
  if (found == world.files.end() || found->second.empty()) return false;
  const Bytes& bytes = found->second;
  if (FindContainer(bytes)) {
    const CardFile card = SplitCardFile(bytes);
    for (const CardSave& save : CheckCard(card.image).saves) {
      if (save.deleted) continue;
      SingleSave taken;
      if (!TakeSave(card.image, save, &taken).ok()) return false;
      saves->push_back({taken.name, taken.blocks, ProblemsOf(taken.directory_frame, taken.blocks), false, {}});
    }
    return true;
  }
  if (!FindSaveContainer(bytes)) return false;
  SaveReading reading;
  if (!ReadSaveFile(bytes, NameOf(path), &reading).ok()) return false;
  saves->push_back({reading.save.name, reading.save.blocks,
                    ProblemsOf(reading.save.directory_frame, reading.save.blocks), false, {}});
  return true;
}

// The saves of one name settled by the rule, in their order: the same
// bytes once; else refused, the later renamed, or the later in the
// earlier's place. False when refused.
bool Settle(const std::vector<Save>& all, SameNames rule, std::vector<Save>* settled) {
  std::set<std::string> taken;
  for (const Save& save : all) taken.insert(save.name);
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (const Save& save : all) {
    std::vector<std::size_t>& same = by_name[save.name];
    if (std::any_of(same.begin(), same.end(),
                    [&](std::size_t i) { return (*settled)[i].blocks == save.blocks; })) {
      continue;
    }
    if (same.empty()) {
      same.push_back(settled->size());
      settled->push_back(save);
    } else if (rule == SameNames::kRefuse) {
      return false;
    } else if (rule == SameNames::kReplace) {
      (*settled)[same[0]] = save;
    } else {
      Save renamed = save;
      renamed.renamed = true;
      renamed.read_as = save.name;
      // The name itself is the command's to choose; what it must be is
      // checked on the cards.
      renamed.name = KeptBothName(save.name, taken);
      taken.insert(renamed.name);
      same.push_back(settled->size());
      settled->push_back(std::move(renamed));
    }
  }
  return true;
}

// The cards that saves of these blocks take at least, and at most (each
// onto the first card with room, in their order: the command may do
// better, never worse).
std::pair<std::size_t, std::size_t> CardsNeeded(const std::vector<int>& blocks) {
  int total = 0;
  std::vector<int> used;
  for (int b : blocks) {
    total += b;
    auto card = std::find_if(used.begin(), used.end(), [b](int u) { return u + b <= kDataBlocks; });
    if (card == used.end()) {
      used.push_back(b);
    } else {
      *card += b;
    }
  }
  return {static_cast<std::size_t>((total + kDataBlocks - 1) / kDataBlocks), used.size()};
}

// ---- The request, and what the command must do with it ----

const char* const kMergeOutputs[] = {"all.mcr", "all.gme", "all.mem", "all.vmp"};
const ContainerId kMergeContainers[] = {ContainerId::kRaw, ContainerId::kDexDrive,
                                        ContainerId::kVgs, ContainerId::kPspCard};

std::string Numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct Plan {
  bool split = true;
  const PerGameLayout* layout = nullptr;
  std::string out_dir;       // split
  std::string output;        // merge
  ContainerId container = ContainerId::kRaw;
  SameNames rule = SameNames::kRefuse;
  bool force = false;
  std::vector<std::string> listed;

  // What the saves are.
  bool all_read = true;
  bool settled_ok = true;
  std::vector<Save> saves;  // settled, in their order

  // Split: the games, in the order of their first saves, by their folded
  // code; each with its saves and the cards it needs.
  struct Game {
    std::string code;  // as its first save gives it
    std::vector<std::size_t> saves;
    std::size_t fewest = 0, most = 0;
  };
  std::vector<Game> games;
  std::map<std::string, std::size_t> game_of_key;

  std::string first_card, second_card;  // the first two cards' paths; empty for none

  std::string CardPath(const std::string& code, int n) const {
    const CardPlace place = layout->place(code, n);
    const std::string in = place.folder.empty() ? out_dir : JoinPath(out_dir, place.folder);
    return JoinPath(in, place.file);
  }
};

std::string GameKey(const std::string& save_name) { return FoldedAscii(GameOfSave(save_name)); }

Plan MakePlan(const Input& input, const World& world, const std::vector<std::string>& listed) {
  Plan plan;
  plan.split = (input.command & kSplit) != 0;
  const int which = (input.command >> kLayoutShift) & 3;
  const int rule = (input.command >> kRuleShift) & 3;
  plan.rule = rule == 1 ? SameNames::kKeepBoth : rule == 2 ? SameNames::kReplace : SameNames::kRefuse;
  plan.force = (input.command & kForce) != 0;
  plan.listed = listed;
  if (plan.split) {
    plan.layout = &kPerGameLayouts[which];
    plan.container = plan.layout->container;
    plan.out_dir = (input.command & kInFolder) ? "out" : "";
  } else {
    plan.output = std::string((input.command & kInFolder) ? "out/" : "") + kMergeOutputs[which];
    plan.container = kMergeContainers[which];
  }

  std::vector<Save> all;
  for (const std::string& path : listed) plan.all_read = ReadSaves(world, path, &all) && plan.all_read;
  if (plan.all_read) plan.settled_ok = Settle(all, plan.rule, &plan.saves);

  if (plan.split) {
    for (std::size_t i = 0; i < plan.saves.size(); ++i) {
      const std::string key = GameKey(plan.saves[i].name);
      auto [at, added] = plan.game_of_key.emplace(key, plan.games.size());
      if (added) plan.games.push_back({GameOfSave(plan.saves[i].name), {}, 0, 0});
      plan.games[at->second].saves.push_back(i);
    }
    for (Plan::Game& game : plan.games) {
      std::vector<int> blocks;
      for (std::size_t i : game.saves) blocks.push_back(plan.saves[i].BlockCount());
      std::tie(game.fewest, game.most) = CardsNeeded(blocks);
    }
    if (!plan.games.empty()) {
      plan.first_card = plan.CardPath(plan.games[0].code, 1);
      plan.second_card = plan.CardPath(plan.games[0].code, 2);
    }
  } else {
    plan.first_card = plan.output;
    plan.second_card = Numbered(plan.output, 2);
  }
  return plan;
}

// What is put in the way of the first card.
void PutObstacle(std::uint8_t obstacle, const Plan& plan, World* world) {
  if (plan.first_card.empty()) return;
  const Bytes old = {'o', 'l', 'd'};
  const std::string& first = plan.first_card;
  switch (obstacle & 7) {
    case 1:
    case 2:
    case 4:
      world->files[first] = old;
      world->AddFolderOf(first);
      if ((obstacle & 7) == 2) world->read_only.insert(first);
      if ((obstacle & 7) == 4) {
        world->links[plan.second_card] = first;
        world->AddFolderOf(plan.second_card);
      }
      break;
    case 3:
      world->files.erase(first);
      world->folders.insert(first);
      world->AddFolderOf(first);
      break;
    case 5:
      // Only where the card has a folder of its own.
      if (plan.split && FolderOf(first) != plan.out_dir) {
        world->folders.erase(FolderOf(first));
        world->files[FolderOf(first)] = old;
      }
      break;
    default:
      break;
  }
}

enum class Expect {
  kRefused,  // nothing written, failed
  kDone,     // every card written
  kEither,   // refused for a game's cards (packing decides how many), or done
  kPartial,  // done, or failed part way for a card that is one file with another
};

Expect Expected(const Plan& plan, const World& world, std::uint8_t obstacle) {
  if (!plan.all_read || !plan.settled_ok) return Expect::kRefused;
  bool either = false;
  if (plan.split) {
    const int limit = plan.layout->cards_per_game;
    for (const Plan::Game& game : plan.games) {
      if (limit == 0) continue;
      if (game.fewest > static_cast<std::size_t>(limit)) return Expect::kRefused;
      if (game.most > static_cast<std::size_t>(limit)) either = true;
    }
  }
  if (plan.split) {
    // Two cards at one path (the layout names two games' cards alike):
    // refused for the cards the games take at least, perhaps for those
    // they may take.
    std::set<std::string> certain, possible;
    bool twice_certain = false, twice_possible = false;
    for (const Plan::Game& game : plan.games) {
      for (std::size_t n = 1; n <= game.most; ++n) {
        const std::string path = FoldedAscii(plan.CardPath(game.code, static_cast<int>(n)));
        if (n <= game.fewest && !certain.insert(path).second) twice_certain = true;
        if (!possible.insert(path).second) twice_possible = true;
      }
    }
    if (twice_certain) return Expect::kRefused;
    if (twice_possible) either = true;
  }
  if (!plan.first_card.empty()) {
    const std::string& first = plan.first_card;
    if (world.folders.count(first) > 0) return Expect::kRefused;
    if (world.files.count(first) > 0 && (!plan.force || world.read_only.count(first) > 0)) {
      return Expect::kRefused;
    }
    const std::string folder = FolderOf(first);
    if (plan.split && folder != plan.out_dir && world.files.count(folder) > 0) {
      return Expect::kRefused;
    }
  }
  if (either) return Expect::kEither;
  if ((obstacle & 7) == 4) return Expect::kPartial;
  return Expect::kDone;
}

// ---- Running the command ----

const Face kFace{{"give --force to replace it", "give --replace to replace it",
                  "give --to FORMAT to choose one", "'cardferry check' lists the saves",
                  "give --keep-both to keep both or --replace to keep the later one",
                  "Give --name NAME to name it"},
                 nullptr};

class Recorder final : public CommandOutput {
 public:
  Recorder() : CommandOutput(kFace) {}
  void Say(const std::string& line) override { said.push_back(line); }
  void Tell(const std::string& line) override { told.push_back(line); }

  std::vector<std::string> said, told;
  std::vector<RefusalKind> refusals;

 protected:
  void Failed(const std::string& path, const std::string& message, const Refusal* refusal) override {
    if (refusal) refusals.push_back(refusal->kind());
    told.push_back("cardferry: " + path + ": " + message);
  }
};

struct Run {
  CommandResult result;
  Files now;
  Files after_crash;
  std::vector<std::string> steps;
  std::vector<std::string> said, told;
  std::vector<RefusalKind> refusals;
};

struct Fault {
  Step step = Step::kRead;
  std::string path;
  bool on = false;
  std::size_t stop_after = 0;
  bool crash = false;
};

Run RunCommand(const Plan& plan, const World& world, bool dry_run, const Fault& fault = {}) {
  FaultFileSystem fs;
  world.Populate(fs);
  if (fault.on) fs.FailAt(fault.step, Status(FileError::kIoError), fault.path);
  if (fault.crash) fs.StopAfter(fault.stop_after);
  Recorder out;
  Run run;
  if (plan.split) {
    SplitRequest request;
    request.cards = plan.listed;
    request.out_dir = plan.out_dir;
    request.layout = std::string(plan.layout->key);
    request.same_names = plan.rule;
    request.force = plan.force;
    request.dry_run = dry_run;
    run.result = SplitCards(fs, request, out);
  } else {
    MergeRequest request;
    request.files = plan.listed;
    request.output = plan.output;
    request.same_names = plan.rule;
    request.force = plan.force;
    request.dry_run = dry_run;
    run.result = MergeCards(fs, request, out);
  }
  run.now = fs.Now();
  if (fault.crash) run.after_crash = fs.AfterCrash();
  run.steps = fs.steps();
  run.said = std::move(out.said);
  run.told = std::move(out.told);
  run.refusals = std::move(out.refusals);
  return run;
}

bool StepTaken(const Run& run, const char* kind) {
  const std::string prefix = std::string(kind) + " ";
  return std::any_of(run.steps.begin(), run.steps.end(),
                     [&](const std::string& step) { return step.rfind(prefix, 0) == 0; });
}

bool WroteNothing(const Run& run, const World& world) {
  return run.now == world.files && run.result.written.empty() && !StepTaken(run, "create") &&
         !StepTaken(run, "make folder") && !StepTaken(run, "publish");
}

// ---- The cards written ----

struct OnCard {
  std::string name;
  Bytes blocks;
};

// The saves on a card file that the command wrote, which must be a whole
// card of the container asked for, of sound structure, holding its saves
// in use and whole in its first blocks, and nothing wrong on it that the
// saves did not carry in.
std::vector<OnCard> ReadWrittenCard(const Bytes& file, const Plan& plan,
                                    const std::map<std::string, const Save*>& by_name) {
  const CardFile card = SplitCardFile(file);
  Require(card.container != nullptr && card.container->id == plan.container,
          "a card is written in the container asked for");
  Require(card.image.size() == kCardSize && card.added_bytes == 0, "a card is written whole");
  if (card.container->signature) {
    Require(CheckSignature(file, *card.container->signature) == SignatureVerdict::kRight,
            "a signed card is signed right");
  }
  const CardCheck check = CheckCard(card.image);
  std::vector<OnCard> saves;
  int blocks = 0;
  for (const CardSave& save : check.saves) {
    Require(!save.deleted && save.complete, "a card written holds its saves in use and whole");
    SingleSave taken;
    Require(TakeSave(card.image, save, &taken).ok(), "a save written can be taken off again");
    blocks += taken.BlockCount();
    saves.push_back({taken.name, taken.blocks});
  }
  Require(blocks <= kDataBlocks && check.used_blocks == blocks &&
              check.free_blocks == kDataBlocks - blocks && check.deleted_blocks == 0,
          "a card written has its saves' blocks in use and the others free");
  for (const CardWarning& warning : check.warnings) {
    Require(!IsStructuralProblem(warning.problem), "a card written has a sound structure");
    const auto on = std::find_if(check.saves.begin(), check.saves.end(),
                                 [&](const CardSave& s) { return s.blocks[0] == warning.save; });
    Require(on != check.saves.end(), "what is wrong on a card written is about a save");
    const auto save = by_name.find(on->file_name);
    Require(save != by_name.end() && save->second->problems.count(warning.problem) > 0,
            "what is wrong with a save written was wrong with it as it was read");
  }
  return saves;
}

// Checks a run that wrote every card, and gives the paths of the saves:
// for each settled save (by index), the card it is on.
std::vector<std::string> CheckDone(const Plan& plan, const World& world, const Run& run) {
  Require(run.told.empty() && run.refusals.empty(), "a run that succeeds says no failure");
  const std::vector<std::string>& written = run.result.written;
  Require(std::set<std::string>(written.begin(), written.end()).size() == written.size(),
          "no card is written twice");
  // Nothing else appears: every file now is one read or a card written.
  Files expected_world = world.files;
  for (const std::string& path : written) {
    Require(run.now.count(path) > 0, "every card said written is there");
    expected_world[path] = run.now.at(path);
  }
  Require(run.now == expected_world, "nothing but the cards appears, and nothing read changes");
  for (const std::string& step : run.steps) {
    if (step.rfind("make folder ", 0) != 0) continue;
    const std::string folder = step.substr(12);
    Require(std::any_of(written.begin(), written.end(),
                        [&](const std::string& p) { return FolderOf(p) == folder; }),
            "a folder is made only for a card written in it");
  }

  std::map<std::string, std::size_t> index_of;  // settled saves by name
  std::map<std::string, const Save*> by_name;
  for (std::size_t i = 0; i < plan.saves.size(); ++i) {
    Require(index_of.emplace(plan.saves[i].name, i).second, "settled names are one each");
    by_name[plan.saves[i].name] = &plan.saves[i];
  }
  std::vector<std::string> card_of(plan.saves.size());
  std::vector<std::vector<std::size_t>> cards;  // the settled indexes on each card written
  for (const std::string& path : written) {
    std::vector<std::size_t> on;
    for (const OnCard& save : ReadWrittenCard(run.now.at(path), plan, by_name)) {
      const auto i = index_of.find(save.name);
      Require(i != index_of.end(), "every save written is one of the files' saves");
      Require(card_of[i->second].empty(), "no save is written twice");
      Require(save.blocks == plan.saves[i->second].blocks,
              "every save is written byte for byte");
      card_of[i->second] = path;
      on.push_back(i->second);
    }
    Require(std::is_sorted(on.begin(), on.end()), "a card holds its saves in their order");
    cards.push_back(std::move(on));
  }
  for (const std::string& path : card_of) Require(!path.empty(), "every save is written");
  // A save kept both: a name of its own for the console, still its game's.
  for (const Save& save : plan.saves) {
    if (!save.renamed) continue;
    Require(IsSaveName(save.name) && save.name != save.read_as, "a renamed save has a new name");
    const std::size_t kept = std::min<std::size_t>(save.read_as.size(), 12);
    Require(save.name.compare(0, kept, save.read_as, 0, kept) == 0,
            "a renamed save keeps its region and product code");
  }

  if (!plan.split) {
    std::vector<int> blocks;
    for (const Save& save : plan.saves) blocks.push_back(save.BlockCount());
    const auto [fewest, most] = CardsNeeded(blocks);
    Require(written.size() >= std::max<std::size_t>(fewest, 1) &&
                written.size() <= std::max<std::size_t>(most, 1),
            "merge writes as few cards as the saves need, no more than in their order");
    for (std::size_t n = 0; n < written.size(); ++n) {
      Require(written[n] == Numbered(plan.output, static_cast<int>(n) + 1),
              "merge's cards are the output, then numbered");
      Require(!cards[n].empty() || written.size() == 1, "only a lone card is blank");
      Require(n == 0 || cards[n - 1][0] < cards[n][0], "merge's cards in the order of their saves");
    }
  } else {
    // Each card of one game, named for it, the game's cards numbered from
    // 1, the games in the order of their first saves.
    std::vector<std::size_t> cards_of(plan.games.size(), 0);
    std::size_t last_game = 0;
    for (std::size_t c = 0; c < written.size(); ++c) {
      Require(!cards[c].empty(), "split writes no blank card");
      const std::size_t game = plan.game_of_key.at(GameKey(plan.saves[cards[c][0]].name));
      for (std::size_t i : cards[c]) {
        Require(plan.game_of_key.at(GameKey(plan.saves[i].name)) == game,
                "a card of split holds one game");
      }
      Require(game >= last_game, "split writes the games in the order of their first saves");
      last_game = game;
      const int n = static_cast<int>(++cards_of[game]);
      Require(written[c] == plan.CardPath(plan.games[game].code, n),
              "a card of split is named as its layout names the game's n-th card");
    }
    for (std::size_t g = 0; g < plan.games.size(); ++g) {
      const Plan::Game& game = plan.games[g];
      Require(cards_of[g] >= game.fewest && cards_of[g] <= game.most,
              "a game takes as few cards as its saves need, no more than in their order");
      Require(plan.layout->cards_per_game == 0 ||
                  cards_of[g] <= static_cast<std::size_t>(plan.layout->cards_per_game),
              "a game takes no more cards than its layout keeps");
    }
  }
  return card_of;
}

// The places a dry run says, "WHERE \"NAME\" -> PATH" for each save, as
// (name, path); the summary's line last.
std::multiset<std::pair<std::string, std::string>> DryRunPlaces(const Run& run,
                                                                 const std::set<std::string>& paths) {
  std::multiset<std::pair<std::string, std::string>> places;
  for (const std::string& line : run.said) {
    for (const std::string& path : paths) {
      const std::string end = "\" -> " + path;
      if (line.size() <= end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0) {
        continue;
      }
      const std::size_t open = line.find('"');
      if (open == std::string::npos || open + 1 > line.size() - end.size()) continue;
      places.insert({line.substr(open + 1, line.size() - end.size() - open - 1), path});
      break;
    }
  }
  return places;
}

// ---- The runs ----

// A fault at one step of the run: the run fails when the step was taken;
// each card it wrote is as the run without the fault wrote it; nothing
// else changes, and no temporary is left.
void CheckFault(const Plan& plan, const World& world, const Run& done, std::uint8_t fault_byte) {
  static const Step kSteps[] = {Step::kCreate, Step::kWrite,   Step::kFlush,
                                Step::kClose,  Step::kPublish, Step::kInspect,
                                Step::kLock,   Step::kMakeFolder, Step::kRead};
  const int kind = fault_byte & 15;
  const std::size_t which = fault_byte >> 4;
  Fault fault;
  if (kind == 10) {
    fault.crash = true;
    fault.stop_after = done.steps.size() * which / 16;
  } else if (kind >= 1 && kind <= 9) {
    if (done.result.written.empty()) return;
    fault.on = true;
    fault.step = kSteps[kind - 1];
    const std::string& card = done.result.written[which % done.result.written.size()];
    fault.path = fault.step == Step::kMakeFolder ? FolderOf(card) : card;
    if (fault.step == Step::kMakeFolder && fault.path.empty()) return;
  } else {
    return;
  }
  const Run run = RunCommand(plan, world, false, fault);
  // What a crash leaves is all there is of the run: how it would have
  // ended, no one hears.
  if (fault.crash) {
    // Each card as the run wrote it or not there; what was read as it was,
    // or (a card replaced) the new card; at most one temporary.
    int temporaries = 0;
    for (const auto& [path, bytes] : run.after_crash) {
      if (FaultFileSystem::IsTemporary(path)) {
        ++temporaries;
        continue;
      }
      const auto old = world.files.find(path);
      const auto card = done.now.find(path);
      Require((old != world.files.end() && old->second == bytes) ||
                  (card != done.now.end() && card->second == bytes),
              "a crash leaves each file as it was or as the run wrote it");
    }
    for (const auto& [path, bytes] : world.files) {
      Require(run.after_crash.count(path) > 0, "a crash loses no file");
    }
    Require(temporaries <= 1, "a crash leaves at most one temporary");
    return;
  }
  Require(run.result.outcome != Outcome::kUsage, "a fault at a card is no usage error");
  const std::string taken = std::string(testing::StepName(fault.step)) + " " + fault.path;
  const bool hit = std::find(run.steps.begin(), run.steps.end(), taken) != run.steps.end();
  if (hit) {
    Require(run.result.outcome == Outcome::kFailed, "a failed step fails the run");
    Require(!run.told.empty(), "a failed run says so");
  }
  if (run.result.outcome == Outcome::kDone) {
    Require(run.now == done.now, "a run that succeeds despite a fault wrote every card");
    return;
  }
  Files expected = world.files;
  for (const std::string& path : run.result.written) {
    Require(done.now.count(path) > 0 && run.now.count(path) > 0,
            "a card said written is one the run writes");
    expected[path] = done.now.at(path);
  }
  Require(run.now == expected,
          "a run failed part way leaves each card written whole and nothing else changed");
  if (fault.step != Step::kMakeFolder) {
    Require(std::find(run.result.written.begin(), run.result.written.end(), fault.path) ==
                run.result.written.end(),
            "a card whose write failed is not said written");
  }
}

// The cards written, given to the other command: the same saves.
void CheckBack(const Plan& plan, const Run& done) {
  if (plan.saves.empty()) return;
  World world;
  world.files = done.now;
  world.folders.insert("out");
  world.folders.insert("back");
  Plan back;
  back.listed = done.result.written;
  back.split = !plan.split;
  if (back.split) {
    back.layout = &kPerGameLayouts[0];
    back.container = ContainerId::kRaw;
    back.out_dir = "back";
  } else {
    back.output = "back/all.gme";
    back.container = ContainerId::kDexDrive;
  }
  std::vector<Save> all;
  for (const std::string& path : back.listed) {
    Require(ReadSaves(world, path, &all), "a card written can be read");
  }
  Require(Settle(all, SameNames::kRefuse, &back.saves), "the cards written hold one save a name");
  std::map<std::string, Bytes> before, after;
  for (const Save& save : plan.saves) before[save.name] = save.blocks;
  for (const Save& save : back.saves) after[save.name] = save.blocks;
  Require(before == after, "the cards written hold the saves");
  const Run run = RunCommand(back, world, false);
  Require(run.result.outcome == Outcome::kDone, "the cards written are split or merged again");
  std::vector<Save> again;
  for (const std::string& path : run.result.written) {
    World now;
    now.files = run.now;
    Require(ReadSaves(now, path, &again), "a card written again can be read");
  }
  std::map<std::string, Bytes> twice;
  for (const Save& save : again) {
    Require(twice.emplace(save.name, save.blocks).second, "split or merged again, one save a name");
  }
  Require(twice == before, "split and merged back, the same saves");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = ParseInput(data, size);
  World world;
  std::vector<std::string> listed;
  PlaceFiles(input, &world, &listed);
  Plan plan = MakePlan(input, world, listed);
  const Files before = world.files;
  PutObstacle(input.obstacle, plan, &world);
  // The obstacle may stand where a file was read: read again.
  if (std::any_of(listed.begin(), listed.end(), [&](const std::string& path) {
        const auto was = before.find(path);
        const auto is = world.files.find(path);
        return (was == before.end()) != (is == world.files.end()) ||
               (is != world.files.end() && is->second != was->second);
      })) {
    plan = MakePlan(input, world, listed);
  }
  const Expect expect = Expected(plan, world, input.obstacle);

  const Run dry = RunCommand(plan, world, true);
  Require(WroteNothing(dry, world), "a dry run writes nothing");
  Require(dry.result.outcome != Outcome::kUsage, "the requests are no usage errors");
  Require((dry.result.outcome == Outcome::kDone) == dry.told.empty(),
          "a dry run fails iff it says why");

  const Run run = RunCommand(plan, world, false);
  Require(run.result.outcome != Outcome::kUsage, "the requests are no usage errors");
  if (expect == Expect::kRefused) {
    Require(run.result.outcome == Outcome::kFailed && WroteNothing(run, world),
            "a refusal fails and writes nothing");
    Require(dry.result.outcome == Outcome::kFailed, "a dry run of a refusal fails");
    Require(!run.told.empty() && run.told.back() == "cardferry: Nothing was written.",
            "a refusal says that nothing was written");
    return 0;
  }
  if (expect == Expect::kDone) {
    Require(run.result.outcome == Outcome::kDone, "a run with nothing in its way succeeds");
  }
  if (run.result.outcome == Outcome::kFailed && run.result.written.empty() &&
      WroteNothing(run, world)) {
    // Refused for a game's cards, which the dry run says too.
    Require(expect == Expect::kEither || expect == Expect::kPartial,
            "a run is refused only for a reason");
    Require(expect == Expect::kPartial ||
                std::find(run.refusals.begin(), run.refusals.end(),
                          RefusalKind::kTooManyCardsForGame) != run.refusals.end() ||
                std::any_of(run.told.begin(), run.told.end(),
                            [](const std::string& line) {
                              return line.find(": Two cards of this run would be this one file.") !=
                                     std::string::npos;
                            }),
            "a refusal for a game's cards says why");
    Require(expect == Expect::kPartial || dry.result.outcome == Outcome::kFailed,
            "a dry run is refused as the run is");
    return 0;
  }
  if (run.result.outcome == Outcome::kFailed) {
    // Failed part way, for the second card that is the first by a link.
    Require(expect == Expect::kPartial, "a run fails part way only for a card in the way");
    Files expected = world.files;
    for (const std::string& path : run.result.written) expected[path] = run.now.at(path);
    Require(run.now == expected, "a run failed part way changes only the cards written");
    return 0;
  }
  Require(dry.result.outcome == Outcome::kDone, "a dry run succeeds as the run does");
  const std::vector<std::string> card_of = CheckDone(plan, world, run);
  std::multiset<std::pair<std::string, std::string>> places;
  for (std::size_t i = 0; i < plan.saves.size(); ++i) places.insert({plan.saves[i].name, card_of[i]});
  const std::set<std::string> paths(run.result.written.begin(), run.result.written.end());
  Require(DryRunPlaces(dry, paths) == places, "a dry run says where each save goes");

  CheckFault(plan, world, run, input.fault);
  CheckBack(plan, run);
  return 0;
}
