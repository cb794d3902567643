// The terminal starts in the modes of a login line (line editing, echo, signal keys, flow
// control and CR-to-NL on), except that output processing is off, so that the screen shows
// the door's own bytes; or, for a program that plays a board's terminal, in the modes a new
// pty has. It is 80 by 25, as a caller's screen. The program gets the terminal as its
// controlling terminal in a session of its own, as under a board's pty; a door in the
// background gets a session leader beside it that keeps the foreground, as a board that
// starts doors in their own group would.
#include "support/pty_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace testing_support {
namespace {

void setLoginModes(int fd) {
  termios modes = {};
  if (tcgetattr(fd, &modes) != 0) throw std::runtime_error("tcgetattr on the pty failed");
  modes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(fd, TCSANOW, &modes) != 0) throw std::runtime_error("tcsetattr on the pty failed");
}

[[noreturn]] void childFail(const char* what) {
  perror(what);
  _exit(127);
}

// The session leader keeps the terminal's foreground group and waits for the door in a group
// of its own, passing its status on; the door's pid goes to the test through told.
[[noreturn]] void leadBackgroundDoor(int told, char* const argv[], char* const envp[]) {
  const pid_t door = fork();
  if (door < 0) childFail("fork");
  if (door == 0) {
    setpgid(0, 0);
    close(told);
    execve(argv[0], argv, envp);
    childFail("execve");
  }
  setpgid(door, door);
  if (write(told, &door, sizeof door) != sizeof door) childFail("telling the door's pid");
  close(told);
  int status = 0;
  while (waitpid(door, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

void startDoor(const DoorRun& run, const ConsoleSetup& setup, const char* slaveName, int told) {
  setsid();
  const int terminal = open(slaveName, O_RDWR);
  if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) childFail("pty slave");
  if (setup.nonBlocking) fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
  const int in = setup.inputOnTerminal ? terminal : open("/dev/null", O_RDONLY);
  const int out = setup.outputOnTerminal
                      ? terminal
                      : open(run.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) childFail("stdio");
  dup2(in, 0);
  dup2(out, 1);
  dup2(terminal, 2);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != told) close(fd);
  }
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
  if (chdir(run.dir.c_str()) != 0) childFail("chdir");
  if (run.uid >= 0) {
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run.uid)) != 0 ||
        setuid(static_cast<uid_t>(run.uid)) != 0) {
      childFail("setuid");
    }
  }
  std::vector<char*> envp;
  for (const auto& var : run.env) envp.push_back(const_cast<char*>(var.c_str()));
  envp.push_back(nullptr);
  const std::vector<std::string> command = setup.command.empty() ? doorCommand() : setup.command;
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  if (setup.background) leadBackgroundDoor(told, argv.data(), envp.data());
  close(told);
  execve(argv[0], argv.data(), envp.data());
  childFail("execve");
}

}  // namespace

ConsoleDoor::ConsoleDoor(const DoorRun& run, const ConsoleSetup& setup) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pty");
  }
  const std::string slaveName = ptsname(master_);
  slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) throw std::runtime_error("cannot open the pty slave");
  const winsize size = {25, 80, 0, 0};
  ioctl(slave_, TIOCSWINSZ, &size);
  if (!setup.freshModes) setLoginModes(slave_);
  startModes_ = modes();
  if (setup.screenFull) fillScreen();
  if (!setup.typedAhead.empty()) {
    // Once the echo is back, the keys sit in the terminal's input queue.
    type(setup.typedAhead);
    if (!waitForScreen(setup.typedAhead.substr(setup.typedAhead.size() - 1))) {
      throw std::runtime_error("typed-ahead keys were not echoed");
    }
    screen_.clear();
  }
  int told[2];
  if (pipe(told) != 0) throw std::runtime_error("pipe failed");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    close(told[0]);
    startDoor(run, setup, slaveName.c_str(), told[1]);
  }
  close(told[1]);
  door_ = child_;
  if (setup.background) {
    pollfd answer = {told[0], POLLIN, 0};
    if (poll(&answer, 1, 20000) <= 0 || read(told[0], &door_, sizeof door_) != sizeof door_) {
      door_ = child_;
    }
  }
  close(told[0]);
}

// Output from the test's own side of the terminal until the queue towards the screen takes no
// more, as behind a caller's slow line.
void ConsoleDoor::fillScreen() {
  const int flags = fcntl(slave_, F_GETFL);
  fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  const std::string block(256, '.');
  // The kernel moves queued output on towards the screen a moment later, which makes room
  // again: full means that a pause made none.
  for (size_t before = ~size_t{0}; before != filler_.size(); usleep(20 * 1000)) {
    before = filler_.size();
    for (ssize_t count; (count = write(slave_, block.data(), block.size())) > 0;) {
      filler_.append(block, 0, static_cast<size_t>(count));
    }
  }
  fcntl(slave_, F_SETFL, flags);
}

