// Boards that write DOOR32.SYS, DOOR.SYS or DORINFOn.DEF instead of CHAIN.TXT: the CHAIN.TXT
// the launcher writes from each (ENiGMA's own files as it wrote them live, and the formats'
// usual layouts with either line end, cut short, with long and CP437 names), the page the
// door shows from it through the launcher, and that CHAIN.TXT gone when the run ends, however
// it ends, while a CHAIN.TXT the board wrote is used and kept. Frozen clock, real files.
#include "chain_writer.h"
#include "harness.h"

namespace {

using namespace launcher_tests;
using namespace std::string_literals;

// ENiGMA's files as it wrote them live (core/dropfile.js) for the caller alice, real name
// Alice Caller, user record 2, on node 1 of a board whose sysop is Operator.
const std::string enigmaDoorSys =
    "COM1:\r\n57600\r\n8\r\n1\r\n57600\r\nY\r\n"                              // 1-6
    "Y\r\nY\r\nY\r\nAlice Caller\r\nAnywhere\r\n123-456-7890\r\n"             // 7-12
    "123-456-7890\r\nNOPE\r\n30\r\n3\r\n12/24/26\r\n15360\r\n"                // 13-18
    "256\r\nGR\r\n25\r\nN\r\n1,2,3,4,5,6,7\r\n1\r\n"                          // 19-24
    "01/01/99\r\n2\r\nZ\r\n0\r\n0\r\n0\r\n"                                   // 25-30
    "999999\r\n12/24/26\r\nX:\\MAIN\\\r\nX:\\GEN\\\r\nOperator\r\nalice\r\n"  // 31-36
    "00:05\r\nY\r\nY\r\nY\r\n7\r\n256\r\n"                                    // 37-42
    "07/07/90\r\n09:58\r\n09:58\r\n9999\r\n0\r\n0\r\n"                        // 43-48
    "0\r\nNone\r\n0\r\n0\r\n";                                                // 49-52
const std::string enigmaDoor32 =
    "2\r\n-1\r\n115200\r\nRumorax Test Board\r\n2\r\nAlice Caller\r\n"  // 1-6
    "alice\r\n30\r\n546\r\n1\r\n1\r\n";                                 // 7-11
const std::string enigmaDorinfo =
    "Rumorax Test Board\r\nOperator\r\nOperator\r\nCOM1\r\n57600\r\n0\r\nalice\r\n"  // 1-7
    "alice\r\n\r\n2\r\n30\r\n546\r\n-1\r\n";                                         // 8-13

struct FormatCase {
  const char* what;
  std::string name;   // the board's file, in the node directory
  std::string text;   // as the board wrote it
  std::string chain;  // the CHAIN.TXT the door then reads
  std::string shows;  // on the page or the door's report, as the door shows it
};

const std::string longName(200, 'N');
const std::string tooLong(40000, 'x');  // the door takes lines of up to 32,766 characters

const FormatCase formatCases[] = {
    {"ENiGMA's DOOR.SYS", "DOOR.SYS", enigmaDoorSys, chainOf("2", "alice", "Alice Caller", "1"),
     "Issue Number: 2"},
    {"ENiGMA's door32.sys", "door32.sys", enigmaDoor32, chainOf("2", "alice", "Alice Caller", "1"),
     " Alice Caller "},
    {"ENiGMA's DORINFO1.DEF: the alias's first word as both names", "DORINFO1.DEF", enigmaDorinfo,
     chainOf("", "alice alice", "alice alice", "1"), " alice alice "},
    {"DOOR.SYS with LF, no graphics, CP437 names", "door.sys",
     joined(layout(52, {{10, "J\x94rg M\x81ller"}, {20, "NG"}, {26, "1234"}, {36, "J\x94rgi"}}),
            "\n"),
     chainOf("1234", "J\x94rgi", "J\x94rg M\x81ller", "0"), " J\x94rg M\x81ller "},
    {"DOOR.SYS of 31 lines, before aliases: no line 36, an empty alias", "DOOR.SYS",
     joined(layout(31, {{10, "Joe Caller"}, {20, "GR"}, {26, "42"}}), "\r\n"),
     chainOf("42", "", "Joe Caller", "1"), "Issue Number: 42"},
    {"DOOR.SYS, GR after 17 blanks: the whole line judged", "DOOR.SYS",
     joined(layout(52, {{10, "Joe Caller"}, {20, std::string(17, ' ') + "GR"}, {26, "42"}}),
            "\r\n"),
     chainOf("42", "line 36", "Joe Caller", "1"), "Issue Number: 42"},
    {"DOOR.SYS, GR and more: no graphics", "DOOR.SYS",
     joined(layout(52, {{10, "Joe Caller"}, {20, "GR X"}, {26, "42"}}), "\r\n"),
     chainOf("42", "line 36", "Joe Caller", "0"), "Issue Number: 42"},
    {"DOOR.SYS cut before the user record number", "DOOR.SYS",
     joined(layout(25, {{10, "Joe Caller"}, {20, "GR"}}), "\r\n"), "",
     reportLine("Input past end of file", "1A2F:0071")},
    {"DOOR.SYS ending in the alias, without a line end", "DOOR.SYS",
     joined(layout(35, {{10, "Joe Caller"}, {20, " gr "}, {26, "42"}}), "\r\n") + "JOE",
     chainOf("42", "JOE", "Joe Caller", "1"), "Issue Number: 42"},
    {"DOOR32.SYS with LF, an ASCII caller, a 200-character name", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, longName}, {7, "Pat"}, {10, "0"}}), "\n"),
     chainOf("7", "Pat", longName, "0"), " " + longName + " "},
    {"DOOR32.SYS, an AVATAR caller: colours", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, "Pat Caller"}, {7, "Pat"}, {10, "2"}}), "\r\n"),
     chainOf("7", "Pat", "Pat Caller", "1"), "Issue Number: 7"},
    {"DOOR32.SYS, a RIP caller: colours", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, "Pat Caller"}, {7, "Pat"}, {10, "3"}}), "\r\n"),
     chainOf("7", "Pat", "Pat Caller", "1"), "Issue Number: 7"},
    {"DOOR32.SYS, a MaxGraph caller after 20 blanks: colours", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, "Pat Caller"}, {7, "Pat"}, {10, std::string(20, ' ') + "4"}}),
            "\r\n"),
     chainOf("7", "Pat", "Pat Caller", "1"), "Issue Number: 7"},
    {"DOOR32.SYS without the handle: an empty alias", "DOOR32.SYS",
     joined(layout(6, {{5, "7"}, {6, "Pat Caller"}}), "\r\n"), "7\r\n\r\nPat Caller\r\n",
     "Issue Number: 7"},
    {"DOOR32.SYS cut after the handle: no ANSI flag to copy", "DOOR32.SYS",
     joined(layout(7, {{5, "7"}, {6, "Pat Caller"}, {7, "Pat"}}), "\r\n"),
     "7\r\nPat\r\nPat Caller\r\n", "Issue Number: 7"},
    {"DOOR32.SYS with lone CR line ends", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, "Pat Caller"}, {7, "Pat"}, {10, "1"}}), "\r"),
     chainOf("7", "Pat", "Pat Caller", "1"), " Pat Caller "},
    {"DOOR32.SYS: blanks and a NUL in the name kept, the flag in blanks", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, " Pat\0 Caller "s}, {7, "Pat"}, {10, " 1\t"}}), "\r\n"),
     chainOf("7", "Pat", " Pat\0 Caller "s, "1"), "  Pat Caller  "},
    {"DOOR32.SYS with a real name longer than the door takes", "DOOR32.SYS",
     joined(layout(11, {{5, "7"}, {6, tooLong}, {7, "Pat"}, {10, "1"}}), "\r\n"),
     chainOf("7", "Pat", tooLong, "1"), reportLine("Illegal function call", "1A2F:00AB")},
    {"DORINFO1.DEF with LF, graphics 1", "DORINFO1.DEF",
     joined(layout(13, {{7, "JOE"}, {8, "CALLER"}, {10, "1"}}), "\n"),
     chainOf("", "JOE CALLER", "JOE CALLER", "1"), "Issue Number: \r\n"},
    {"dorinfo2.def with no last name, a TTY caller", "dorinfo2.def",
     joined(layout(13, {{7, "Joe"}, {8, ""}, {10, "0"}}), "\r\n"), chainOf("", "Joe", "Joe", "0"),
     " Joe "},
    {"DORINFO1.DEF cut after the first name", "DORINFO1.DEF",
     joined(layout(7, {{7, "JOE"}}), "\r\n"), "\r\n\r\n",
     reportLine("Input past end of file", "1A2F:00AB")},
};

