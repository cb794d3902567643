// The board's CHAIN.TXT made fit for the door, which reads it by DOS rules: found in any case,
// every line ended in CR LF, and its line 14 read for the caller's ANSI flag. Portable: the C++
// library, std::filesystem, and system.h for opening and replacing the file.
#pragma once

#include <filesystem>

namespace launcher {

// CHAIN.TXT in the directory, or, when there is none of exactly that name, the smallest name
// that equals it regardless of ASCII case (the one the door itself reads); empty when none.
std::filesystem::path findDropFile(const std::filesystem::path& directory);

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
