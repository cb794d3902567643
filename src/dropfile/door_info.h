// The caller's details from the board's drop file CHAIN.TXT: its first three lines, as the
// bytes found, without their line ends. Nothing is trimmed, converted or checked.
#pragma once

#include "door/text.h"

namespace door {

struct DoorInfo {
  Text userNumber;  // line 1: the issue number of the bulletin
  Text alias;       // line 2: read and not used
  Text realName;    // line 3: the person in the headline
};

inline constexpr char dropFileName[] = "CHAIN.TXT";
inline constexpr size_t dropFileBlock = 512;

// Opens the drop file, reads three lines, closes it; any failure is raised.
DoorInfo readDoorInfo();

}  // namespace door
