// A table row's name as a GoogleTest name, for the name generators of the parameterised tests
// of every build: header-only, so a cross build's test programs, which link none of the POSIX
// support, name their rows as the POSIX tests do.
#pragma once

#include <string>

namespace testing_support {

// Letters and digits kept, everything else an underscore.
inline std::string testName(const std::string& text) {
  std::string name;
  for (const char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += word ? c : '_';
  }
  return name;
}

}  // namespace testing_support
