#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/card_bytes.h"
#include "tests/file_faults.h"
#include "tests/fault_file_system.h"
#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/file_system_posix.h"
#endif

namespace card_ferry {
namespace {

using testing::CardBytes;
using testing::FaultFileSystem;
using testing::ReadBytes;
using testing::ShellPath;
using testing::Step;
using testing::TempFolder;
using testing::TextBytes;
using testing::UnixEntry;
using testing::WriteBytes;

// The platform's file systems: on POSIX also the one whose new files always
// have a name, as on file systems without anonymous files.
std::vector<std::pair<const char*, FileSystem*>> PlatformFileSystems() {
  std::vector<std::pair<const char*, FileSystem*>> systems = {{"system", &SystemFileSystem()}};
#ifndef _WIN32
  static const std::unique_ptr<FileSystem> named =
      NewPosixFileSystem(PosixTemporaries::kAlwaysNamed);
  systems.push_back({"named temporaries", named.get()});
#endif
  return systems;
}

TEST(ReadWholeFileTest, ReadsEveryByteAndLeavesRoomForAHeader) {
  TempFolder folder;
  const CardImage card = CardBytes(131072);
  WriteBytes(folder.Path("card.mcr"), card);
  CardImage image;
  ASSERT_TRUE(SystemFileSystem().ReadWholeFile(folder.Path("card.mcr"), 64, &image).ok());
  EXPECT_EQ(image, card);
  EXPECT_GE(image.capacity(), card.size() + 64);
}

TEST(ReadWholeFileTest, SaysWhyWhatIsNoFileCannotBeRead) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string path;
    FileError error;
  };
  std::vector<Case> cases = {
#ifdef _WIN32
      {"the NUL device", "NUL", FileError::kIsDevice},
#else
      {"/dev/null", "/dev/null", FileError::kIsDevice},
#endif
      {"a folder", folder.path(), FileError::kIsFolder},
      {"a missing file", folder.Path("missing"), FileError::kNotFound},
      {"a file in a missing folder", folder.Path("missing") + "/card.mcr", FileError::kNotFound},
      {"an empty path", "", FileError::kNotFound},
  };
  const testing::SpecialEntry& fifo_entry =
      *std::find_if(testing::SpecialEntries().begin(), testing::SpecialEntries().end(),
                    [](const testing::SpecialEntry& e) { return e.error == FileError::kIsPipe; });
  const testing::MadeEntry fifo(fifo_entry, folder.Path("fifo"));
  if (!fifo.why_not()) cases.push_back({fifo_entry.name, folder.Path("fifo"), fifo_entry.error});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardImage image = TextBytes("untouched");
    EXPECT_EQ(SystemFileSystem().ReadWholeFile(c.path, 64, &image).error(), c.error);
    EXPECT_EQ(image, TextBytes("untouched"));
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
  EXPECT_EQ(SystemFileSystem().ReadWholeFile(path, 64, &image).error(), FileError::kShortRead);
}

TEST(ReadWholeFileTest, AFileWithoutReadPermissionSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder folder;
  WriteBytes(folder.Path("secret.mcr"), CardBytes(128));
  ASSERT_EQ(::chmod(folder.Path("secret.mcr").c_str(), 0), 0);
  CardImage image;
  EXPECT_EQ(SystemFileSystem().ReadWholeFile(folder.Path("secret.mcr"), 0, &image).error(),
            FileError::kPermissionDenied);
}
#endif

