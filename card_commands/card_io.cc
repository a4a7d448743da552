#include "card_commands/card_io.h"

#include <utility>
#include <vector>

namespace card_ferry {

Refusal ReadFileAt(FileSystem& fs, const std::string& path, Bytes* bytes) {
  // Room for the largest header is reserved, so that a card written back
  // in its container needs no second buffer.
  if (Status status = fs.ReadWholeFile(path, kLargestHeaderSize, bytes); !status.ok()) {
    return Refusal::Read(status);
  }
  return Refusal();
}

Refusal ReadCardFileStartAt(FileSystem& fs, const std::string& path, Bytes* bytes,
                            std::uint64_t* length) {
  if (Status status = fs.ReadFileStart(path, kLongestCardFile + 1, bytes, length); !status.ok()) {
    return Refusal::Read(status);
  }
  return Refusal();
}

Refusal ReadCardAt(FileSystem& fs, const std::string& path, CardFile* card) {
  Bytes bytes;
  std::uint64_t length = 0;
  if (Refusal refusal = ReadCardFileStartAt(fs, path, &bytes, &length); !refusal.ok()) {
    return refusal;
  }
  CardFile split = SplitCardFile(std::move(bytes));
  if (!split.container) return Refusal(RefusalKind::kWrongFormat);
  *card = std::move(split);
  return Refusal();
}

namespace {

// A card to change: of a known container that cardferry writes, and
// whole (a cut DexDrive card that lacks blocks of a save is not).
Refusal RefuseToChange(const CardFile& card) {
  if (!card.container) return Refusal(RefusalKind::kWrongFormat);
  if (card.container->Writable()) return RefuseCutCard(card);
  Refusal refusal(RefusalKind::kContainerNotWritable);
  refusal.text = std::string(card.container->write_refusal);
  return refusal;
}

}  // namespace

Refusal ReadCardToChangeAt(FileSystem& fs, const std::string& path, CardFile* card) {
  if (Refusal refusal = ReadCardAt(fs, path, card); !refusal.ok()) return refusal;
  return RefuseToChange(*card);
}

Refusal LockRefusal(const Status& status, const LockWait& wait) {
  if (status.error() != FileError::kLocked) return Refusal::Read(status);
  Refusal refusal(RefusalKind::kCardLocked);
  refusal.size = wait.give_up_after_ms / 1000;
  return refusal;
}

namespace {

// The refusal of a card that other programs hold open, naming each.
Refusal OpenElsewhereRefusal(const std::vector<FileOpener>& openers) {
  Refusal refusal(RefusalKind::kCardOpenElsewhere);
  for (std::size_t i = 0; i < openers.size(); ++i) {
    if (i > 0) refusal.text += i + 1 == openers.size() ? " and " : ", ";
    refusal.text += (openers[i].program.empty() ? std::string("a program") : openers[i].program) +
                    " (process " + std::to_string(openers[i].process_id) + ")";
  }
  return refusal;
}

// A card file longer than any card file, of which only the start was read:
// damaged, in the check's own words.
Refusal TooLongRefusal(const CardFile& card, std::uint64_t length) {
  const CardCheck check =
      CheckCard(card.image, CheckDepth::kStructure, length - card.header.size());
  Refusal refusal(RefusalKind::kDamagedCardNotChanged);
  if (!check.warnings.empty()) refusal.warning = check.warnings.front();
  return refusal;
}

// The old file, which a program wrote to while the new card was put in its
// place, put back with what that program wrote, once it has stopped
// writing: unless the new card was changed too meanwhile.
Refusal PutBack(FileSystem& fs, const std::string& path, ChangeWatch& watch, const Bytes& published,
                const std::string& doing) {
  Refusal refusal(RefusalKind::kCardChangedMeanwhile);
  refusal.text = doing;
  refusal.count = 1;
  watch.WaitUntilQuiet(50, 2000);
  Bytes theirs;
  EntryInfo now;
  Status status = watch.ReadNow(kLongestCardFile + 1, &theirs);
  if (status.ok()) status = fs.Inspect(path, &now);
  if (status.ok()) {
    status = WriteFileSafely(fs, path, theirs, IfExists::kReplace, nullptr,
                             [&] { return ConfirmUnchanged(fs, path, now.id, published); });
  }
  refusal.status = status;
  return refusal;
}

}  // namespace

Refusal EditCardAt(FileSystem& fs, const std::string& path, const LockWait& wait,
                   const std::string& doing, const CardChange& change,
                   OpenElsewhere open_elsewhere) {
  std::unique_ptr<FileLock> lock;
  if (Status status = LockForEditWaiting(fs, path, wait, &lock); !status.ok()) {
    return LockRefusal(status, wait);
  }
  if (open_elsewhere == OpenElsewhere::kRefuse) {
    std::vector<FileOpener> openers;
    if (Status status = fs.FindOpeners(path, &openers); !status.ok()) return Refusal::Read(status);
    if (!openers.empty()) return OpenElsewhereRefusal(openers);
  }
  // Watched from before it is read, so that any write after the read is seen.
  std::unique_ptr<ChangeWatch> watch;
  if (Status status = fs.WatchForChanges(path, &watch); !status.ok()) return Refusal::Read(status);
  Bytes read;
  std::uint64_t length = 0;
  if (Refusal refusal = ReadCardFileStartAt(fs, path, &read, &length); !refusal.ok()) {
    return refusal;
  }
  CardFile card = SplitCardFile(read);
  if (Refusal refusal = RefuseToChange(card); !refusal.ok()) return refusal;
  if (length > read.size()) return TooLongRefusal(card, length);
  if (Refusal refusal = change(&card); !refusal.ok()) return refusal;
  Bytes file;
  if (Refusal refusal = WrapEditedCard(card, &file); !refusal.ok()) {
    return refusal;
  }
  // The last look, right before the new file goes in place; the watch,
  // the quickest, last of all.
  const auto unchanged = [&]() -> Status {
    if (Status status = ConfirmUnchanged(fs, path, lock->file(), read); !status.ok()) return status;
    lock->BeforeReplace();
    if (watch && watch->Written()) return Status(FileError::kChangedMeanwhile);
    return Status();
  };
  if (Status status = WriteFileSafely(fs, path, file, IfExists::kReplace, nullptr, unchanged);
      !status.ok()) {
    if (status.error() != FileError::kChangedMeanwhile) return Refusal::Write(status);
    Refusal refusal(RefusalKind::kCardChangedMeanwhile);
    refusal.text = doing;
    return refusal;
  }
  if (watch && watch->Written()) return PutBack(fs, path, *watch, file, doing);
  return Refusal();
}

Refusal WriteCardFileAt(FileSystem& fs, const std::string& path, const Bytes& file, bool replace,
                        const LockWait& wait, const EntryInfo* existing) {
  EntryInfo inspected;
  if (existing == nullptr) {
    if (Status status = fs.Inspect(path, &inspected); !status.ok()) return Refusal::Write(status);
    existing = &inspected;
  }
  std::unique_ptr<FileLock> lock;
  if (replace && existing->kind == EntryKind::kRegularFile) {
    if (Status status = LockForEditWaiting(fs, path, wait, &lock); !status.ok()) {
      return LockRefusal(status, wait);
    }
  }
  // The lock lets go of what would keep the card from being replaced.
  const auto before_replacing = [&lock] {
    if (lock) lock->BeforeReplace();
    return Status();
  };
  if (Status status =
          WriteFileSafely(fs, path, file, IfExistsFor(replace), existing, before_replacing);
      !status.ok()) {
    return Refusal::Write(status);
  }
  return Refusal();
}

Refusal WriteCardAt(FileSystem& fs, const std::string& path, const CardFile& card) {
  Bytes file;
  if (Refusal refusal = WrapEditedCard(card, &file); !refusal.ok()) {
    return refusal;
  }
  const Status status = WriteFileSafely(fs, path, file);
  return status.ok() ? Refusal() : Refusal::Write(status);
}

}  // namespace card_ferry
