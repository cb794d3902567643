// The Windows half's way of opening a file (files.h): by the path's wide name, which holds any
// letter a folder's name can.
#include "files.h"

#include <string>

namespace launcher {

FILE* openFile(const std::filesystem::path& path, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace launcher