// Only the start of a file is read, however long it is: a file far larger
// than a 32-bit process can hold gives its first bytes and its length.
TEST(ReadFileStartTest, ReadsTheStartAndTellsTheWholeLength) {
  TempFolder folder;
  const std::string small = folder.Path("small.mcr");
  WriteBytes(small, CardBytes(1000));
  const std::string large = folder.Path("large.mcr");
  constexpr std::uint64_t kLarge = 5ull << 30;  // 5 GiB, sparse
  if (!testing::CreateLongFile(large, kLarge)) GTEST_SKIP() << "no room for a sparse file";
  struct Case {
    const char* name;
    std::string path;
    std::size_t max_bytes;
    Bytes start;
    std::uint64_t length;
  };
  const CardImage card = CardBytes(1000);
  const Case cases[] = {
      {"the start of a small file", small, 100, Bytes(card.begin(), card.begin() + 100), 1000},
      {"a file shorter than asked", small, 4096, card, 1000},
      {"nothing of it", small, 0, {}, 1000},
      {"the start of a huge file", large, 65536, Bytes(65536, 0), kLarge},
  };
  for (const auto& [name, fs] : PlatformFileSystems()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.name);
      Bytes bytes = TextBytes("untouched");
      std::uint64_t length = 0;
      ASSERT_TRUE(fs->ReadFileStart(c.path, c.max_bytes, &bytes, &length).ok());
      EXPECT_EQ(bytes, c.start);
      EXPECT_EQ(length, c.length);
    }
  }
  std::remove(large.c_str());
}

TEST(ReadFileStartTest, SaysWhyWhatIsNoFileCannotBeRead) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string path;
    FileError error;
  };
  const Case cases[] = {
      {"a folder", folder.path(), FileError::kIsFolder},
      {"a missing file", folder.Path("missing"), FileError::kNotFound},
      {"an empty path", "", FileError::kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = TextBytes("untouched");
    std::uint64_t length = 7;
    EXPECT_EQ(SystemFileSystem().ReadFileStart(c.path, 64, &bytes, &length).error(), c.error);
    EXPECT_EQ(bytes, TextBytes("untouched"));
    EXPECT_EQ(length, 7u);
  }
  FaultFileSystem memory;
  memory.AddFile("card.mcr", TextBytes("MC and more"));
  Bytes bytes;
  std::uint64_t length = 0;
  ASSERT_TRUE(memory.ReadFileStart("card.mcr", 2, &bytes, &length).ok());
  EXPECT_EQ(bytes, TextBytes("MC"));
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(memory.ReadFileStart("missing.mcr", 2, &bytes, &length).error(), FileError::kNotFound);
}

// A folder is made where nothing is, and a card written into it; a name
// that is taken, by a folder or a file, is left as it is, and a folder in
// a folder that does not exist is not made.
TEST(CreateFolderTest, MakesANewFolderAndNothingElse) {
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string made = folder.Path("SLUS-00594");
    ASSERT_TRUE(fs->CreateFolder(made).ok());
    EntryInfo info;
    ASSERT_TRUE(fs->Inspect(made, &info).ok());
    EXPECT_EQ(info.kind, EntryKind::kFolder);
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    const std::string card = made + separator + "SLUS-00594-1.mcd";
    ASSERT_TRUE(WriteFileSafely(*fs, card, CardBytes(1000), IfExists::kFail).ok());
    EXPECT_EQ(ReadBytes(card), CardBytes(1000));
    EXPECT_EQ(fs->CreateFolder(made).error(), FileError::kExists);
    EXPECT_EQ(fs->CreateFolder(card).error(), FileError::kExists);
    EXPECT_EQ(ReadBytes(card), CardBytes(1000));
    EXPECT_EQ(fs->CreateFolder(folder.Path("missing") + separator + "SCUS-94163").error(),
              FileError::kFolderNotFound);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"SLUS-00594"});
    EXPECT_EQ(testing::FolderEntries(made), std::vector<std::string>{"SLUS-00594-1.mcd"});
  }
}

TEST(WriteFileSafelyTest, CreatesOrReplacesAndLeavesNothingElse) {
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string path = folder.Path("out.mcr");
    ASSERT_TRUE(WriteFileSafely(*fs, path, CardBytes(1000)).ok());
    EXPECT_EQ(ReadBytes(path), CardBytes(1000));
    ASSERT_TRUE(WriteFileSafely(*fs, path, TextBytes("MC")).ok());
    EXPECT_EQ(ReadBytes(path), TextBytes("MC"));
    ASSERT_TRUE(WriteFileSafely(*fs, path, {}).ok());
    EXPECT_EQ(ReadBytes(path), CardImage{});
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mcr"});
  }
}

