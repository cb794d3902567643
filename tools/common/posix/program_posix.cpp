// The kernel names a process's executable in /proc/self/exe, through links and relative
// starts alike.
#include "posix/program_posix.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "program.h"

extern char** environ;

namespace common {

std::filesystem::path besideThisProgram(const std::filesystem::path& name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  return std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path() / name;
}

std::vector<char*> environmentWithoutComspec() {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (strncmp(*entry, "COMSPEC=", 8) != 0) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

}  // namespace common
