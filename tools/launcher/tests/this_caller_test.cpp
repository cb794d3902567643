// The caller's own page, always: whatever a node directory keeps from earlier callers (boards
// such as Synchronet never delete a drop file), whatever a --drop names, whatever a killed
// launcher or a second one in the same directory left, the door shows this caller's user
// number, real name and colours, or the launcher says it cannot tell and runs no door. Two
// callers: Ann (2, Annabel Other, ANSI), the one before, and Tex (3, Textus Plainer, no ANSI),
// the one now. Real files, their times set as a board's would be, the real launcher and door.
#include <dirent.h>

#include <functional>
#include <map>

#include "harness.h"
#include "system.h"

namespace {

using namespace launcher_tests;
using Clock = fs::file_time_type::clock;

// Ann's and Tex's drop files as Synchronet writes them, LF only.
const std::string annChain = dropFile({"2", "ANN OTHER", "ANNABEL OTHER"}, 30, "\n");
const std::string texChain = dropFile(
    {"3", "TEX PLAIN", "TEXTUS PLAINER", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "0"},
    30, "\n");
const std::string annDoor32 =
    joined(layout(11, {{5, "2"}, {6, "Annabel Other"}, {7, "Ann Other"}, {10, "1"}}), "\n");
const std::string texDoor32 =
    joined(layout(11, {{5, "3"}, {6, "Textus Plainer"}, {7, "Tex Plain"}, {10, "0"}}), "\n");
const std::string annDorinfo = joined(layout(13, {{7, "ANNABEL"}, {8, "OTHER"}, {10, "1"}}), "\n");
const std::string texDorinfo = joined(layout(13, {{7, "TEXTUS"}, {8, "PLAINER"}, {10, "0"}}), "\n");
const std::string texDoorSys31 =  // the format's original length: no alias
    joined(layout(31, {{10, "Textus Plainer"}, {20, "7E"}, {26, "3"}}), "\n");

// The CHAIN.TXT each caller's page is made from, and the page the caller sees.
const std::string texFromDoor32 = chainOf("3", "Tex Plain", "Textus Plainer", "0");
const std::string texFromDorinfo = chainOf("", "TEXTUS PLAINER", "TEXTUS PLAINER", "0");
const std::string texFromDoorSys = chainOf("3", "", "Textus Plainer", "0");
const std::string annFromDoor32 = chainOf("2", "Ann Other", "Annabel Other", "1");

std::string pageOf(const std::string& chain) {
  const common::HeartMode mode = chain == crLfOf(annChain) || chain == annFromDoor32
                                     ? common::HeartMode::ansi
                                     : common::HeartMode::strip;
  return shownAs(mode, doorPage(chain));
}

// A file as a board leaves it, written `age` before now.
void put(const std::string& path, const std::string& text, std::chrono::seconds age = {}) {
  writeFile(path, text);
  fs::last_write_time(path, Clock::now() - age);
}
constexpr std::chrono::seconds callerBefore{600};  // the one before, a session ago

// Every name in a directory and what it holds, to see that a refused run changed nothing.
std::map<std::string, std::string> contentsOf(const std::string& directory) {
  std::map<std::string, std::string> found;
  for (const std::string& name : namesIn(directory)) {
    found[name] =
        fs::is_regular_file(directory + "/" + name) ? readFile(directory + "/" + name) : "";
  }
  return found;
}

struct Way {
  std::string what;
  std::function<void(const std::string& node)> setUp;  // as root, in the node directory
  std::vector<std::string> args;                       // after --board; %NODE, %ROOT expanded
  std::string chain;          // the CHAIN.TXT of the page shown; empty: refused
  std::string refused;        // part of the launcher's one line when refused
  bool unprivileged = false;  // the launcher run as an ordinary user
  bool needsUser = false;     // an ordinary user's file in the set-up
};

const std::vector<std::string> inNode = {"%NODE"};

const Way ways[] = {
    {"Synchronet kept Ann's DOOR32.SYS, Tex's DORINFO1.DEF is this run's",
     [](const std::string& node) {
       put(node + "/DOOR32.SYS", annDoor32, callerBefore);
       put(node + "/DORINFO1.DEF", texDorinfo);
     },
     inNode, texFromDorinfo},
    {"Synchronet kept Ann's CHAIN.TXT, Tex's 31-line DOOR.SYS is this run's",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", annChain, callerBefore);
       put(node + "/DOOR.SYS", texDoorSys31);
     },
     inNode, texFromDoorSys},
    {"--drop names a missing file, Ann's CHAIN.TXT beside",
     [](const std::string& node) { put(node + "/CHAIN.TXT", crLfOf(annChain)); },
     {"--drop", "%NODE/DOOR32.SYS"},
     "",
     "DOOR32.SYS"},
    {"--drop names a directory",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       fs::create_directory(node + "/DOOR32.SYS");
     },
     {"--drop", "%NODE/DOOR32.SYS"},
     "",
     "not a regular file"},
    {"--drop names a FIFO",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       mkfifo((node + "/DOOR32.SYS").c_str(), 0644);
     },
     {"--drop", "%NODE/DOOR32.SYS"},
     "",
     "not a regular file"},
    {"--drop names a link to /dev/zero",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       fs::create_symlink("/dev/zero", node + "/DOOR.SYS");
     },
     {"--drop", "%NODE/DOOR.SYS"},
     "",
     "not a regular file"},
    {"--drop names a dangling link",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       fs::create_symlink("gone", node + "/DOOR.SYS");
     },
     {"--drop", "%NODE/DOOR.SYS"},
     "",
     "DOOR.SYS"},
    {"--drop names a file the launcher cannot read",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       put(node + "/DOOR32.SYS", texDoor32);
       chmod((node + "/DOOR32.SYS").c_str(), 0600);
     },
     {"--drop", "%NODE/DOOR32.SYS"},
     "",
     "Permission denied",
     true},
    {"--drop in a directory the launcher cannot write",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       put(node + "/chain.txt", texChain);
       chmod(node.c_str(), 0755);
     },
     {"--drop", "%NODE/chain.txt"},
     "",
     "Permission denied",
     true},
    {"--drop names another user's CHAIN.TXT in a sticky directory",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain));
       const int uid = unprivilegedUid();
       [[maybe_unused]] const int owned = chown((node + "/CHAIN.TXT").c_str(), uid, uid);
       chmod(node.c_str(), 01777);
     },
     {"--drop", "%NODE/CHAIN.TXT"},
     "",
     "another user's file in a sticky directory",
     false,
     true},
    {"--drop names the board's chain.txt, Ann's CHAIN.TXT beside",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain), callerBefore);
       put(node + "/chain.txt", texChain);
     },
     {"--drop", "%NODE/chain.txt"},
     crLfOf(texChain)},
    {"the board's chain.txt found, Ann's CHAIN.TXT beside it from before",
     [](const std::string& node) {
       put(node + "/CHAIN.TXT", crLfOf(annChain), callerBefore);
       put(node + "/chain.txt", texChain);
     },
     inNode, crLfOf(texChain)},
    {"a CHAIN.TXT an ended launcher left, Tex's DOOR32.SYS this run's",
     [](const std::string& node) {
       writeFile(node + "/CHAIN.TXT", annFromDoor32);
       fs::last_write_time(node + "/CHAIN.TXT", ::launcher::launchersMark());
       put(node + "/DOOR32.SYS", texDoor32);
     },
     inNode, texFromDoor32},
    {"--temp DIR 2: node 1's DORINFO1.DEF and node 2's DORINFO2.DEF",
     [](const std::string& node) {
       put(node + "/DORINFO1.DEF", annDorinfo);
       put(node + "/DORINFO2.DEF", texDorinfo);
     },
     {"--temp", "%ROOT", "2"},
     texFromDorinfo},
    {"nothing written for this run: Ann's DOOR32.SYS from before",
     [](const std::string& node) { put(node + "/DOOR32.SYS", annDoor32, callerBefore); }, inNode,
     "", "was not written for this run"},
    {"DORINFO1.DEF and DORINFO2.DEF of one run, no node number",
     [](const std::string& node) {
       put(node + "/DORINFO1.DEF", annDorinfo);
       put(node + "/DORINFO2.DEF", texDorinfo);
     },
     inNode, "", "are of one run"},
};

