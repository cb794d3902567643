// Showing the finished bulletin: the door does not print it itself but hands
// "TYPE RUMORAX.MSG" to the command interpreter named by COMSPEC and waits for it.
#pragma once

#include "door/text.h"
#include "platform/platform.h"

namespace door {

inline constexpr size_t longestCommand = 124;  // the tail holds 127 bytes with "/C "

// The interpreter: the rest of the first environment string that begins with exactly
// "COMSPEC=", or the default.
platform::Interpreter interpreterToRun();

// Runs the interpreter on the bulletin and waits; failure to start it is raised.
void showBulletin();

}  // namespace door
