// What the launcher's run tests share, a thin layer over tests/support (the frozen clock, the
// drop-file builder, the node fixture and the pty harness): drop files as boards write them,
// the page the door itself shows, the boards' output loops (board_loops.c) as the launcher's
// parent, the board's terminal as a pty the test holds, and a stand-in door that keeps
// writing and starts a child of its own, for hang-ups.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hearts.h"
#include "support/node.h"
#include "support/places.h"
#include "support/pty_run.h"
#include "support/scratch.h"

namespace launcher_tests {

using namespace testing_support;
namespace fs = std::filesystem;

// The one frozen clock (tests/support/node.h), as a string for the tests that add to it.
inline const std::string frozenClock = testing_support::frozenClock;
// Beside a door run under RUMORAX_DOOR_WRAPPER when that is set.
inline const std::string launcher = programBesideDoor(LAUNCHER_PATH);
inline const std::string loops = BOARD_LOOPS;

inline std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

inline std::string withCrBeforeLf(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// The names in a directory, to see what a run left there.
inline std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Whether the process is writing a new file in the directory: it holds one open there (other
// than `reading`) that already has bytes. On Linux that file has no name until it is whole,
// so a watch on the directory would see it only at its end; the launcher's empty probe of
// the file system's clock does not count.
inline bool writingNewFileIn(pid_t pid, const std::string& directory, const std::string& reading) {
  std::error_code error;
  for (const fs::directory_entry& fd :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    struct stat file;
    if (!error && target.starts_with(directory + "/") && target != reading &&
        stat(fd.path().c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0)
      return true;
  }
  return false;
}

// Waits, at most 10 s, until writingNewFileIn holds; whether it did.
inline bool seenWritingNewFileIn(pid_t pid, const std::string& directory,
                                 const std::string& reading) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!writingNewFileIn(pid, directory, reading)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

inline size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What the door itself prints for that drop file under the frozen clock, on a pipe.
inline std::string doorPage(const std::string& crLfDropFile) {
  const ChildResult result = Node({.dropFile = crLfDropFile, .env = {}}).door();
  EXPECT_EQ(result.exitCode, 0);
  return result.out;
}

inline std::string shownAs(common::HeartMode mode, const std::string& doorOutput) {
  std::string shown;
  common::HeartFilter filter(mode);
  filter.feed(doorOutput, shown);
  filter.finish(shown);
  return shown;
}

// A board's environment; a COMSPEC left there from elsewhere must not reach the door.
inline DoorRun loopRun(const std::string& startDir) {
  DoorRun run;
  run.dir = startDir;
  run.env = doorEnv(frozenClock, {"COMSPEC=C:\\COMMAND.COM"});
  return run;
}

inline std::vector<std::string> loopCommand(const std::string& board, const std::string& startDir,
                                            const std::vector<std::string>& command) {
  std::vector<std::string> argv = {loops, board, startDir};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

inline std::string expanded(std::string word, const std::string& root, const std::string& nodeDir) {
  for (const auto& [name, value] :
       {std::pair{std::string("%NODE"), nodeDir}, std::pair{std::string("%ROOT"), root},
        std::pair{std::string("%LAUNCHER"), launcher}}) {
    for (size_t at; (at = word.find(name)) != std::string::npos;)
      word.replace(at, name.size(), value);
  }
  return word;
}

// Drop files built line by line.
inline std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// `count` lines numbered as their line number, but for the values given.
inline std::vector<std::string> layout(int count,
                                       const std::vector<std::pair<int, std::string>>& values) {
  std::vector<std::string> lines;
  for (int line = 1; line <= count; ++line) lines.push_back("line " + std::to_string(line));
  for (const auto& [line, value] : values) lines[line - 1] = value;
  return lines;
}

// The CHAIN.TXT the launcher writes: the three values, lines 4 to 13 empty, the ANSI flag.
inline std::string chainOf(const std::string& number, const std::string& alias,
                           const std::string& name, const std::string& flag) {
  return joined({number, alias, name, "", "", "", "", "", "", "", "", "", "", flag}, "\r\n");
}

// The launcher on a pipe the test reads, as a board would, its standard error in a file.
struct PipeRun {
  ChildResult result;
  std::string errors;
};
inline PipeRun runOnPipe(const std::string& start, const std::vector<std::string>& words,
                         int uid = -1) {
  ScratchDir place;
  const std::string errors = place.file("errors");
  chmod(place.path().c_str(), 0777);
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + errors};
  argv.insert(argv.end(), words.begin(), words.end());
  DoorRun run = loopRun(start);
  run.uid = uid;
  PipeRun done{runProgram(argv, run), ""};
  done.errors = readFile(errors);
  return done;
}

inline const std::vector<std::string> joe = {"42", "JOE", "Joe Caller"};

// What the launcher shows the caller for its own error; it names no path.
inline const std::string callerLine =
    "\r\nThis door is not set up right on this node: please tell the sysop.\r\n";

// The launcher at the end of a pseudo-terminal the test holds, as a board's caller would: the
// shared pty harness, its terminal in the modes a new pty has (taken before the launcher can
// change them, so a test can hold what it finds at the end against them).
class BoardTerminal : public ConsoleDoor {
 public:
  BoardTerminal(const std::vector<std::string>& argv, const std::string& dir,
                const std::vector<std::string>& env)
      : ConsoleDoor(DoorRun{.dir = dir, .env = env}, {.command = argv, .freshModes = true}) {}
  bool ended() { return !running(); }
  // Waits for the launcher to end, reading the screen meanwhile; false after the limit.
  bool finish(int seconds = 20) {
    end_ = ConsoleDoor::finish(seconds);
    return !end_.timedOut;
  }
  int exitCode() const { return end_.exitCode; }

 private:
  ChildResult end_;
};

// A launcher copied beside a stand-in door that writes half a page, starts a child of its
// own and goes on writing (slowly, unless given another writer), noting both process ids.
struct SlowDoor {
  ScratchDir bin;
  ScratchDir node;
  std::string copy = bin.file("rumorax-node");
  explicit SlowDoor(
      const std::string& writer = "for i in $(seq 200); do sleep 0.05; printf 'more\\r\\n'; done") {
    fs::copy_file(launcher, copy);
    chmod(copy.c_str(), 0755);
    writeFile(bin.file("rumorax"),
              "#!/bin/sh\n"
              "echo $$ > pids\n"
              "sleep 60 &\n"
              "echo $! >> pids\n"
              "printf 'first half of the page\\r\\n'\n" +
                  writer + "\n");
    chmod(bin.file("rumorax").c_str(), 0755);
  }
  std::vector<pid_t> pids() const {
    std::vector<pid_t> found;
    const std::string text = readFile(node.file("pids"));
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      found.push_back(std::stoi(text.substr(at, end - at)));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
  }
};

// Orphans come to the test process, which reaps them: a process is gone when it neither
// runs nor waits as a zombie.
inline bool allGone(const std::vector<pid_t>& pids, int seconds = 10) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (std::all_of(pids.begin(), pids.end(),
                    [](pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; })) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace launcher_tests
