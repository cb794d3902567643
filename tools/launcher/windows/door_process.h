// The door as the launcher runs it on Windows: a child process in a job object of its own,
// so a caller who hangs up ends the door and everything it started (cmd.exe showing the page)
// at once, and a launcher that dies takes them with it. On pipes the door is started without
// a console window, so a board that is a GUI program shows none; it then has no console
// either, and a failure does not wait for a key.
#pragma once

#include <windows.h>

#include <string>

namespace launcher::windows {

class DoorProcess {
 public:
  DoorProcess() = default;
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Starts `door` in `directory` with its standard input and output (and error) on pipes of
  // this process. Error when it could not start.
  void startOnPipes(const std::wstring& door, const std::wstring& directory);

  // Starts it on the console this process shares with the caller, handing over its handles.
  void startOnConsole(const std::wstring& door, const std::wstring& directory);

  // The door's standard input, to write the caller's keys to; closeInput() gives it end of file.
  HANDLE input() const { return toDoor_; }
  void closeInput();
  // The door's standard output: ReadFile ends with ERROR_BROKEN_PIPE once the door and all
  // it started have let go of it.
  HANDLE output() const { return fromDoor_; }

  // Ends the door's whole tree, now.
  void killTree();
  // Waits up to `waitMs` for the door itself to end.
  void waitForExit(DWORD waitMs);

 private:
  void start(const std::wstring& door, const std::wstring& directory, HANDLE in, HANDLE out);

  HANDLE job_ = nullptr, process_ = nullptr;
  HANDLE toDoor_ = nullptr, fromDoor_ = nullptr;
};

}  // namespace launcher::windows
