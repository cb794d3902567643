// The door's pseudo-terminal in packet mode, so that its flushes of its input come to the
// launcher as news, and non-blocking, so that keys it never reads are dropped instead of
// stopping its output. Mode changes are polled for (modeCheckMs in the relay): a terminal
// gives no signal when the other side changes them.
#include "posix/terminals.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "options.h"

namespace launcher::posix {
namespace {

constexpr tcflag_t echoFlags = ECHO | ECHOE | ECHOK | ECHONL;

void follow(tcflag_t& flags, tcflag_t now, tcflag_t start, tcflag_t which) {
  const tcflag_t moved = (now ^ start) & which;
  flags = (flags & ~moved) | (now & moved);
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace

bool Terminals::open() {
  if (!isatty(0) || !isatty(1) || tcgetattr(0, &board_) != 0) return false;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[PATH_MAX];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    throw Error(std::string("cannot open a pseudo-terminal: ") + strerror(errno));
  }
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw Error(std::string("cannot open ") + name + ": " + strerror(errno));
  doorStart_ = board_;
  doorStart_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  doorStart_.c_lflag &= ~echoFlags;
  tcsetattr(slave_, TCSANOW, &doorStart_);
  doorNow_ = doorStart_;
  copyWindowSize();
  const int packets = 1;
  ioctl(master_, TIOCPKT, &packets);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void Terminals::closeSlave() {
  ::close(slave_);
  slave_ = -1;
}

void Terminals::copyWindowSize() {
  winsize size = {};
  if (master_ >= 0 && ioctl(1, TIOCGWINSZ, &size) == 0) ioctl(master_, TIOCSWINSZ, &size);
}

void Terminals::followDoorModes() {
  termios now = {};
  if (master_ < 0 || tcgetattr(master_, &now) != 0 || sameModes(now, doorNow_)) return;
  const bool leavesLines = (doorNow_.c_lflag & ICANON) && !(now.c_lflag & ICANON);
  doorNow_ = now;
  termios wanted = board_;
  follow(wanted.c_lflag, now.c_lflag, doorStart_.c_lflag, ICANON | ISIG | IEXTEN);
  follow(wanted.c_iflag, now.c_iflag, doorStart_.c_iflag, IXON | ICRNL);
  if ((now.c_lflag & ICANON) != (doorStart_.c_lflag & ICANON)) {
    wanted.c_lflag = (wanted.c_lflag & ~echoFlags) | (now.c_lflag & echoFlags);
  }
  for (const int index : {VMIN, VTIME}) {
    if (now.c_cc[index] != doorStart_.c_cc[index]) wanted.c_cc[index] = now.c_cc[index];
  }
  tcsetattr(0, TCSANOW, &wanted);
  // An unfinished line on the board's terminal was typed before the door left line mode, so
  // before its key wait: once that terminal leaves line mode too, the line would reach the
  // door as keys, perhaps after the door's own flush. It goes as the door's typed-ahead keys go.
  if (leavesLines) tcflush(0, TCIFLUSH);
  changed_ = true;
}

void Terminals::discardTypedAhead() {
  followDoorModes();
  tcflush(0, TCIFLUSH);
}

bool Terminals::keysReachLauncher() const {
  const pid_t foreground = tcgetpgrp(0);
  return foreground < 0 || foreground == getpgrp();
}

bool Terminals::enterKeyWait() {
  if (!isatty(0) || (!changed_ && tcgetattr(0, &board_) != 0)) return false;
  termios wait = board_;
  wait.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  wait.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  wait.c_cc[VMIN] = 1;
  wait.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &wait);
  changed_ = true;
  tcflush(0, TCIFLUSH);
  return true;
}

void Terminals::restoreBoard() {
  if (changed_) tcsetattr(0, TCSANOW, &board_);
  changed_ = false;
}

}  // namespace launcher::posix