// The row's name, in place of its bytes, in the tests' names and messages.
void PrintTo(const Way& row, std::ostream* out) {
  *out << row.what;
}

class TheCallersOwnPage : public testing::TestWithParam<Way> {};

// The page is exactly the one the door shows for this caller's CHAIN.TXT (user number, real
// name, colours by this caller's flag), and the launcher's own CHAIN.TXT is gone afterwards;
// a refusal is one line, the caller's line, status 1, no door, and nothing in the node
// directory changed.
TEST_P(TheCallersOwnPage, OrTheLauncherSaysItCannotTell) {
  const Way& way = GetParam();
  const int uid = unprivilegedUid();
  if ((way.unprivileged || way.needsUser) && uid < 0) GTEST_SKIP() << "no ordinary user here";
  ScratchDir root;
  chmod(root.path().c_str(), 0755);
  const std::string node = root.file("2");
  fs::create_directory(node);
  way.setUp(node);
  const std::map<std::string, std::string> before = contentsOf(node);
  std::vector<std::string> words = {launcher_tests::launcher, "--board", "wwiv"};
  for (const std::string& arg : way.args) words.push_back(expanded(arg, root.path(), node));
  const PipeRun run = runOnPipe(root.path(), words, way.unprivileged ? uid : -1);
  if (way.chain.empty()) {
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_EQ(run.result.out, callerLine);
    EXPECT_EQ(countOf(run.errors, "\n"), 1u) << run.errors;
    EXPECT_NE(run.errors.find(way.refused), std::string::npos) << run.errors;
    EXPECT_EQ(contentsOf(node), before);
    return;
  }
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.out, pageOf(way.chain));
  EXPECT_EQ(run.result.out.find("Ann"), std::string::npos);
  EXPECT_EQ(run.result.out.find("ANN"), std::string::npos);
  EXPECT_FALSE(fileExists(node + "/CHAIN.TXT"));
}

