// The board's own failures: one clear line on standard error and a non-zero exit. They are
// thrown where they are found and reported once, by main.
#pragma once

#include <stdexcept>
#include <string>

namespace board {

class BoardError : public std::runtime_error {
 public:
  explicit BoardError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace board
