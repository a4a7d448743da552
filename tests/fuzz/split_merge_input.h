// The inputs of split_merge_fuzzer, shared with write_card_seeds, which
// writes some of its first inputs in this form:
//
//   "CFSM", three bytes of options, then 1 to 4 files, each a kind byte and
//   its bytes, with kSeparator between them (the last file takes the rest,
//   separators and all).
//
// An input that does not begin with "CFSM" is one card file, split with
// the plain layout, so that every card of the seeds is split and merged
// back too.
#ifndef TESTS_FUZZ_SPLIT_MERGE_INPUT_H_
#define TESTS_FUZZ_SPLIT_MERGE_INPUT_H_

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace card_ferry::fuzz {

inline constexpr std::uint8_t kMagic[] = {'C', 'F', 'S', 'M'};
inline constexpr std::uint8_t kSeparator[] = {'|', 'C', 'F', '|'};
inline constexpr std::size_t kMostFiles = 4;

// The first byte of options: the command and its request.
inline constexpr std::uint8_t kSplit = 0x01;      // split; merge without it
inline constexpr int kLayoutShift = 1;            // 2 bits: split's layout, merge's output
inline constexpr int kRuleShift = 3;              // 2 bits: 1 keep both, 2 replace, else refuse
inline constexpr std::uint8_t kForce = 0x20;      // replace cards that exist
inline constexpr std::uint8_t kInFolder = 0x40;   // split into "out", merge to "out/..."
// The second byte: what is in the way of the first card (its low 3 bits):
// 1 a file, 2 a read-only file, 3 a folder, 4 a file and a link to it at
// the second card, 5 a file where the first card's folder goes.
// The third byte: a fault (low 4 bits: 1 create, 2 write, 3 flush, 4 close,
// 5 publish, 6 inspect, 7 lock, 8 make folder, 9 read, 10 a crash) and the
// card it hits (high 4 bits, of the cards the run without it wrote), or
// for a crash the sixteenths of the run's steps after which it comes.

// A file's kind byte: its name (low 3 bits: card<i>.mcr, card<i>.gme,
// in/card<i>.mem, BASLUS-00001GAME0001, BESCES_0034<i>SAVE, save<i>.mcs,
// BA, all.mcr), whether a card file shorter than its container's whole
// card is made whole with zeros (kPad), what is at its name (bits 4-5:
// 0 the file, 1 the name of the file before it given again, 2 nothing,
// 3 a folder), and whether its bytes are a card's saves in short (kSaves):
// three bytes a save, (a, b, c), a save of 1 + (a & 15) % 15 blocks after
// the one before (a block left out between them with a & 20h), deleted
// with a & 40h, of the game b % 8 of a table and one of four names for
// it by (b >> 3) % 4, its title and icon by c; made a DexDrive file with
// kDexDrive, a raw card without.
inline constexpr std::uint8_t kPad = 0x08;
inline constexpr int kPlaceShift = 4;
inline constexpr std::uint8_t kSaves = 0x40;
inline constexpr std::uint8_t kDexDrive = 0x80;

struct InputFile {
  std::uint8_t kind;
  Bytes bytes;
};

inline Bytes MakeInput(std::uint8_t command, std::uint8_t obstacle, std::uint8_t fault,
                       const std::vector<InputFile>& files) {
  Bytes input(kMagic, kMagic + sizeof kMagic);
  input.insert(input.end(), {command, obstacle, fault});
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) input.insert(input.end(), kSeparator, kSeparator + sizeof kSeparator);
    input.push_back(files[i].kind);
    input.insert(input.end(), files[i].bytes.begin(), files[i].bytes.end());
  }
  return input;
}

}  // namespace card_ferry::fuzz

#endif  // TESTS_FUZZ_SPLIT_MERGE_INPUT_H_
