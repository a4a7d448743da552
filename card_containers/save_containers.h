// The files that one save is kept in by itself. Every one of them holds the
// save's blocks (8192 bytes each, the title frame first) in the order of its
// chain, alone or behind a header; they differ in that header. One table,
// kSaveContainers, says for each its name, its header, how its files are
// recognised and whether cardferry writes it: detection, reading, writing
// and `cardferry formats` follow it.
//
// A file is recognised by its bytes, never by its name. The headers' sizes
// differ modulo a block (0, 54, 128 and 132 bytes), so no file of whole
// blocks fits two of them; and none of them fits a card file, whose card
// begins with "MC" where a save begins with "SC".
//
// The layouts, as the public format references give them:
// - .mcs: the 128-byte directory frame of the save's first block, then the
//   blocks. Only the name and the size are read from the frame; the card
//   that takes the save makes frames of its own (the "Nocash PSX
//   specifications", memory card images chapter, as kept in psx-spx).
// - .psx of the cheat devices (Action Replay, GameShark, Xploder, Caetla):
//   a 54-byte header, 00h-14h the directory name in ASCII ended by 00h,
//   15h-35h a title in ASCII ended by 00h, then the blocks (the same
//   chapter, "Xploder and Action Replay Files"). The title is "more or less
//   don't care": it is written from the title frame's Shift-JIS title, its
//   full-width letters and digits made ASCII.
// - .psv of the PS3 (a PS1 save exported to USB): a 132-byte (84h) header,
//   00h-07h 00h,"VSP",00h,00h,00h,00h, 08h-1Bh a key seed, 1Ch-2Fh a
//   signature over the file (memory_card/signature.h), 64h-77h the
//   directory name, then the blocks (the PS3 Developer wiki, "PS1
//   Savedata", PS1 Single Save (.PSV)). Of the rest, as 32-bit numbers, the
//   PS3 writes 14h at 38h, 1 (a PS1 save) at 3Ch, the save's size at 40h
//   and again at 5Ch, the blocks' offset 84h at 44h, 200h at 48h and 9003h
//   at 60h, zeros elsewhere; cardferry writes the same. The PS3 names the
//   file it exports after the save, the product code as it is and the rest
//   of the name in hexadecimal: BASLUS-00958GS2-7 is
//   BASLUS-009584753322D37.PSV.
// - raw save: the blocks alone, named by the file's name. A raw save that
//   is not whole blocks but shorter than the blocks its title frame gives
//   (byte 03h) is taken as those blocks, the rest zeros; one that is longer
//   is refused. A raw save of whole blocks is taken as it is, whatever its
//   title frame says: the references call that byte unreliable ("usually
//   01h or 02h").
// A PocketStation program is a save whose title frame holds "MCX0" or
// "MCX1" at 52h-55h (psx-spx, "Pocketstation File Header/Icons").
//
// Not in the table, for no public description of their bytes was found:
// .mcb (Smart Link), .mcx and .pda (Datel), .ps1 (Memory Juggler). A file
// of one of them whose bytes are one of the layouts above is read as that.
#ifndef CARD_CONTAINERS_SAVE_CONTAINERS_H_
#define CARD_CONTAINERS_SAVE_CONTAINERS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_card/card_layout.h"
#include "memory_card/refusal.h"
#include "memory_card/signature.h"
#include "memory_card/single_save.h"
#include "memory_card/title_frame.h"
#include "platform/bytes.h"

namespace card_ferry {

enum class SaveContainerId { kMcs, kCheatDevice, kPs3, kRaw };

// How a file is taken as a single save: in each case the header is followed
// by 1 to 15 whole blocks (or, for a raw save, fewer bytes as above), and
// the first of them begins with a title frame ("SC").
enum class SaveRecognition {
  kDirectoryFrame,  // the header is a directory frame: only its size is asked of it
  kNameHeader,      // the header begins with a name: 1 to 20 bytes of printable ASCII and a 00h
  kMagic,           // the header begins with the magic bytes
  kTitleFrame,      // there is no header: the file begins with the title frame
};

// What a row does with a file of its container (save_containers.cc).
// The save's name in a file that the container recognises; file_name is the
// file's own name, without its folder.
using SaveNameTaker = std::string (*)(const Bytes& file, const std::string& file_name);
// The save's blocks, and its directory frame, from a file whose name has
// been read into save->name; what was done to read it, if anything, in
// *note.
using SaveTaker = Refusal (*)(const Bytes& file, std::size_t header_size, SingleSave* save,
                              std::string* note);
// The header in front of the blocks of a file of the container.
using SaveHeaderMaker = void (*)(const SingleSave& save, Bytes* header);

struct SaveContainer {
  SaveContainerId id;
  std::string_view short_name;  // what `--to` takes, and the extension without its dot
  std::string_view name;        // what people call it: "Action Replay / GameShark"
  std::string_view used_by;     // the devices and programs that make such files
  std::size_t header_size;
  std::string_view magic;  // at offset 0, for kMagic
  SaveRecognition recognition;
  // Empty when cardferry writes this container; otherwise why it cannot, as
  // a sentence for a person.
  std::string_view write_refusal;
  SaveNameTaker take_name;
  // Why a file whose name is none that a card takes is refused.
  RefusalKind name_refusal;
  SaveTaker take_save;
  // Null for a container without a header or never written.
  SaveHeaderMaker make_header;
  // Where the file's seed and signature are, for a container whose files
  // are signed (written signed, and checked); null for the others.
  const SignedLayout* signature;

