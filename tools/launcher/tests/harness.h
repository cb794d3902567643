// What the launcher's run tests share: the frozen clock, drop files as boards write them, the
// page the door itself shows, the boards' output loops (board_loops.c) as the launcher's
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
#include <string>
#include <thread>
#include <vector>

#include "hearts.h"
#include "support/scratch.h"

namespace launcher_tests {

using namespace testing_support;
namespace fs = std::filesystem;

inline const std::string frozenClock = "2026-12-22 10:00:00";
inline const std::string launcher = LAUNCHER_PATH;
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

inline size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A drop file of `lines` lines, each ended by `end` except where `ends` says otherwise.
inline std::string dropFile(const std::vector<std::string>& first, int lines,
                            const std::string& end, int crLfLine = 0) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    const std::string value = line <= static_cast<int>(first.size()) ? first[line - 1]
                              : line == 14                           ? "1"
                                                                     : std::to_string(line);
    text += value + (line == crLfLine ? "\r\n" : end);
  }
  return text;
}

inline std::string crLfOf(const std::string& text) {
  std::string fixed;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) fixed += '\r';
    fixed += text[i];
  }
  return fixed;
}

// What the door itself prints for that drop file under the frozen clock, on a pipe.
inline std::string doorPage(const std::string& crLfDropFile) {
  ScratchDir dir;
  writeFile(dir.file("CHAIN.TXT"), crLfDropFile);
  DoorRun run;
  run.dir = dir.path();
  run.env = doorEnv(frozenClock);
  const ChildResult result = runDoor(run);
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

inline const std::vector<std::string> joe = {"42", "JOE", "Joe Caller"};

// The command with its standard error sent to a file, as a board that keeps it for its log.
inline std::vector<std::string> errorsTo(const std::string& path,
                                         const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>'" + path + "'"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// What the launcher shows the caller for its own error; it names no path.
inline const std::string callerLine =
    "\r\nThis door is not set up right on this node: please tell the sysop.\r\n";

// The launcher at the end of a pseudo-terminal the test holds, as a board's caller would.
class BoardTerminal {
 public:
  BoardTerminal(const std::vector<std::string>& argv, const std::string& dir,
                const std::vector<std::string>& env) {
    winsize size = {25, 80, 0, 0};
    // The terminal starts in the modes a fresh pty has, taken here, before the launcher can
    // change them, so a test can hold what it finds at the end against them.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
      tcgetattr(slave, &startModes_);
      close(master);
      close(slave);
    }
    pid_ = forkpty(&master_, nullptr, &startModes_, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> args, envp;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      for (const std::string& var : env) envp.push_back(const_cast<char*>(var.c_str()));
      args.push_back(nullptr);
      envp.push_back(nullptr);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~BoardTerminal() {
    if (!ended()) kill(pid_, SIGKILL);
    if (!ended()) waitpid(pid_, &status_, 0);
    if (master_ >= 0) close(master_);
  }
  pid_t pid() const { return pid_; }
  const termios& modesAtStart() const { return startModes_; }
  termios modes() const {
    termios modes = {};
    tcgetattr(master_, &modes);
    return modes;
  }
  bool waitForScreen(const std::string& text, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || !readScreen(100)) return false;
    }
    return true;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Types the keys unless the board's terminal has no room for them now.
  bool typeIfRoom(const std::string& keys) {
    pollfd watched = {master_, POLLOUT, 0};
    if (poll(&watched, 1, 10) <= 0) return false;
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t written = write(master_, keys.data(), keys.size());
    fcntl(master_, F_SETFL, flags);
    readScreen(0);
    return written > 0;
  }
  void hangUp() {
    close(master_);
    master_ = -1;
  }
  bool ended() {
    if (exited_) return true;
    exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return exited_;
  }
  // Waits for the launcher to end, reading the screen meanwhile; false after the limit.
  bool finish(int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended()) {
      if (std::chrono::steady_clock::now() > until) return false;
      if (master_ < 0 || !readScreen(50))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (master_ >= 0 && readScreen(0)) {
    }
    return true;
  }
  int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  const std::string& screen() const { return screen_; }

 private:
  bool readScreen(int milliseconds) {
    pollfd watched = {master_, POLLIN, 0};
    if (poll(&watched, 1, milliseconds) <= 0) return milliseconds > 0;
    char block[4096];
    const ssize_t got = read(master_, block, sizeof block);
    if (got <= 0) return false;
    screen_.append(block, static_cast<size_t>(got));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  termios startModes_ = {};
  int status_ = 0;
  bool exited_ = false;
  std::string screen_;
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
