// The names of the safe write's temporaries on both platforms: what is
// made, and which names are taken for a leftover of which process.
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

namespace card_ferry {
namespace {

TEST(TemporaryNameTest, NamesTellTheProcessAndTheAttempt) {
  EXPECT_EQ(TemporaryName(kPosixTemporaryName, 4321, 0), ".cardferry-4321.tmp");
  EXPECT_EQ(TemporaryName(kPosixTemporaryName, 4321, 7), ".cardferry-4321-7.tmp");
  EXPECT_EQ(TemporaryName(kWindowsTemporaryName, 0x1a2c, 0), "~cf1a2c.tmp");
  EXPECT_EQ(TemporaryName(kWindowsTemporaryName, 0x1a2c, 12), "~cf1a2c-12.tmp");
  EXPECT_EQ(TemporaryName(kWindowsTemporaryName, 0xffffffff, 0), "~cfffffffff.tmp");
  // Every name made is read back as its process's.
  for (std::uint32_t pid : {1u, 9u, 10u, 255u, 4194304u, 999999999u}) {
    for (int attempt : {0, 1, 99}) {
      SCOPED_TRACE(std::to_string(pid) + " " + std::to_string(attempt));
      EXPECT_EQ(TemporaryNameProcess(kPosixTemporaryName,
                                     TemporaryName(kPosixTemporaryName, pid, attempt)),
                pid);
      EXPECT_EQ(TemporaryNameProcess(kWindowsTemporaryName,
                                     TemporaryName(kWindowsTemporaryName, pid, attempt)),
                pid);
    }
  }
}

TEST(TemporaryNameTest, OnlyTheFormsOwnNamesAreLeftovers) {
  struct Case {
    const char* name;
    std::uint32_t posix;    // the process, or 0: not a temporary
    std::uint32_t windows;
  };
  const Case cases[] = {
      {".cardferry-123.tmp", 123, 0},
      {".cardferry-123-0.tmp", 123, 0},
      {".cardferry-123-45.tmp", 123, 0},
      {".cardferry-999999999.tmp", 999999999, 0},
      {".cardferry-1000000000.tmp", 0, 0},  // more digits than a process id has
      {".cardferry-0123.tmp", 0, 0},        // a leading zero
      {".cardferry-12a.tmp", 0, 0},
      {".cardferry-123-.tmp", 0, 0},
      {".cardferry-123-4-5.tmp", 0, 0},
      {".cardferry--4.tmp", 0, 0},
      {".cardferry-.tmp", 0, 0},
      {".cardferry-123.TMP", 0, 0},  // POSIX names have one case
      {".Cardferry-123.tmp", 0, 0},
      {"cardferry-123.tmp", 0, 0},
      {".cardferry-notes.tmp", 0, 0},
      {"~cf1a2c.tmp", 0, 0x1a2c},
      {"~cf1A2C.TMP", 0, 0x1a2c},  // Windows names compare without case
      {"~cf1a2c-3.tmp", 0, 0x1a2c},
      {"~cf3.tmp", 0, 3},
      {"~cfffffffff.tmp", 0, 0xffffffff},
      {"~cf100000000.tmp", 0, 0},  // more than 32 bits
      {"~cf03.tmp", 0, 0},
      {"~cfzz.tmp", 0, 0},
      {"~cf3-x.tmp", 0, 0},
      {"~cf3-.tmp", 0, 0},
      {"~cf.tmp", 0, 0},
      {"~CF3.tmp", 0, 0},  // the prefix as it is written
      {"cf3.tmp", 0, 0},
      {"~cf3.tmp.mcr", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TemporaryNameProcess(kPosixTemporaryName, c.name), c.posix);
    EXPECT_EQ(TemporaryNameProcess(kWindowsTemporaryName, c.name), c.windows);
  }
}

}  // namespace
}  // namespace card_ferry
