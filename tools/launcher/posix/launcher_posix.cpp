// The launcher's POSIX half: what session.h asks of a platform. The door is found beside the
// launcher's own executable; one session is the door on a pseudo-terminal of its own when the
// board gives the launcher a terminal (on pipes otherwise), relayed by posix/relay.cpp, with
// signals as events on a pipe (posix/signals.cpp), the board's terminal following the
// door's modes (posix/terminals.cpp), and with --pause the launcher's own key prompt after
// the door (posix/pause.cpp). Errors before the door runs are thrown as Error, as in the
// portable half.
#include <sys/stat.h>
#include <unistd.h>

#include "options.h"
#include "posix/pause.h"
#include "posix/relay.h"
#include "posix/signals.h"
#include "posix/terminals.h"
#include "program.h"
#include "session.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr char doorName[] = "rumorax";

Output standardOutput() {
  struct stat status = {};
  if (fstat(1, &status) != 0) return Output::other;
  if (S_ISFIFO(status.st_mode)) return Output::pipe;
  return isatty(1) ? Output::terminal : Output::other;
}

}  // namespace

fs::path doorBesideLauncher() {
  const fs::path door = common::besideThisProgram(doorName);
  if (door.empty()) throw Error("cannot tell where the launcher is (/proc/self/exe)");
  return door;
}

bool isRunnable(const fs::path& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

int runSession(const Session& session) {
  const posix::SavedSignals saved = posix::catchSignals();
  posix::Terminals terminals;
  terminals.open();
  posix::Relay relay(session, terminals);
  relay.start(session, saved);
  relay.copyUntilDoorEnds();
  // After the door's failure prompt at its console the caller has pressed a key already.
  if (session.pause && !relay.hungUp() && !relay.doorWaitedForKey()) {
    const auto send = [&relay](std::string_view bytes) { return relay.send(bytes); };
    if (posix::pauseForKey(terminals, session.pauseLimitMs, send) == posix::PauseEnd::hangUp) {
      return 0;
    }
  }
  relay.waitAtEnd(endWaitFor(standardOutput(), session.lingerMs));
  return 0;
}

}  // namespace launcher
