// The launcher's POSIX half: what session.h asks of a platform. The door is found beside the
// launcher's own executable; one session is the door on a pseudo-terminal of its own when the
// board gives the launcher a terminal (on pipes otherwise), relayed by posix/relay.cpp, with
// signals as events on a pipe (posix/signals.cpp) and the board's terminal following the
// door's modes (posix/terminals.cpp). Errors before the door runs are thrown as Error, as in
// the portable half.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "options.h"
#include "posix/relay.h"
#include "posix/signals.h"
#include "posix/terminals.h"
#include "program.h"
#include "session.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr char doorName[] = "rumorax";

std::optional<posix::SavedSignals> held;  // the board's dispositions, once caught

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

void holdHangUps() {
  if (!held) held = posix::catchSignals();
}

int runSession(const Session& session) {
  holdHangUps();
  const posix::SavedSignals saved = *held;
  posix::Terminals terminals;
  terminals.open();
  posix::Relay relay(session, terminals);
  relay.start(session, saved);
  relay.copyUntilDoorEnds();
  relay.waitAtEnd(endWaitFor(standardOutput(), session.lingerMs));
  return 0;
}

}  // namespace launcher
