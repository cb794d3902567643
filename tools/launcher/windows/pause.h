// The launcher's own pause on Windows (--pause), after the door and all its output: the
// prompt, one key from the caller, the line end, on the caller's socket or on the board's
// pipes. What the caller typed before the prompt does not count, a hang-up ends the wait at
// once, and a caller who presses nothing is let go after `limitMs`, with the line end as
// after a key.
#pragma once

#include <winsock2.h>

#include "telnet.h"

namespace launcher::windows {

// On the caller's socket: telnet commands are no keys. `telnet` is the state the key thread
// left, so a command cut across the door's end is still one command.
void pauseOnSocket(SOCKET caller, TelnetInput& telnet, unsigned limitMs);

// On this process's standard input and output, the board's pipes.
void pauseOnPipes(unsigned limitMs);

}  // namespace launcher::windows
