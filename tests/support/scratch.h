// Test support: scratch directories, whole-file reads and writes, and running code or the
// real door in a child process with its own working directory, environment and standard
// streams, under a time limit so that a hang fails the test instead of stalling the suite.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A cross build's tests run under qemu-user 7.2, which lacks two things of the kernel's that
// a test needs: posix_spawn's report of a program that cannot start (it emulates the vfork
// with a fork, so the error never reaches the parent, and the child exits 127), and
// PR_SET_CHILD_SUBREAPER (EINVAL). The tests of those skip there; the real system has both.
#ifdef RUMORAX_UNDER_QEMU_USER
constexpr bool underQemuUser = true;
#else
constexpr bool underQemuUser = false;
#endif

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);  // empty when missing
bool fileExists(const std::string& path);

struct ChildResult {
  int exitCode = -1;      // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  std::string out;        // everything written to its standard output
};

// Runs body in a forked child inside dir, standard output captured.
ChildResult runInChild(const std::string& dir, const std::function<void()>& body, int seconds = 20);

struct DoorRun {
  std::string dir;
  std::vector<std::string> env;  // the whole environment, "NAME=value"
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;          // empty: captured in ChildResult::out
  std::string stderrPath;          // empty: the test's own
  int uid = -1;                    // run as this user (and its group) when set
  bool interruptsIgnored = false;  // start with SIGINT and SIGQUIT ignored, as some boards do
  bool extraFile = false;          // start with descriptor 5 open, as a board's socket might be
  bool callerHungUp = false;       // standard output a pipe whose reading end is closed
  bool noStandardStreams = false;  // start with descriptors 0, 1 and 2 all closed
  long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes, when set
  int seconds = 20;
};

// Environment for a door run: PATH, a frozen clock (libfaketime) when fakeTime is not empty,
// and the extras given.
std::vector<std::string> doorEnv(const std::string& fakeTime,
                                 const std::vector<std::string>& extras = {});

ChildResult runProgram(const std::vector<std::string>& argv, const DoorRun& run);
ChildResult runDoor(const DoorRun& run);

// The same, in two halves, for tests that act on the process while it runs.
struct StartedChild {
  int pid = -1;
  int outFd = -1;  // its standard output when captured
  int seconds = 20;
};
StartedChild startProgram(const std::vector<std::string>& argv, const DoorRun& run);
StartedChild startDoor(const DoorRun& run);
ChildResult finish(const StartedChild& started);

// The door's command line: the door itself, after the words of RUMORAX_DOOR_WRAPPER when that
// is set (the first word a full path, e.g. "/usr/bin/valgrind --error-exitcode=99 -q"), so a
// whole suite can run under a tool.
std::vector<std::string> doorCommand();

// A program that runs the door it finds beside its own executable (the launcher, the board),
// as the tests start it: the program itself, or, under RUMORAX_DOOR_WRAPPER, a copy of it
// beside a script named rumorax that starts the door through doorCommand(), so that those
// door runs are checked too. Such a program may not pass the door's exit code or standard
// error on, so a valgrind wrapper writes its findings to logs beside the copy instead, and a
// log with anything in it fails the test program at its end. The copy lasts as long as the
// test program.
std::string programBesideDoor(const std::string& program);

extern const char* const doorPath;     // build/rumorax
extern const char* const commandPath;  // build/command
extern const char* const fakeTimeLibrary;

// The report line the door writes for a failure message and place "XXXX:XXXX".
std::string reportLine(const std::string& message, const std::string& place);

// The uid of an unprivileged user for permission cases, or -1 when the tests are not root.
int unprivilegedUid();

}  // namespace testing_support