INSTANTIATE_TEST_SUITE_P(SixWaysAndTheRest, TheCallersOwnPage, testing::ValuesIn(ways),
                         [](const auto& row) { return testName(row.param.what); });

// A node directory that keeps every file, as Synchronet's does, and callers in a row with
// doors of different drop files, a session apart: each sees their own page.
TEST(TheCallersOwnPage, CallersInARowOnANodeThatKeepsEveryFile) {
  ScratchDir node;
  const struct {
    const char* caller;
    const char* name;
    std::string text;
    std::string chain;
  } callers[] = {{"Ann, a DOOR32.SYS door", "DOOR32.SYS", annDoor32, annFromDoor32},
                 {"Tex, a DORINFO door", "DORINFO1.DEF", texDorinfo, texFromDorinfo},
                 {"Ann, a CHAIN.TXT door", "CHAIN.TXT", annChain, crLfOf(annChain)},
                 {"Tex, a DOOR.SYS door", "DOOR.SYS", texDoorSys31, texFromDoorSys},
                 {"Tex, the DOOR32.SYS door", "DOOR32.SYS", texDoor32, texFromDoor32}};
  for (const auto& caller : callers) {
    SCOPED_TRACE(caller.caller);
    for (const std::string& name : namesIn(node.path())) {  // a session ago
      fs::last_write_time(node.file(name), fs::last_write_time(node.file(name)) - callerBefore);
    }
    put(node.file(caller.name), caller.text);
    const PipeRun run =
        runOnPipe(node.path(), {launcher_tests::launcher, "--board", "synchronet", node.path()});
    EXPECT_EQ(run.result.exitCode, 0) << run.errors;
    EXPECT_EQ(run.result.out, doorPage(caller.chain));  // Synchronet turns the codes itself
  }
}

// A launcher killed (SIGKILL) while its door runs leaves the CHAIN.TXT it made. The next run
// never takes it: with nothing new from the board it says so, and with the next caller's
// file it shows that caller's page and removes it.
TEST(TheCallersOwnPage, AKilledLaunchersChainTxtIsNeverTheNextCallers) {
  ScratchDir node;
  put(node.file("DOOR32.SYS"), joined(layout(5, {{5, "2"}}), "\n"));  // the door fails and waits
  BoardTerminal board({launcher_tests::launcher, "--board", "wwiv", node.path()}, node.path(),
                      doorEnv(""));
  ASSERT_TRUE(board.waitForScreen("Hit any key to return to system")) << board.screen();
  kill(board.pid(), SIGKILL);
  ASSERT_TRUE(board.finish(10));
  ASSERT_TRUE(fileExists(node.file("CHAIN.TXT"))) << "nothing left to try";
  fs::last_write_time(node.file("DOOR32.SYS"), Clock::now() - callerBefore);

  const PipeRun stale =
      runOnPipe(node.path(), {launcher_tests::launcher, "--board", "wwiv", node.path()});
  EXPECT_EQ(stale.result.exitCode, 1);
  EXPECT_NE(stale.errors.find("not written for this run"), std::string::npos) << stale.errors;

  put(node.file("DOOR32.SYS"), texDoor32);
  const PipeRun next =
      runOnPipe(node.path(), {launcher_tests::launcher, "--board", "wwiv", node.path()});
  EXPECT_EQ(next.result.out, pageOf(texFromDoor32));
  EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{"DOOR32.SYS", "RUMORAX.MSG"}));
}