TEST(WriteFileSafelyTest, WithoutReplacingAnExistingFileIsKept) {
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string path = folder.Path("out.mcr");
    ASSERT_TRUE(WriteFileSafely(*fs, path, CardBytes(1000), IfExists::kFail).ok());
    EXPECT_EQ(WriteFileSafely(*fs, path, TextBytes("MC"), IfExists::kFail).error(),
              FileError::kExists);
    EXPECT_EQ(ReadBytes(path), CardBytes(1000));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mcr"});
  }
}

// Another writer takes the name while the new file is being written: the
// publish, which is the one step that counts, refuses to replace it.
TEST(WriteFileSafelyTest, PublishingWithoutReplacingRefusesANameTakenMeanwhile) {
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string path = folder.Path("out.mcr");
    std::unique_ptr<WritableFile> file;
    ASSERT_TRUE(fs->CreateFileBeside(path, &file).ok());
    const CardImage mine = CardBytes(4096);
    ASSERT_TRUE(file->Write(mine.data(), mine.size()).ok());
    ASSERT_TRUE(file->Flush().ok());
    ASSERT_TRUE(file->Close().ok());
    WriteBytes(path, TextBytes("the other writer's"));
    EXPECT_EQ(file->Publish(IfExists::kFail).error(), FileError::kExists);
    EXPECT_TRUE(file->Discard().ok());
    EXPECT_EQ(ReadBytes(path), TextBytes("the other writer's"));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mcr"});
  }
}

TEST(WriteFileSafelyTest, AReadOnlyFileIsNotReplaced) {
  TempFolder folder;
  const std::string path = folder.Path("kept.mcr");
  WriteBytes(path, TextBytes("keep me"));
  testing::ReadOnlyFile read_only(path);
  EXPECT_EQ(WriteFileSafely(SystemFileSystem(), path, CardBytes(128)).error(),
            FileError::kReadOnlyFile);
  EXPECT_EQ(ReadBytes(path), TextBytes("keep me"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kept.mcr"});
}

// Entries that are not regular files, made for real on the Unix side
// (natively, or the Linux under Wine), are refused with and without
// replacing, and stay exactly as they were.
TEST(WriteFileSafelyTest, OnlyARegularFileIsEverReplaced) {
  for (const testing::SpecialEntry& entry : testing::SpecialEntries()) {
    SCOPED_TRACE(entry.name);
    TempFolder folder;
    const std::string path = folder.Path("target.mcr");
    const testing::MadeEntry made(entry, path);
    if (made.why_not()) {
      std::cout << "not tested: " << entry.name << ": " << *made.why_not() << "\n";
      continue;
    }
    const std::string before = UnixEntry(path);
    for (IfExists if_exists : {IfExists::kFail, IfExists::kReplace}) {
      EXPECT_EQ(WriteFileSafely(SystemFileSystem(), path, CardBytes(128), if_exists).error(),
                testing::UnderWine() ? entry.error_under_wine : entry.error);
    }
    EXPECT_EQ(UnixEntry(path), before);
    EXPECT_EQ(folder.Entries(), testing::ListedOnWindows(entry)
                                    ? std::vector<std::string>{"target.mcr"}
                                    : std::vector<std::string>{});
  }
}

// A card shared between two emulators through a symbolic link: the file it
// leads to gets the new bytes in its own folder, and the link stays.
TEST(WriteFileSafelyTest, ASymbolicLinkToAFileIsWrittenThrough) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("shared"));
  const std::string file = (std::filesystem::path(folder.Path("shared")) / "card.mcr").string();
  WriteBytes(file, TextBytes("old"));
  const std::string link = folder.Path("link.mcr");
  if (!testing::UnixShell("ln -s shared/card.mcr " + ShellPath(link)))
    GTEST_SKIP() << "no symbolic links here";
  const std::string link_before = UnixEntry(link);

  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), link, CardBytes(1000)).ok());
  EXPECT_EQ(UnixEntry(link), link_before);
  EXPECT_EQ(ReadBytes(file), CardBytes(1000));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.mcr", "shared"}));
  EXPECT_EQ(testing::FolderEntries(folder.Path("shared")), std::vector<std::string>{"card.mcr"});
}

