// system.h on Windows. Its file system has no FIFOs or devices under a drop file's name, so a
// regular file is all the opening has to check. Windows has no unnamed files: a new file is
// created exclusively (_O_EXCL) under the launcher's process id and a count, which no other
// launcher running now has, and a name left by someone else is skipped, never removed; it is
// renamed into place when whole, so only a launcher terminated while it writes can leave that
// name behind (never a drop file's name, so nothing takes it for one). The file system's "now"
// is the time of a file made with _O_TEMPORARY, which Windows removes when it is closed,
// however the launcher ends. The node lock is a named mutex, keyed by the node folder's full
// name, which Windows lets go when its holder ends: no file is left.
#include "system.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <string.h>
#include <sys/stat.h>
#include <wctype.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>

#include "options.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr int mostTries = 100;
constexpr long long markSeconds = 315619200;  // 1980-01-02 00:00:00 UTC
int made = 0;                                 // the count in this launcher's new files' names

Error troubleBeside(const fs::path& target, int error) {
  return Error("cannot write the new text of " + inQuotes(target.string()) + ": " +
               strerror(error));
}

// A new file beside `stem` that no other file has, open for writing; -1 with errno set.
int newFile(const std::wstring& stem, int flags, std::wstring& name) {
  int error = EEXIST;
  for (int attempt = 0; attempt < mostTries && error == EEXIST; ++attempt) {
    name = stem + L"." + std::to_wstring(_getpid()) + L"-" + std::to_wstring(made++);
    int fd = -1;
    error = _wsopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | flags,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error == 0) return fd;
  }
  errno = error;
  return -1;
}

fs::path folderOf(const fs::path& file) {
  return file.parent_path().empty() ? fs::path(L".") : file.parent_path();
}

// A file made in the folder and removed again at its close, and its time.
fs::file_time_type probe(const fs::path& folder) {
  std::wstring name;
  const int fd = newFile((folder / L"rumorax-node").wstring(), _O_TEMPORARY, name);
  if (fd < 0) {
    throw Error("cannot make a file in " + inQuotes(folder.string()) + ": " + strerror(errno));
  }
  std::error_code error;
  const fs::file_time_type now = fs::last_write_time(name, error);
  _close(fd);
  if (error) throw Error("cannot read the time of a file in " + inQuotes(folder.string()));
  return now;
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

void checkReplaceable(const fs::path& file) {
  probe(folderOf(file));
  std::error_code error;
  if ((fs::status(file, error).permissions() & fs::perms::owner_write) == fs::perms::none) {
    throw Error("cannot replace " + inQuotes(file.string()) + ": it is read-only");
  }
}

std::optional<fs::file_time_type> writtenAt(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return written;
}

fs::file_time_type nowInDirectory(const fs::path& directory) {
  return probe(directory);
}

fs::file_time_type launchersMark() {
  using namespace std::chrono;
  return time_point_cast<fs::file_time_type::duration>(
      file_clock::from_sys(sys_seconds(seconds(markSeconds))));
}

Replacement::Replacement(const fs::path& target, Made kind) : target_(target), made_(kind) {
  std::wstring name;
  const int fd = newFile(target.wstring(), 0, name);
  if (fd < 0) throw troubleBeside(target, errno);
  stream_ = _wfdopen(fd, L"wb");
  if (stream_ == nullptr) {
    const int error = errno;
    _close(fd);
    _wremove(name.c_str());  // a constructor that throws has no destructor to do it
    throw troubleBeside(target, error);
  }
  name_ = name;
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
  if (made_ == Made::rewrite) {
    fs::permissions(name_, fs::status(target_, error).permissions(), error);
  } else {
    fs::last_write_time(name_, launchersMark(), error);
  }
  fs::rename(name_, target_, error);
  if (error) throw Error("cannot replace " + inQuotes(target_.string()) + ": " + error.message());
  name_.clear();
}

// Folder names are compared without case, as Windows does; the mutex's name holds a hash of
// the full name, since a mutex name may not hold a backslash.
NodeLock::NodeLock(const fs::path& directory, int waitMs) {
  std::error_code error;
  std::wstring full = fs::weakly_canonical(fs::absolute(directory, error), error).wstring();
  unsigned long long hash = 14695981039346656037ull;
  for (const wchar_t c : full)
    hash = (hash ^ static_cast<unsigned>(towupper(c))) * 1099511628211ull;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\rumorax-node-%016llx", hash);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return;  // no lock to be had: nothing to refuse a node for
  const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(waitMs));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    throw Error("node directory " + inQuotes(directory.string()) +
                " is in use by another run of the door (one directory for several nodes?)");
  }
  held_ = reinterpret_cast<std::intptr_t>(mutex);
}

NodeLock::~NodeLock() {
  if (held_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(held_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace launcher
