// The CHAIN.TXT the door reads, written from a board's DOOR32.SYS, DOOR.SYS or DORINFOn.DEF,
// for boards that write no CHAIN.TXT (ENiGMA, and most DOS-era boards). It holds what the
// door and the launcher read: line 1 the user number, 2 the alias, 3 the real name, 14 the
// caller's ANSI flag ("1" or "0"), lines 4 to 13 empty. Each value goes in byte for byte as
// the board wrote it, so whatever is wrong with it is the door's to report, as it would be in
// a board's own CHAIN.TXT. Portable: the C library's files, std::filesystem and system.h.
#pragma once

#include <filesystem>

#include "drop_file.h"

namespace launcher {

// Writes CHAIN.TXT in the directory from the board's file (not a CHAIN.TXT itself) as the
// launcher's own file (a Replacement made by the launcher, system.h: its user's, private, with
// the launcher's mark for a time), in the place of any CHAIN.TXT there, and returns its path.
// A line of the board's file ends at CR LF, LF or a lone CR. Where the board's file ends
// before a line the CHAIN.TXT needs, the CHAIN.TXT ends there too, so the door reports that
// line missing; only a missing alias is an empty line, since the door never shows it.
// Error when the board's file cannot be read or the new one written; nothing is left then.
std::filesystem::path writeChainFrom(const BoardDropFile& from,
                                     const std::filesystem::path& directory);

// The CHAIN.TXT a run wrote, removed when the run ends, however it ends: on a board that keeps
// its node directories, the next caller must never be read from it.
class MadeChain {
 public:
  MadeChain() = default;
  MadeChain(const MadeChain&) = delete;
  MadeChain& operator=(const MadeChain&) = delete;
  ~MadeChain();
  // Writes it (writeChainFrom, or for a board's CHAIN.TXT the door would not open itself,
  // copyWithCrLf) and keeps its path for the end.
  std::filesystem::path write(const BoardDropFile& from, const std::filesystem::path& directory);

 private:
  std::filesystem::path made_;
};

}  // namespace launcher