// A new file takes the old one's place, so another hard link to the old one
// keeps the old bytes: the link is split, as the manual says.
TEST(WriteFileSafelyTest, AHardLinkIsSplit) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("old"));
  if (!testing::UnixShell("ln " + ShellPath(card) + " " + ShellPath(folder.Path("other.mcr")))) {
    GTEST_SKIP() << "no hard links here";
  }
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), card, CardBytes(1000)).ok());
  EXPECT_EQ(ReadBytes(card), CardBytes(1000));
  EXPECT_EQ(ReadBytes(folder.Path("other.mcr")), TextBytes("old"));
}

#ifdef _WIN32
// Another program holds the target open without sharing: the replace is
// refused, and says so as it does for a source held that way, not as a
// refusal of access.
TEST(WriteFileSafelyTest, ATargetThatAnotherProgramHoldsIsInUse) {
  TempFolder folder;
  const std::string path = folder.Path("card.mcr");
  WriteBytes(path, TextBytes("kept"));
  Status written, read;
  {
    testing::LockedFile held(path);
    ASSERT_TRUE(held.Works());
    written = WriteFileSafely(SystemFileSystem(), path, CardBytes(1000));
    CardImage image;
    read = SystemFileSystem().ReadWholeFile(path, 0, &image);
  }
  EXPECT_EQ(written.error(), FileError::kInUse);
  EXPECT_EQ(read.error(), FileError::kInUse);
  EXPECT_EQ(ReadBytes(path), TextBytes("kept"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"card.mcr"});
}

TEST(WriteFileSafelyTest, AReplacedFileKeepsItsAttributes) {
  TempFolder folder;
  const std::string path = folder.Path("card.mcr");
  WriteBytes(path, TextBytes("old"));
  constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), kAttributes));
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), path, CardBytes(1000)).ok());
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & kAttributes, kAttributes);
  EXPECT_EQ(ReadBytes(path), CardBytes(1000));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#else
// A private card stays private, and one that root replaces stays its
// owner's, so that the owner can still write it.
TEST(WriteFileSafelyTest, AReplacedFileKeepsItsPermissionsAndOwner) {
  const bool root = ::geteuid() == 0;
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string path = folder.Path("card.mcr");
    WriteBytes(path, TextBytes("old"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    }
    const std::string before = UnixEntry(path);
    ASSERT_TRUE(WriteFileSafely(*fs, path, CardBytes(1000)).ok());
    EXPECT_EQ(UnixEntry(path), before);
    EXPECT_EQ(ReadBytes(path), CardBytes(1000));
  }
}

TEST(WriteFileSafelyTest, ANewFileGetsTheUsualPermissions) {
  TempFolder folder;
  const mode_t umask = ::umask(022);
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), folder.Path("new.mcr"), CardBytes(10)).ok());
  ::umask(umask);
  EXPECT_EQ(UnixEntry(folder.Path("new.mcr")).substr(0, 17), "regular file 644 ");
}
#endif

