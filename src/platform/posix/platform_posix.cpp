// The door's services on POSIX systems. Break checking is the disposition of SIGINT and
// SIGQUIT: the door ignores them for the run, and the interpreter gets them back as they were
// found. SIGPIPE and SIGXFSZ are ignored too, so neither a caller who hangs up nor a file-size
// limit ends the door early: the write fails and is reported. Files are opened without
// blocking so that a FIFO or device in a file's place fails at once instead of hanging, the
// bulletin is never written through a link, and errno values become the door's failure
// numbers through one table per kind of operation. The clock goes through the C library so
// that libfaketime can set it in tests.
//
// The divisions of this file: the error tables, then the services in platform.h's order.
//   Errors                       errno to the door's failure numbers, a table per operation
//   Start-up and break checking  the break signals ignored and given back, the console, exit
//   Clock and text space         the time of day and the date; the room for the drop file
//   Files                        opened without blocking, DOS names, never through a link
//   Environment and interpreter  COMSPEC's program or the door's own, started with posix_spawn
//   Console and key wait         output that waits for a full stream; one key, nothing left
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "door/failure.h"
#include "platform/error_table.h"
#include "platform/platform.h"
#include "platform/posix/dos_names.h"

extern char** environ;

namespace platform {

using namespace door::failure;

// --- Errors --------------------------------------------------------------------------------------

namespace {

using Row = ErrorRow<int>;

// The conditions DOS would have asked the user about are answered here, the same for every
// operation: an empty drive is "not ready", a medium of the wrong kind a media error, anything
// else of the device EIO.
constexpr Row sharedErrors[] = {
    {ENOTDIR, pathNotFound},       {ELOOP, pathNotFound},        {ENAMETOOLONG, pathNotFound},
    {EACCES, pathFileAccessError}, {EPERM, pathFileAccessError}, {EISDIR, pathFileAccessError},
    {ETXTBSY, permissionDenied},   {EBUSY, permissionDenied},    {EAGAIN, permissionDenied},
    {ENOMEM, outOfMemory},         {EIO, deviceIoError},         {ENXIO, deviceUnavailable},
    {ENODEV, deviceUnavailable},   {ENOMEDIUM, diskNotReady},    {EMEDIUMTYPE, diskMediaError},
};

// Opening the drop file: anything not found, descriptors included, is "File not found".
constexpr Row openReadRows[] = {
    {ENOENT, fileNotFound}, {EMFILE, fileNotFound}, {ENFILE, fileNotFound}};
// Creating the bulletin: a missing name is a missing path, and a full disk a full directory.
// The name has no directory part, so ELOOP under O_NOFOLLOW is a link in the file's place.
constexpr Row createRows[] = {{ENOENT, pathNotFound},      {EROFS, permissionDenied},
                              {EMFILE, tooManyFiles},      {ENFILE, tooManyFiles},
                              {ENOSPC, tooManyFiles},      {EDQUOT, tooManyFiles},
                              {ELOOP, pathFileAccessError}};
// Writing and closing it: a full disk is a full disk, and so is the file-size limit.
constexpr Row writeRows[] = {
    {ENOSPC, diskFull}, {EDQUOT, diskFull}, {EFBIG, diskFull}, {EROFS, permissionDenied}};

constexpr OperationErrors<int> openReadErrors{openReadRows, fileNotFound};
constexpr OperationErrors<int> readErrors{{}, pathFileAccessError};
constexpr OperationErrors<int> createErrors{createRows, tooManyFiles};
constexpr OperationErrors<int> writeErrors{writeRows, pathFileAccessError};

int failureOf(int error, const OperationErrors<int>& operation) {
  return failureFor(error, operation, ErrorRows<int>(sharedErrors));
}

int startFailure(int error) {
  return error == ENOMEM || error == EAGAIN ? outOfMemory : illegalFunctionCall;
}

}  // namespace

// --- Start-up and break checking -----------------------------------------------------------------

namespace {

// The signals ignored for the run. A write past the file-size limit (SIGXFSZ) or to a caller
// who hung up (SIGPIPE) then fails and is reported instead of ending the door.
constexpr int breakSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};
constexpr int breakSignalCount = sizeof breakSignals / sizeof breakSignals[0];
struct sigaction foundActions[breakSignalCount];
bool breakSwitchedOff = false;

}  // namespace

bool standardStreamsAreConsole() {
  return isatty(0) == 1 && isatty(1) == 1;
}

void switchBreakCheckingOff() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < breakSignalCount; ++i) sigaction(breakSignals[i], &ignore, &foundActions[i]);
  breakSwitchedOff = true;
}

