// The launcher's command line: each board's defaults, the options that override them, the
// node directory from NODE, --temp and --drop, and the errors that name what is wrong.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launcher {
namespace {

Options parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "rumorax-node");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return parseOptions(static_cast<int>(words.size()), argv.data());
}

TEST(LauncherOptions, BoardsAndOverrides) {
  struct Case {
    std::vector<std::string> words;
    Colours colours;
    int lingerMs;
    std::string directory;
  };
  const Case cases[] = {
      {{"--board", "wwiv"}, Colours::automatic, 500, "."},
      {{"--board", "synchronet", "/sbbs/node1/"}, Colours::raw, 500, "/sbbs/node1/"},
      {{"--board", "mystic", "/mystic/temp1"}, Colours::automatic, 0, "/mystic/temp1"},
      {{"--board", "talisman", "--temp", "/tal/temp", "3"}, Colours::automatic, 500, "/tal/temp/3"},
      {{"--board", "synchronet", "--colours", "ansi", "--linger", "0.25", "n"},
       Colours::ansi,
       250,
       "n"},
      {{"--linger", "2", "--board", "wwiv", "--colours", "strip"}, Colours::strip, 2000, "."},
      {{"--board", "wwiv", "--colours", "raw", "--linger", "0"}, Colours::raw, 0, "."},
      {{"--board", "enigma", "--drop", "/bbs/drop/node2/DOOR.SYS"},
       Colours::automatic,
       500,
       "/bbs/drop/node2"},
      {{"--board", "enigma", "/bbs/drop/node2"}, Colours::automatic, 500, "/bbs/drop/node2"},
      {{"--drop", "door32.sys", "--board", "mystic"}, Colours::automatic, 0, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Options options = parsed(c.words);
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.colours.value_or(profileOf(options.board).colours), c.colours);
    EXPECT_EQ(options.lingerMs.value_or(profileOf(options.board).lingerMs), c.lingerMs);
    EXPECT_EQ(nodeDirectoryOf(options), c.directory);
  }
}

// Windows boards pass the caller's socket handle beside the node: Mystic's data puts it
// anywhere, Talisman's script after the node number.
TEST(LauncherOptions, SocketHandleBesideTheNode) {
  const Options mystic = parsed({"--board", "mystic", "--socket", "1234", "C:\\mystic\\temp1\\"});
  EXPECT_EQ(mystic.socket, "1234");
  EXPECT_EQ(nodeDirectoryOf(mystic), "C:\\mystic\\temp1\\");
  const Options talisman = parsed({"--board", "talisman", "--temp", "T", "3", "--socket", "512"});
  EXPECT_EQ(talisman.socket, "512");
  EXPECT_EQ(nodeDirectoryOf(talisman), "T/3");
  EXPECT_EQ(parsed({"--board", "wwiv"}).socket, "");
}

TEST(LauncherOptions, HelpNeedsNothingElse) {
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"--board", "wwiv", "--help", "--colours", "blue"}).help);
}

TEST(LauncherOptions, MistakesNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string named;
  };
  const Case cases[] = {
      {{}, "--board is required"},
      {{"/node"}, "--board is required"},
      {{"--board", "pcboard"}, "unknown board \"pcboard\""},
      {{"--board"}, "--board needs a value"},
      {{"--board", "wwiv", "--colours", "blue"}, "unknown --colours \"blue\""},
      {{"--board", "wwiv", "--linger", "-1"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "1s"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "nan"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "61"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--speed", "9600"}, "unknown option --speed"},
      {{"--board", "wwiv", "a", "b"}, "one node only"},
      {{"--board", "wwiv", ""}, "empty argument"},
      {{"--board", "wwiv", "--drop", ""}, "--drop needs a file"},
      {{"--board", "enigma"}, "--board enigma needs --drop {dropFilePath}"},
      {{"--board", "enigma", "--drop", "/d/DOOR.SYS", "/d"}, "not also \"/d\""},
      {{"--board", "talisman", "--temp", "/t", "1", "--drop", "/d/DOOR.SYS"}, "not also --temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    try {
      nodeDirectoryOf(parsed(c.words));
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
}

// With --temp the board hands over a number; anything else would reach outside the temp
// directory, so it is refused rather than joined.
TEST(LauncherOptions, TempTakesOnlyANodeNumber) {
  for (const std::string node : {"", "..", "../../etc", "1/../..", "/etc", "1a", "123456"}) {
    SCOPED_TRACE(node);
    Options options = parsed({"--board", "talisman", "--temp", "/tal/temp"});
    options.node = node;
    EXPECT_THROW(nodeDirectoryOf(options), Error);
  }
  EXPECT_THROW(nodeDirectoryOf(parsed({"--board", "talisman", "1"})), Error)
      << "talisman without --temp";
}

}  // namespace
}  // namespace launcher
