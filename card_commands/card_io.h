// Reading a card from a path and writing one back to a path: the one place
// where the card commands meet the file system. Splitting a
// file's bytes into container and card is card_containers/card_file.h's.
#ifndef CARD_COMMANDS_CARD_IO_H_
#define CARD_COMMANDS_CARD_IO_H_

#include <cstdint>
#include <functional>
#include <string>

#include "card_containers/card_file.h"
#include "memory_card/refusal.h"
#include "platform/file_system.h"

namespace card_ferry {

// What asking to replace an existing file means to the safe write.
inline IfExists IfExistsFor(bool replace) { return replace ? IfExists::kReplace : IfExists::kFail; }

// Reads any file whole into *bytes, with room behind it for the largest
// container header.
Refusal ReadFileAt(FileSystem& fs, const std::string& path, Bytes* bytes);

// No card file or single-save file is longer than this: the largest header
// and a whole card. A read of a card or a save looks at this much and a
// byte more, so that a file of any size is refused without being read
// whole (no container is known by a size beyond that).
inline constexpr std::size_t kLongestCardFile = kLargestHeaderSize + kCardSize;

// Reads the start of the file at path, kLongestCardFile bytes and one
// more, into *bytes, and its whole length into *length.
Refusal ReadCardFileStartAt(FileSystem& fs, const std::string& path, Bytes* bytes,
                            std::uint64_t* length);

// Reads the card file at path, of any container that cardferry knows. Of a
// file longer than any card file, only the start is read: the saves on it
// are read from there, and its image is that start's.
Refusal ReadCardAt(FileSystem& fs, const std::string& path, CardFile* card);

// Reads the card file at path to change it: a card in a container that
// cardferry does not write is refused for that first, before anything else
// about the change is weighed.
Refusal ReadCardToChangeAt(FileSystem& fs, const std::string& path, CardFile* card);

// The refusal for a lock that could not be had: kCardLocked after the
// wait, or why the file could not be locked.
Refusal LockRefusal(const Status& status, const LockWait& wait);

// Writes a card file at path with the safe write: a new file, or, when
// replace is asked, in place of the file that is there, and then under
// that file's edit lock (waiting as wait says), so that the replacement
// never comes between another cardferry's reading of that card and its
// writing of it. existing is what Inspect said of path just before; null
// asks it here.
Refusal WriteCardFileAt(FileSystem& fs, const std::string& path, const Bytes& file, bool replace,
                        const LockWait& wait, const EntryInfo* existing = nullptr);

// An edit of the card file at path (import, copy, delete, restore), as one step that no other
// cardferry can come between: the file's edit lock is taken (waiting as wait says for another
// cardferry that holds it) before the card is read, and held until its new content is in place.
//
// A program that keeps the card open (an emulator) would go on writing to the file it opened, not
// to the new one put in its place, and lose what it saves: the edit is refused, naming it, unless
// open_elsewhere says to go on all the same (where the platform can tell: Linux; on Windows the
// publish itself fails on a file another program holds open). Then the file is watched for writes
// (Linux), the card read (a container that cardferry does not write is refused first, a file longer
// than any card file before it is read whole), changed by change, which may refuse, and written in
// the container it was read from with the safe write, but only when the file is still the one that
// was read, byte for byte and unwritten, as seen right before the new file is put in its place: a
// program that takes no lock may have written it meanwhile, and then nothing is written. A write
// that lands in the old file in the moment between that last look and the new file's publish is
// seen after it where the file is watched, and the old file's bytes, with that write, are put back.
// doing says what the edit does, for the refusals: "the save was being put on it". A change of a
// card file made in memory; what it refuses leaves the file as it was.
using CardChange = std::function<Refusal(CardFile* card)>;

// What an edit does about another program that has the card open.
enum class OpenElsewhere {
  kRefuse,          // refuse the edit, naming the program
  kEditAllTheSame,  // go on (--even-if-open)
};

Refusal EditCardAt(FileSystem& fs, const std::string& path, const LockWait& wait,
                   const std::string& doing, const CardChange& change,
                   OpenElsewhere open_elsewhere = OpenElsewhere::kRefuse);

// What an edit asked to go on though another program has the card open does.
inline OpenElsewhere OpenElsewhereFor(bool even_if_open) {
  return even_if_open ? OpenElsewhere::kEditAllTheSame : OpenElsewhere::kRefuse;
}

// Writes the card's image in the container it was read from, as an edit
// writes it (WrapEditedCard: a DexDrive header as the file had it, but for
// the copy of the directory that was right), with the safe write: path
// holds its old bytes or exactly the new ones. A container that
// cardferry does not write is refused with its reason, and nothing is
// written.
Refusal WriteCardAt(FileSystem& fs, const std::string& path, const CardFile& card);

}  // namespace card_ferry

#endif  // CARD_COMMANDS_CARD_IO_H_
