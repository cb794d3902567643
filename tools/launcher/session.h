// The line between the launcher's portable part and its platform halves. The portable part
// (options.cpp, drop_file.cpp, main.cpp) decides what to run, where, with which colours and
// how long to stay; each platform's half (posix/, windows/) provides the functions declared at
// the end: finding the door beside the launcher, and running one session. Both halves report
// their own troubles the portable part's way, by throwing Error (options.h), and only before
// the door runs; once it runs, the session ends as the caller's line allows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The launcher's own pause (--pause) in the door's words and shape, so the caller meets one
// prompt style: the prompt, a wait for one key (keys typed ahead discarded first, telnet
// commands no keys), then the line end. A hang-up ends the wait at once, and a caller who
// presses nothing is let go after Session::pauseLimitMs, with the line end as after a key.
// The pause replaces the end wait's linger: once the caller has pressed a key, the board has
// read everything before the prompt.
inline constexpr std::string_view pausePrompt = "\r\nHit any key to return to system";
inline constexpr std::string_view pauseEnd = "\r\n";

struct Session {
  std::filesystem::path door;         // the door program
  std::filesystem::path directory;    // the node directory: the door runs there
  common::HeartMode hearts;           // what becomes of heart codes on their way to the caller
  int lingerMs;                       // see EndWait
  bool pause;                         // the launcher's own key prompt after the door
  int pauseLimitMs;                   // how long that waits for a key
  std::optional<std::string> socket;  // Windows: the caller's socket handle, when given
};

// --- Provided by each platform half -------------------------------------------------------

// Called first of all. On POSIX, standard input, output and error the board left closed are
// opened on /dev/null, so that no file or pipe of the launcher's own can take descriptor 0,
// 1 or 2 (the pause would wait on its own signal pipe as the caller's keys). On Windows,
// nothing to do.
void openStandardStreams();

// The command line as the portable part reads it (options.h): argv as it is on POSIX; on
// Windows taken again as the wide characters the board passed and made UTF-8, since the
// narrow argv holds only what the ANSI code page can.
std::vector<std::string> argumentsOf(int argc, char** argv);

// The door's path, beside the launcher's own executable.
std::filesystem::path doorBesideLauncher();
// True when the path names a file this system can run.
bool isRunnable(const std::filesystem::path& path);

// Called before the launcher writes anything in the node directory: from then on a hang-up
// or a request to end (SIGHUP, SIGTERM) no longer ends the process where it stands but ends
// the session, which then returns as usual, so what the launcher wrote is always removed.
// Where the system has no such signals, nothing to do.
void holdHangUps();
// Whether such a hang-up came since holdHangUps (the door is then never started), and the end
// it stood for, taken once the launcher has removed what it wrote.
bool hungUpMeanwhile();
[[noreturn]] void endByHangUp();

// Runs the door in the node directory with COMSPEC removed from its environment, on a
// terminal of its own when the launcher's standard input and output are both terminals (the
// window size copied, the board's terminal modes followed while the door changes its own,
// and restored), on pipes otherwise. The door's output goes to standard output through the
// heart filter, the caller's keys to the door. Then the end wait (endWaitFor). A hang-up
// (the board's terminal closed, a write to the caller failing, SIGHUP or SIGTERM) ends the
// door and everything it started at once, also one that came after holdHangUps. With
// session.pause, the launcher's own pause once the door's output has all gone to the caller,
// unless the door has already waited for the caller's key itself (its failure prompt, at a
// console). Returns the exit status: 0 once the door ran.
// The Windows half keeps ComSpec (it names cmd.exe, which shows the page), runs the door on
// pipes, and with session.socket copies to and from the caller's socket instead; by hand at a
// console it hands the door the console and does not pause, since it cannot see the door's
// own key wait there.
int runSession(const Session& session);

// The launcher's own trouble (what, without the program's name). Always one line on standard
// error, "rumorax-node: " and what. The POSIX half also writes it to the system log (syslog,
// as rumorax-node); for an error, when standard error is not the caller's stream too, it
// shows the caller one line on standard output that names no path, and either way it then
// stays lingerMs (on a pipe until the board has read it), as after a door, so that a board
// that stops reading when its child ends still passes the line on.
enum class Trouble { warning, error };
void report(Trouble kind, const std::string& what, int lingerMs);

}  // namespace launcher
