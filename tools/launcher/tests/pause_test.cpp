// The launcher's own pause (--pause), for boards that repaint the screen the moment the door
// ends: after the whole page the prompt, one key, the line end, on the board's terminal and
// on pipes; keys typed before the prompt do not count, a hang-up or the time limit ends it,
// and after the door's own failure prompt at its console the caller is not asked again.
#include <sys/stat.h>

#include "harness.h"

namespace {

using namespace launcher_tests;

const std::string prompt = "\r\nHit any key to return to system";

// The launcher on pipes, as a board that pumps them: standard input a FIFO the test writes
// the caller's keys into (and holds a reader of, to see what the launcher left in it),
// standard output a pipe.
class PipeBoard {
 public:
  PipeBoard(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env) {
    const std::string fifo = keys_.file("keys");
    mkfifo(fifo.c_str(), 0600);
    left_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer_ = open(fifo.c_str(), O_WRONLY);
    DoorRun run;
    run.dir = dir;
    run.env = env;
    run.stdinPath = fifo;
    started_ = startProgram(argv, run);
  }
  ~PipeBoard() {
    if (!ended()) kill(started_.pid, SIGKILL);
    if (!ended()) waitpid(started_.pid, &status_, 0);
    for (const int fd : {left_, writer_, started_.outFd}) {
      if (fd >= 0) close(fd);
    }
  }
  pid_t pid() const { return started_.pid; }
  void type(const std::string& keys) {
    ASSERT_EQ(write(writer_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  void endInput() {
    close(writer_);
    writer_ = -1;
  }
  bool waitForOutput(const std::string& text, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || !readOutput(100)) return false;
    }
    return true;
  }
  // Reads what comes for a while: a launcher that went on past the prompt shows it so, even
  // while it waits for the board to read the line end.
  void readFor(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) readOutput(10);
  }
  bool ended() {
    if (!exited_) exited_ = waitpid(started_.pid, &status_, WNOHANG) == started_.pid;
    return exited_;
  }
  bool finish(int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended()) {
      if (std::chrono::steady_clock::now() > until) return false;
      readOutput(50);
    }
    while (readOutput(0)) {
    }
    return true;
  }
  int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  const std::string& output() const { return output_; }
  // What is still unread in the caller's keys.
  std::string leftInInput() {
    char block[256];
    const ssize_t got = read(left_, block, sizeof block);
    return got > 0 ? std::string(block, size_t(got)) : "";
  }

 private:
  bool readOutput(int milliseconds) {
    pollfd watched = {started_.outFd, POLLIN, 0};
    if (poll(&watched, 1, milliseconds) <= 0) return milliseconds > 0;
    char block[4096];
    const ssize_t got = read(started_.outFd, block, sizeof block);
    if (got <= 0) return false;
    output_.append(block, size_t(got));
    return true;
  }
  ScratchDir keys_;
  int left_ = -1, writer_ = -1;
  StartedChild started_;
  int status_ = 0;
  bool exited_ = false;
  std::string output_;
};

// A node as the board leaves it (the fixture's drop file, or none), with the launcher's
// environment, and the page the door shows there.
struct PageNode {
  explicit PageNode(bool withDropFile = true)
      : node({.dropFile = withDropFile ? std::optional(dropFile(joe, 30, "\r\n")) : std::nullopt,
              .env = {}}),
        page(withDropFile ? node.door().out : "") {}
  const std::string& dir() const { return node.dir.path(); }
  const std::vector<std::string>& env() const { return node.run.env; }
  Node node;
  std::string page;
};

