/* The floor the launcher is measured against: the least a launcher can do for one caller.
 * Run in the node directory with no arguments, it finds the door beside itself, holds the
 * node directory (flock), tells that CHAIN.TXT is this run's (the file system's "now" from an
 * unnamed file, the drop files' times from the listing), reads CHAIN.TXT once for its line
 * ends and the caller's ANSI flag (line 14), and runs the door
 * there with COMSPEC removed from its environment: on a pseudo-terminal of its own when its
 * standard input and output are terminals (the board's modes without output processing or
 * echo, the board's window size, the door's controlling terminal in a session of its own),
 * on a pipe otherwise (in a process group of its own). It copies the door's output to
 * standard output with the heart codes made ANSI colours (or removed), and waits for the
 * door. That is all: no signals caught, no modes followed, no keys passed on, no group
 * ended, no wait at the end, no failure report (a benchmark run that fails exits 1). The
 * benchmark checks that it writes the launcher's bytes and gives the door the launcher's
 * conditions (the same system calls in the door's processes), so it cannot win by doing
 * less of the job. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

enum { block = 4096, ansiFlagLine = 14, mostVariables = 4096 };

/* WWIV's default heart colours 0 to 9 as the ANSI sequences the launcher sends. */
static const char* const colours[10] = {
    "\x1b[0;37m", "\x1b[0;1;36m", "\x1b[0;1;33m", "\x1b[0;35m", "\x1b[0;1;37;44m",
    "\x1b[0;32m", "\x1b[0;1;31m", "\x1b[0;1;34m", "\x1b[0;33m", "\x1b[0;36m",
};

static char doorPath[PATH_MAX];
static char* doorEnvironment[mostVariables];

static void findDoor(void) {
  ssize_t length = readlink("/proc/self/exe", doorPath, sizeof doorPath - sizeof "rumorax");
  if (length <= 0) _exit(1);
  while (length > 0 && doorPath[length - 1] != '/') --length;
  memcpy(doorPath + length, "rumorax", sizeof "rumorax");
}

/* True when line 14 is "1" (blanks around it allowed). A bare LF would need the file
 * rewritten, which this floor does not do: it gives up instead. */
static int callerHasAnsi(void) {
  int fd = open("CHAIN.TXT", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char in[block], flag[16];
  size_t flagLength = 0;
  int line = 1, afterCr = 0;
  ssize_t got;
  while ((got = read(fd, in, sizeof in)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      char byte = in[i];
      if (byte == '\n' && !afterCr) _exit(1);
      afterCr = byte == '\r';
      if (byte == '\r') {
        ++line;
      } else if (byte != '\n' && line == ansiFlagLine && flagLength < sizeof flag) {
        flag[flagLength++] = byte;
      }
    }
  }
  close(fd);
  size_t first = 0;
  while (first < flagLength && (flag[first] == ' ' || flag[first] == '\t')) ++first;
  while (flagLength > first && (flag[flagLength - 1] == ' ' || flag[flagLength - 1] == '\t')) {
    --flagLength;
  }
  return flagLength == first + 1 && flag[first] == '1';
}

static void withoutComspec(void) {
  int kept = 0;
  for (char** entry = environ; *entry != NULL && kept < mostVariables - 1; ++entry) {
    if (strncmp(*entry, "COMSPEC=", 8) != 0) doorEnvironment[kept++] = *entry;
  }
  doorEnvironment[kept] = NULL;
}

/* The door's end of a pseudo-terminal, set up as the launcher sets it up; the master is
 * returned and *slave set. */
static int openTerminal(int* slave) {
  struct termios modes;
  if (tcgetattr(0, &modes) != 0) _exit(1);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[PATH_MAX];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    _exit(1);
  }
  *slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*slave < 0) _exit(1);
  modes.c_oflag &= ~(tcflag_t)OPOST;
  modes.c_lflag &= ~(tcflag_t)(ECHO | ECHOE | ECHOK | ECHONL);
  tcsetattr(*slave, TCSANOW, &modes);
  struct winsize size;
  if (ioctl(1, TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
  return master;
}

static pid_t startDoor(int terminal, int output) {
  pid_t door = fork();
  if (door != 0) return door;
  if (terminal >= 0) {
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, 0);
    dup2(terminal, 1);
  } else {
    setpgid(0, 0);
    dup2(output, 1);
  }
  char* argv[] = {doorPath, NULL};
  execve(doorPath, argv, doorEnvironment);
  _exit(127);
}

static void writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(1, bytes, size);
    if (written <= 0) _exit(1);
    bytes += written;
    size -= (size_t)written;
  }
}

/* Copies until the door's end has no writer left (end of file on a pipe, EIO on a
 * terminal). A heart code split between two reads is carried over in pending. */
static void copyOutput(int from, int ansi) {
  char in[block], shown[block * 16];
  int pending = 0, coloured = 0;
  ssize_t got;
  while ((got = read(from, in, sizeof in)) > 0) {
    size_t used = 0;
    for (ssize_t i = 0; i < got; ++i) {
      char byte = in[i];
      if (pending) {
        pending = 0;
        if (byte >= '0' && byte <= '9') {
          coloured = 1;
          if (!ansi) continue;
          size_t length = strlen(colours[byte - '0']);
          memcpy(shown + used, colours[byte - '0'], length);
          used += length;
          continue;
        }
      }
      if (byte == '\x03') {
        pending = 1;
      } else {
        shown[used++] = byte;
      }
    }
    writeAll(shown, used);
  }
  if (coloured && ansi) writeAll("\x1b[0m", 4);
}

/* The node directory held, and CHAIN.TXT written within half a minute of the file system's
 * "now", as the launcher takes the board's file for this run. */
static void thisRun(void) {
  const int lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(1);
  const int probe = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  struct statx now, chain;
  if (probe < 0 || statx(probe, "", AT_EMPTY_PATH, STATX_MTIME, &now) != 0) _exit(1);
  close(probe);
  DIR* listing = opendir(".");
  if (listing == NULL) _exit(1);
  while (readdir(listing) != NULL) {
  }
  closedir(listing);
  if (statx(AT_FDCWD, "CHAIN.TXT", 0, STATX_MTIME, &chain) != 0 ||
      llabs(now.stx_mtime.tv_sec - chain.stx_mtime.tv_sec) > 30) {
    _exit(1);
  }
}

int main(void) {
  findDoor();
  thisRun();
  int ansi = callerHasAnsi();
  withoutComspec();
  int slave = -1, master = -1, pipeEnds[2] = {-1, -1};
  if (isatty(0) && isatty(1)) {
    master = openTerminal(&slave);
  } else if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    _exit(1);
  }
  pid_t door = startDoor(slave, pipeEnds[1]);
  if (door < 0) _exit(1);
  close(master >= 0 ? slave : pipeEnds[1]);
  copyOutput(master >= 0 ? master : pipeEnds[0], ansi);
  int status;
  if (waitpid(door, &status, 0) != door) _exit(1);
  return 0;
}
