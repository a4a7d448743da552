// The small pieces of text that every report and refusal about a card is
// made of, each written once: bytes shown safely, numbers in hex, counts with
// their plurals, and the names of blocks and saves.
#ifndef MEMORY_CARD_CARD_TEXT_H_
#define MEMORY_CARD_CARD_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace card_ferry {

// A byte that a terminal shows as itself: printable ASCII, 20h to 7Eh.
constexpr bool IsPrintableAscii(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// "\xNN" for one byte, in capitals, appended to *text.
void AppendEscaped(std::uint8_t byte, std::string* text);

// Bytes as a text for a person: printable ASCII as it is, any other byte as
// \xNN, so that nothing is lost and nothing steers a terminal.
std::string PrintableText(const std::uint8_t* begin, const std::uint8_t* end);

// A text from outside, a path or a name, as a terminal may be given it:
// control characters (00h-1Fh and 7Fh), which could steer the terminal, as
// \xNN; everything else, UTF-8 included, as it is.
std::string TerminalText(const std::string& text);

// The value in hex with "0x" and exactly digits digits: Hex(0x5, 2) is "0x05".
std::string Hex(unsigned value, int digits);

// "1 block", "3 blocks": the number, a space and the word that fits it.
std::string CountText(std::uint64_t n, std::string_view one, std::string_view many);

// "block 4"; "the save in block 4".
std::string BlockName(int block);
std::string SaveInBlock(int first_block);

// The blocks of a chain in a few words: "4", "1-3", or "6, 5" for a chain
// out of order; and the same after "block " or "blocks ".
std::string BlockList(const std::vector<int>& blocks);
std::string BlocksText(const std::vector<int>& blocks);

// "Japan", "America" or "Europe" for a save name's region code; empty for any other.
std::string_view RegionName(std::string_view region_code);

// The text with its first letter made a capital, for a sentence of its own.
std::string Sentence(std::string text);

}  // namespace card_ferry

#endif  // MEMORY_CARD_CARD_TEXT_H_
