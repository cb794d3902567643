// The board's stream as some boards leave it: non-blocking and full (its open file is the
// board's, and a slow line fills it), and the launcher in a process group of its own that is
// not the terminal's foreground. Neither may cost the caller the page or hang the node.
#include <sys/wait.h>

#include "harness.h"
#include "support/pty_run.h"

namespace {

using namespace launcher_tests;

const std::string prompt = "\r\nHit any key to return to system";

std::string ansiCallersDropFile() {
  return dropFile(joe, 30, "\r\n");
}

// The page the caller must get for that drop file: the door's, with colours.
std::string wholePage() {
  return shownAs(common::HeartMode::ansi, doorPage(ansiCallersDropFile()));
}

// What the board got after the filler that was there first; the whole of it when the filler
// is not where it belongs.
std::string afterFiller(const std::string& got, const std::string& filler) {
  return got.starts_with(filler) ? got.substr(filler.size()) : got;
}

// Fills a non-blocking pipe until it takes nothing more; returns what went in.
std::string fill(int writeEnd) {
  std::string filler;
  const std::string block(4096, '.');
  for (ssize_t count; (count = write(writeEnd, block.data(), block.size())) > 0;) {
    filler.append(block, 0, static_cast<size_t>(count));
  }
  return filler;
}

// The launcher with standard output a full, non-blocking pipe; the test reads it only later,
// as a board busy elsewhere would. Returns everything read, once the launcher has ended.
std::string runOnFullPipe(const std::string& node, std::string* filler) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  fcntl(ends[1], F_SETFL, O_NONBLOCK);  // on the open file, which the launcher then shares
  *filler = fill(ends[1]);
  const std::vector<std::string> env = doorEnv(launcher_tests::frozenClock);
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(ends[1], 1);
    close(ends[0]);
    if (chdir(node.c_str()) != 0) _exit(126);
    std::vector<char*> envp;
    for (const std::string& var : env) envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    execle(launcher.c_str(), launcher.c_str(), "--board", "wwiv", static_cast<char*>(nullptr),
           envp.data());
    _exit(127);
  }
  close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the launcher meets it full
  std::string got;
  char block[4096];
  for (pollfd watched = {ends[0], POLLIN, 0}; poll(&watched, 1, 20000) > 0;) {
    const ssize_t count = read(ends[0], block, sizeof block);
    if (count <= 0) break;
    got.append(block, static_cast<size_t>(count));
  }
  close(ends[0]);
  kill(child, SIGKILL);  // if it stayed past the end of its output
  waitpid(child, nullptr, 0);
  return got;
}

// A write the full stream refuses (EAGAIN) is waited out, as the door waits it out: the page
// arrives whole once the board reads, on a pipe and on a terminal.
TEST(LauncherOnABoardStream, FullNonBlockingStreamStillGetsTheWholePage) {
  {
    SCOPED_TRACE("a pipe");
    ScratchDir node;
    writeFile(node.file("CHAIN.TXT"), ansiCallersDropFile());
    std::string filler;
    const std::string got = runOnFullPipe(node.path(), &filler);
    ASSERT_FALSE(filler.empty());
    EXPECT_TRUE(got.starts_with(filler));
    EXPECT_EQ(afterFiller(got, filler), wholePage());
  }
  {
    SCOPED_TRACE("a terminal");
    ScratchDir node;
    writeFile(node.file("CHAIN.TXT"), ansiCallersDropFile());
    DoorRun run;
    run.dir = node.path();
    run.env = doorEnv(launcher_tests::frozenClock);
    ConsoleSetup setup;
    setup.nonBlocking = true;
    setup.screenFull = true;
    setup.command = {launcher, "--board", "wwiv", "--linger", "0"};
    ConsoleDoor board(run, setup);
    ASSERT_FALSE(board.filler().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ChildResult result = board.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with(board.filler()));
    EXPECT_EQ(afterFiller(result.out, board.filler()), wholePage());
  }
}

// Started outside the terminal's foreground process group, the launcher is not stopped when
// the door's key wait changes the terminal's modes (SIGTTOU), and since no key can reach it
// there, the wait ends at once, as the door's own does in the background: the caller sees
// the report and the prompt, and the board's terminal keeps its modes.
TEST(LauncherOnABoardStream, InABackgroundGroupTheKeyWaitEndsAndNothingStops) {
  ScratchDir node;  // no drop file: the door reports it and waits for a key
  DoorRun run;
  run.dir = node.path();
  run.env = doorEnv("");
  ConsoleSetup setup;
  setup.background = true;
  setup.command = {launcher, "--board", "wwiv", "--linger", "0"};
  ConsoleDoor board(run, setup);
  const ChildResult result = board.finish(10);
  EXPECT_FALSE(result.timedOut) << "the node hung: " << result.out;
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, reportLine("File not found", "1A2F:003C") + prompt + "\r\n");
  EXPECT_TRUE(sameModes(board.modes(), board.modesAtStart()));
}

}  // namespace