std::vector<std::string> pausing(const std::string& program = launcher,
                                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {program, "--board", "wwiv", "--colours", "raw", "--pause"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

// A launcher copied beside a stand-in door that shows "ready", lets go of its terminal or
// pipe and stays a second: the launcher has the door's output whole and waits for its end,
// reading no keys, so keys typed then are still the board's when the prompt comes.
struct DoorThatLingers {
  ScratchDir bin;
  std::string copy = bin.file("rumorax-node");
  DoorThatLingers() {
    fs::copy_file(launcher, copy);
    chmod(copy.c_str(), 0755);
    writeFile(bin.file("rumorax"),
              "#!/bin/sh\nprintf 'ready\\r\\n'\nexec 0<&- 1>&- 2>&-\nsleep 1\n");
    chmod(bin.file("rumorax").c_str(), 0755);
  }
};

void expectModes(const termios& now, const termios& wanted) {
  EXPECT_EQ(now.c_lflag, wanted.c_lflag);
  EXPECT_EQ(now.c_iflag, wanted.c_iflag);
  EXPECT_EQ(now.c_oflag, wanted.c_oflag);
}

// On the board's terminal: the whole page, then the prompt, with the terminal in the door's
// key-wait modes (no line editing, no echo); one key without Enter ends it, unechoed, and
// the board's modes are back.
TEST(LauncherPause, OnTheBoardsTerminalThePromptAfterTheWholePageAndOneKey) {
  PageNode node;
  BoardTerminal board(pausing(), node.dir(), node.env());
  ASSERT_TRUE(board.waitForScreen(prompt)) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(board.ended()) << "no wait for the key";
  EXPECT_EQ(withoutCr(board.screen()), withoutCr(node.page + prompt));
  EXPECT_FALSE(board.modes().c_lflag & (ICANON | ECHO)) << "the key would need Enter, or echo";
  board.type("k");
  ASSERT_TRUE(board.finish()) << "one key did not end the pause";
  EXPECT_EQ(board.exitCode(), 0);
  EXPECT_EQ(withoutCr(board.screen()), withoutCr(node.page + prompt + "\r\n"));
  expectModes(board.modes(), board.modesAtStart());
}

// On pipes: the same bytes exactly. A key of several bytes (an arrow key) is one key, also
// when its rest comes a moment after the first byte, and none of it is left for the board.
TEST(LauncherPause, OnPipesThePromptAfterTheWholePageAndOneKey) {
  const struct {
    const char* what;
    std::string key;
    size_t splitAt;  // the rest follows 2 ms later; 0: all at once
  } keys[] = {{"a letter", "k", 0},
              {"an arrow key", "\x1b[A", 0},
              {"an arrow key whose rest comes later", "\x1b[B", 1}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    PageNode node;
    PipeBoard board(pausing(), node.dir(), node.env());
    ASSERT_TRUE(board.waitForOutput(prompt)) << board.output();
    board.readFor(500);
    EXPECT_EQ(board.output(), node.page + prompt) << "no wait for the key";
    if (k.splitAt == 0) {
      board.type(k.key);
    } else {
      board.type(k.key.substr(0, k.splitAt));
      usleep(2000);
      board.type(k.key.substr(k.splitAt));
    }
    ASSERT_TRUE(board.finish()) << "one key did not end the pause";
    EXPECT_EQ(board.exitCode(), 0);
    EXPECT_EQ(board.output(), node.page + prompt + "\r\n");
    EXPECT_EQ(board.leftInInput(), "") << "part of the key was left for the board";
  }
}

// Keys the caller typed before the prompt showed (here while the door was ending) are
// discarded, on the board's terminal and on pipes: only a key at the prompt ends it.
TEST(LauncherPause, KeysTypedAheadDoNotEndIt) {
  {
    SCOPED_TRACE("the board's terminal");
    DoorThatLingers door;
    BoardTerminal board(pausing(door.copy), door.bin.path(), doorEnv(""));
    ASSERT_TRUE(board.waitForScreen("ready")) << board.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    board.type("x");
    ASSERT_TRUE(board.waitForScreen(prompt)) << board.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(board.ended()) << "a key typed ahead ended the pause";
    board.type("k");
    EXPECT_TRUE(board.finish());
  }
  {
    SCOPED_TRACE("pipes");
    PageNode node;
    PipeBoard board(pausing(), node.dir(), node.env());
    board.type("xy\r");
    ASSERT_TRUE(board.waitForOutput(prompt)) << board.output();
    board.readFor(500);
    EXPECT_EQ(board.output(), node.page + prompt) << "a key typed ahead ended the pause";
    board.type("k");
    EXPECT_TRUE(board.finish());
    EXPECT_EQ(board.output(), node.page + prompt + "\r\n");
  }
}

// A hang-up at the prompt ends the launcher at once (the time limit is two minutes), with
// nothing more written, and the board's terminal modes put back where it still has them.
TEST(LauncherPause, AHangUpEndsItAtOnce) {
  const struct {
    const char* what;
    int signal;  // 0: the board closes its side
  } cases[] = {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}, {"the line drops", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      PageNode node;
      BoardTerminal board(pausing(), node.dir(), node.env());
      ASSERT_TRUE(board.waitForScreen(prompt)) << board.screen();
      if (c.signal != 0) {
        kill(board.pid(), c.signal);
      } else {
        board.hangUp();
      }
      ASSERT_TRUE(board.finish(10)) << "the launcher stayed on the board's terminal";
      EXPECT_EQ(board.exitCode(), 0);
      if (c.signal != 0) {
        EXPECT_EQ(withoutCr(board.screen()), withoutCr(node.page + prompt));
        expectModes(board.modes(), board.modesAtStart());
      }
    }
    PageNode node;
    PipeBoard board(pausing(), node.dir(), node.env());
    ASSERT_TRUE(board.waitForOutput(prompt)) << board.output();
    if (c.signal != 0) {
      kill(board.pid(), c.signal);
    } else {
      board.endInput();
    }
    ASSERT_TRUE(board.finish(10)) << "the launcher stayed on pipes";
    EXPECT_EQ(board.exitCode(), 0);
    EXPECT_EQ(board.output(), node.page + prompt);
  }
}

// A caller who never presses a key is let go at the time limit (shortened here by the option
// kept for tests), as a key would end it: the line end, the board's modes back.
TEST(LauncherPause, TheTimeLimitLetsTheCallerGo) {
  PageNode node;
  BoardTerminal board(pausing(launcher, {"--pause-limit", "1"}), node.dir(), node.env());
  ASSERT_TRUE(board.finish(20)) << "still waiting after the limit: " << board.screen();
  EXPECT_EQ(board.exitCode(), 0);
  EXPECT_EQ(withoutCr(board.screen()), withoutCr(node.page + prompt + "\r\n"));
  expectModes(board.modes(), board.modesAtStart());
}

// The door failed at its console (no drop file) and waited for the caller's key itself: that
// key ends the session, with one prompt on the screen, not two.
TEST(LauncherPause, NoSecondWaitAfterTheDoorsFailurePromptAtItsConsole) {
  const PageNode node(false);
  BoardTerminal board(pausing(), node.dir(), node.env());
  ASSERT_TRUE(board.waitForScreen(prompt)) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the door discards keys first
  board.type("k");
  ASSERT_TRUE(board.finish(10)) << "a second wait after the door's: " << board.screen();
  EXPECT_EQ(board.exitCode(), 0);
  EXPECT_EQ(countOf(board.screen(), "Hit any key"), 1u) << board.screen();
  EXPECT_EQ(withoutCr(board.screen()),
            withoutCr(reportLine("File not found", "1A2F:003C") + prompt + "\r\n"));
}

// On pipes the door never waits after its failure, so the launcher does: the report, then
// its prompt, and one key.
TEST(LauncherPause, OnPipesThePromptAfterTheDoorsFailure) {
  const PageNode node(false);
  PipeBoard board(pausing(), node.dir(), node.env());
  ASSERT_TRUE(board.waitForOutput(prompt)) << board.output();
  board.readFor(500);
  EXPECT_EQ(board.output(), reportLine("File not found", "1A2F:003C") + prompt)
      << "no wait for the key";
  board.type("k");
  ASSERT_TRUE(board.finish());
  EXPECT_EQ(board.exitCode(), 0);
  EXPECT_EQ(board.output(), reportLine("File not found", "1A2F:003C") + prompt + "\r\n");
}

// A board that leaves standard input closed: no descriptor of the launcher's own (its lock
// on the node directory, its signal pipe) takes its place, so the door finds /dev/null there,
// and the pause finds no caller's keys and ends at once (without its line end, as at the end
// of the input) rather than waiting on a file or pipe of the launcher's.
TEST(LauncherPause, WithStandardInputClosedItEndsAtOnce) {
  ScratchDir bin;
  const std::string copy = bin.file("rumorax-node");
  fs::copy_file(launcher, copy);
  chmod(copy.c_str(), 0755);
  writeFile(bin.file("rumorax"), "#!/bin/sh\nreadlink /proc/$$/fd/0 >input\nprintf 'page\\r\\n'\n");
  chmod(bin.file("rumorax").c_str(), 0755);
  DoorRun run;
  run.dir = bin.path();
  run.env = doorEnv("");
  run.seconds = 20;  // well under the pause's own limit of two minutes
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&-"};
  for (const std::string& word : pausing(copy)) argv.push_back(word);
  const ChildResult result = runProgram(argv, run);
  EXPECT_FALSE(result.timedOut) << "the pause waited for a key that cannot come";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "page\r\n" + prompt);
  // qemu-user, started through binfmt_misc, is handed the program file in the lowest free
  // descriptor before the launcher runs at all: 0, when the board closed it.
  if (!underQemuUser) {
    EXPECT_EQ(readFile(bin.file("input")), "/dev/null\n");
  }
}

// Started outside the terminal's foreground process group no key can reach the launcher: the
// pause shows its prompt and ends at once, as the door's own key wait does there, leaving
// the key and the terminal's modes to the board.
TEST(LauncherPause, InABackgroundGroupItEndsAtOnce) {
  PageNode node;
  DoorRun run;
  run.dir = node.dir();
  run.env = node.env();
  ConsoleSetup setup;
  setup.background = true;
  setup.command = pausing();
  ConsoleDoor board(run, setup);
  const ChildResult result = board.finish(10);
  EXPECT_FALSE(result.timedOut) << "the pause waited for a key that cannot come";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(withoutCr(result.out), withoutCr(node.page + prompt + "\r\n"));
  expectModes(board.modes(), board.modesAtStart());
}

}  // namespace
