// What the launcher's drop-file code shares (drop_file.cpp, chain_writer.cpp): a C stream that
// is closed however its scope is left, the launcher's error for a file operation that failed,
// and ASCII upper case, by which DOS compares names. Portable: the C library's files only.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "options.h"

namespace launcher {

struct File {
  FILE* stream;
  File(const std::filesystem::path& path, const char* mode)
      : stream(fopen(path.string().c_str(), mode)) {}
  ~File() {
    if (stream != nullptr) fclose(stream);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// "cannot WHAT PATH: " and errno's text.
inline Error troubleWith(const std::filesystem::path& path, const char* what) {
  return Error(std::string("cannot ") + what + " " + path.string() + ": " + strerror(errno));
}

inline char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace launcher
