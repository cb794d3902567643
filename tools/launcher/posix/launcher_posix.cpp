// The launcher's POSIX half: what session.h asks of a platform. The door is found beside the
// launcher's own executable; one session is the door on a pseudo-terminal of its own when the
// board gives the launcher a terminal (on pipes otherwise), relayed by posix/relay.cpp, with
// signals as events on a pipe (posix/signals.cpp), the board's terminal following the
// door's modes (posix/terminals.cpp), and with --pause the launcher's own key prompt after
// the door (posix/pause.cpp). Errors before the door runs are thrown as Error, as in the
// portable half. The launcher's troubles also go to syslog, since some boards (Talisman)
// keep a door's standard error for their own log, where a sysop may never look, and to the
// caller, who would otherwise get nothing at all from a node that is not set up right.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <optional>

#include "options.h"
#include "posix/descendants.h"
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
constexpr char callerLine[] =
    "\r\nThis door is not set up right on this node: please tell the sysop.\r\n";

std::optional<posix::SavedSignals> held;  // the board's dispositions, once caught

Output standardOutput() {
  struct stat status = {};
  if (fstat(1, &status) != 0) return Output::other;
  if (S_ISFIFO(status.st_mode)) return Output::pipe;
  return isatty(1) ? Output::terminal : Output::other;
}

// Standard error reaches the caller when it is the very file standard output is (the board's
// terminal or pipe): the line there already tells the caller.
bool errorsReachCaller() {
  struct stat out = {}, errors = {};
  return fstat(1, &out) == 0 && fstat(2, &errors) == 0 && out.st_dev == errors.st_dev &&
         out.st_ino == errors.st_ino;
}

// As at the end of a session: a pipe until the board has read it, a terminal for the linger.
void stayForBoard(const EndWait& wait) {
  if (!wait.untilDrained) {
    poll(nullptr, 0, wait.milliseconds);
    return;
  }
  for (int left = wait.milliseconds; left > 0; left -= 2) {
    int unread = 0;
    if (ioctl(1, FIONREAD, &unread) != 0 || unread == 0) return;
    poll(nullptr, 0, 2);
  }
}

}  // namespace

void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes fd, the lowest
    if (opened >= 0 && opened != fd) close(opened);
  }
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
  return {argv, argv + argc};
}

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

void report(Trouble kind, const std::string& what, int lingerMs) {
  fprintf(stderr, "rumorax-node: %s\n", what.c_str());
  openlog("rumorax-node", LOG_PID, LOG_USER);
  syslog(kind == Trouble::error ? LOG_ERR : LOG_WARNING, "%s", what.c_str());
  closelog();
  if (kind == Trouble::warning) return;
  signal(SIGPIPE, SIG_IGN);  // a caller already gone is no reason to end another way
  if (errorsReachCaller() || (fputs(callerLine, stdout) != EOF && fflush(stdout) == 0)) {
    stayForBoard(endWaitFor(standardOutput(), lingerMs));
  }
}

void holdHangUps() {
  if (!held) held = posix::catchSignals();
}

bool hungUpMeanwhile() {
  return posix::hangUpArrived();
}

void endByHangUp() {
  posix::endAsTheHangUpWould();
}

int runSession(const Session& session) {
  posix::becomeSubreaper();
  holdHangUps();
  const posix::SavedSignals saved = *held;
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