// Colours as the caller's ANSI flag in the CHAIN.TXT says: line 14 is "1".
common::HeartMode coloursFor(const std::string& chain) {
  size_t at = 0;
  for (int line = 1; line < 14 && at != std::string::npos; ++line) {
    at = chain.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  return at != std::string::npos && chain.compare(at, 3, "1\r\n") == 0 ? common::HeartMode::ansi
                                                                       : common::HeartMode::strip;
}

const std::string noChainTxt = reportLine("File not found", "1A2F:003C");

TEST(ChainFromBoardFiles, WrittenByteForByteFromEachFormat) {
  for (const FormatCase& c : formatCases) {
    SCOPED_TRACE(c.what);
    ScratchDir node;
    writeFile(node.file(c.name), c.text);
    const std::optional<launcher::DropFormat> format = launcher::formatNamed(c.name);
    ASSERT_TRUE(format.has_value());
    const fs::path written = launcher::writeChainFrom({node.file(c.name), *format}, node.path());
    EXPECT_EQ(written, fs::path(node.file("CHAIN.TXT")));
    EXPECT_EQ(readFile(node.file("CHAIN.TXT")), c.chain);
    EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{c.name, "CHAIN.TXT"}));
    EXPECT_EQ(readFile(node.file(c.name)), c.text);
  }
}