void restoreBreakChecking() {
  if (!breakSwitchedOff) return;
  for (int i = 0; i < breakSignalCount; ++i) sigaction(breakSignals[i], &foundActions[i], nullptr);
  breakSwitchedOff = false;
}

void exitProgram(int code) {
  exit(code);
}

// --- Clock and text space ------------------------------------------------------------------------

namespace {

// The drop file's three lines, each as long as the door accepts.
char texts[3 * longestLine];

}  // namespace

ClockReading readClock() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local = {};
  localtime_r(&now.tv_sec, &local);
  return ClockReading{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                      static_cast<uint8_t>(local.tm_sec),
                      static_cast<uint8_t>(now.tv_nsec / 10000000)};
}

DateReading readDate() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local = {};
  localtime_r(&now.tv_sec, &local);
  return DateReading{static_cast<uint16_t>(local.tm_year + 1900),
                     static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday)};
}

ByteSpace textSpace() {
  return ByteSpace{texts, sizeof texts};
}

// --- Files ---------------------------------------------------------------------------------------

namespace {

// Opens without blocking, so that a FIFO in the file's place fails at once instead of waiting
// for a peer. The name is the one found on disk (see dosnames::resolve).
int openActual(const char* actual, int flags, const OperationErrors<int>& errors,
               FileHandle& file) {
  const int fd = open(actual, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return failureOf(errno, errors);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = fd;
  return 0;
}

// A case-insensitive match stands in for a name not found exactly.
int openNamed(const char* name, int flags, const OperationErrors<int>& errors, FileHandle& file) {
  char spare[NAME_MAX + 1];
  return openActual(dosnames::resolve(name, spare, sizeof spare), flags, errors, file);
}

// A file with no write permission for anyone is read-only, as the DOS attribute makes it,
// even to root, whom open(2) would let replace it. A link in the file's place is not the
// node's own file: following it would make the door a writer of whatever it points to.
bool mayNotReplace(const struct stat& found) {
  if (found.st_mode == 0) return false;  // no such file yet
  return S_ISLNK(found.st_mode) || (found.st_mode & 0222) == 0;
}

}  // namespace

// Only a regular file is read: a device such as /dev/zero would stream for ever.
int openForReading(const char* name, FileHandle& file) {
  const int failed = openNamed(name, O_RDONLY, openReadErrors, file);
  if (failed != 0) return failed;
  struct stat status = {};
  if (fstat(static_cast<int>(file), &status) == 0 && S_ISREG(status.st_mode)) return 0;
  close(static_cast<int>(file));
  file = noFile;
  return S_ISDIR(status.st_mode) ? pathFileAccessError : deviceUnavailable;
}

int readFile(FileHandle file, char* buffer, size_t capacity, size_t& got) {
  for (;;) {
    const ssize_t count = read(static_cast<int>(file), buffer, capacity);
    if (count >= 0) {
      got = static_cast<size_t>(count);
      return 0;
    }
    if (errno != EINTR) return failureOf(errno, readErrors);
  }
}

void closeInputFile(FileHandle file) {
  close(static_cast<int>(file));
}

// O_NOFOLLOW also refuses a link planted between the check and the open.
int createForWriting(const char* name, FileHandle& file) {
  char spare[NAME_MAX + 1];
  struct stat found = {};
  const char* actual = dosnames::resolve(name, spare, sizeof spare, found);
  if (mayNotReplace(found)) return pathFileAccessError;
  return openActual(actual, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, createErrors, file);
}

int writeFile(FileHandle file, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t count = write(static_cast<int>(file), bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0 ? diskFull : failureOf(errno, writeErrors);
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return 0;
}

int closeOutputFile(FileHandle file) {
  const int fd = static_cast<int>(file);
  if (lseek(fd, 0, SEEK_END) < 0) {
    close(fd);
    return badRecordNumber;
  }
  if (close(fd) == 0 || errno == EINTR) return 0;
  return failureOf(errno, writeErrors);
}

// --- Environment and interpreter -----------------------------------------------------------------

namespace {

// The companion interpreter: beside the door in the build tree, in libexec after install.
bool findOwnInterpreter(char* path, size_t capacity) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  char* slash = strrchr(self, '/');
  if (slash == nullptr) return false;
  *slash = '\0';
  static const char* const places[] = {"/command", "/../libexec/rumorax/command"};
  for (const char* place : places) {
    if (strlen(self) + strlen(place) >= capacity) continue;
    strcpy(path, self);
    strcat(path, place);
    if (access(path, X_OK) == 0) return true;
  }
  return false;
}

// The interpreter's argument vector: its path, then the tail split at blanks ("/C", "TYPE",
// "RUMORAX.MSG"), in storage of its own.
struct Arguments {
  char words[128];
  char* argv[64];
};

void splitTail(const char* path, const char* tail, size_t tailLength, Arguments& arguments) {
  int argc = 0;
  arguments.argv[argc++] = const_cast<char*>(path);
  size_t used = 0;
  for (size_t i = 0; i < tailLength && used + 1 < sizeof arguments.words;) {
    if (tail[i] == ' ') {
      ++i;
      continue;
    }
    if (argc == 63) break;
    arguments.argv[argc++] = &arguments.words[used];
    while (i < tailLength && tail[i] != ' ' && used + 1 < sizeof arguments.words) {
      arguments.words[used++] = tail[i++];
    }
    arguments.words[used++] = '\0';
  }
  arguments.argv[argc] = nullptr;
}

// Starts the program with the break signals as they were found at start (those found at their
// default set back to it; those found ignored stay ignored) and only the standard streams.
int spawnAsFound(const char* program, char* const argv[], pid_t& child) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int i = 0; i < breakSignalCount; ++i) {
    if (!breakSwitchedOff || foundActions[i].sa_handler == SIG_DFL) {
      sigaddset(&defaults, breakSignals[i]);
    }
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int error = posix_spawn(&child, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

const char* environmentString(size_t index) {
  return environ[index];
}

int runInterpreter(const Interpreter& interpreter, const char* tail, size_t tailLength) {
  char own[PATH_MAX];
  const char* program = interpreter.path;
  if (interpreter.isDefault) {
    if (!findOwnInterpreter(own, sizeof own)) return illegalFunctionCall;
    program = own;
  }
  Arguments arguments;
  splitTail(interpreter.path, tail, tailLength, arguments);

  pid_t child = 0;
  const int error = spawnAsFound(program, arguments.argv, child);
  if (error != 0) return startFailure(error);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

// --- Console and key wait ------------------------------------------------------------------------

// Standard output may be non-blocking, shared with a board that made it so: a full terminal
// or pipe is then waited for, as a blocking write would wait, instead of losing the byte.
void writeConsoleChar(char c) {
  for (;;) {
    if (write(1, &c, 1) >= 0) return;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return;
    pollfd output = {1, POLLOUT, 0};
    if (poll(&output, 1, -1) < 0 && errno != EINTR) return;
  }
}

namespace {

// A door outside the terminal's foreground process group would be stopped by SIGTTOU when it
// sets the modes and by SIGTTIN when it reads, and the node would hang. Held back, they make
// the mode change go ahead and the read fail, which ends the wait.
sigset_t holdBackJobControl() {
  sigset_t held, found;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  sigaddset(&held, SIGTTIN);
  sigprocmask(SIG_BLOCK, &held, &found);
  return found;
}

// The first bytes of a key. The terminal's open file is shared with the board, which may have
// made it non-blocking; a read then fails at once, so poll does the waiting.
void readFirstBytes() {
  char key[64];
  for (;;) {
    if (read(0, key, sizeof key) >= 0) return;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return;
    pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, -1) < 0 && errno != EINTR) return;
  }
}

// An arrow or function key sends several bytes (ESC [ A); what a key sent arrives together, so
// whatever follows within a few milliseconds is taken too, and nothing is left for the board.
// The reads no longer block (VMIN 0), so another reader taking the bytes first costs nothing.
void readRestOfKey(const termios& raw) {
  constexpr int quietMilliseconds = 15, mostReads = 16;
  termios nowait = raw;
  nowait.c_cc[VMIN] = 0;
  tcsetattr(0, TCSANOW, &nowait);
  char rest[64];
  for (int i = 0; i < mostReads; ++i) {
    pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, quietMilliseconds) <= 0 || read(0, rest, sizeof rest) <= 0) return;
  }
}

}  // namespace

void discardTypedAheadAndReadKey() {
  const sigset_t foundMask = holdBackJobControl();
  termios found = {};
  const bool terminal = tcgetattr(0, &found) == 0;
  termios raw = found;
  if (terminal) {
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    tcflush(0, TCIFLUSH);
  }
  // A caller who drops the line at the prompt ends the wait as a key would: the hangup
  // signal must not end the door, whose exit code after a failure is 0.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction foundHangup = {};
  sigaction(SIGHUP, &ignore, &foundHangup);
  readFirstBytes();
  if (terminal) {
    readRestOfKey(raw);
    tcsetattr(0, TCSANOW, &found);
  }
  sigaction(SIGHUP, &foundHangup, nullptr);
  sigprocmask(SIG_SETMASK, &foundMask, nullptr);
}

}  // namespace platform
