// The signal pipe behind signals.h. The handler only writes the signal's number to the pipe
// (and notes a hang-up in a flag a blocked write can check); everything else happens in the
// launcher's loop.
#include "posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "options.h"

namespace launcher::posix {
namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t hangUpSeen = 0;

void onSignal(int number) {
  const int saved = errno;
  if (number == SIGHUP || number == SIGTERM) hangUpSeen = number;
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

// Interrupt and quit come from the caller's keys at the board's terminal, where the door
// would not die of them either.
SavedSignals catchSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Error("cannot make a pipe");
  struct sigaction caught = {};
  caught.sa_handler = onSignal;
  caught.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&caught.sa_mask);
  for (const int number : {SIGCHLD, SIGWINCH}) sigaction(number, &caught, nullptr);
  // Not restarted: a hang-up must end a write to a board that has stopped reading.
  caught.sa_flags = 0;
  for (const int number : {SIGHUP, SIGTERM}) sigaction(number, &caught, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  SavedSignals saved;
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t jobControl;
  sigemptyset(&jobControl);
  sigaddset(&jobControl, SIGTTOU);
  sigaddset(&jobControl, SIGTTIN);
  sigprocmask(SIG_BLOCK, &jobControl, &saved.mask);
  return saved;
}

void restoreSignalsForDoor(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
  for (const int number : {SIGCHLD, SIGHUP, SIGTERM, SIGWINCH, SIGPIPE}) signal(number, SIG_DFL);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

int signalDescriptor() {
  return signalPipe[0];
}

bool hangUpArrived() {
  return hangUpSeen != 0;
}

void endAsTheHangUpWould() {
  const int number = hangUpSeen;
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: the signal's default is to end the process
}

SignalNews readSignalNews() {
  SignalNews news;
  char numbers[64];
  ssize_t got;
  while ((got = read(signalPipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (numbers[i] == SIGHUP || numbers[i] == SIGTERM) news.hangUp = true;
      if (numbers[i] == SIGWINCH) news.windowChanged = true;
    }
  }
  return news;
}

}  // namespace launcher::posix
