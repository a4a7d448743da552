#include "memory_card/card_text.h"

namespace card_ferry {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void AppendEscaped(std::uint8_t byte, std::string* text) {
  *text += "\\x";
  *text += kHexDigits[byte >> 4];
  *text += kHexDigits[byte & 0xF];
}

std::string PrintableText(const std::uint8_t* begin, const std::uint8_t* end) {
  std::string text;
  for (const std::uint8_t* p = begin; p != end; ++p) {
    if (IsPrintableAscii(*p)) {
      text += static_cast<char>(*p);
    } else {
      AppendEscaped(*p, &text);
    }
  }
  return text;
}

std::string TerminalText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscaped(byte, &shown);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Hex(unsigned value, int digits) {
  std::string text = "0x";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text += kHexDigits[(value >> shift) & 0xF];
  return text;
}

std::string CountText(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string BlockName(int block) { return "block " + std::to_string(block); }

std::string SaveInBlock(int first_block) { return "the save in " + BlockName(first_block); }

std::string BlockList(const std::vector<int>& blocks) {
  bool ascending = true;
  for (std::size_t i = 1; i < blocks.size(); ++i) ascending &= blocks[i] == blocks[i - 1] + 1;
  if (ascending && blocks.size() > 1) {
    return std::to_string(blocks.front()) + "-" + std::to_string(blocks.back());
  }
  std::string text;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(blocks[i]);
  }
  return text;
}

std::string BlocksText(const std::vector<int>& blocks) {
  return (blocks.size() == 1 ? "block " : "blocks ") + BlockList(blocks);
}

std::string_view RegionName(std::string_view region_code) {
  if (region_code == "BI") return "Japan";
  if (region_code == "BA") return "America";
  if (region_code == "BE") return "Europe";
  return {};
}

std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

}  // namespace card_ferry
