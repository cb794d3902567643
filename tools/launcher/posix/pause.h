// The launcher's own pause on POSIX (--pause), after the door and all its output: the prompt
// to the caller, one key from the board's side, the line end. The board's side is its
// terminal, put in the door's key-wait modes meanwhile, or a pipe; either way what the caller
// typed before the prompt does not count.
#pragma once

#include <functional>
#include <string_view>

#include "posix/terminals.h"

namespace launcher::posix {

enum class PauseEnd { key, limit, hangUp };

// Shows the prompt through `send` (false: the line dropped) and waits at most `limitMs` for a
// key; SIGHUP, SIGTERM, the end of the input or a failed write end it at once, without the
// line end. The board's terminal modes are put back in every case. Outside the terminal's
// foreground process group it ends at once, after the prompt.
PauseEnd pauseForKey(Terminals& terminals, int limitMs,
                     const std::function<bool(std::string_view)>& send);

}  // namespace launcher::posix
