#include "card_conversion/file_system.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace card_ferry {
namespace {

using testing::Bytes;
using testing::CardBytes;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(ReadWholeFileTest, ReadsEveryByteAndLeavesRoomForAHeader) {
  TempFolder folder;
  const CardImage card = CardBytes(131072);
  WriteBytes(folder.Path("card.mcr"), card);
  CardImage image;
  ASSERT_TRUE(SystemFileSystem().ReadWholeFile(folder.Path("card.mcr"), 64, &image));
  EXPECT_EQ(image, card);
  EXPECT_GE(image.capacity(), card.size() + 64);
}

TEST(ReadWholeFileTest, RefusesWhatIsNotADiskFile) {
  TempFolder folder;
#ifdef _WIN32
  const char* const device = "NUL";
#else
  const char* const device = "/dev/null";
#endif
  CardImage image = Bytes("untouched");
  for (const std::string& path : {std::string(device), folder.path(), folder.Path("missing")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(SystemFileSystem().ReadWholeFile(path, 64, &image));
    EXPECT_EQ(image, Bytes("untouched"));
  }
}

#ifndef _WIN32
// Kernel attribute files give a length of one page but hold far less: a
// real file that is shorter when read than its length says.
TEST(ReadWholeFileTest, AFileShorterThanItsLengthIsAFailure) {
  const char* const path = "/sys/kernel/mm/transparent_hugepage/enabled";
  const std::optional<std::uint64_t> length = SystemFileSystem().FileLength(path);
  if (!length || *length < 100) GTEST_SKIP() << path << " is not there to test with";
  CardImage image;
  EXPECT_FALSE(SystemFileSystem().ReadWholeFile(path, 64, &image));
}
#endif

TEST(WriteFileSafelyTest, CreatesOrReplacesAndLeavesNothingElse) {
  TempFolder folder;
  const std::string path = folder.Path("out.mcr");
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), path, CardBytes(1000)));
  EXPECT_EQ(ReadBytes(path), CardBytes(1000));
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), path, Bytes("MC")));
  EXPECT_EQ(ReadBytes(path), Bytes("MC"));
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), path, {}));
  EXPECT_EQ(ReadBytes(path), CardImage{});
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mcr"});
}

TEST(IsReadOnlyTest, SeesTheReadOnlyMarkOfAFile) {
  TempFolder folder;
  WriteBytes(folder.Path("a"), Bytes("a"));
  EXPECT_FALSE(SystemFileSystem().IsReadOnly(folder.Path("a")));
  EXPECT_FALSE(SystemFileSystem().IsReadOnly(folder.Path("missing")));
  testing::ReadOnlyFile read_only(folder.Path("a"));
  EXPECT_TRUE(SystemFileSystem().IsReadOnly(folder.Path("a")));
}

}  // namespace
}  // namespace card_ferry
