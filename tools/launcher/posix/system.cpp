// system.h on POSIX. The drop file is opened non-blocking, so that a FIFO with no writer
// cannot hold the open, and then refused unless it is a regular file. A new file is made
// unnamed (O_TMPFILE) and linked in only when it is whole, so a kill at any moment leaves
// nothing of it; where the file system has no unnamed files it gets a name of its own from
// mkostemp (O_EXCL: never an existing file, nor a link planted under the name). While a new
// file exists the signals that would end the launcher are held back and the file-size limit's
// signal is ignored, so an interruption or a full quota becomes an error that removes it (or a
// link that completes) before the launcher can end. Times are read with statx, which a clock
// library preloaded for tests (libfaketime) leaves alone, where it rewrites what stat and
// fstat return to its own clock. The node lock is flock on the directory
// itself, which needs no file and is let go by the kernel however the launcher ends.
#include "system.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "options.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr long long markSeconds = 315619200;  // 1980-01-02 00:00:00 UTC
constexpr int lockLookMs = 50;                // how often a held node directory is tried again
constexpr int mostLinkTries = 100;

sigset_t heldFrom;
struct sigaction fileSizeFrom;

// The launcher's own signal handling starts with the session; until then these end it.
void holdEndingSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&held, number);
  sigprocmask(SIG_BLOCK, &held, &heldFrom);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &fileSizeFrom);  // a write past the limit then fails with EFBIG
}

// A signal that came meanwhile takes effect here, once the file is linked in or gone.
void releaseEndingSignals() {
  sigaction(SIGXFSZ, &fileSizeFrom, nullptr);
  sigprocmask(SIG_SETMASK, &heldFrom, nullptr);
}

Error troubleBeside(const fs::path& target, int error) {
  return Error("cannot write the new text of " + inQuotes(target.string()) + ": " +
               strerror(error));
}

std::string directoryOf(const fs::path& file) {
  const std::string directory = file.parent_path().string();
  return directory.empty() ? "." : directory;
}

fs::file_time_type fileTime(const statx_timestamp& stamp) {
  using namespace std::chrono;
  const sys_time<nanoseconds> system{seconds(stamp.tv_sec) + nanoseconds(stamp.tv_nsec)};
  return time_point_cast<fs::file_time_type::duration>(file_clock::from_sys(system));
}

fs::file_time_type fileTime(const timespec& stamp) {
  using namespace std::chrono;
  const sys_time<nanoseconds> system{seconds(stamp.tv_sec) + nanoseconds(stamp.tv_nsec)};
  return time_point_cast<fs::file_time_type::duration>(file_clock::from_sys(system));
}

