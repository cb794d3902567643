// The launcher's Windows half: the door beside the launcher is rumorax.exe, and one session
// is the door on pipes of the launcher's, bridged to the caller's socket when the board
// passed one (Mystic, Talisman, and WWIV's and Synchronet's socket modes) or to the board's
// pipes when it did not (WWIV STDIO, Synchronet Standard), with the launcher's pause after
// the door when asked for. At a console (a sysop trying it by hand) the door simply gets the
// console, where a failure waits for a key as it should; no pause follows there, since the
// launcher cannot see whether the door has just waited.
#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h
#include <windows.h>
// windows.h before shellapi.h, which needs its types
#include <shellapi.h>

#include <cstdio>
#include <optional>

#include "options.h"
#include "program.h"
#include "session.h"
#include "windows/bridge.h"
#include "windows/caller_socket.h"
#include "windows/door_process.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

bool atConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// A pipe cannot say whether the board has read it (PeekNamedPipe sees only the bytes
// waiting at our own end, and wine reports no write quota), so on the board's pipes the
// launcher stays the profile's time, as on a terminal; a file or NUL needs no wait.
int lingerOnPipes(const Session& session) {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE ? session.lingerMs : 0;
}

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string converted(size > 0 ? static_cast<size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
  converted.pop_back();  // the terminating NUL
  return converted;
}

}  // namespace

// A Windows program's standard handles are no numbers its own files could take.
void openStandardStreams() {}

std::vector<std::string> argumentsOf(int, char**) {
  int count = 0;
  wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) throw Error("cannot read the command line");
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8(words[i]));
  LocalFree(words);
  return arguments;
}

fs::path doorBesideLauncher() {
  const fs::path door = common::besideThisProgram(L"rumorax.exe");
  if (door.empty()) throw Error("cannot tell where the launcher is (GetModuleFileNameW)");
  return door;
}

bool isRunnable(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A board ends a Windows door by closing its handles or terminating it: nothing to hold.
void holdHangUps() {}
bool hungUpMeanwhile() {
  return false;
}
void endByHangUp() {
  ExitProcess(1);
}

int runSession(const Session& session) {
  const SOCKET caller =
      session.socket ? windows::adoptCallerSocket(*session.socket) : INVALID_SOCKET;
  windows::DoorProcess door;
  const std::wstring program = session.door.wstring(), directory = session.directory.wstring();
  if (caller == INVALID_SOCKET && atConsole()) {
    door.startOnConsole(program, directory);
    door.waitForExit(INFINITE);
    return 0;
  }
  door.startOnPipes(program, directory);
  common::HeartFilter colours(session.hearts);
  // On pipes the door is at no console, so it never waits for a key itself.
  std::optional<unsigned> pauseLimitMs;
  if (session.pause) pauseLimitMs = static_cast<unsigned>(session.pauseLimitMs);
  if (caller != INVALID_SOCKET) {
    windows::bridgeSocket(door, caller, colours, pauseLimitMs);
  } else {
    windows::bridgePipes(door, colours, static_cast<unsigned>(lingerOnPipes(session)),
                         pauseLimitMs);
  }
  return 0;
}

// Only standard error: the caller's stream is the board's business on Windows (a socket, or
// pipes that may be the board's own), and there is no syslog.
void report(Trouble, const std::string& what, int) {
  fprintf(stderr, "rumorax-node: %s\n", what.c_str());
}

}  // namespace launcher