ConsoleDoor::~ConsoleDoor() {
  if (child_ > 0 && running()) {
    if (door_ != child_) kill(door_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, &status_, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool ConsoleDoor::readScreen(int milliseconds) {
  if (master_ < 0) {
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return false;
  }
  pollfd screen = {master_, POLLIN, 0};
  if (poll(&screen, 1, milliseconds) <= 0) return true;
  if ((screen.revents & POLLIN) == 0) return false;
  char block[4096];
  const ssize_t count = read(master_, block, sizeof block);
  if (count <= 0) return false;
  screen_.append(block, static_cast<size_t>(count));
  return true;
}

bool ConsoleDoor::waitForScreen(const std::string& text, int seconds) {
  const time_t deadline = time(nullptr) + seconds;
  bool open = true;
  while (screen_.find(text) == std::string::npos) {
    if (!open || time(nullptr) > deadline || (child_ > 0 && !running())) {
      readScreen(0);
      return screen_.find(text) != std::string::npos;
    }
    open = readScreen(50);
  }
  return true;
}

// The calls as the kernel shows them in /proc/PID/syscall: the machine's own, which for a door
// run under qemu-user are the emulator's host calls (the build names them), not the door's.
// Where there is no poll(2) (arm64) the C library's poll is ppoll(2).
#ifdef RUMORAX_HOST_SYS_read
constexpr long readCall = RUMORAX_HOST_SYS_read, pollCall = RUMORAX_HOST_SYS_poll,
               ppollCall = RUMORAX_HOST_SYS_ppoll;
#else
constexpr long readCall = SYS_read, ppollCall = SYS_ppoll;
#ifdef SYS_poll
constexpr long pollCall = SYS_poll;
#else
constexpr long pollCall = -1;
#endif
#endif

bool ConsoleDoor::waitUntilReadingInput(int seconds) {
  const std::string where = "/proc/" + std::to_string(door_) + "/syscall";
  const std::string reading = std::to_string(readCall) + " 0x0 ";  // on descriptor 0
  const std::string polling = std::to_string(pollCall) + " ";
  const std::string ppolling = std::to_string(ppollCall) + " ";
  const time_t deadline = time(nullptr) + seconds;
  while (running() && time(nullptr) <= deadline) {
    const std::string call = readFile(where);
    if (call.rfind(reading, 0) == 0) return true;
    // One descriptor and no time limit (-1 for poll, no timespec for ppoll): the door waits
    // for its standard input.
    if (call.rfind(polling, 0) == 0 && call.find(" 0x1 0xffffffff") != std::string::npos) {
      return true;
    }
    if (call.rfind(ppolling, 0) == 0 && call.find(" 0x1 0x0 ") != std::string::npos) return true;
    readScreen(20);
  }
  return false;
}

bool ConsoleDoor::running() {
  if (exited_) return false;
  if (waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
  return !exited_;
}

void ConsoleDoor::type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing on the pty failed");
  }
}

bool ConsoleDoor::typeIfRoom(const std::string& keys) {
  pollfd keyboard = {master_, POLLOUT, 0};
  if (poll(&keyboard, 1, 10) <= 0) return false;
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t written = write(master_, keys.data(), keys.size());
  fcntl(master_, F_SETFL, flags);
  readScreen(0);
  return written > 0;
}

void ConsoleDoor::hangUp() {
  close(master_);
  master_ = -1;
}

ChildResult ConsoleDoor::finish(int seconds) {
  ChildResult result;
  const time_t deadline = time(nullptr) + seconds;
  while (running()) {
    if (time(nullptr) > deadline) {
      if (door_ != child_) kill(door_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, &status_, 0);
      exited_ = true;
      result.timedOut = true;
      break;
    }
    readScreen(50);
  }
  for (size_t before = ~size_t{0}; before != screen_.size();) {
    before = screen_.size();
    readScreen(100);
  }
  if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  result.out = screen_;
  return result;
}

termios ConsoleDoor::modes() const {
  termios modes = {};
  tcgetattr(slave_, &modes);
  return modes;
}

// The test's own descriptor reads the queue raw, without waiting: a partial line waits there
// in the canonical mode the door leaves behind.
std::string ConsoleDoor::leftOnTerminal() {
  termios raw = modes();
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char block[256];
  for (ssize_t count; (count = read(slave_, block, sizeof block)) > 0;) {
    left.append(block, static_cast<size_t>(count));
  }
  return left;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
