// GetModuleFileNameW names the running executable in full, in the wide characters a path on
// Windows may need.
#include <windows.h>

#include <string>

#include "program.h"

namespace common {

std::filesystem::path besideThisProgram(const std::filesystem::path& name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

}  // namespace common