// On a pipe, so that a failure's report ends the door: its page, or its report, is the one it
// shows for that CHAIN.TXT, and the CHAIN.TXT is gone afterwards.
TEST(ChainFromBoardFiles, TheDoorShowsThePageOfThatChainTxtAndItIsGoneAfter) {
  for (const FormatCase& c : formatCases) {
    SCOPED_TRACE(c.what);
    ScratchDir root;
    const std::string node = root.file("drop/node1");
    fs::create_directories(node);
    writeFile(node + "/" + c.name, c.text);
    const std::string start = root.path();  // ENiGMA starts doors in the program's directory
    const PipeRun run = runOnPipe(
        start, {launcher_tests::launcher, "--board", "enigma", "--drop", node + "/" + c.name});
    ASSERT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.result.out, shownAs(coloursFor(c.chain), doorPage(c.chain)));
    EXPECT_NE(run.result.out.find(c.shows), std::string::npos) << run.result.out.substr(0, 200);
    EXPECT_FALSE(fileExists(node + "/CHAIN.TXT"));
    EXPECT_EQ(readFile(node + "/" + c.name), c.text);
  }
}

// A CHAIN.TXT the board wrote comes first and stays; --drop takes the board's file even over
// a CHAIN.TXT that an earlier, killed run may have left, and nothing of that is left after.
TEST(ChainFromBoardFiles, ABoardsOwnChainTxtStaysAndAnOldOneNeverReachesTheDoor) {
  ScratchDir node;
  const std::string boards = dropFile(joe, 30, "\n");
  writeFile(node.file("chain.txt"), boards);
  writeFile(node.file("DOOR.SYS"), enigmaDoorSys);
  const PipeRun own = runOnPipe(node.path(), {launcher_tests::launcher, "--board", "mystic"});
  ASSERT_EQ(own.result.exitCode, 0);
  EXPECT_NE(own.result.out.find(" Joe Caller "), std::string::npos);
  EXPECT_EQ(readFile(node.file("chain.txt")), crLfOf(boards));
  EXPECT_EQ(readFile(node.file("DOOR.SYS")), enigmaDoorSys);

  ScratchDir enigma;
  writeFile(enigma.file("CHAIN.TXT"), crLfOf(boards));
  writeFile(enigma.file("DOOR.SYS"), enigmaDoorSys);
  const PipeRun named = runOnPipe(enigma.path(), {launcher_tests::launcher, "--board", "enigma",
                                                  "--drop", enigma.file("DOOR.SYS")});
  ASSERT_EQ(named.result.exitCode, 0);
  EXPECT_NE(named.result.out.find(" Alice Caller "), std::string::npos);
  EXPECT_EQ(named.result.out.find("Joe"), std::string::npos);
  EXPECT_FALSE(fileExists(enigma.file("CHAIN.TXT")));
  EXPECT_EQ(named.errors, "");
}

