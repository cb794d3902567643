// What the drop-file code needs of the system beyond the C++ library, provided by each
// platform half (posix/system.cpp, windows/system.cpp): a drop file opened so that nothing a
// board or a local user puts in its place can make the launcher wait, and the file that
// replaces it made under a name no other file has, so that no way out leaves it behind.
#pragma once

#include <cstdio>
#include <filesystem>

namespace launcher {

// The file open for reading when it is a regular file (a link to one is followed), else
// nullptr with errno set: a FIFO or a device is neither waited on nor read.
std::FILE* openRegularFile(const std::filesystem::path& path);

// A new, empty file in the directory of target, for the text that replaces it. Until
// commit() the file is removed again however the launcher leaves (an error, a signal that
// would end it, the file-size limit), and nothing else is ever removed or written through.
class Replacement {
 public:
  explicit Replacement(const std::filesystem::path& target);  // Error when it cannot be made
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  std::FILE* stream() const { return stream_; }
  // Closes the file, gives it the target's permissions (and owner, where the launcher may)
  // and renames it over the target. Error when it cannot.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path name_;
  std::FILE* stream_ = nullptr;
};

}  // namespace launcher
