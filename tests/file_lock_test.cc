// The edit lock and its companions: a lock held by another process (the
// helper lock_holder, started for real) keeps an edit out, a wait for it
// says so once and ends cleanly, the end of the holder's process frees it,
// and a file replaced meanwhile is locked anew; the confirmation before
// publishing catches a file written in place or replaced; and an edit of a
// card (cardferry's EditCardAt) sees an emulator's write (the helper
// card_writer, started for real) at every step of writing its new card.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card_commands/card_io.h"
#include "platform/file_system.h"
#include "platform/unique_handle.h"
#include "tests/card_bytes.h"
#include "tests/file_faults.h"
#include "tests/fault_file_system.h"
#include "tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_system_posix.h"
extern char** environ;
#endif

namespace card_ferry {
namespace {

// The tests lock through the system's file system, as cardferry does.
const bool kEditLocks = (EnableEditLocks(), true);

using testing::FaultFileSystem;
using testing::ReadBytes;
using testing::Step;
using testing::TempFolder;
using testing::TextBytes;
using testing::WriteBytes;

bool Exists(const std::string& path) { return ReadBytes(path).has_value(); }

// A helper of the tests (lock_holder, card_writer), started for real.
class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> args) {
#ifdef _WIN32
    std::string command;
    for (const std::string& arg : args) command += testing::QuotedArgument(arg) + " ";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
#else
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) pid_ = pid;
#endif
  }
  ~HelperProcess() { Wait(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool Running() {
#ifdef _WIN32
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
#else
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
#endif
  }
  // Waits for its end: its exit status, or -1 (also when it was waited for).
  int Wait() {
#ifdef _WIN32
    if (process_ == nullptr) return -1;
    WaitForSingleObject(process_, 120000);
    DWORD code = 0;
    const bool got = GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return got && code != STILL_ACTIVE ? static_cast<int>(code) : -1;
#else
    if (pid_ < 0) return -1;
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

// Runs a helper of the tests to its end: its exit status, or -1.
int RunToEnd(std::vector<std::string> args) { return HelperProcess(std::move(args)).Wait(); }

// Waits until the file is there, as long as the helper runs; false when it
// is not.
bool MadeBy(HelperProcess& helper, const std::string& path) {
  for (int i = 0; i < 60000 && helper.Running(); ++i) {
    if (Exists(path)) return true;
    PauseMilliseconds(1);
  }
  return Exists(path);
}

// lock_holder running on a file: it holds the lock from the moment it has
// made its READY file until it is told to stop.
class LockHolder {
 public:
  // mode: "replace" or "open", as lock_holder takes them; empty for none.
  LockHolder(const TempFolder& folder, const std::string& path, const std::string& mode = {})
      : ready_(folder.Path("holder-ready")),
        stop_(folder.Path("holder-stop")),
        process_(Args(path, mode)) {}
  ~LockHolder() {
    if (!ended_) {
      Stop();
      Wait();
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Waits until it holds the lock; false when it ended without.
  bool Holds() { return MadeBy(process_, ready_); }
  // Tells it to let go (after replacing the file, if it was to).
  void Stop() { WriteBytes(stop_, TextBytes("stop")); }
  const std::string& stop_file() const { return stop_; }
  // Waits for its end: its exit status, or -1.
  int Wait() {
    ended_ = true;
    return process_.Wait();
  }

 private:
  std::vector<std::string> Args(const std::string& path, const std::string& mode) const {
    std::vector<std::string> args = {CARD_FERRY_LOCK_HOLDER, path, ready_, stop_};
    if (!mode.empty()) args.push_back(mode);
    return args;
  }

  std::string ready_, stop_;
  HelperProcess process_;
  bool ended_ = false;
};

FileId IdOf(const std::string& path) {
  EntryInfo info;
  EXPECT_TRUE(SystemFileSystem().Inspect(path, &info).ok());
  EXPECT_EQ(info.kind, EntryKind::kRegularFile);
  return info.id;
}

TEST(FileLockTest, AnotherProcessesLockKeepsAnEditOutUntilThatProcessEnds) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC"));
  LockHolder holder(folder, card);
  ASSERT_TRUE(holder.Holds());

  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(SystemFileSystem().LockForEdit(card, &lock).error(), FileError::kLocked);
  EXPECT_EQ(lock, nullptr);

  // The wait says so once, and then gives up with the same reason.
  int notices = 0;
  LockWait wait;
  wait.notice_after_ms = 20;
  wait.give_up_after_ms = 300;
  wait.on_notice = [&notices] { ++notices; };
  EXPECT_EQ(LockForEditWaiting(SystemFileSystem(), card, wait, &lock).error(),
            FileError::kLocked);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(lock, nullptr);

  // The holder ends without letting go itself: its end frees the lock.
  holder.Stop();
  EXPECT_EQ(holder.Wait(), 0);
  ASSERT_TRUE(SystemFileSystem().LockForEdit(card, &lock).ok());
  EXPECT_EQ(lock->file(), IdOf(card));
}

// The wait lasts as long as the holder holds: here until the notice, which
// tells the holder to end.
TEST(FileLockTest, AWaitEndsWithTheLockOnceTheHolderEnds) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC"));
  LockHolder holder(folder, card);
  ASSERT_TRUE(holder.Holds());
  int notices = 0;
  LockWait wait;
  wait.notice_after_ms = 0;
  wait.give_up_after_ms = 60000;
  wait.on_notice = [&] {
    ++notices;
    holder.Stop();
  };
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(LockForEditWaiting(SystemFileSystem(), card, wait, &lock).ok());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(lock->file(), IdOf(card));
}

// The holder publishes a new file at the path while a second edit waits:
// the waiter ends up with the lock of the new file, which is the one it
// will read, and the new file is locked against a third edit.
TEST(FileLockTest, AFileReplacedDuringTheWaitIsLockedAnew) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC old"));
  const FileId old_id = IdOf(card);
  LockHolder holder(folder, card, "replace");
  ASSERT_TRUE(holder.Holds());
  LockWait wait;
  wait.notice_after_ms = 0;
  wait.give_up_after_ms = 60000;
  wait.on_notice = [&holder] { holder.Stop(); };
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(LockForEditWaiting(SystemFileSystem(), card, wait, &lock).ok());
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(ReadBytes(card), TextBytes("written anew by the lock holder"));
  const FileId new_id = IdOf(card);
  EXPECT_FALSE(new_id == old_id);
  EXPECT_EQ(lock->file(), new_id);
  std::unique_ptr<FileLock> third;
  EXPECT_EQ(SystemFileSystem().LockForEdit(card, &third).error(), FileError::kLocked);
}

#ifndef _WIN32
// The moment the re-check is for: the file is opened, another edit then
// publishes a new file at the path and lets go, and only then is the lock
// taken, of a file that the path no longer names. The lock must end up on
// the new file, which the next edit would read. (On Windows the lock is of
// the name, which a replace leaves as it is.)
TEST(FileLockTest, AFileReplacedBetweenOpeningAndLockingIsLockedAnew) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC old"));
  int opened = 0;
  const std::unique_ptr<FileSystem> fs =
      NewPosixFileSystem(PosixTemporaries::kAnonymousWherePossible, [&] {
        if (opened++ == 0) {
          ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), card, TextBytes("MC new")).ok());
        }
      });
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(fs->LockForEdit(card, &lock).ok());
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(lock->file(), IdOf(card));
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(SystemFileSystem().LockForEdit(card, &second).error(), FileError::kLocked);
}
#endif

