// A Windows board for the launcher's tests, in the part that matters: it listens on
// 127.0.0.1 only, takes callers one at a time, and for each starts the launcher with the
// caller's socket handle on its command line, the way Mystic (%COMSPEC% /C and the menu data,
// %0 the handle) or Talisman (the door's path, then the node number and the handle, in a new
// console) does, or on pipes the way WWIV's STDIO mode does (its Windows pump: read what the
// pipe holds, pass the caller's keys on, look every tenth turn whether the child has ended
// and stop reading at once if it has), or directly with the handle, the way WWIV's "Normal"
// exec mode and Synchronet's Socket I/O do. It waits for the launcher, then goes on with the
// caller: one more line on the socket, which the caller sees only if the launcher left the
// connection alone. The launcher's standard output and error (but on pipes its output) go to
// launcher.txt in the board's directory, made anew for each run, so that a test sees what the
// launcher said there and that nothing of the page went to the board's own output.
//
// Each caller first sends one request line, in UTF-8:
//   RUN mystic|talisman|wwiv|direct blocking|nonblocking PROGRAM ARGUMENT...
//   QUIT
// where %0 in an argument is the caller's socket handle and %L the handle of a socket that
// only listens; a word in double quotes keeps its blanks (and its quotes); then a line with
// the node directory. For each run the board prints one line on standard output:
//   run exit=N seconds=S tree=gone|left|none
// where tree tells whether the processes listed in the node directory's pids.txt have ended.
// The launcher is given 60 s; one that takes longer is killed and reported as exit=timeout.
#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string readLine(SOCKET socket) {
  std::string line;
  char byte = 0;
  while (recv(socket, &byte, 1, 0) == 1 && byte != '\n') {
    if (byte != '\r') line.push_back(byte);
  }
  return line;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  bool quoted = false;
  for (const char c : line) {
    if (c == ' ' && !quoted) {
      if (!words.empty() && !words.back().empty()) words.emplace_back();
      continue;
    }
    if (words.empty()) words.emplace_back();
    if (c == '"') quoted = !quoted;
    words.back() += c;
  }
  if (!words.empty() && words.back().empty()) words.pop_back();
  return words;
}

std::wstring wide(const std::string& utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Whether every process named in pids.txt has ended: "none" when there is no list.
std::string treeState(const std::string& nodeDirectory) {
  FILE* file = _wfopen(wide(nodeDirectory + "\\pids.txt").c_str(), L"rb");
  if (file == nullptr) return "none";
  std::string state = "gone";
  for (unsigned long pid; std::fscanf(file, "%lu", &pid) == 1;) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process != nullptr) {
      if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) state = "left";
      CloseHandle(process);
    }
  }
  std::fclose(file);
  return state;
}

struct Run {
  std::string form, blocking, program;
  std::vector<std::string> arguments;
  std::string nodeDirectory;
};

std::string handleText(SOCKET socket) {
  return std::to_string(static_cast<unsigned long long>(socket));
}

std::string commandLineFor(const Run& run, SOCKET caller, SOCKET listener) {
  const auto expanded = [&](const std::string& argument) {
    return replaced(replaced(argument, "%0", handleText(caller)), "%L", handleText(listener));
  };
  // Mystic's ShellDOS is %COMSPEC% /C and the data, its codes expanded; the others run the
  // program itself, and Talisman adds the node number and the handle: "<data>" <node> <socket>.
  std::string line = (run.form == "mystic" ? "cmd.exe /C \"" : "\"") + run.program + "\"";
  for (const std::string& argument : run.arguments) line += " " + expanded(argument);
  if (run.form == "talisman") line += " " + handleText(caller);
  return line;
}

constexpr ULONGLONG launcherLimitMs = 60000;

