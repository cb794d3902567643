// The drop file as a hostile set-up leaves it, through the real launcher and door: a FIFO or
// a device in its place, a symbolic link, and a rewrite cut short by the board ending the
// session. The node must never hang, the sysop must be told what was left, and nothing of
// the launcher's may be left in the node directory.

#include <set>

#include "harness.h"

namespace {

using namespace launcher_tests;

DoorRun nodeRun(const std::string& node) {
  DoorRun run;
  run.dir = node;
  run.env = doorEnv("");
  run.seconds = 10;
  return run;
}

// With the colours judged from the drop file (the default on WWIV), a FIFO with no writer or
// a link to a device that never ends: the launcher does not wait on it. The FIFO, made just
// now, is the door's to report to the caller; the device's time is not this run's, so the
// launcher cannot take it for the board's file and says so.
TEST(LauncherDropFile, FifoOrDeviceInItsPlaceNeverHoldsTheNode) {
  const struct {
    std::string what;
    std::string out;
    int exitCode;
  } cases[] = {{"a FIFO", reportLine("Device unavailable", "1A2F:003C"), 0},
               {"a link to /dev/zero", callerLine, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir node;
    const std::string drop = node.file("CHAIN.TXT");
    if (c.what == "a FIFO") {
      ASSERT_EQ(mkfifo(drop.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", drop);
    }
    DoorRun run = nodeRun(node.path());
    run.stderrPath = node.file("errors");
    const ChildResult result = runProgram({launcher, "--board", "wwiv"}, run);
    EXPECT_FALSE(result.timedOut) << "the node hung";
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
  }
}

// A link is left as it is, so its LF line ends reach the door; the one warning line says so.
TEST(LauncherDropFile, SymbolicLinkIsLeftWithOneWarningLine) {
  ScratchDir node, elsewhere;
  const std::string text = dropFile(joe, 30, "\n");
  writeFile(elsewhere.file("chain.txt"), text);
  fs::create_symlink(elsewhere.file("chain.txt"), node.file("chain.txt"));
  const std::string errors = elsewhere.file("errors");
  DoorRun run = nodeRun(node.path());
  run.stderrPath = errors;
  const ChildResult result = runProgram({launcher, "--board", "wwiv"}, run);
  EXPECT_EQ(result.exitCode, 0);
  const std::string said = readFile(errors);
  EXPECT_EQ(countOf(said, "\n"), 1u) << said;
  EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
  EXPECT_EQ(result.out, reportLine("Input past end of file", "1A2F:008E"));
  EXPECT_EQ(readFile(elsewhere.file("chain.txt")), text);
  EXPECT_TRUE(fs::is_symlink(node.file("chain.txt")));
}

// The board ends the session while the launcher is rewriting a large drop file: it ends as
// told, the drop file is whole (the old text or the new), nothing of the rewrite is left, and
// a file of the sysop's that looks like a leftover is not touched. A later run leaves nothing
// either.
TEST(LauncherDropFile, RewriteCutShortLeavesNothingBehind) {
  std::string large;
  for (int line = 0; line < 4 * 1024 * 1024; ++line) large += "xxx\n";  // 16 MiB, every line LF
  const std::string sysops = "the sysop's own file";
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir node;
    writeFile(node.file("chain.txt"), large);
    writeFile(node.file("chain.txt.new"), sysops);
    const StartedChild started = startProgram({launcher, "--board", "wwiv"}, nodeRun(node.path()));
    const bool rewriting = seenWritingNewFileIn(started.pid, node.path(), node.file("chain.txt"));
    kill(started.pid, signal);
    const ChildResult result = finish(started);
    EXPECT_TRUE(rewriting) << "no new file was made";
    EXPECT_EQ(result.signal, signal);
    const std::string now = readFile(node.file("chain.txt"));
    EXPECT_TRUE(now == large || now == crLfOf(large)) << "half a file: " << now.size() << " bytes";
    EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{"chain.txt", "chain.txt.new"}));
    EXPECT_EQ(readFile(node.file("chain.txt.new")), sysops);

    writeFile(node.file("chain.txt"), dropFile(joe, 30, "\n"));
    EXPECT_EQ(runProgram({launcher, "--board", "wwiv"}, nodeRun(node.path())).exitCode, 0);
    EXPECT_EQ(namesIn(node.path()),
              (std::set<std::string>{"chain.txt", "chain.txt.new", "RUMORAX.MSG"}));
    EXPECT_EQ(readFile(node.file("chain.txt.new")), sysops);
  }
}

}  // namespace