// A board's file the launcher cannot read, or a CHAIN.TXT it cannot write: the launcher's
// own error (one line, the caller's line, status 1), and no door, which would otherwise read
// whatever CHAIN.TXT was there from before; nothing is left behind.
TEST(ChainFromBoardFiles, WhatCannotBeConvertedIsTheLaunchersError) {
  const int uid = unprivilegedUid();
  struct Case {
    const char* what;
    std::string make;  // a shell command run in the node directory first
    std::string drop;  // --drop, in the node directory; empty: found there
    std::string named;
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"--drop names a file that is not there", "true", "DOOR.SYS", "DOOR.SYS"},
      {"a FIFO named DOOR32.SYS", "mkfifo DOOR32.SYS", "", "DOOR32.SYS"},
      {"a directory named door.sys", "mkdir door.sys", "door.sys", "door.sys"},
      {"a node directory the launcher cannot write",
       "printf '1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\r\\n6\\r\\nJOE\\r\\n' >DORINFO1.DEF && chmod 555 .",
       "DORINFO1.DEF", "DORINFO1.DEF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unprivileged && uid < 0 && geteuid() == 0) continue;
    ScratchDir node;
    chmod(node.path().c_str(), 0755);
    ASSERT_EQ(runProgram({"/bin/sh", "-c", c.make}, loopRun(node.path())).exitCode, 0);
    const std::set<std::string> before = namesIn(node.path());
    std::vector<std::string> words = {launcher_tests::launcher, "--board", "enigma"};
    if (!c.drop.empty()) words.insert(words.end(), {"--drop", node.file(c.drop)});
    if (c.drop.empty()) words.push_back(node.path());
    const PipeRun run = runOnPipe(node.path(), words, c.unprivileged ? uid : -1);
    chmod(node.path().c_str(), 0755);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_EQ(run.result.out, callerLine);
    EXPECT_EQ(countOf(run.errors, "\n"), 1u) << run.errors;
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_EQ(namesIn(node.path()), before);
  }
}