  bool Writable() const { return write_refusal.empty(); }
};

// The rows' own functions (save_containers.cc).
std::string McsName(const Bytes& file, const std::string& file_name);
std::string CheatDeviceName(const Bytes& file, const std::string& file_name);
std::string Ps3SaveName(const Bytes& file, const std::string& file_name);
std::string RawSaveName(const Bytes& file, const std::string& file_name);
Refusal TakeMcsSave(const Bytes& file, std::size_t header_size, SingleSave* save, std::string* note);
Refusal TakeSaveAfterHeader(const Bytes& file, std::size_t header_size, SingleSave* save,
                            std::string* note);
Refusal TakeRawSave(const Bytes& file, std::size_t header_size, SingleSave* save, std::string* note);
void MakeMcsHeader(const SingleSave& save, Bytes* header);
void MakeCheatDeviceHeader(const SingleSave& save, Bytes* header);
void MakePs3SaveHeader(const SingleSave& save, Bytes* header);

inline constexpr std::size_t kCheatDeviceHeaderSize = 0x36;  // 54
inline constexpr std::size_t kCheatDeviceNameSize = 0x15;    // 00h-14h, the 00h included
inline constexpr std::size_t kCheatDeviceTitleOffset = 0x15;
inline constexpr std::size_t kCheatDeviceTitleSize = 0x21;  // 15h-35h, the 00h included
inline constexpr std::size_t kPs3SaveHeaderSize = 0x84;     // 132
inline constexpr std::size_t kPs3SaveNameOffset = 0x64;
inline constexpr std::size_t kPs3SaveNameSize = 0x14;  // 20 bytes, 00h-ended when shorter

// clang-format off
inline constexpr SaveContainer kSaveContainers[] = {
    {SaveContainerId::kMcs, "mcs", "PSXGameEdit", "PSXGameEdit, cardferry export, save archives",
     kMcsHeaderSize, {}, SaveRecognition::kDirectoryFrame, "",
     McsName, RefusalKind::kHeaderWithoutName, TakeMcsSave, MakeMcsHeader, nullptr},
    {SaveContainerId::kCheatDevice, "psx", "Action Replay / GameShark",
     "Action Replay, GameShark, Xploder, Caetla", kCheatDeviceHeaderSize, {},
     SaveRecognition::kNameHeader, "",
     CheatDeviceName, RefusalKind::kHeaderWithoutName, TakeSaveAfterHeader, MakeCheatDeviceHeader,
     nullptr},
    {SaveContainerId::kPs3, "psv", "PS3 export", "PS3 (PS1 saves copied to USB)",
     kPs3SaveHeaderSize, std::string_view("\0VSP\0\0\0\0", 8), SaveRecognition::kMagic, "",
     Ps3SaveName, RefusalKind::kHeaderWithoutName, TakeSaveAfterHeader, MakePs3SaveHeader,
     &kPs3SaveSignature},
    {SaveContainerId::kRaw, "raw", "raw save", "card readers, emulators' save folders", 0, {},
     SaveRecognition::kTitleFrame, "",
     RawSaveName, RefusalKind::kRawNameNotSaveName, TakeRawSave, nullptr, nullptr},
};
// clang-format on

const SaveContainer& SaveContainerOf(SaveContainerId id);

// The container with this short name, given in any letter case (ASCII);
// none when there is no such container.
const SaveContainer* FindSaveContainerNamed(std::string_view short_name);

// The container whose layout the file's bytes have; none when they have
// none. This looks at sizes and marks only: reading may still refuse the
// file (a .mcs file whose directory frame gives another size, say).
const SaveContainer* FindSaveContainer(const Bytes& file);


// A file read as a single save.
struct SaveReading {
  SingleSave save;
  const SaveContainer* container = nullptr;  // what the file was recognised as
  std::string note;            // what was done to read it (a raw save padded), if anything
  bool pocketstation = false;  // the save is a PocketStation program
};

// Reads a single-save file of any container in the table into *reading, or
// says why it is none. file_name (the file's name without its folder) names
// a raw save; the others carry their names. A save's directory frame is the
// .mcs file's own, or for the others a first block's frame made from the
// name and the size.
Refusal ReadSaveFile(const Bytes& file, const std::string& file_name, SaveReading* reading);

// The refusal of a file of size bytes that is no single save of any layout
// in the table, naming the layouts.
Refusal NotASave(std::uint64_t size);

// The bytes of a file of the container holding the save, in *file; or why
// the container cannot be written. A PS3 save gets the seed of new files
// and is signed (kSignatureFailed when the platform's cryptography cannot).
Refusal WrapSave(const SaveContainer& container, const SingleSave& save, Bytes* file);

// The name that the PS3 gives a save when it exports it, with its
// extension: the first 12 characters of the save's name (its region and
// product code) as they are, the rest as the hexadecimal of their bytes in
// capitals, then ".PSV". BASLUS-00958GS2-7 is BASLUS-009584753322D37.PSV.
std::string Ps3ExportName(const std::string& save_name);

// A format's row as a person reads it in `cardferry formats`, the README
// and the man page: the same columns for cards and for single saves.
struct FormatRow {
  std::string format;  // "psx", "gme"
  std::string name;    // "Action Replay / GameShark", "DexDrive"
  std::string header;  // "none", "54 bytes"
  std::string access;  // "read, write" or "read only"
  std::string used_by;
  std::string refusal;  // why it is not written, as a sentence; empty when it is
};

// The table of single saves, one row for each container.
std::vector<FormatRow> SaveFormatRows();

// How files of the container are recognised, as a phrase: "is a 54-byte
// header beginning with a name and a 00h, then whole blocks, "SC" first".
std::string SaveRecognitionText(const SaveContainer& container);

}  // namespace card_ferry

#endif  // CARD_CONTAINERS_SAVE_CONTAINERS_H_
