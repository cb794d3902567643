// The relay's divisions, in order:
//   starting the door       environment, the forked child, the exec error pipe
//   copying                 the one poll loop: signals, the door's output, the board's keys
//   ending                  the door's group killed, the door reaped, then every descendant
//                           (posix/descendants.cpp), on a hang-up or after
//   the wait at the end     a pipe until the board has read it, a terminal for the linger
// The door runs in a process group of its own; a hang-up kills that whole group (the door's
// interpreter with it) and reaps the door, and then everything else it started, wherever that
// went (posix/descendants.cpp), as it does once the door has ended by itself. Errors before the
// door runs are thrown as Error; after that nothing is thrown: the session ends as the
// caller's line allows.
#include "posix/relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "options.h"
#include "posix/descendants.h"
#include "posix/program_posix.h"

namespace launcher::posix {
namespace {

constexpr int modeCheckMs = 20;     // how soon the board's terminal follows the door's modes
constexpr int strayOutputMs = 500;  // output still open after the door ended: stop reading
constexpr int roomCheckMs = 100;    // a full board stream, polled for room (and for a hang-up)
// A pipe the board has not read yet is looked at again after firstDrainLookUs, then after
// twice as long each time, up to lastDrainLookUs.
constexpr long long firstDrainLookUs = 50;
constexpr long long lastDrainLookUs = 2000;

long long nowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// With waitForRoom, a descriptor that is full and non-blocking is waited on as a blocking
// write would wait (the board's stream: its open file is the board's, which may have made it
// non-blocking); without, the rest is dropped (keys to a door that does not read them).
bool writeAll(int fd, std::string_view bytes, bool waitForRoom) {
  while (!bytes.empty()) {
    if (hangUpArrived()) return false;  // the interrupted write may have returned a part
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN && waitForRoom) {
      pollfd room = {fd, POLLOUT, 0};
      poll(&room, 1, roomCheckMs);  // a hang-up signal ends the wait, or the time does
      continue;
    }
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// In the forked child: the door's streams, process group, signals and directory, then the
// door. An exec failure is sent back through the error pipe as its errno.
[[noreturn]] void becomeDoor(const Session& session, const SavedSignals& saved, int terminal,
                             int outputPipe, int errorPipe, std::vector<char*>& environment) {
  restoreSignalsForDoor(saved);
  if (terminal >= 0) {
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, 0);
    dup2(terminal, 1);
  } else {
    setpgid(0, 0);
    dup2(outputPipe, 1);
  }
  int error = 0;
  if (chdir(session.directory.c_str()) == 0) {
    const std::string door = session.door.string();
    char* argv[] = {const_cast<char*>(door.c_str()), nullptr};
    execve(argv[0], argv, environment.data());
  }
  error = errno;
  [[maybe_unused]] const ssize_t written = write(errorPipe, &error, sizeof error);
  _exit(127);
}

}  // namespace

void Relay::start(const Session& session, const SavedSignals& saved) {
  int output[2] = {-1, -1};
  if (!onTerminal_ && pipe2(output, O_CLOEXEC) != 0) throw Error("cannot make a pipe");
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) throw Error("cannot make a pipe");
  std::vector<char*> environment = common::environmentWithoutComspec();
  door_ = fork();
  if (door_ < 0) throw Error(std::string("cannot start the door: ") + strerror(errno));
  if (door_ == 0) becomeDoor(session, saved, terminals_.slave(), output[1], errors[1], environment);
  ::close(errors[1]);
  if (onTerminal_) {
    terminals_.closeSlave();
    doorOutput_ = terminals_.master();
  } else {
    ::close(output[1]);
    doorOutput_ = output[0];
  }
  int error = 0;
  while (read(errors[0], &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::close(errors[0]);
  if (error != 0) {
    waitpid(door_, nullptr, 0);
    throw Error("cannot run " + inQuotes(session.door.string()) + ": " + strerror(error));
  }
}

// Everything the door writes goes to the caller as it comes; the loop ends when the door has
// ended and its output is closed (or, with a stray holder, has been quiet a while).
void Relay::copyUntilDoorEnds() {
  while (!hungUp_ && !outputClosed_) {
    pollfd watched[3] = {{signalDescriptor(), POLLIN, 0}, {doorOutput_, POLLIN, 0}, {0, POLLIN, 0}};
    const int count = onTerminal_ && !doorEnded_ && terminals_.keysReachLauncher() ? 3 : 2;
    const int timeout = doorEnded_ ? strayOutputMs : onTerminal_ ? modeCheckMs : -1;
    const int ready = poll(watched, count, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && doorEnded_) break;
    if (watched[0].revents) handleSignals();
    if (!hungUp_ && watched[1].revents) copyDoorOutput();
    if (!hungUp_ && count == 3 && watched[2].revents) copyKeys();
    if (onTerminal_ && !doorEnded_) terminals_.followDoorModes();
  }
  if (!hungUp_ && !doorEnded_) awaitDoor();
  filter_.finish(shown_);
  if (!hungUp_ && !send(shown_)) hungUp_ = true;
  terminals_.restoreBoard();
}

// Drains the signal pipe: true when the board hung up (SIGHUP) or ends the session (SIGTERM).
bool Relay::hangUpSignalled() {
  const SignalNews news = readSignalNews();
  if (news.windowChanged) terminals_.copyWindowSize();
  return news.hangUp;
}

void Relay::handleSignals() {
  if (hangUpSignalled()) {
    hungUp_ = true;
    if (!doorEnded_) endDoor(true);
    return;
  }
  siginfo_t info = {};
  if (!doorEnded_ &&
      waitid(P_PID, static_cast<id_t>(door_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == door_) {
    endDoor(false);
  }
}

// Everything the door started goes with it, whether it ended or the line dropped: whatever it
// left running would hold the caller's output open, or run on with no caller at all. After a
// normal end the group is killed while the door is still unreaped (waitid with WNOWAIT), so
// its number cannot have been reused by then.
void Relay::endDoor(bool hangUp) {
  if (hangUp) kill(door_, SIGKILL);
  kill(-door_, SIGKILL);
  while (waitpid(door_, nullptr, 0) < 0 && errno == EINTR) {
  }
  endDescendants();
  doorEnded_ = true;
}

// The output closed first: the door is on its way out, so it is let finish, not killed.
void Relay::awaitDoor() {
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(door_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  endDoor(false);
}

// On the door's own terminal every read starts with a packet-mode status byte: 0 before
// output, else news of the terminal (only a flush of its input matters here).
void Relay::copyDoorOutput() {
  char block[4097];
  const ssize_t got = read(doorOutput_, block, sizeof block);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {  // end of the pipe, or EIO: the door's terminal has no writer left
    outputClosed_ = true;
    return;
  }
  std::string_view output(block, static_cast<size_t>(got));
  if (onTerminal_) {
    if (block[0] != TIOCPKT_DATA) {
      if (block[0] & TIOCPKT_FLUSHREAD) {
        startOfKeyWait();
        doorWaitedForKey_ = true;
      }
      return;
    }
    output.remove_prefix(1);
  }
  shown_.clear();
  filter_.feed(output, shown_);
  const bool sent = send(shown_);
  shown_.clear();
  if (!sent) {
    hungUp_ = true;
    endDoor(true);
  }
}

// The door flushes its input as its key wait starts. Outside the board's foreground process
// group no key can come through the launcher, so the wait is ended at once, as the door's own
// read ends it when the door itself is in the background.
void Relay::startOfKeyWait() {
  terminals_.discardTypedAhead();
  if (!terminals_.keysReachLauncher()) writeAll(terminals_.master(), "\r", false);
}

void Relay::copyKeys() {
  char keys[256];
  const ssize_t got = read(0, keys, sizeof keys);
  // EAGAIN: the board's open file is non-blocking and the board took the keys first; EIO
  // outside the foreground group: the launcher was moved to the background since the poll.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got < 0 && errno == EIO && !terminals_.keysReachLauncher()) return;
  if (got <= 0) {  // the board closed its terminal
    hungUp_ = true;
    endDoor(true);
    return;
  }
  writeAll(terminals_.master(), std::string_view(keys, static_cast<size_t>(got)), false);
}

bool Relay::send(std::string_view bytes) {
  return writeAll(1, bytes, true);
}

// On a pipe the bytes the board has not read yet can be counted; a reader that went away
// ends the wait as well. Nothing tells when a pipe is empty, so it is looked at again, first
// soon (a board that reads at once lets the launcher go at once), then less often (a slow
// one costs few wake-ups). On a terminal the launcher only stays, unless the line drops.
void Relay::waitAtEnd(const EndWait& wait) {
  const long long until = nowMs() + wait.milliseconds;
  long long lookUs = firstDrainLookUs;
  while (!hungUp_) {
    const long long left = until - nowMs();
    if (left <= 0) return;
    pollfd watched[2] = {{signalDescriptor(), POLLIN, 0}, {wait.untilDrained ? 1 : 0, 0, 0}};
    long long timeoutUs = left * 1000;
    if (wait.untilDrained) {
      int unread = 0;
      if (ioctl(1, FIONREAD, &unread) != 0 || unread == 0) return;
      timeoutUs = timeoutUs < lookUs ? timeoutUs : lookUs;
      lookUs = lookUs * 2 < lastDrainLookUs ? lookUs * 2 : lastDrainLookUs;
    }
    const timespec timeout = {static_cast<time_t>(timeoutUs / 1000000),
                              static_cast<long>(timeoutUs % 1000000 * 1000)};
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready > 0 && watched[0].revents && hangUpSignalled()) hungUp_ = true;
    if (ready > 0 && watched[1].revents & (POLLHUP | POLLERR)) return;
  }
}

}  // namespace launcher::posix
