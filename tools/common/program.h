// Where the programs that come with this one are: the launcher and the board each run the
// door they find beside their own executable, in the build tree and once installed. Portable;
// each platform's file (posix/, windows/) says how its system tells a program where it is.
#pragma once

#include <filesystem>

namespace common {

// `name` in the directory of this program's own executable, or an empty path when the
// system cannot tell where that is.
std::filesystem::path besideThisProgram(const std::filesystem::path& name);

}  // namespace common
