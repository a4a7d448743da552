#include "card_conversion/file_system.h"

namespace card_ferry {

bool WriteFileSafely(FileSystem& fs, const std::string& path, const CardImage& image) {
  if (fs.IsReadOnly(path)) return false;

  std::string temp_path;
  std::unique_ptr<WritableFile> file = fs.CreateTempFileBeside(path, &temp_path);
  if (!file) return false;

  bool ok = file->Write(image.data(), image.size()) && file->Flush();
  ok = file->Close() && ok;  // close even after a failed write
  file.reset();
  if (ok && fs.ReplaceFile(temp_path, path)) return true;

  // Nothing more can be done if this fails too; the target is untouched
  // either way, which is what matters to the user.
  fs.RemoveFile(temp_path);
  return false;
}

}  // namespace card_ferry
