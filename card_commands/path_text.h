// The little that cardferry needs to know about paths, as texts: nothing
// here touches the file system.
#ifndef CARD_COMMANDS_PATH_TEXT_H_
#define CARD_COMMANDS_PATH_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace card_ferry {

// The last part of the path, after its last separator ('/', and on Windows
// also '\' and the ':' of a drive).
std::string FileNameOf(const std::string& path);

// name inside folder, with the platform's separator between them unless
// folder already ends with one.
std::string JoinPath(const std::string& folder, const std::string& name);

// A file name made of a save's name, for a file in a folder of the user's
// choosing: the same on Linux and Windows, and never a path of its own.
// The characters that Windows does not take in a name (\ / : * ? " < > |
// and control characters) become '_', and so do a '.' at the start, which
// would hide the file or name a folder, and a '.' or ' ' at the end, which
// Windows drops. A name that Windows opens as a device gets a '_' in front:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (and
// with the superscripts 1 to 3), in any case, with any extension, and with
// spaces between the device and the extension ("CON .x"). An empty name
// becomes "save".
std::string FileNameForSave(std::string_view save_name);

// The path as the shell that cardferry is run from takes it back as one
// word, for a command to paste. On Linux (and in the page): as it is when it
// holds nothing but ASCII letters, digits and _ - . / : + , @; otherwise in
// single quotes, inside which a POSIX shell expands nothing, with each
// quote and backslash of the path written outside them, after a backslash
// (so that fish, which reads those two escapes inside single quotes too,
// takes the word alike). On Windows: as it is when it holds nothing but
// ASCII letters, digits and _ - . / : and the backslash; otherwise in double
// quotes, which cmd.exe and PowerShell both take literally as long as the
// name holds none of % (cmd's variables), ! (cmd's delayed expansion), $
// and ` (PowerShell's) and no quotation mark (PowerShell takes the
// typographic ones for quotes too). Nothing when the path cannot be written
// so that a paste gives it back: it holds a control character (which a
// terminal is never shown, TerminalText escapes it), bytes that are no
// UTF-8 (which a terminal shows as something else), or on Windows one of the
// characters above.
std::optional<std::string> ShellWord(const std::string& path);

// The command line that brings the deleted save in first_block back onto
// the card at path, to paste: "cardferry restore WORD N", with "--" before
// a word that begins with '-' (on Windows, where PowerShell may take "--"
// for itself, ".\" in front of such a name instead). Nothing when ShellWord
// gives nothing.
std::optional<std::string> RestoreCommand(const std::string& path, int first_block);

}  // namespace card_ferry

#endif  // CARD_COMMANDS_PATH_TEXT_H_
