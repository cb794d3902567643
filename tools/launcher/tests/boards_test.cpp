// The real launcher running the real door as each board runs it: the boards' drop files,
// their command lines and working directories, and their output loops re-created
// (board_loops.c), under a frozen clock so the page is known; and the colours.
#include "harness.h"

namespace {

using namespace launcher_tests;

struct BoardCase {
  const char* board;
  std::string dropName;              // where the board writes it, under the scratch root
  std::string dropText;              // as the board writes it
  std::string realName;              // as it should reach the page
  std::string loop;                  // the board's output loop
  std::string startDir;              // where the board starts the program, under the root
  std::vector<std::string> command;  // "%NODE" is the node directory, "%ROOT" the root
};

const BoardCase boardCases[] = {
    {"WWIV 5 on Linux: LF lines but line 20, chain from the temp directory",
     "wwiv/e/1/temp/chain.txt",
     dropFile(joe, 37, "\n", 20),
     "Joe Caller",
     "wwiv",
     "wwiv/e/1/temp",
     {"%LAUNCHER --board wwiv"}},
    {"Synchronet: LF, upper case, started in ctrl with the node directory",
     "sbbs/node1/CHAIN.TXT",
     dropFile({"42", "JOE", "JOE CALLER", "M", "33", "N"}, 30, "\n"),
     "JOE CALLER",
     "synchronet",
     "sbbs/ctrl",
     {"%LAUNCHER", "--board", "synchronet", "%ROOT/sbbs/node1/"}},
    {"Mystic: LF, run through sh in its own directory",
     "mystic/temp1/CHAIN.TXT",
     dropFile(joe, 30, "\n"),
     "Joe Caller",
     "mystic",
     "mystic",
     {"%LAUNCHER --board mystic %ROOT/mystic/temp1/"}},
    {"Mystic with /DOS: CR LF",
     "mystic/temp1/CHAIN.TXT",
     dropFile(joe, 30, "\r\n"),
     "Joe Caller",
     "mystic",
     "mystic",
     {"%LAUNCHER --board mystic %ROOT/mystic/temp1/"}},
    {"Talisman: CR LF, UNKNOWN, a script given the node number",
     "talisman/temp/1/chain.txt",
     dropFile({"42", "JOE", "UNKNOWN"}, 32, "\r\n"),
     "UNKNOWN",
     "talisman",
     "talisman",
     {"%ROOT/talisman/rumorax.sh", "1"}},
    {"A board reading a pipe",
     "node/chain.txt",
     dropFile(joe, 37, "\n", 20),
     "Joe Caller",
     "pipe",
     "node",
     {"%LAUNCHER", "--board", "wwiv"}},
};

// Each board's drop file, launched as that board launches the door and read as its loop
// reads: the whole page with the caller's texts, and the drop file CR LF afterwards.
TEST(LauncherOnBoards, EachBoardGetsTheWholePageAndACrLfDropFile) {
  for (const BoardCase& c : boardCases) {
    SCOPED_TRACE(c.board);
    ScratchDir root;
    const fs::path drop = root.file(c.dropName);
    fs::create_directories(drop.parent_path());
    fs::create_directories(root.file(c.startDir));
    writeFile(drop, c.dropText);
    fs::create_directories(root.file("talisman"));
    writeFile(root.file("talisman/rumorax.sh"), "#!/bin/sh\nexec " + launcher +
                                                    " --board talisman --temp " + root.path() +
                                                    "/talisman/temp \"$1\"\n");
    chmod(root.file("talisman/rumorax.sh").c_str(), 0755);
    std::vector<std::string> command;
    for (const std::string& word : c.command) {
      command.push_back(expanded(word, root.path(), drop.parent_path().string()));
    }
    const std::string startDir = root.file(c.startDir);
    const ChildResult result =
        runProgram(loopCommand(c.loop, startDir, command), loopRun(startDir));
    ASSERT_EQ(result.exitCode, 0) << result.out;

    const std::string fixed = crLfOf(c.dropText);
    EXPECT_EQ(readFile(drop), fixed);
    const bool synchronet = c.loop == "synchronet";
    const std::string page =
        shownAs(synchronet ? common::HeartMode::raw : common::HeartMode::ansi, doorPage(fixed));
    // The board's own terminal adds a CR before each LF (ONLCR) where it is not raw; the
    // launcher's terminal adds nothing.
    const bool raw = c.loop == "talisman" || c.loop == "pipe";
    EXPECT_EQ(result.out, raw ? page : withCrBeforeLf(page));
    EXPECT_NE(result.out.find("Issue Number: 42"), std::string::npos);
    EXPECT_NE(result.out.find(" " + c.realName + " "), std::string::npos);
  }
}

// WWIV reads its door's terminal one byte at a time and stops the moment its child has
// ended. Through the launcher every run gets the whole page; the door alone loses it.
TEST(LauncherOnWwiv, WholePageInEveryRunWhereTheDoorAloneLosesIt) {
  const std::string text = dropFile(joe, 37, "\n", 20);
  const std::string doorOutput = doorPage(crLfOf(text));
  const std::string whole = withoutCr(shownAs(common::HeartMode::ansi, doorOutput));

  // Twenty-five at a time, each in a node of its own, as callers on as many nodes.
  auto runs = [&](const std::string& command, const std::string& drop, int count,
                  const std::string& expected) {
    int complete = 0;
    for (int done = 0; done < count; done += 25) {
      std::vector<ScratchDir> nodes(std::min(25, count - done));
      std::vector<StartedChild> started;
      for (const ScratchDir& node : nodes) {
        writeFile(node.file("chain.txt"), drop);
        started.push_back(
            startProgram(loopCommand("wwiv", node.path(), {command}), loopRun(node.path())));
      }
      for (const StartedChild& child : started) {
        const ChildResult result = finish(child);
        EXPECT_EQ(result.exitCode, 0) << command;
        if (withoutCr(result.out) == expected) ++complete;
      }
    }
    return complete;
  };
  EXPECT_EQ(runs(launcher + " --board wwiv", text, 50, whole), 50);
  // The door alone, given the drop file converted and COMSPEC removed, as the old wrapper did.
  // A sanitizer build's leak check would hold its exit back long enough to hide the loss.
  const std::string alone =
      "exec env -u COMSPEC ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + std::string(doorPath);
  EXPECT_LT(runs(alone, crLfOf(text), 20, withoutCr(doorOutput)), 20)
      << "the loop did not lose the page";
}

// Colours from the caller's ANSI flag, or as the option says; CP437 and line ends unchanged.
TEST(LauncherColours, AnsiFlagAndOption) {
  struct Case {
    const char* what;
    std::string flag;
    std::vector<std::string> options;
    common::HeartMode shown;
  };
  const Case cases[] = {
      {"ANSI caller", "1", {"--board", "wwiv"}, common::HeartMode::ansi},
      {"caller without ANSI", "0", {"--board", "mystic"}, common::HeartMode::strip},
      {"--colours raw",
       "1",
       {"--board", "talisman", "--temp", "%ROOT", "1", "--colours", "raw"},
       common::HeartMode::raw},
      {"Synchronet translates them itself", "0", {"--board", "synchronet"}, common::HeartMode::raw},
      {"--colours ansi for a caller without",
       "0",
       {"--board", "wwiv", "--colours", "ansi"},
       common::HeartMode::ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir root;
    fs::create_directories(root.file("1"));
    std::vector<std::string> first = joe;
    for (int line = 4; line <= 13; ++line) first.push_back(std::to_string(line));
    first.push_back(c.flag);
    const std::string text = dropFile(first, 30, "\r\n");
    writeFile(root.file("1/CHAIN.TXT"), text);
    std::vector<std::string> command = {launcher};
    for (const std::string& word : c.options) command.push_back(expanded(word, root.path(), ""));
    const ChildResult result =
        runProgram(loopCommand("pipe", root.file("1"), command), loopRun(root.file("1")));
    ASSERT_EQ(result.exitCode, 0);
    const std::string door = doorPage(text);
    const size_t hearts = countOf(door, "\x03");
    ASSERT_GT(hearts, 10u);
    if (c.shown == common::HeartMode::raw) {
      EXPECT_EQ(result.out, door);
    } else if (c.shown == common::HeartMode::ansi) {
      EXPECT_EQ(countOf(result.out, "\x03"), 0u);
      EXPECT_EQ(countOf(result.out, "\x1b["), hearts + 1) << "a colour for each code, a reset";
      EXPECT_EQ(result.out, shownAs(common::HeartMode::ansi, door));
    } else {
      EXPECT_EQ(countOf(result.out, "\x03"), 0u);
      EXPECT_EQ(countOf(result.out, "\x1b"), 0u);
      EXPECT_EQ(result.out.size(), door.size() - 2 * hearts);
    }
  }
}

}  // namespace