// An unnamed file in the directory, or -1 with errno set; EOPNOTSUPP (and the like) where the
// file system has none.
int unnamedFile(const std::string& directory) {
  return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool hasNoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Links the open, unnamed file in under `name`; 0 or the errno.
int linkIn(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A rewrite replaces the target in one step: linked in beside it under a name no file has,
// and renamed over it at once.
int linkOver(int fd, const fs::path& target) {
  const std::string stem = target.string() + "." + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < mostLinkTries; ++attempt) {
    const std::string name = stem + std::to_string(attempt);
    const int error = linkIn(fd, name);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    if (rename(name.c_str(), target.c_str()) == 0) return 0;
    const int renameError = errno;
    unlink(name.c_str());
    return renameError;
  }
  return EEXIST;
}

// The launcher's own CHAIN.TXT takes the place of whatever is there (nothing of it is kept).
int linkInstead(int fd, const fs::path& target) {
  for (int attempt = 0; attempt < mostLinkTries; ++attempt) {
    if (unlink(target.c_str()) != 0 && errno != ENOENT) return errno;
    const int error = linkIn(fd, target.string());
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

std::FILE* openRegularFile(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status = {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = ENODEV;
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

void checkReplaceable(const fs::path& file) {
  const std::string directory = directoryOf(file);
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw Error("cannot replace " + inQuotes(file.string()) + ": " + strerror(errno));
  }
  struct stat folder = {}, entry = {};
  if (stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      lstat(file.c_str(), &entry) == 0 && entry.st_uid != geteuid()) {
    throw Error("will not take " + inQuotes(file.string()) +
                ": another user's file in a sticky directory");
  }
}

fs::file_time_type nowInDirectory(const fs::path& directory) {
  holdEndingSignals();
  int fd = unnamedFile(directory.string());
  int error = errno;
  std::string name;
  if (fd < 0 && hasNoUnnamedFiles(error)) {
    name = (directory / ".rumorax-node.XXXXXX").string();
    fd = mkostemp(name.data(), O_CLOEXEC);
    error = errno;
  }
  struct statx status = {};
  const bool stamped = fd >= 0 && statx(fd, "", AT_EMPTY_PATH, STATX_MTIME, &status) == 0;
  if (fd >= 0) close(fd);
  if (fd >= 0 && !name.empty()) unlink(name.c_str());
  releaseEndingSignals();
  if (!stamped) {
    throw Error("cannot make a file in " + inQuotes(directory.string()) + ": " + strerror(error));
  }
  return fileTime(status.stx_mtime);
}

std::optional<fs::file_time_type> writtenAt(const fs::path& path) {
  struct statx status = {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME, &status) != 0) return std::nullopt;
  return fileTime(status.stx_mtime);
}

fs::file_time_type launchersMark() {
  return fileTime(timespec{markSeconds, 0});
}

Replacement::Replacement(const fs::path& target, Made made) : target_(target), made_(made) {
  holdEndingSignals();
  int fd = unnamedFile(directoryOf(target));
  if (fd < 0 && hasNoUnnamedFiles(errno)) {
    std::string name = target.string() + ".XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) name_ = name;
  }
  if (fd >= 0) stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!name_.empty()) unlink(name_.c_str());
    releaseEndingSignals();
    throw troubleBeside(target, error);
  }
}

Replacement::~Replacement() {
  if (stream_ != nullptr) fclose(stream_);
  if (!name_.empty()) unlink(name_.c_str());
  releaseEndingSignals();
}

void Replacement::commit() {
  const int fd = fileno(stream_);
  if (fflush(stream_) != 0) throw troubleBeside(target_, errno);
  struct stat old = {};
  if (made_ == Made::rewrite && stat(target_.c_str(), &old) == 0) {
    // The owner first, since a change of owner clears set-id bits; it is kept only where the
    // launcher may set it (as root), and the file is the launcher's user's otherwise.
    [[maybe_unused]] const int owned = fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
  } else if (made_ == Made::launchers) {
    fchmod(fd, 0600);  // it holds the caller's real name
    const timespec mark[2] = {{markSeconds, 0}, {markSeconds, 0}};
    futimens(fd, mark);
  }
  int error = 0;
  if (!name_.empty()) {
    error = rename(name_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    if (error == 0) name_.clear();
  } else {
    error = made_ == Made::rewrite ? linkOver(fd, target_) : linkInstead(fd, target_);
  }
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  if (error != 0)
    throw Error("cannot replace " + inQuotes(target_.string()) + ": " + strerror(error));
  if (!closed) throw troubleBeside(target_, errno);
}

NodeLock::NodeLock(const fs::path& directory, int waitMs) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error("cannot open " + inQuotes(directory.string()) + ": " + strerror(errno));
  held_ = fd;
  for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += lockLookMs) {
    // A file system without such locks cannot share a directory between nodes safely either,
    // but it is no reason to refuse a node set up one to a directory.
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (waited >= waitMs) {
      close(fd);
      held_ = -1;
      throw Error("node directory " + inQuotes(directory.string()) +
                  " is in use by another run of the door (one directory for several nodes?)");
    }
    poll(nullptr, 0, lockLookMs);
  }
}

NodeLock::~NodeLock() {
  if (held_ >= 0) close(static_cast<int>(held_));
}

}  // namespace launcher
