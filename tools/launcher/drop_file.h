// The board's drop file found, and a CHAIN.TXT made fit for the door, which reads it by DOS
// rules: every line ended in CR LF, and its line 14 read for the caller's ANSI flag. Boards
// that write another format get theirs turned into a CHAIN.TXT (chain_writer.h). Portable: the
// C++ library, std::filesystem, and system.h for opening and replacing the file.
#pragma once

#include <chrono>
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

// How close to the file system's "now" (system.h) the board's file for this run was written:
// boards write it just before they start the door. Files written within sameRun of the newest
// are of one run (a board such as WWIV or Talisman writes several at once for one caller, and
// FAT stamps times to two seconds).
inline constexpr std::chrono::seconds thisRun{30};
inline constexpr std::chrono::seconds sameRun{2};

// The board's file for this run in the directory: of the files named for a format (in any
// case; DORINFOn.DEF only for the node's own n when the node number is known), the newest,
// which must be no further than thisRun from now; of it and the files written within sameRun
// of it, CHAIN.TXT, else DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, and of the names of one format
// the one spelt in capitals, else the smallest. None (an empty path) when no such file is
// there at all, for the door to report. Error when the launcher cannot tell which file is
// this caller's: nothing recent enough, or DORINFO files of two nodes from one run.
BoardDropFile findDropFile(const std::filesystem::path& directory, std::optional<int> node);

// Whether the door, which opens CHAIN.TXT and else any other spelling of it, opens this
// board's CHAIN.TXT itself: it is spelt CHAIN.TXT, or no other spelling is beside it.
bool doorOpensItself(const BoardDropFile& board);

// The board's CHAIN.TXT copied with CR LF line ends into a CHAIN.TXT the launcher makes (a
// Replacement of its own, system.h) in the place of whatever was there. Error when it cannot.
void copyWithCrLf(const std::filesystem::path& from, const std::filesystem::path& to);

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
