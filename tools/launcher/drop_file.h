// The board's drop file found, and a CHAIN.TXT made fit for the door, which reads it by DOS
// rules: every line ended in CR LF, and its line 14 read for the caller's ANSI flag. Boards
// that write another format get theirs turned into a CHAIN.TXT (chain_writer.h). Portable: the
// C++ library, std::filesystem, and system.h for opening and replacing the file.
#pragma once

#include <filesystem>
#include <optional>

namespace launcher {

// The formats the launcher reads, in the order it looks for them.
enum class DropFormat { chain, door32, doorSys, dorinfo };

struct BoardDropFile {
  std::filesystem::path path;  // empty when there is none
  DropFormat format = DropFormat::chain;
};

// The format a file's name says, in any case: CHAIN.TXT, DOOR32.SYS, DOOR.SYS, or
// DORINFOn.DEF with n one digit or letter; none for any other name.
std::optional<DropFormat> formatNamed(const std::filesystem::path& file);

// The board's drop file in the directory: CHAIN.TXT, else DOOR32.SYS, DOOR.SYS, DORINFOn.DEF.
// Of the names that say one format, the one spelt in capitals, else the smallest (for
// CHAIN.TXT the one the door itself reads).
BoardDropFile findDropFile(const std::filesystem::path& directory);

// Ends every line in CR LF: an LF not after a CR becomes CR LF, a CR LF or a lone CR stays,
// and no other byte changes. The new text goes to a new file (a Replacement, system.h) that
// is renamed over the old one, so an interruption leaves either file whole and nothing
// beside it. A file that needs nothing is not touched, and neither is a FIFO or a device
// (the door reports those itself). Error when it cannot be rewritten, a symbolic link that
// would need it included: renamed over, the link would go and the file it names keep its text.
void endLinesInCrLf(const std::filesystem::path& dropFile);

// True when line 14 of a regular drop file, the caller's ANSI flag, is "1" (blanks around it
// allowed), however long the line. A line ends at CR LF, CR or LF.
bool callerHasAnsi(const std::filesystem::path& dropFile);

}  // namespace launcher
