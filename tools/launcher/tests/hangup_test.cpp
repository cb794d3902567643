// Hang-ups end the door, all it started and the launcher at once, however the line drops;
// and on a pipe the launcher stays until the board has read the whole page.
#include "harness.h"

namespace {

using namespace launcher_tests;

TEST(LauncherHangUp, MidPageEndsTheDoorItsChildAndTheLauncher) {
  const struct {
    const char* what;
    int signal;  // 0: the board closes the terminal
  } cases[] = {{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}, {"the board closes the terminal", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SlowDoor door;
    BoardTerminal board({door.copy, "--board", "wwiv", door.node.path()}, door.node.path(),
                        doorEnv(""));
    ASSERT_TRUE(board.waitForScreen("more")) << board.screen();
    const std::vector<pid_t> pids = door.pids();
    ASSERT_EQ(pids.size(), 2u);
    if (c.signal != 0) {
      kill(board.pid(), c.signal);
    } else {
      board.hangUp();
    }
    EXPECT_TRUE(board.finish(10)) << "the launcher stayed";
    EXPECT_TRUE(allGone(pids)) << "the door or its child stayed";
    for (const pid_t pid : pids) kill(pid, SIGKILL);  // if the launcher failed to
  }
}

// A caller who types far more than the door reads (it reads nothing while it writes the
// page) must not stop the door's output, nor the launcher's answer to a hang-up.
TEST(LauncherHangUp, KeysTheDoorNeverReadsDoNotStopItsOutput) {
  SlowDoor door;
  BoardTerminal board({door.copy, "--board", "wwiv", door.node.path()}, door.node.path(),
                      doorEnv(""));
  ASSERT_TRUE(board.waitForScreen("more")) << board.screen();
  const std::string line = std::string(99, 'x') + "\r";
  for (int i = 0; i < 1000 && board.typeIfRoom(line); ++i) {
  }
  const size_t seen = countOf(board.screen(), "more");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (countOf(board.screen(), "more") < seen + 5 && std::chrono::steady_clock::now() < until) {
    board.waitForScreen("\x01", 1);  // reads the screen for a second
  }
  EXPECT_GE(countOf(board.screen(), "more"), seen + 5) << "the door's output stopped";
  const std::vector<pid_t> pids = door.pids();
  kill(board.pid(), SIGHUP);
  EXPECT_TRUE(board.finish(10)) << "the launcher stayed";
  EXPECT_TRUE(allGone(pids));
  for (const pid_t pid : pids) kill(pid, SIGKILL);  // if the launcher failed to
}

// A board that has stopped reading the door's output and then ends the session: the
// launcher, blocked writing to it, still ends at once, without the board reading anything.
TEST(LauncherHangUp, EndsWhileTheBoardHasStoppedReading) {
  SlowDoor door("timeout 20 yes 'more of the page'");
  BoardTerminal board({door.copy, "--board", "wwiv", door.node.path()}, door.node.path(),
                      doorEnv(""));
  ASSERT_TRUE(board.waitForScreen("more")) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the terminal fills up
  const std::vector<pid_t> pids = door.pids();
  kill(board.pid(), SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!board.ended() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(board.ended()) << "the launcher stayed";
  EXPECT_TRUE(allGone(pids));
  for (const pid_t pid : pids) kill(pid, SIGKILL);  // if the launcher failed to
}

// The caller's side of a pipe closes: the next write fails, and that ends everything too.
TEST(LauncherHangUp, FailingWriteToTheCallerEndsEverything) {
  SlowDoor door;
  DoorRun run;
  run.dir = door.node.path();
  run.env = doorEnv("");
  const StartedChild started =
      startProgram({door.copy, "--board", "wwiv", door.node.path()}, run);  // stdout a pipe
  const pid_t child = started.pid;
  char block[64];
  ASSERT_GT(read(started.outFd, block, sizeof block), 0);
  close(started.outFd);
  const std::vector<pid_t> pids = door.pids();
  EXPECT_TRUE(allGone({child}));
  EXPECT_TRUE(allGone(pids));
  for (const pid_t pid : pids) kill(pid, SIGKILL);  // if the launcher failed to
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// On a pipe the launcher stays until the board has read everything: a reader that starts
// late still gets all of it, and the launcher does not leave before the reader has read.
TEST(LauncherEndWait, PipeStaysUntilTheBoardHasReadItAll) {
  ScratchDir node;
  writeFile(node.file("CHAIN.TXT"), dropFile(joe, 30, "\r\n"));
  DoorRun run;
  run.dir = node.path();
  run.env = doorEnv("");
  const StartedChild started = startProgram({launcher, "--board", "wwiv", "--linger", "0"}, run);
  const pid_t child = started.pid;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "left with the page unread";
  std::string page;
  char block[4096];
  for (ssize_t got; (got = read(started.outFd, block, sizeof block)) > 0;) {
    page.append(block, size_t(got));
  }
  close(started.outFd);
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(countOf(page, "\n"), 16u);
}

}  // namespace