// Killed (SIGKILL) while it writes the CHAIN.TXT (a long real name makes that take a while),
// the launcher leaves nothing in the node directory: the file had no name yet.
TEST(TheCallersOwnPage, AKillWhileTheChainTxtIsWrittenLeavesNothing) {
  ScratchDir node;
  put(node.file("DOOR.SYS"),
      joined(layout(52, {{10, std::string(64 << 20, 'n')}, {26, "2"}}), "\r\n"));
  const StartedChild started = startProgram(
      {launcher_tests::launcher, "--board", "wwiv", node.path()}, loopRun(node.path()));
  const bool writing = seenWritingNewFileIn(started.pid, node.path(), node.file("DOOR.SYS"));
  kill(started.pid, SIGKILL);
  finish(started);
  ASSERT_TRUE(writing) << "never saw it written";
  EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{"DOOR.SYS"}));
}

// One run per node directory: a second launcher in a directory in use (one set up for every
// node) waits a little, then is refused with a line that says why, and touches nothing of the
// first run's, whose door goes on with its CHAIN.TXT. No lock file is left.
TEST(TheCallersOwnPage, OneRunPerNodeDirectory) {
  ScratchDir node;
  put(node.file("DOOR32.SYS"), joined(layout(5, {{5, "2"}}), "\n"));  // the door fails and waits
  BoardTerminal first({launcher_tests::launcher, "--board", "wwiv", node.path()}, node.path(),
                      doorEnv(""));
  ASSERT_TRUE(first.waitForScreen("Hit any key to return to system")) << first.screen();
  const std::string made = readFile(node.file("CHAIN.TXT"));
  put(node.file("DOOR32.SYS"), texDoor32);  // what the board wrote for the second node's caller

  const PipeRun second =
      runOnPipe(node.path(), {launcher_tests::launcher, "--board", "wwiv", node.path()});
  EXPECT_EQ(second.result.exitCode, 1);
  EXPECT_EQ(second.result.out, callerLine);
  EXPECT_EQ(countOf(second.errors, "\n"), 1u) << second.errors;
  EXPECT_NE(second.errors.find("in use by another run"), std::string::npos) << second.errors;
  EXPECT_EQ(readFile(node.file("CHAIN.TXT")), made);

  for (int press = 0; press < 20 && !first.ended(); ++press) {
    first.type("x");
    first.waitForScreen("\x01", 1);  // reads the screen for a second
  }
  ASSERT_TRUE(first.finish(10));
  EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{"DOOR32.SYS"}));
}

// A CHAIN.TXT planted in the node directory (another user's, open to all) decides nothing of
// the one the launcher makes: the launcher's user's, readable by it alone, and with the
// launcher's mark for a time, as a stand-in door finds it.
TEST(TheCallersOwnPage, TheMadeChainTxtIsTheLaunchersOwn) {
  const int uid = unprivilegedUid();
  if (geteuid() != 0 || uid < 0) GTEST_SKIP() << "needs root and an ordinary user to plant as";
  ScratchDir bin, node;
  const std::string copy = bin.file("rumorax-node");
  fs::copy_file(launcher_tests::launcher, copy);
  chmod(copy.c_str(), 0755);
  writeFile(bin.file("rumorax"), "#!/bin/sh\nstat -c '%u %a %Y' CHAIN.TXT > seen\n");
  chmod(bin.file("rumorax").c_str(), 0755);
  put(node.file("CHAIN.TXT"), crLfOf(annChain), callerBefore);
  chmod(node.file("CHAIN.TXT").c_str(), 0666);
  ASSERT_EQ(chown(node.file("CHAIN.TXT").c_str(), uid, uid), 0);
  put(node.file("DOOR32.SYS"), texDoor32);
  const PipeRun run = runOnPipe(node.path(), {copy, "--board", "wwiv", node.path()});
  EXPECT_EQ(run.result.exitCode, 0) << run.errors;
  EXPECT_EQ(readFile(node.file("seen")), "0 600 315619200\n");
}

}  // namespace
