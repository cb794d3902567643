// Starting the door: suspended, put into the job, then resumed, so nothing it starts can
// escape the job. Where the launcher already runs in a board's job that cannot hold another
// (Windows 7), the door runs without one, and a hang-up can end only the door itself. Only the
// door's three standard handles are inherited (an explicit handle list), never the board's socket
// or this launcher's ends of the pipes.
#include "windows/door_process.h"

#include <string>
#include <vector>

#include "options.h"

namespace launcher::windows {
namespace {

Error lastError(const char* what) {
  return Error(std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")");
}

void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// A pipe whose `childEnd` is inheritable and whose other end is not.
bool makePipe(HANDLE& readEnd, HANDLE& writeEnd, bool childReads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

HANDLE makeJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

}  // namespace

DoorProcess::~DoorProcess() {
  closeInput();
  closeHandle(fromDoor_);
  closeHandle(process_);
  closeHandle(job_);  // kills whatever is left of the tree
}

void DoorProcess::startOnPipes(const std::wstring& door, const std::wstring& directory) {
  HANDLE doorIn = nullptr, doorOut = nullptr;
  if (!makePipe(doorIn, toDoor_, true) || !makePipe(fromDoor_, doorOut, false)) {
    throw lastError("CreatePipe");
  }
  try {
    start(door, directory, doorIn, doorOut);
  } catch (...) {
    closeHandle(doorIn);
    closeHandle(doorOut);
    throw;
  }
  closeHandle(doorIn);  // the door holds its own ends now; end of file needs ours closed
  closeHandle(doorOut);
}

void DoorProcess::startOnConsole(const std::wstring& door, const std::wstring& directory) {
  start(door, directory, nullptr, nullptr);
}

// With `in` and `out` the door runs on them, windowless; without, on this process's console
// and its standard handles, inheriting nothing else.
void DoorProcess::start(const std::wstring& door, const std::wstring& directory, HANDLE in,
                        HANDLE out) {
  job_ = makeJob();
  const bool onPipes = in != nullptr;
  HANDLE inherited[] = {in, out};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  DWORD flags = CREATE_SUSPENDED;
  if (onPipes) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = out;
    startup.lpAttributeList = attributes;
    flags |= CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
  }
  std::wstring commandLine = L"\"" + door + L"\"";
  PROCESS_INFORMATION started = {};
  const BOOL ok = CreateProcessW(door.c_str(), commandLine.data(), nullptr, nullptr, onPipes, flags,
                                 nullptr, directory.empty() ? nullptr : directory.c_str(),
                                 &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(attributes);
  if (!ok) throw lastError("starting the door");
  process_ = started.hProcess;
  if (job_ != nullptr && !AssignProcessToJobObject(job_, process_)) {
    closeHandle(job_);  // a board's job that cannot nest one (before Windows 8): the door alone
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
}

// The key thread and the end of the run may both get here: only one closes the handle.
void DoorProcess::closeInput() {
  const HANDLE input = InterlockedExchangePointer(&toDoor_, nullptr);
  if (input != nullptr) CloseHandle(input);
}

void DoorProcess::killTree() {
  if (job_ != nullptr) {
    TerminateJobObject(job_, 1);
  } else if (process_ != nullptr) {
    TerminateProcess(process_, 1);
  }
}

void DoorProcess::waitForExit(DWORD waitMs) {
  if (process_ != nullptr) WaitForSingleObject(process_, waitMs);
}

}  // namespace launcher::windows