// The next write into a folder removes the temporaries of processes that
// have ended, and nothing else.
TEST(WriteFileSafelyTest, RemovesTheLeftoversOfEndedProcesses) {
  const std::string ended = testing::EndedProcessId();
  ASSERT_FALSE(ended.empty());
#ifdef _WIN32
  char self[16];
  std::snprintf(self, sizeof self, "%lx", static_cast<unsigned long>(GetCurrentProcessId()));
  const std::vector<std::string> removed = {"~cf" + ended + ".tmp", "~cf" + ended + "-2.tmp"};
  const std::vector<std::string> kept = {"~cf" + std::string(self) + ".tmp", "~cfzz.tmp",
                                         "~cf03.tmp", "cf3.tmp"};
#else
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> removed = {".cardferry-" + ended + ".tmp",
                                            ".cardferry-" + ended + "-0.tmp"};
  const std::vector<std::string> kept = {".cardferry-" + self + ".tmp", ".cardferry-notes.tmp",
                                         ".cardferry-0" + ended + ".tmp",
                                         "cardferry-" + ended + ".tmp"};
#endif
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    TempFolder folder;
    for (const std::string& leftover : removed) WriteBytes(folder.Path(leftover), TextBytes("x"));
    for (const std::string& other : kept) WriteBytes(folder.Path(other), TextBytes("x"));
    ASSERT_TRUE(WriteFileSafely(*fs, folder.Path("out.mcr"), CardBytes(10)).ok());
    std::vector<std::string> expected = kept;
    expected.push_back("out.mcr");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Entries(), expected);
  }
}

// A target whose path is just inside the system's limit: the new file's
// name must not push it over (MAX_PATH for the ANSI functions; PATH_MAX on
// Linux, which the folder's descriptor keeps out of the way).
TEST(WriteFileSafelyTest, ATargetPathNearTheLengthLimitCanBeWritten) {
  TempFolder folder;
  const std::optional<testing::TargetAtThePathLimit> target =
      testing::MakeTargetAtThePathLimit(folder.path());
  ASSERT_TRUE(target.has_value());
  for (const auto& [name, fs] : PlatformFileSystems()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteFileSafely(*fs, target->path, CardBytes(1000)).ok());
    EXPECT_EQ(ReadBytes(target->path), CardBytes(1000));
    EXPECT_EQ(testing::FolderEntries(target->folder), std::vector<std::string>{target->name});
    std::remove(target->path.c_str());
  }
}

// Targets at the limit whose names are shorter than a temporary's: the
// temporary beside one has a longer path than the target (on Windows past
// MAX_PATH, by as much as the process id is long), and the write must not
// depend on that.
TEST(WriteFileSafelyTest, ATemporaryLongerThanItsTargetAtTheLimitStillWrites) {
  for (const std::string name : {"c", "c.mcd", "card.mcr"}) {
    TempFolder folder;
    const std::optional<testing::TargetAtThePathLimit> target =
        testing::MakeTargetAtThePathLimit(folder.path(), name);
    ASSERT_TRUE(target.has_value());
    for (const auto& [fs_name, fs] : PlatformFileSystems()) {
      SCOPED_TRACE(std::string(fs_name) + ": " + name);
      // A new file, and then one that replaces it.
      for (const CardImage& bytes : {CardBytes(1000), CardBytes(2000)}) {
        ASSERT_TRUE(WriteFileSafely(*fs, target->path, bytes).ok());
        EXPECT_EQ(ReadBytes(target->path), bytes);
        EXPECT_EQ(testing::FolderEntries(target->folder), std::vector<std::string>{name});
      }
      std::remove(target->path.c_str());
    }
  }
}

#ifndef _WIN32
// SIGINT or SIGTERM in the middle of a large write: the process ends by the
// signal, as it would have, and its named temporary goes with it.
TEST(WriteFileSafelyTest, AnInterruptRemovesTheTemporary) {
  const CardImage card = CardBytes(256u << 20);
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempFolder folder;
    const std::string target = folder.Path("out.mcr");
    WriteBytes(target, TextBytes("old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveTemporaryOnInterrupt();
      const std::unique_ptr<FileSystem> fs = NewPosixFileSystem(PosixTemporaries::kAlwaysNamed);
      ::_exit(WriteFileSafely(*fs, target, card).ok() ? 0 : 1);
    }
    // The temporary shows as soon as the write has begun.
    bool seen = false;
    for (int i = 0; i < 5000 && !seen; ++i) {
      seen = testing::FolderEntries(folder.path()).size() > 1;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen) << "the write never began";
    // 256 MiB take far longer to write than the signal takes to come.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "the process did not end by the signal";
    EXPECT_EQ(ReadBytes(target), TextBytes("old"));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mcr"});
  }
}
#endif

