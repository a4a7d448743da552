#include "platform/temporary_name.h"

#include "platform/ascii_case.h"

namespace card_ferry {
namespace {

// The value of a digit in the form's base, or -1.
int DigitValue(const TemporaryNameForm& form, char c) {
  if (form.ignore_case) c = FoldAscii(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (form.base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string TemporaryName(const TemporaryNameForm& form, std::uint32_t pid, int attempt) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[pid % form.base]);
    pid /= form.base;
  } while (pid > 0);
  std::string name(form.prefix);
  name += digits;
  if (attempt > 0) name += "-" + std::to_string(attempt);
  name += form.suffix;
  return name;
}

std::uint32_t TemporaryNameProcess(const TemporaryNameForm& form, std::string_view name) {
  const std::string_view& prefix = form.prefix;
  const std::string_view& suffix = form.suffix;
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix) {
    return 0;
  }
  const std::string_view end = name.substr(name.size() - suffix.size());
  if (form.ignore_case ? !EqualsIgnoringAsciiCase(end, suffix) : end != suffix) return 0;
  name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());

  const std::size_t dash = name.find('-');
  const std::string_view id = name.substr(0, dash);
  const std::size_t max_digits = form.base == 16 ? 8 : 9;
  if (id.empty() || id.size() > max_digits || id[0] == '0') return 0;
  std::uint32_t pid = 0;
  for (char c : id) {
    const int digit = DigitValue(form, c);
    if (digit < 0) return 0;
    pid = pid * form.base + static_cast<std::uint32_t>(digit);
  }
  if (dash != std::string_view::npos) {
    const std::string_view counter = name.substr(dash + 1);
    if (counter.empty() || counter.size() > 9) return 0;
    for (char c : counter) {
      if (c < '0' || c > '9') return 0;
    }
  }
  return pid;
}

}  // namespace card_ferry