// In one process as well: a second edit of the same file, by another name
// of it too, is kept out until the first lock goes.
TEST(FileLockTest, ASecondLockInTheSameProcessIsRefusedUntilTheFirstGoes) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC"));
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(SystemFileSystem().LockForEdit(card, &first).ok());
  EXPECT_EQ(SystemFileSystem().LockForEdit(card, &second).error(), FileError::kLocked);
  // Removed on the Unix side: under Wine the C++ library loops on it.
  const std::string link = testing::ShellPath(folder.Path("link.mcr"));
  if (testing::UnixShell("ln -s card.mcr " + link)) {
    EXPECT_EQ(SystemFileSystem().LockForEdit(folder.Path("link.mcr"), &second).error(),
              FileError::kLocked);
    EXPECT_TRUE(testing::UnixShell("rm " + link));
  }
  // Another file is not held by it.
  WriteBytes(folder.Path("other.mcr"), TextBytes("MC"));
  EXPECT_TRUE(SystemFileSystem().LockForEdit(folder.Path("other.mcr"), &second).ok());
  first.reset();
  EXPECT_TRUE(SystemFileSystem().LockForEdit(card, &first).ok());
}

TEST(FileLockTest, WhatIsNoFileHasNoLock) {
  TempFolder folder;
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(SystemFileSystem().LockForEdit(folder.Path("missing.mcr"), &lock).error(),
            FileError::kNotFound);
  EXPECT_EQ(SystemFileSystem().LockForEdit(folder.path(), &lock).error(), FileError::kIsFolder);
  EXPECT_EQ(lock, nullptr);
}