// The rules of the safe write, each seen in the steps it takes.

TEST(WriteFileSafelyStepsTest, WhatIsNoRegularFileIsRefusedBeforeAnythingIsMade) {
  for (EntryKind kind : {EntryKind::kFolder, EntryKind::kPipe, EntryKind::kSocket,
                         EntryKind::kDevice, EntryKind::kOther}) {
    for (IfExists if_exists : {IfExists::kFail, IfExists::kReplace}) {
      FaultFileSystem fs;
      fs.AddEntry("out.mcr", kind);
      EXPECT_EQ(WriteFileSafely(fs, "out.mcr", TextBytes("MC"), if_exists).error(),
                ErrorForKind(kind));
      EXPECT_EQ(fs.steps(), std::vector<std::string>{"inspect out.mcr"});
    }
  }
  FaultFileSystem fs;
  fs.AddLink("out.mcr", "nowhere.mcr");
  EXPECT_EQ(WriteFileSafely(fs, "out.mcr", TextBytes("MC")).error(), FileError::kIsDanglingLink);
}

TEST(WriteFileSafelyStepsTest, ALinkedFileIsReplacedWhereItIs) {
  FaultFileSystem fs;
  fs.AddFile("shared/card.mcr", TextBytes("old"));
  fs.AddLink("emulator/card.mcr", "shared/card.mcr");
  ASSERT_TRUE(WriteFileSafely(fs, "emulator/card.mcr", TextBytes("MC new")).ok());
  EXPECT_EQ(fs.steps(),
            (std::vector<std::string>{"inspect emulator/card.mcr", "create shared/card.mcr",
                                      "write shared/card.mcr", "flush shared/card.mcr",
                                      "close shared/card.mcr", "publish shared/card.mcr"}));
  EXPECT_EQ(fs.Now(), (FaultFileSystem::Files{{"shared/card.mcr", TextBytes("MC new")}}));
}

TEST(WriteFileSafelyStepsTest, EachFailingStepIsReportedAndCleanedUp) {
  for (Step step :
       {Step::kInspect, Step::kCreate, Step::kWrite, Step::kFlush, Step::kClose, Step::kPublish}) {
    SCOPED_TRACE(testing::StepName(step));
    FaultFileSystem fs;
    fs.AddFile("out.mcr", TextBytes("old"));
    fs.FailAt(step, Status(FileError::kDiskFull, 28));
    const Status status = WriteFileSafely(fs, "out.mcr", TextBytes("MC new"));
    EXPECT_EQ(status.error(), FileError::kDiskFull);
    EXPECT_EQ(status.platform_code(), 28);
    EXPECT_EQ(fs.Now(), (FaultFileSystem::Files{{"out.mcr", TextBytes("old")}}));
  }
}

TEST(WriteFileSafelyStepsTest, AReadOnlyFileOrOneNotToReplaceIsLeftAlone) {
  FaultFileSystem read_only;
  read_only.AddFile("out.mcr", TextBytes("old"), /*read_only=*/true);
  EXPECT_EQ(WriteFileSafely(read_only, "out.mcr", TextBytes("MC")).error(),
            FileError::kReadOnlyFile);
  FaultFileSystem existing;
  existing.AddFile("out.mcr", TextBytes("old"));
  EXPECT_EQ(WriteFileSafely(existing, "out.mcr", TextBytes("MC"), IfExists::kFail).error(),
            FileError::kExists);
  for (const FaultFileSystem* fs : {&read_only, &existing}) {
    EXPECT_EQ(fs->steps(), std::vector<std::string>{"inspect out.mcr"});
    EXPECT_EQ(fs->Now(), (FaultFileSystem::Files{{"out.mcr", TextBytes("old")}}));
  }
}

}  // namespace
}  // namespace card_ferry
