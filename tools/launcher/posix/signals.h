// Signals as the launcher's one loop sees them: every signal it answers is written as a byte
// to a pipe, so a hang-up, the door's end and a window change are all events on a descriptor
// the loop polls, and nothing of the launcher's state is touched from a handler.
#pragma once

#include <signal.h>

namespace launcher::posix {

// The dispositions of interrupt and quit and the signal mask as the board left them, for the
// door.
struct SavedSignals {
  struct sigaction interrupt, quit;
  sigset_t mask;
};

// Catches SIGCHLD, SIGWINCH, SIGHUP and SIGTERM into the signal pipe (a hang-up also ends a
// write in progress) and ignores SIGINT, SIGQUIT and SIGPIPE. Holds back SIGTTOU and SIGTTIN,
// as the door does at its key wait: outside the terminal's foreground process group they would
// stop the launcher at its first change of the board's modes or read of its keys, and the node
// would hang; held back, the change goes ahead and the read fails. Error when the pipe cannot
// be made.
SavedSignals catchSignals();

// In the door's forked child: the board's dispositions and mask back, the rest at their
// defaults.
void restoreSignalsForDoor(const SavedSignals& saved);

// The read end of the signal pipe, to poll.
int signalDescriptor();

// Set by the handler as soon as SIGHUP or SIGTERM arrives, for a write it interrupted.
bool hangUpArrived();

// Ends the launcher as the hang-up signal that arrived would have, its default action restored:
// for a hang-up that came before the door was started, once what the launcher wrote is gone.
[[noreturn]] void endAsTheHangUpWould();

// What the signal pipe held since the last call.
struct SignalNews {
  bool hangUp = false;         // SIGHUP or SIGTERM: the board hung up or ends the session
  bool windowChanged = false;  // SIGWINCH
};
SignalNews readSignalNews();

}  // namespace launcher::posix
