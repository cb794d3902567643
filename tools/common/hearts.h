// Heart colour codes (03h and a digit) as a caller's terminal should see them: WWIV's default
// colours as ANSI sequences, or nothing at all for a caller without ANSI. Shared by the board,
// which converts a whole screen at once, and the launcher, which converts the door's output
// as it streams, so a 03h may end one read and its digit begin the next.
#pragma once

#include <string>
#include <string_view>

#include "heart_codes.h"

namespace common {

// The ANSI sequence that selects a PC text attribute, starting from a reset.
std::string ansiForAttribute(unsigned char attribute);

// A streaming converter of HeartStep's rule (heart_codes.h) into a string.
class HeartFilter {
 public:
  explicit HeartFilter(HeartMode mode) : mode_(mode), step_(mode) {}

  // Appends the shown form of the next bytes to shown.
  void feed(std::string_view bytes, std::string& shown);
  // Appends what the end of the output needs: a colour reset once a colour was selected.
  void finish(std::string& shown);

 private:
  HeartMode mode_;
  HeartStep step_;
};

// The whole of a door's output converted to ANSI colours, reset at the end.
std::string ansiFromHearts(std::string_view doorOutput);

}  // namespace common
