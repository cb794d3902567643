// The door information file a WWIV board writes before it runs a door: CHAIN.TXT, one item a
// line, CR LF line ends as a DOS board writes them. The door reads the first three lines;
// the others are filled as a board would fill them for a caller on line now.
#pragma once

#include <string>
#include <string_view>

namespace board {

// The pretend caller, texts already in CP437.
struct Caller {
  std::string number;
  std::string alias;
  std::string realName;
};

// When and where the caller is on line, for the lines that hold dates, times and paths.
struct Session {
  int year, month, day;     // the date of the call
  int secondsPastMidnight;  // when the caller logged on
  std::string nodeDirectory;
};

// Whether a text fits on one line of the file: no CR and no LF in it.
bool fitsOnOneLine(std::string_view text);

// The whole file: 31 lines, each ending in CR LF.
std::string chainText(const Caller& caller, const Session& session);

}  // namespace board
