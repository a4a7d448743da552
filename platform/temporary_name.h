// The names of the temporaries that a safe write makes beside its target:
// a fixed prefix, the id of the process that made it, an optional counter
// ("-N") when that name is taken, and a fixed suffix. A leftover thus tells
// which process made it, and a later write can remove it once that process
// has ended. The platforms differ only in the form's details.
#ifndef PLATFORM_TEMPORARY_NAME_H_
#define PLATFORM_TEMPORARY_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace card_ferry {

struct TemporaryNameForm {
  std::string_view prefix;  // matched exactly
  std::string_view suffix;  // matched ignoring ASCII case when ignore_case
  unsigned base;            // of the process id: 10 or 16 (written in lower case)
  bool ignore_case;         // of the suffix and the hex digits, as Windows names compare
};

// POSIX: ".cardferry-PID.tmp", decimal, hidden from a plain listing.
inline constexpr TemporaryNameForm kPosixTemporaryName = {".cardferry-", ".tmp", 10, false};
// Windows: "~cfPID.tmp" in hex, short, so that a target whose path is near
// MAX_PATH can still be written.
inline constexpr TemporaryNameForm kWindowsTemporaryName = {"~cf", ".tmp", 16, true};

// The name for process pid; attempt 0 has no counter.
std::string TemporaryName(const TemporaryNameForm& form, std::uint32_t pid, int attempt);

// The process id in a temporary's name, or 0 when the name is not one: the
// id without leading zeros and of at most 9 decimal or 8 hex digits, the
// counter of 1 to 9 decimal digits.
std::uint32_t TemporaryNameProcess(const TemporaryNameForm& form, std::string_view name);

}  // namespace card_ferry

#endif  // PLATFORM_TEMPORARY_NAME_H_
