// What the launcher's drop-file code shares (drop_file.cpp, chain_writer.cpp): a board's file
// open for reading only through system.h (so nothing in its place can make the launcher wait)
// and closed however its scope is left, the launcher's error for a file operation that failed,
// and ASCII upper case, by which DOS compares names.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "options.h"
#include "system.h"

namespace launcher {

struct File {
  FILE* stream;
  explicit File(const std::filesystem::path& path) : stream(openRegularFile(path)) {}
  ~File() {
    if (stream != nullptr) fclose(stream);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// "cannot WHAT "PATH": " and errno's text.
inline Error troubleWith(const std::filesystem::path& path, const char* what) {
  return Error(std::string("cannot ") + what + " " + inQuotes(path.string()) + ": " +
               strerror(errno));
}

inline char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace launcher
