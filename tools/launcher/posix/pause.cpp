// The pause behind pause.h. Standard input is polled beside the signal pipe, so a hang-up
// signal ends the wait as promptly as the end of the input does. It is read only once poll
// has seen input, and a would-block there (the board may have made its terminal
// non-blocking) only sends the wait back to poll.
#include "posix/pause.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "posix/signals.h"
#include "session.h"

namespace launcher::posix {
namespace {

long long nowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// On a pipe there is no flush: what the board has passed on before the prompt is read away,
// and only that, so a board that keeps writing cannot hold the launcher here.
void discardWaitingInput() {
  char keys[256];
  int waiting = 0;
  if (ioctl(0, FIONREAD, &waiting) != 0) return;
  while (waiting > 0) {
    const ssize_t got = read(0, keys, waiting < int(sizeof keys) ? size_t(waiting) : sizeof keys);
    if (got <= 0) return;
    waiting -= static_cast<int>(got);
  }
}

// An arrow or function key sends several bytes (ESC [ A) that arrive together: what follows
// within a few milliseconds is the same key, and is not left for the board.
void takeRestOfKey() {
  constexpr int quietMs = 15, mostReads = 16;
  char rest[64];
  for (int i = 0; i < mostReads; ++i) {
    pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, quietMs) <= 0 || read(0, rest, sizeof rest) <= 0) return;
  }
}

PauseEnd awaitKey(int limitMs) {
  const long long until = nowMs() + limitMs;
  for (;;) {
    const long long left = until - nowMs();
    if (left <= 0) return PauseEnd::limit;
    pollfd watched[2] = {{signalDescriptor(), POLLIN, 0}, {0, POLLIN, 0}};
    const int ready = poll(watched, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return PauseEnd::hangUp;
    if (ready <= 0) continue;
    if (watched[0].revents && readSignalNews().hangUp) return PauseEnd::hangUp;
    if (!watched[1].revents) continue;
    char key[64];
    const ssize_t got = read(0, key, sizeof key);
    if (got > 0) {
      takeRestOfKey();
      return PauseEnd::key;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) return PauseEnd::hangUp;
  }
}

}  // namespace

PauseEnd pauseForKey(Terminals& terminals, int limitMs,
                     const std::function<bool(std::string_view)>& send) {
  if (!send(pausePrompt)) return PauseEnd::hangUp;
  // Outside the terminal's foreground process group no key can reach the launcher: the wait
  // ends at once, as the door's own does there, and leaves the key to the board.
  PauseEnd end = PauseEnd::limit;
  if (terminals.keysReachLauncher()) {
    if (!terminals.enterKeyWait()) discardWaitingInput();
    end = awaitKey(limitMs);
    terminals.restoreBoard();
  }
  if (end != PauseEnd::hangUp && !send(pauseEnd)) end = PauseEnd::hangUp;
  return end;
}

}  // namespace launcher::posix
