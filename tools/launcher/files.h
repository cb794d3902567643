// What the launcher's drop-file code shares (drop_file.cpp, chain_writer.cpp): a board's file
// open for reading only through system.h (so nothing in its place can make the launcher wait)
// and closed however its scope is left, the launcher's error for a file operation that failed,
// ASCII upper case, by which DOS compares names, and a flag line judged as it goes by.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <string_view>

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

// A flag's line (the caller's ANSI flag or graphics mode) judged byte by byte as it goes by,
// however long it is: blanks around the value do not count, case does not matter, and only
// the first few bytes of the value are held (no flag is longer; a longer value is none).
class FlagLine {
 public:
  void add(char c) {
    if (c == ' ' || c == '\t') {
      ended_ = !value_.empty();
      return;
    }
    if (ended_ || value_.size() == longest) spoilt_ = true;
    if (!spoilt_) value_ += folded(c);
  }
  bool is(std::string_view value) const { return !spoilt_ && value_ == value; }

 private:
  static constexpr size_t longest = 8;
  std::string value_;
  bool ended_ = false;
  bool spoilt_ = false;
};

}  // namespace launcher
