// system.h on Windows. Its file system has no FIFOs or devices under a drop file's name, so a
// regular file is all the opening has to check. The replacement is created exclusively
// (_O_EXCL) under the launcher's process id and a count, which no other launcher running now
// has, and a name left by someone else is skipped, never removed.
#include "system.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "options.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr int mostTries = 100;

Error troubleBeside(const fs::path& target, int error) {
  return Error("cannot write the new text of " + inQuotes(target.string()) + ": " +
               strerror(error));
}

}  // namespace

std::FILE* openRegularFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::status(path, error))) {
    errno = error ? ENOENT : ENODEV;
    return nullptr;
  }
  return _wfopen(path.c_str(), L"rb");
}

Replacement::Replacement(const fs::path& target) : target_(target) {
  const std::wstring stem = target.wstring() + L"." + std::to_wstring(_getpid());
  int error = EEXIST;
  for (int attempt = 0; attempt < mostTries && error == EEXIST; ++attempt) {
    const std::wstring name = stem + L"-" + std::to_wstring(attempt);
    int fd = -1;
    error = _wsopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                      _S_IREAD | _S_IWRITE);
    if (error != 0) continue;
    stream_ = _wfdopen(fd, L"wb");
    if (stream_ != nullptr) {
      name_ = name;
      return;
    }
    error = errno;
    _close(fd);
    _wremove(name.c_str());  // a constructor that throws has no destructor to do it
  }
  throw troubleBeside(target, error);
}

Replacement::~Replacement() {
  if (stream_ != nullptr) fclose(stream_);
  std::error_code error;
  if (!name_.empty()) fs::remove(name_, error);
}

void Replacement::commit() {
  const bool flushed = fflush(stream_) == 0;
  const int flushError = errno;
  const bool closed = fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) throw troubleBeside(target_, flushed ? errno : flushError);
  std::error_code error;
  fs::permissions(name_, fs::status(target_, error).permissions(), error);
  fs::rename(name_, target_, error);
  if (error) throw Error("cannot replace " + inQuotes(target_.string()) + ": " + error.message());
  name_.clear();
}

}  // namespace launcher
