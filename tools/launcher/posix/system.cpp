// system.h on POSIX. The drop file is opened non-blocking, so that a FIFO with no writer
// cannot hold the open, and then refused unless it is a regular file. Its replacement is made
// by mkostemp (O_EXCL: never an existing file, nor a link planted under the name), and while
// that file has a name the signals that would end the launcher are held back and the
// file-size limit's signal is ignored, so an interruption or a full quota becomes an error
// that removes it (or a rename that completes) before the launcher can end.
#include "system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "options.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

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

// A signal that came meanwhile takes effect here, once the file is renamed or removed.
void releaseEndingSignals() {
  sigaction(SIGXFSZ, &fileSizeFrom, nullptr);
  sigprocmask(SIG_SETMASK, &heldFrom, nullptr);
}

Error troubleBeside(const fs::path& target, int error) {
  return Error("cannot write the new text of " + inQuotes(target.string()) + ": " +
               strerror(error));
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

Replacement::Replacement(const fs::path& target) : target_(target) {
  std::string name = target.string() + ".XXXXXX";
  holdEndingSignals();
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    releaseEndingSignals();
    throw troubleBeside(target, error);
  }
  name_ = name;
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    close(fd);
    unlink(name.c_str());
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
  struct stat old = {};
  const int fd = fileno(stream_);
  if (stat(target_.c_str(), &old) == 0) {
    // The owner first, since a change of owner clears set-id bits; it is kept only where the
    // launcher may set it (as root), and the file is the launcher's user's otherwise.
    [[maybe_unused]] const int owned = fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
  }
  const bool flushed = fflush(stream_) == 0;
  const int flushError = errno;
  const bool closed = fclose(stream_) == 0;
  const int closeError = errno;
  stream_ = nullptr;
  if (!flushed || !closed) throw troubleBeside(target_, flushed ? closeError : flushError);
  if (rename(name_.c_str(), target_.c_str()) != 0) {
    throw Error("cannot replace " + inQuotes(target_.string()) + ": " + strerror(errno));
  }
  name_.clear();
}

}  // namespace launcher
