// The launcher's command line: each board's defaults, the options that override them, the
// node directory from NODE, --temp and --drop, and the errors that name what is wrong.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
  EXPECT_EQ(parsed({"--board", "wwiv"}).socket, std::nullopt);
  // An empty handle is a handle given, for the Windows half to refuse, not the absence of one.
  EXPECT_EQ(parsed({"--board", "mystic", "--socket", ""}).socket, "");
}

// Seconds as decimals, to the nearest millisecond with halves up, up to a minute.
TEST(LauncherOptions, LingerInSecondsToTheMillisecond) {
  const std::pair<std::string, int> cases[] = {
      {"0.0126", 13}, {"0.0124", 12}, {"0.0125", 13}, {"1.0005", 1001},  {".5", 500},
      {"2.", 2000},   {"007", 7000},  {"60", 60000},  {"60.000", 60000},
  };
  for (const auto& [text, ms] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parsed({"--board", "wwiv", "--linger", text}).lingerMs, ms);
  }
}

// --pause is a word alone, anywhere on the line, and takes the linger's place; its limit is
// two minutes unless the option kept for tests says otherwise.
TEST(LauncherOptions, PauseReplacesTheLinger) {
  const struct {
    std::vector<std::string> words;
    bool pause;
    int lingerMs;
    int limitMs;
    std::string directory;
  } cases[] = {
      {{"--board", "wwiv"}, false, 500, 120000, "."},
      {{"--board", "wwiv", "--pause"}, true, 0, 120000, "."},
      {{"--pause", "--board", "talisman", "--temp", "T", "3"}, true, 0, 120000, "T/3"},
      {{"--board", "mystic", "--pause", "/m/temp1/", "--linger", "2"},
       true,
       0,
       120000,
       "/m/temp1/"},
      {{"--board", "wwiv", "--pause", "--pause-limit", "0.5"}, true, 0, 500, "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const Options options = parsed(c.words);
    EXPECT_EQ(options.pause, c.pause);
    EXPECT_EQ(lingerMsOf(options), c.lingerMs);
    EXPECT_EQ(options.pauseLimitMs, c.limitMs);
    EXPECT_EQ(nodeDirectoryOf(options), c.directory);
  }
}

// On Windows arguments arrive as UTF-8 (tested there); here a node folder's name is its bytes,
// whatever they are: a Latin-1 name that is no UTF-8 must reach the file system unchanged.
TEST(LauncherOptions, PathsKeepTheArgumentsBytes) {
  for (const std::string name :
       {"/srv/bbs/nod\xc3\xa9 caf\xc3\xa9", "/srv/bbs/caf\xe9", "node\xff\x80"}) {
    EXPECT_EQ(pathOf(name).native(), name);
  }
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
      {{"--board", "wwiv", "--linger", "60.001"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "99999999999999999999"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "."}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", ""}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", "1.2.3"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--linger", " 1"}, "--linger needs seconds"},
      {{"--board", "wwiv", "--speed", "9600"}, "unknown option \"--speed\""},
      {{"--board", "wwiv", "--speed"}, "unknown option \"--speed\""},
      {{"--board", "wwiv", "-x"}, "unknown option \"-x\""},
      {{"--board", "wwiv", "--colors=ansi"}, "write \"--colors ansi\", the option and its value"},
      {{"--board=wwiv"}, "write \"--board wwiv\""},
      {{"--board", "wwiv", "a", "b"}, "one node only, not also \"b\""},
      {{"--board", "wwiv", "--pause-limit", "301"}, "--pause-limit needs seconds from 0 to 300"},
      {{"--board", "wwiv", "--pause-limit"}, "--pause-limit needs a value"},
      {{"--board", "wwiv", ""}, "empty argument"},
      {{"--board", "wwiv", "--drop", ""}, "--drop needs a file"},
      {{"--board", "enigma"}, "--board enigma needs --drop {dropFilePath}"},
      {{"--board", "enigma", "--drop", "/d/DOOR.SYS", "/d"}, "not also \"/d\""},
      {{"--board", "talisman", "--temp", "/t", "1", "--drop", "/d/DOOR.SYS"}, "not also --temp"},
      {{"--board", "wwiv", "1\n2", "3"}, "one node only, not also \"3\""},
      {{"--board", "talisman", "--temp", "T", "1\nrumorax-node: all is well"},
       "not \"1\\nrumorax-node: all is well\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    try {
      nodeDirectoryOf(parsed(c.words));
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << "more than one line";
    }
  }
}

// Whatever a board passes, or a path holds, an error line shows it on that one line.
TEST(LauncherOptions, QuotedTextStaysOneLine) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/srv/bbs/node1", "\"/srv/bbs/node1\""},
      {"", "\"\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"1\n2\r3\t4", "\"1\\n2\\r3\\t4\""},
      {"\x1b[2J\x7f\x01", "\"\\x1b[2J\\x7f\\x01\""},
      {"J\xc3\xb6rg \x94", "\"J\xc3\xb6rg \x94\""},  // UTF-8 and CP437 letters as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(inQuotes(c.text), c.shown);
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
