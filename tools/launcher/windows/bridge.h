// Copying between the door and the caller on Windows, in the two ways a board connects
// them: the caller's socket (Mystic, Talisman, WWIV's and Synchronet's socket modes) or the
// board's own pipes (WWIV STDIO, Synchronet Standard). Either way the door is on pipes of the
// launcher's, its output passes through the colour filter on the way out, and the copying
// ends when the door and everything it started have closed their output.
#pragma once

#include <winsock2.h>

#include <optional>

#include "hearts.h"
#include "windows/door_process.h"

namespace launcher::windows {

// The caller on a socket: door output to the caller with 0xFF doubled, the caller's bytes to
// the door without telnet commands. A hang-up (the caller closing, or a send failing) ends
// the door's tree at once. Returns once the door's output is closed and all of it was sent,
// and with `pauseLimitMs` after the launcher's pause (windows/pause.h).
void bridgeSocket(DoorProcess& door, SOCKET caller, common::HeartFilter& filter,
                  std::optional<unsigned> pauseLimitMs);

// The caller on this process's standard input and output (a board's pipes). The board cannot
// be asked whether it has read the last bytes, so the launcher stays `lingerMs` after the
// door's output ends, or pauses with `pauseLimitMs`. A write to the board failing is a hang-up.
void bridgePipes(DoorProcess& door, common::HeartFilter& filter, unsigned lingerMs,
                 std::optional<unsigned> pauseLimitMs);

}  // namespace launcher::windows
