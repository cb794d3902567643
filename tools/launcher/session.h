// The line between the launcher's portable part and its platform halves. The portable part
// (options.cpp, drop_file.cpp, main.cpp) decides what to run, where, with which colours and
// how long to stay; each platform's half (posix/, windows/) provides the functions declared at
// the end: finding the door beside the launcher, and running one session. Both halves report
// their own troubles the portable part's way, by throwing Error (options.h), and only before
// the door runs; once it runs, the session ends as the caller's line allows.
#pragma once

#include <filesystem>
#include <string>

#include "hearts.h"

namespace launcher {

// How the board reads the launcher's standard output, which decides how it waits at the end.
enum class Output { pipe, terminal, other };

// After the door ends and all its output is written: on a pipe, stay until the board has read
// it all (the pipe tells how much is unread), at most pipeDrainLimitMs; on a terminal, which
// cannot tell, stay lingerMs; anything else (a file, /dev/null) is done at once.
inline constexpr int pipeDrainLimitMs = 5000;
struct EndWait {
  bool untilDrained;
  int milliseconds;
};
inline EndWait endWaitFor(Output output, int lingerMs) {
  if (output == Output::pipe) return {true, pipeDrainLimitMs};
  if (output == Output::terminal) return {false, lingerMs};
  return {false, 0};
}

struct Session {
  std::filesystem::path door;       // the door program
  std::filesystem::path directory;  // the node directory: the door runs there
  common::HeartMode hearts;         // what becomes of heart codes on their way to the caller
  int lingerMs;                     // see EndWait
  std::string socket;               // Windows: the caller's socket handle, or empty
};

// --- Provided by each platform half -------------------------------------------------------

// The door's path, beside the launcher's own executable.
std::filesystem::path doorBesideLauncher();
// True when the path names a file this system can run.
bool isRunnable(const std::filesystem::path& path);

// Called before the launcher writes anything in the node directory: from then on a hang-up
// or a request to end (SIGHUP, SIGTERM) no longer ends the process where it stands but ends
// the session, which then returns as usual, so what the launcher wrote is always removed.
// Where the system has no such signals, nothing to do.
void holdHangUps();

// Runs the door in the node directory with COMSPEC removed from its environment, on a
// terminal of its own when the launcher's standard input and output are both terminals (the
// window size copied, the board's terminal modes followed while the door changes its own,
// and restored), on pipes otherwise. The door's output goes to standard output through the
// heart filter, the caller's keys to the door. Then the end wait (endWaitFor). A hang-up
// (the board's terminal closed, a write to the caller failing, SIGHUP or SIGTERM) ends the
// door and everything it started at once, also one that came after holdHangUps. Returns the
// exit status: 0 once the door ran.
// The Windows half keeps ComSpec (it names cmd.exe, which shows the page), runs the door on
// pipes, and with session.socket copies to and from the caller's socket instead.
int runSession(const Session& session);

}  // namespace launcher