// A safe write takes nothing from the lock: the holder can publish its
// result, once it has let go of what keeps the file from being replaced,
// and readers still read, while the lock is held.
TEST(FileLockTest, TheHolderCanReadAndReplaceTheLockedFile) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC old"));
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(SystemFileSystem().LockForEdit(card, &lock).ok());
  Bytes read;
  ASSERT_TRUE(SystemFileSystem().ReadWholeFile(card, 0, &read).ok());
  EXPECT_EQ(read, TextBytes("MC old"));
  lock->BeforeReplace();
  ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), card, TextBytes("MC new")).ok());
  EXPECT_EQ(ReadBytes(card), TextBytes("MC new"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"card.mcr"});
}

TEST(ConfirmUnchangedTest, CatchesAWriteInPlaceAReplacedFileAndARemovedOne) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
    bool unchanged;
  };
  const Case cases[] = {
      {"nothing happens", [](const std::string&) {}, true},
      // The same file, the same length, one byte else: as an emulator
      // writes a card.
      {"written in place",
       [](const std::string& path) {
         FILE* file = std::fopen(path.c_str(), "r+b");
         ASSERT_NE(file, nullptr);
         std::fputc('X', file);
         std::fclose(file);
       },
       false},
      // Another file with the very same bytes: still another edit's result.
      {"replaced by the same bytes",
       [](const std::string& path) {
         ASSERT_TRUE(WriteFileSafely(SystemFileSystem(), path, TextBytes("MC card")).ok());
       },
       false},
      {"removed", [](const std::string& path) { std::remove(path.c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(card, TextBytes("MC card"));
    const FileId id = IdOf(card);
    Bytes read;
    ASSERT_TRUE(SystemFileSystem().ReadWholeFile(card, 0, &read).ok());
    c.change(card);
    const Status status = ConfirmUnchanged(SystemFileSystem(), card, id, read);
    if (c.unchanged) {
      EXPECT_TRUE(status.ok());
    } else {
      EXPECT_EQ(status.error(), FileError::kChangedMeanwhile);
    }
  }
}

// The same rules in the file system in memory that the command tests use.
TEST(MemoryFileLockTest, OneLockPerFileAndAnotherHolderIsAFault) {
  FaultFileSystem fs;
  fs.AddFile("card.mcr", TextBytes("MC"));
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(fs.LockForEdit("card.mcr", &first).ok());
  EXPECT_EQ(fs.LockForEdit("card.mcr", &second).error(), FileError::kLocked);
  first.reset();
  EXPECT_TRUE(fs.LockForEdit("card.mcr", &first).ok());
  EXPECT_EQ(fs.LockForEdit("missing.mcr", &second).error(), FileError::kNotFound);

  FaultFileSystem held;
  held.AddFile("card.mcr", TextBytes("MC"));
  held.FailAt(Step::kLock, Status(FileError::kLocked));
  int notices = 0;
  LockWait wait;
  wait.notice_after_ms = 0;
  wait.give_up_after_ms = 30;
  wait.on_notice = [&notices] { ++notices; };
  EXPECT_EQ(LockForEditWaiting(held, "card.mcr", wait, &second).error(), FileError::kLocked);
  EXPECT_EQ(notices, 1);
  EXPECT_GT(held.step_count(), 1u);
}

// A failure that is not a held lock ends the wait at once, without notice.
TEST(MemoryFileLockTest, AWaitEndsAtOnceOnAnyOtherFailure) {
  FaultFileSystem fs;
  int notices = 0;
  LockWait wait;
  wait.notice_after_ms = 0;
  wait.on_notice = [&notices] { ++notices; };
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(LockForEditWaiting(fs, "missing.mcr", wait, &lock).error(), FileError::kNotFound);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(fs.steps(), std::vector<std::string>{"lock missing.mcr"});
}

TEST(MemoryFileLockTest, ConfirmUnchangedSeesAWriteInPlaceAndAReplacement) {
  FaultFileSystem fs;
  fs.AddFile("card.mcr", TextBytes("MC card"));
  EntryInfo info;
  ASSERT_TRUE(fs.Inspect("card.mcr", &info).ok());
  EXPECT_TRUE(ConfirmUnchanged(fs, "card.mcr", info.id, TextBytes("MC card")).ok());
  fs.WriteInPlace("card.mcr", TextBytes("MC emulator"));
  EXPECT_EQ(ConfirmUnchanged(fs, "card.mcr", info.id, TextBytes("MC card")).error(),
            FileError::kChangedMeanwhile);
  ASSERT_TRUE(WriteFileSafely(fs, "card.mcr", TextBytes("MC card")).ok());
  EXPECT_EQ(ConfirmUnchanged(fs, "card.mcr", info.id, TextBytes("MC card")).error(),
            FileError::kChangedMeanwhile);
}

// Where the emulator writes, and what: a byte of block 12's data.
constexpr std::size_t kEmulatorByteAt = 12 * 8192 + 100;
constexpr std::uint8_t kEmulatorByte = 0xE7;

#ifdef _WIN32
// Under Wine another program may hold a card for a moment so that it cannot
// be read: another cardferry putting its new card in place holds it while
// it renames it. A reader tries again for a second: a card that is let go
// of within it is read; one that stays held by another cardferry, which
// holds its edit lock, is said to be that.
TEST(ReadWholeFileTest, AFileHeldForAMomentIsReadOnceItIsLetGo) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC card"));
  const std::string ready = folder.Path("writer-ready"), stop = folder.Path("writer-stop");
  HelperProcess writer({CARD_FERRY_CARD_WRITER, card, "2", "E7", "hold", ready, stop});
  ASSERT_TRUE(MadeBy(writer, ready));
  // Let go of a third of a second from now, by a thread of this process.
  std::thread letting_go([&stop] {
    PauseMilliseconds(300);
    WriteBytes(stop, TextBytes("stop"));
  });
  Bytes read;
  const Status status = SystemFileSystem().ReadWholeFile(card, 0, &read);
  letting_go.join();
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_TRUE(status.ok()) << static_cast<int>(status.error());
  // Read once the writer had let go, with its write.
  EXPECT_EQ(read, TextBytes("MC\xE7"
                            "card"));
}

// Wine replaces no file that any handle holds open, however it shares the
// file: the write that would replace it says that another program is
// using it, as a Windows program's that holds it without sharing does.
TEST(WriteFileSafelyTest, UnderWineAFileHeldOpenSharingAllIsInUse) {
  if (!testing::UnderWine()) GTEST_SKIP() << "Windows replaces such a file";
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC card"));
  UniqueFileHandle held(CreateFileA(card.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(WriteFileSafely(SystemFileSystem(), card, TextBytes("MC new")).error(),
            FileError::kInUse);
  held.reset();
  EXPECT_EQ(ReadBytes(card), TextBytes("MC card"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"card.mcr"});
}

TEST(ReadWholeFileTest, AFileThatAnotherCardferryHoldsIsSaidToBeThat) {
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  WriteBytes(card, TextBytes("MC card"));
  LockHolder holder(folder, card, "open");
  ASSERT_TRUE(holder.Holds());
  Bytes read;
  EXPECT_EQ(SystemFileSystem().ReadWholeFile(card, 0, &read).error(), FileError::kLocked);
  holder.Stop();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_TRUE(SystemFileSystem().ReadWholeFile(card, 0, &read).ok());
}
#endif

// The system's file system, but an emulator (card_writer, a second process
// for real) writes the card in place at one step of the edit's write of its
// new card, and is done before that step goes on: while the new card is
// written, flushed or closed, or in the moment between the edit's last look
// and the publish.
class EmulatorAtStep final : public FileSystem {
 public:
  enum class When { kWrite, kFlush, kClose, kAfterTheLastLook };
  EmulatorAtStep(std::string card, When when) : card_(std::move(card)), when_(when) {}
  bool emulator_wrote() const { return wrote_; }

  std::optional<std::uint64_t> FileLength(const std::string& path) override {
    return system_.FileLength(path);
  }
  Status ReadWholeFile(const std::string& path, std::size_t spare, Bytes* bytes) override {
    return system_.ReadWholeFile(path, spare, bytes);
  }
  Status ReadFileStart(const std::string& path, std::size_t max_bytes, Bytes* bytes,
                       std::uint64_t* length) override {
    return system_.ReadFileStart(path, max_bytes, bytes, length);
  }
  Status Inspect(const std::string& path, EntryInfo* info) override {
    return system_.Inspect(path, info);
  }
  Status LockForEdit(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return system_.LockForEdit(path, lock);
  }
  Status FindOpeners(const std::string& path, std::vector<FileOpener>* openers) override {
    return system_.FindOpeners(path, openers);
  }
  Status WatchForChanges(const std::string& path, std::unique_ptr<ChangeWatch>* watch) override {
    return system_.WatchForChanges(path, watch);
  }
  Status CreateFileBeside(const std::string& file_path,
                          std::unique_ptr<WritableFile>* file) override {
    std::unique_ptr<WritableFile> inner;
    if (Status status = system_.CreateFileBeside(file_path, &inner); !status.ok()) return status;
    *file = std::make_unique<File>(this, std::move(inner));
    return Status();
  }

 private:
  class File final : public WritableFile {
   public:
    File(EmulatorAtStep* fs, std::unique_ptr<WritableFile> inner)
        : fs_(fs), inner_(std::move(inner)) {}
    Status Write(const std::uint8_t* data, std::size_t n) override {
      fs_->At(When::kWrite);
      return inner_->Write(data, n);
    }
    Status Flush() override {
      fs_->At(When::kFlush);
      return inner_->Flush();
    }
    Status Close() override {
      fs_->At(When::kClose);
      return inner_->Close();
    }
    Status Publish(IfExists if_exists) override { return inner_->Publish(if_exists); }
    Status PublishAfter(IfExists if_exists, const BeforePublish& before) override {
      return inner_->PublishAfter(if_exists, [&] {
        const Status looked = before ? before() : Status();
        if (looked.ok()) fs_->At(When::kAfterTheLastLook);
        return looked;
      });
    }
    Status Discard() override { return inner_->Discard(); }

   private:
    EmulatorAtStep* fs_;
    std::unique_ptr<WritableFile> inner_;
  };

  void At(When when) {
    if (when != when_ || wrote_) return;
    wrote_ = RunToEnd({CARD_FERRY_CARD_WRITER, card_, std::to_string(kEmulatorByteAt), "E7",
                       "after", "0"}) == 0;
  }

  FileSystem& system_ = SystemFileSystem();
  std::string card_;
  When when_;
  bool wrote_ = false;
};

// An emulator saves while an edit writes its new card, flushes it or closes
// it: the edit's last look, right before the new card goes in place, sees
// the save, and the edit writes nothing. The card keeps the emulator's save.
TEST(EditCardAtTest, AnEmulatorsWriteWhileTheNewCardIsWrittenIsSeen) {
  using When = EmulatorAtStep::When;
  for (const When when : {When::kWrite, When::kFlush, When::kClose}) {
    SCOPED_TRACE("at step " + std::to_string(static_cast<int>(when)));
    TempFolder folder;
    const std::string card = folder.Path("card.mcr");
    const Bytes original = testing::CardBytes(131072);
    WriteBytes(card, original);
    EmulatorAtStep fs(card, when);
    const auto change = [](CardFile* file) {
      file->image[13 * 8192] ^= 0xFF;  // the edit's own change, elsewhere
      return Refusal();
    };
    const Refusal refusal =
        EditCardAt(fs, card, LockWait(), "the save was being put on it", change);
    ASSERT_TRUE(fs.emulator_wrote());
    EXPECT_EQ(refusal.kind(), RefusalKind::kCardChangedMeanwhile);
    Bytes expected = original;
    expected[kEmulatorByteAt] = kEmulatorByte;
    EXPECT_EQ(ReadBytes(card), expected) << "the emulator's save is not on the card as it wrote it";
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"card.mcr"});
  }
}

// An emulator saves in the moment between the edit's last look and the
// publish of its new card, so that its save goes into the card that is
// being replaced. On Linux the watch on the card sees it once the new card
// is in place, and the edit puts the card back as the emulator wrote it,
// and says so.
TEST(EditCardAtTest, AnEmulatorsWriteAsTheNewCardGoesInPlaceIsPutBack) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no watch on a file that sees a write into one that is being "
                  "replaced: a save that lands in that moment goes with the replaced card.";
#else
  TempFolder folder;
  const std::string card = folder.Path("card.mcr");
  const Bytes original = testing::CardBytes(131072);
  WriteBytes(card, original);
  EmulatorAtStep fs(card, EmulatorAtStep::When::kAfterTheLastLook);
  const auto change = [](CardFile* file) {
    file->image[13 * 8192] ^= 0xFF;
    return Refusal();
  };
  const Refusal refusal =
      EditCardAt(fs, card, LockWait(), "the save was being put on it", change);
  ASSERT_TRUE(fs.emulator_wrote());
  EXPECT_EQ(refusal.kind(), RefusalKind::kCardChangedMeanwhile);
  EXPECT_EQ(refusal.count, 1u);
  EXPECT_TRUE(refusal.status.ok());
  Bytes expected = original;
  expected[kEmulatorByteAt] = kEmulatorByte;
  EXPECT_EQ(ReadBytes(card), expected) << "the card was not put back as the emulator wrote it";
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"card.mcr"});
#endif
}

}  // namespace
}  // namespace card_ferry