// WWIV's STDIO pump on Windows, as it copies between the door's pipes and the caller; this
// one gives up at the deadline too.
void pumpLikeWwiv(SOCKET caller, HANDLE fromLauncher, HANDLE toLauncher, HANDLE launcher,
                  ULONGLONG deadline) {
  char buffer[1024];
  for (int turn = 1;; ++turn) {
    DWORD got = 0, waiting = 0;
    if (PeekNamedPipe(fromLauncher, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      if (!ReadFile(fromLauncher, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
      send(caller, buffer, static_cast<int>(got), 0);
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(caller, &readable);
    timeval now = {0, 0};
    if (select(0, &readable, nullptr, nullptr, &now) == 1) {
      const int keys = recv(caller, buffer, sizeof buffer, 0);
      if (keys <= 0) return;  // the caller hung up
      DWORD written = 0;
      if (!WriteFile(toLauncher, buffer, static_cast<DWORD>(keys), &written, nullptr)) return;
    }
    if (turn % 10 == 0 &&
        (WaitForSingleObject(launcher, 0) == WAIT_OBJECT_0 || GetTickCount64() >= deadline)) {
      return;
    }
  }
}

// Starts a program in the run's job, so that whatever a failing launcher leaves behind can be
// ended with it; nullptr when it does not start.
HANDLE launch(const std::string& commandLine, DWORD flags, STARTUPINFOW& startup, HANDLE job) {
  PROCESS_INFORMATION started = {};
  std::wstring line = wide(commandLine);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags | CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &started)) {
    return nullptr;
  }
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  return started.hProcess;
}

// The launcher on pipes, pumped until the pump gives up; then the board closes its ends.
HANDLE startOnPipes(SOCKET caller, const std::string& commandLine, HANDLE said, HANDLE job,
                    ULONGLONG deadline) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE childIn, toChild, fromChild, childOut;
  CreatePipe(&childIn, &toChild, &inherit, 0);
  CreatePipe(&fromChild, &childOut, &inherit, 0);
  SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;
  startup.hStdOutput = childOut;
  startup.hStdError = said;
  const HANDLE process = launch(commandLine, 0, startup, job);
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (process != nullptr) pumpLikeWwiv(caller, fromChild, toChild, process, deadline);
  CloseHandle(toChild);
  CloseHandle(fromChild);
  return process;
}

// Everything a run starts, ended with it, and with the board should the board itself end.
HANDLE jobForTheRun() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// A socket on 127.0.0.1 that listens and is connected to nothing, for %L.
SOCKET listeningSocket() {
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT,
                       HANDLE_FLAG_INHERIT);
  return listener;
}

// launcher.txt, made anew, for the launcher to inherit as its standard output and error.
HANDLE launcherOutput() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"launcher.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void runOne(SOCKET caller, const Run& run) {
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  u_long nonBlocking = run.blocking == "nonblocking" ? 1 : 0;
  ioctlsocket(caller, FIONBIO, &nonBlocking);
  if (nonBlocking) {  // a small send buffer, so a slow caller soon fills it
    const int size = 4096;
    setsockopt(caller, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
  }
  const SOCKET listener = listeningSocket();
  const std::string commandLine = commandLineFor(run, caller, listener);
  const HANDLE said = launcherOutput();
  const ULONGLONG start = GetTickCount64();
  const HANDLE job = jobForTheRun();
  HANDLE process = nullptr;
  if (run.form == "wwiv") {
    process = startOnPipes(caller, commandLine, said, job, start + launcherLimitMs);
  } else {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = said;
    startup.hStdError = said;
    process = launch(commandLine, run.form == "talisman" ? CREATE_NEW_CONSOLE : 0, startup, job);
  }
  CloseHandle(said);
  closesocket(listener);
  std::string exit = "nostart";
  if (process != nullptr) {
    DWORD code = 0;
    const ULONGLONG spent = GetTickCount64() - start;
    const DWORD left = spent < launcherLimitMs ? static_cast<DWORD>(launcherLimitMs - spent) : 0;
    if (WaitForSingleObject(process, left) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code)) {
      exit = std::to_string(code);
    } else {
      TerminateJobObject(job, 1);
      exit = "timeout";
    }
    CloseHandle(process);
  }
  const double seconds = static_cast<double>(GetTickCount64() - start) / 1000;
  nonBlocking = 0;  // the board's own last line, sent in its own mode
  ioctlsocket(caller, FIONBIO, &nonBlocking);
  const std::string after = "\r\nBOARD: back at the menu\r\n";
  send(caller, after.data(), static_cast<int>(after.size()), 0);
  std::printf("run exit=%s seconds=%.2f tree=%s\n", exit.c_str(), seconds,
              treeState(run.nodeDirectory).c_str());
  std::fflush(stdout);
  TerminateJobObject(job, 1);  // nothing of a failed run outlives it
  CloseHandle(job);
}

}  // namespace

int main() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::printf("cannot listen: %d\n", WSAGetLastError());
    return 1;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
  std::printf("port %u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    const SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller == INVALID_SOCKET) return 1;
    const std::vector<std::string> words = wordsOf(readLine(caller));
    if (words.empty() || words[0] == "QUIT") {
      closesocket(caller);
      return 0;
    }
    Run run;
    if (words.size() >= 4) {
      run.form = words[1];
      run.blocking = words[2];
      run.program = words[3];
      run.arguments.assign(words.begin() + 4, words.end());
      run.nodeDirectory = readLine(caller);
      runOne(caller, run);
    } else {
      std::printf("run exit=badrequest seconds=0 tree=none\n");
      std::fflush(stdout);
    }
    closesocket(caller);
  }
}