// The CHAIN.TXT the launcher wrote is there while the door runs and gone once the run is over,
// whichever way it ends: the caller's key, a hang-up, the board ending the session, the
// board closing the terminal.
TEST(ChainFromBoardFiles, GoneAfterEveryWayTheRunEnds) {
  const struct {
    const char* what;
    int signal;       // 0: see key
    std::string key;  // typed when not signalled; empty: the terminal closed
  } cases[] = {{"the caller's key", 0, "x"},
               {"SIGHUP", SIGHUP, ""},
               {"SIGTERM", SIGTERM, ""},
               {"the board closes the terminal", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir node;
    const std::string door32 = joined(layout(5, {{5, "7"}}), "\r\n");
    writeFile(node.file("DOOR32.SYS"), door32);  // no real name: the door fails and waits
    BoardTerminal board(
        {launcher_tests::launcher, "--board", "enigma", "--drop", node.file("DOOR32.SYS")},
        node.path(), doorEnv(""));
    ASSERT_TRUE(board.waitForScreen("Hit any key to return to system")) << board.screen();
    EXPECT_EQ(readFile(node.file("CHAIN.TXT")), "7\r\n\r\n");
    if (c.signal != 0) {
      kill(board.pid(), c.signal);
    } else if (!c.key.empty()) {
      // The door discards keys typed before it waits: press again, as a caller would.
      for (int press = 0; press < 20 && !board.ended(); ++press) {
        board.type(c.key);
        board.waitForScreen("\x01", 1);  // reads the screen for a second
      }
    } else {
      board.hangUp();
    }
    ASSERT_TRUE(board.finish(10)) << "the launcher stayed";
    EXPECT_FALSE(fileExists(node.file("CHAIN.TXT")));
    EXPECT_EQ(readFile(node.file("DOOR32.SYS")), door32);
  }
}

// A hang-up while the CHAIN.TXT is being written (a long real name makes that take a while)
// ends the launcher as the signal would, once what it wrote is gone; no door is started for a
// caller who is gone.
TEST(ChainFromBoardFiles, AHangUpWhileItIsWrittenLeavesNothing) {
  ScratchDir node;
  writeFile(node.file("DOOR.SYS"),
            joined(layout(52, {{10, std::string(16 << 20, 'n')}, {26, "2"}}), "\r\n"));
  BoardTerminal board(
      {launcher_tests::launcher, "--board", "enigma", "--drop", node.file("DOOR.SYS")}, node.path(),
      doorEnv(""));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (namesIn(node.path()).size() == 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(namesIn(node.path()).size(), 2u) << "never saw it written";
  kill(board.pid(), SIGHUP);
  ASSERT_TRUE(board.finish(20)) << "the launcher stayed";
  EXPECT_EQ(namesIn(node.path()), (std::set<std::string>{"DOOR.SYS"}));
}

// The launcher's own error after the CHAIN.TXT was written (a door it cannot start): one line,
// status 1, and the CHAIN.TXT gone.
TEST(ChainFromBoardFiles, GoneAfterTheLaunchersOwnError) {
  ScratchDir bin, node;
  const std::string copy = bin.file("rumorax-node");
  fs::copy_file(launcher_tests::launcher, copy);
  chmod(copy.c_str(), 0755);
  writeFile(bin.file("rumorax"), "#!/nonexistent/interpreter\n");
  chmod(bin.file("rumorax").c_str(), 0755);
  writeFile(node.file("door32.sys"), enigmaDoor32);
  const PipeRun run =
      runOnPipe(node.path(), {copy, "--board", "enigma", "--drop", node.file("door32.sys")});
  EXPECT_EQ(run.result.exitCode, 1);
  EXPECT_NE(run.errors.find("cannot run"), std::string::npos) << run.errors;
  EXPECT_FALSE(fileExists(node.file("CHAIN.TXT")));
}

// ENiGMA's node-pty reads on for 200 ms at most once its child has ended: the whole page in
// colour, from ENiGMA's own file, with the board's terminal adding its CR before each LF.
TEST(ChainFromBoardFiles, EnigmasLoopGetsTheWholePage) {
  ScratchDir root;
  const std::string node = root.file("drop/node1");
  fs::create_directories(node);
  writeFile(node + "/DOOR.SYS", enigmaDoorSys);
  const std::string start = root.path();
  const ChildResult result = runProgram(
      loopCommand("enigma", start,
                  {launcher_tests::launcher, "--board", "enigma", "--drop", node + "/DOOR.SYS"}),
      loopRun(start));
  ASSERT_EQ(result.exitCode, 0);
  const std::string page =
      shownAs(common::HeartMode::ansi, doorPage(chainOf("2", "alice", "Alice Caller", "1")));
  EXPECT_EQ(result.out, withCrBeforeLf(page));
  EXPECT_FALSE(fileExists(node + "/CHAIN.TXT"));
}

}  // namespace
