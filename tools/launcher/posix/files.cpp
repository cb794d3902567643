// The POSIX half's way of opening a file (files.h): the path's bytes, as they are.
#include "files.h"

namespace launcher {

FILE* openFile(const std::filesystem::path& path, const char* mode) {
  return fopen(path.c_str(), mode);
}

}  // namespace launcher
