// What the drop-file code needs of the system beyond the C++ library, provided by each
// platform half (posix/system.cpp, windows/system.cpp): a drop file opened so that nothing a
// board or a local user puts in its place can make the launcher wait, the file that replaces
// it made so that no way out leaves it behind, the file system's own clock, by which the
// board's file for this run is told from older ones, and the node directory held by one run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace launcher {

// The file open for reading when it is a regular file (a link to one is followed), else
// nullptr with errno set: a FIFO or a device is neither waited on nor read.
std::FILE* openRegularFile(const std::filesystem::path& path);

// Error unless the launcher may put a new file in the place of this one: its directory is
// writable, and in a sticky directory (where a file's owner alone may replace it) the file is
// the launcher's user's. A file planted there by another user is never taken for the board's.
void checkReplaceable(const std::filesystem::path& file);

// When the file a path names (a link followed) was last written, as the file system stamped
// it; none when it cannot be read (a dangling link).
std::optional<std::filesystem::file_time_type> writtenAt(const std::filesystem::path& path);

// The time of a file made in the directory at this moment (and gone again at once): "now" as
// the file system stamps the board's files, whatever clock the process itself is shown.
// Error when no file can be made there.
std::filesystem::file_time_type nowInDirectory(const std::filesystem::path& directory);

// The time every CHAIN.TXT the launcher makes is given, 1980-01-02 00:00 UTC (every file
// system holds it): older than any file a board writes for a run, so that a made CHAIN.TXT an
// ended launcher could not remove is never taken for the board's file of a later run.
std::filesystem::file_time_type launchersMark();

// What the new file stands for.
enum class Made {
  rewrite,   // the board's own file with new text: its permissions and owner are kept
  launchers  // the launcher's own CHAIN.TXT: its user's, private, with launchersMark's time
};

// A new, empty file in the directory of target, for the text that replaces it. Until
// commit() it is removed again however the launcher leaves (an error, a signal that would
// end it, the file-size limit); on Linux it has no name at all until then, so not even a kill
// leaves it. Nothing else is ever removed or written through.
class Replacement {
 public:
  Replacement(const std::filesystem::path& target, Made made);  // Error when it cannot be made
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  std::FILE* stream() const { return stream_; }
  // Closes the file, gives it what `made` says, and puts it in the target's place: a rewrite
  // replaces the target in one step, the launcher's own CHAIN.TXT takes the place of whatever
  // was there. Error when it cannot.
  void commit();

 private:
  std::filesystem::path target_;
  Made made_;
  std::filesystem::path name_;  // while it has a name of its own (never on Linux)
  std::FILE* stream_ = nullptr;
};

// The node directory held by this run until the launcher ends, so that two runs never share
// one (a board set up with one directory for all nodes): a second run waits up to waitMs for
// the first to end, then is refused with an Error that says why. Nothing is left behind: the
// lock goes with the process, however it ends.
class NodeLock {
 public:
  NodeLock(const std::filesystem::path& directory, int waitMs);
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

 private:
  std::intptr_t held_ = -1;  // the system's handle on the lock
};

}  // namespace launcher
