#include "cli/card_io.h"

#include <utility>

namespace card_ferry::cli {

Refusal ReadFileAt(FileSystem& fs, const std::string& path, Bytes* bytes) {
  // Room for the largest header is reserved, so that a card written back
  // in its container needs no second buffer.
  if (Status status = fs.ReadWholeFile(path, kLargestHeaderSize, bytes); !status.ok()) {
    return Refusal::Read(status);
  }
  return Refusal();
}

Refusal ReadCardAt(FileSystem& fs, const std::string& path, CardFile* card) {
  Bytes bytes;
  if (Refusal refusal = ReadFileAt(fs, path, &bytes); !refusal.ok()) return refusal;
  CardFile split = SplitCardFile(std::move(bytes));
  if (!split.container) return Refusal(RefusalKind::kWrongFormat);
  *card = std::move(split);
  return Refusal();
}

Refusal ReadCardToChangeAt(FileSystem& fs, const std::string& path, CardFile* card) {
  if (Refusal refusal = ReadCardAt(fs, path, card); !refusal.ok()) return refusal;
  if (!card->container->Writable()) {
    Refusal refusal(RefusalKind::kContainerNotWritable);
    refusal.text = std::string(card->container->write_refusal);
    return refusal;
  }
  return Refusal();
}

Refusal WriteCardAt(FileSystem& fs, const std::string& path, const CardFile& card) {
  Bytes file;
  if (Refusal refusal = WrapCard(*card.container, card.image, &card, &file); !refusal.ok()) {
    return refusal;
  }
  const Status status = WriteFileSafely(fs, path, file);
  return status.ok() ? Refusal() : Refusal::Write(status);
}

}  // namespace card_ferry::cli
