// An emulator writing its card, for the tests of the edits: it writes one
// byte of the card where it is, as an emulator writes a save into the card
// file it has open, never taking cardferry's lock.
//
//   card_writer PATH OFFSET BYTE after MICROSECONDS
//       waits that long, opens the card, writes BYTE (hex) at OFFSET,
//       closes it and ends: an emulator that opens the card to save.
//   card_writer PATH OFFSET BYTE hold READY STOP
//       opens the card, makes the file READY, waits until the file STOP
//       appears, then writes BYTE at OFFSET through the card it kept open,
//       and ends: an emulator that keeps its card open.
//   card_writer PATH OFFSET BYTE after-reads N READY       (Linux)
//       watches the card, makes the file READY, and writes BYTE at OFFSET
//       as soon as the card has been opened for reading and closed N times:
//       an emulator that saves at the worst moment, right after an edit's
//       last look at the card (an edit reads it once to change it and once
//       more right before it puts its new card in place).
//
// The card is opened as an emulator opens it: for reading and writing,
// sharing everything on Windows. Exit status: 0 when the byte was written,
// 1 for a wrong command line, 2 when the card could not be opened, 3 when
// READY could not be made, 4 when the write failed, 5 when STOP, or the
// reads, did not come within a minute.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

bool Exists(const std::string& path) {
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return true;
  }
  return false;
}

#ifdef _WIN32
using Card = HANDLE;
Card Open(const std::string& path) {
  const HANDLE card = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  return card == INVALID_HANDLE_VALUE ? nullptr : card;
}
bool WriteAt(Card card, long long offset, unsigned char value) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  return WriteFile(card, &value, 1, &written, &at) && written == 1;
}
void Close(Card card) { CloseHandle(card); }
#else
using Card = int;
Card Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  return fd < 0 ? 0 : fd;
}
bool WriteAt(Card card, long long offset, unsigned char value) {
  return ::pwrite(card, &value, 1, static_cast<off_t>(offset)) == 1;
}
void Close(Card card) { ::close(card); }
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: card_writer PATH OFFSET BYTE after MICROSECONDS\n"
                 "       card_writer PATH OFFSET BYTE hold READY STOP\n");
    return 1;
  }
  const std::string path = argv[1], mode = argv[4];
  const long long offset = std::atoll(argv[2]);
  const auto value = static_cast<unsigned char>(std::strtoul(argv[3], nullptr, 16));
  if (mode == "after") {
    std::this_thread::sleep_for(std::chrono::microseconds(std::atoll(argv[5])));
    const Card card = Open(path);
    if (!card) return 2;
    const bool written = WriteAt(card, offset, value);
    Close(card);
    return written ? 0 : 4;
  }
#ifndef _WIN32
  if (mode == "after-reads" && argc >= 7) {
    // Opens are watched as well as closes, though only closes are counted:
    // inotify makes one event of two alike that come in a row before the
    // first is read, and an open between two closes keeps them apart.
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
      return 2;
    }
    if (FILE* ready = std::fopen(argv[6], "wb")) {
      std::fclose(ready);
    } else {
      return 3;
    }
    alignas(struct inotify_event) char events[4096];
    for (int closes = 0, wanted = std::atoi(argv[5]); closes < wanted;) {
      struct pollfd ready_to_read = {watch, POLLIN, 0};
      if (::poll(&ready_to_read, 1, 60000) <= 0) return 5;
      const ssize_t n = ::read(watch, events, sizeof events);
      if (n <= 0) return 5;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        if (event->mask & IN_CLOSE_NOWRITE) ++closes;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    const Card card = Open(path);
    if (!card) return 2;
    const bool written = WriteAt(card, offset, value);
    Close(card);
    return written ? 0 : 4;
  }
#endif
  if (mode != "hold" || argc < 7) return 1;
  const Card card = Open(path);
  if (!card) return 2;
  if (FILE* ready = std::fopen(argv[5], "wb")) {
    std::fclose(ready);
  } else {
    return 3;
  }
  for (int waited = 0; !Exists(argv[6]); waited += 5) {
    if (waited > 60000) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool written = WriteAt(card, offset, value);
  Close(card);
  return written ? 0 : 4;
}
