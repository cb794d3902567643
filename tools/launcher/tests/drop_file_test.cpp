// The drop file as the launcher leaves it for the door: found in any case, every line ended
// in CR LF and nothing else changed, rewritten only through a new file, and the caller's
// ANSI flag read from line 14. Real files in scratch directories.
#include "drop_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "options.h"
#include "support/node.h"
#include "support/scratch.h"
#include "system.h"

namespace launcher {
namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;
namespace fs = std::filesystem;
using namespace std::string_literals;

std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(DropFileLineEnds, EveryLineEndsInCrLfAndNothingElseChanges) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::string block(65535, 'x');  // the reader's block is 65,536 bytes
  const Case cases[] = {
      {"LF only", "42\nJOE\nJoe Caller\n", "42\r\nJOE\r\nJoe Caller\r\n"},
      {"WWIV on Linux: LF, but CR LF at line 20",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n38400\r\n21\n",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n"
       "17\r\n18\r\n19\r\n38400\r\n21\r\n"},
      {"a lone CR stays, the LF after it is its own", "a\rb\n\r\nc\r", "a\rb\r\n\r\nc\r"},
      {"LF CR and empty lines", "\n\n\ra\n\r", "\r\n\r\n\ra\r\n\r"},
      {"CP437, NUL and 1Ah kept; no line end at the end added", "J\x94rg\n\x00\x1a\xcd"s,
       "J\x94rg\r\n\x00\x1a\xcd"s},
      {"a CR ending one read and its LF beginning the next", block + "\r\nz\n",
       block + "\r\nz\r\n"},
      {"a bare LF beginning the next read", block + "a\nz", block + "a\r\nz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.file("chain.txt");
    writeFile(path, c.before);
    endLinesInCrLf(path);
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"chain.txt"});
  }
}

// A file that needs nothing is left as it is (same inode, so never rewritten), even where
// the directory would not let it be replaced; a rewritten file keeps its permissions, and a
// file already there under any name the rewrite might have used is someone else's.
TEST(DropFileLineEnds, RewritesOnlyWhatNeedsItThroughANewFile) {
  ScratchDir dir;
  const std::string ready = dir.file("CHAIN.TXT");
  writeFile(ready, "1\r\n2\r\n3\r\n");
  struct stat before = {}, after = {};
  stat(ready.c_str(), &before);
  endLinesInCrLf(ready);
  stat(ready.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);

  const std::string needs = dir.file("chain.txt");
  writeFile(needs, "1\n2\n3\n");
  chmod(needs.c_str(), 0640);
  const std::string others = "a file of the sysop's that only looks like a leftover";
  for (const char* name : {"chain.txt.new", "chain.txt.tmp", "chain.txt~"}) {
    writeFile(dir.file(name), others);
  }
  const std::set<std::string> names = namesIn(dir.path());
  stat(needs.c_str(), &before);
  endLinesInCrLf(needs);
  stat(needs.c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino) << "rewritten in place, not renamed over";
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_EQ(readFile(needs), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(namesIn(dir.path()), names);
  for (const char* name : {"chain.txt.new", "chain.txt.tmp", "chain.txt~"}) {
    EXPECT_EQ(readFile(dir.file(name)), others) << name;
  }
}

// A rewrite that cannot be finished, here for the file-size limit (which would otherwise end
// the launcher with SIGXFSZ in the middle of it), leaves the old text and nothing beside it.
TEST(DropFileLineEnds, RewriteStoppedByTheFileSizeLimitLeavesNothing) {
  ScratchDir dir;
  const std::string path = dir.file("chain.txt");
  std::string text;
  for (int line = 1; line <= 40; ++line) text += std::to_string(line) + "\n";
  writeFile(path, text);
  const testing_support::ChildResult result = testing_support::runInChild(dir.path(), [&] {
    const rlimit limit = {100, 100};  // the old text fits, its CR LF form does not
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      endLinesInCrLf(path);
    } catch (const Error& error) {
      fputs(error.what(), stdout);
    }
    fflush(stdout);  // the child ends with _exit
  });
  EXPECT_EQ(result.signal, 0) << "ended by the file-size limit";
  EXPECT_NE(result.out.find("File too large"), std::string::npos) << result.out;
  EXPECT_EQ(readFile(path), text);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"chain.txt"});
}

// Where the new file cannot be made, the old one stays whole and the launcher says why.
TEST(DropFileLineEnds, UnwritableNodeLeavesTheFileWhole) {
  const int uid = testing_support::unprivilegedUid();
  ScratchDir dir;
  const std::string path = dir.file("chain.txt");
  writeFile(path, "1\n2\n3\n");
  chmod(dir.path().c_str(), 0555);
  const pid_t child = fork();
  if (child == 0) {  // as an ordinary user when root, since root may write anywhere
    if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
      _exit(2);
    try {
      endLinesInCrLf(path);
    } catch (const Error& error) {
      _exit(std::string(error.what()).find("chain.txt") != std::string::npos ? 0 : 3);
    }
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(readFile(path), "1\n2\n3\n");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"chain.txt"});
}

// A FIFO with no writer, or a link to a device that never ends, in the drop file's place:
// neither the rewrite nor the ANSI flag may wait on it (the door reports it to the caller).
// Each runs in a child under a time limit, since the fault is a hang.
TEST(DropFileLineEnds, FifoOrDeviceIsNeitherWaitedOnNorRead) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("zero"));
  fs::create_symlink("fifo", dir.file("to-fifo"));
  for (const std::string name : {"fifo", "zero", "to-fifo"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const testing_support::ChildResult result = testing_support::runInChild(
        dir.path(),
        [&] {
          endLinesInCrLf(path);
          fputs(callerHasAnsi(path) ? "ansi" : "plain", stdout);
          fflush(stdout);
        },
        5);
    EXPECT_FALSE(result.timedOut) << "waited on it";
    EXPECT_EQ(result.out, "plain");
  }
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(fs::is_symlink(dir.file("zero")));
}

// A symbolic link is never renamed over, which would put a file in its place and leave the
// file it names as it was; when that file needs CR LF, the launcher says it left it.
TEST(DropFileLineEnds, SymbolicLinkIsLeftAndSaidSoWhenItNeedsTheRewrite) {
  ScratchDir dir;
  const std::string link = dir.file("chain.txt");
  writeFile(dir.file("elsewhere"), "1\n2\n");
  fs::create_symlink("elsewhere", link);
  try {
    endLinesInCrLf(link);
    ADD_FAILURE() << "said nothing";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(link), std::string::npos) << error.what();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(dir.file("elsewhere")), "1\n2\n");

  writeFile(dir.file("elsewhere"), "1\r\n2\r\n");  // a link to a file the door can read
  EXPECT_NO_THROW(endLinesInCrLf(link));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"chain.txt", "elsewhere"}));
}

// The board's file for this run among what a node directory keeps: the newest, written just
// before the launcher started, and of the files of that run (written within a moment of it)
// the usual order and spelling; DORINFOn.DEF only for the node's own n when it is known. Where
// nothing is recent enough, or one run left DORINFO files of two nodes, the launcher cannot
// tell whose file it is and says so. The rows are drop_file_finding.txt's, which RUMNODE.COM's
// tests under DOSBox read too. Times are set on real files against the real clock.
struct Written {
  std::string name;
  int secondsAgo;  // negative: ahead of the clock
  bool dangling = false;
};
constexpr int launchersOwn = -1000000;  // the time the launcher gives its own CHAIN.TXT

struct FindingCase {
  std::string what;
  std::vector<Written> files;
  std::optional<int> node;
  std::string found;    // empty: none
  std::string refused;  // part of the error; empty: none
};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + separator.size();
  }
}

// A row of drop_file_finding.txt (its header says how a row reads), for rumorax-node.
FindingCase findingCase(const std::string& line) {
  const std::vector<std::string> fields = split(line, " | ");
  if (fields.size() != 5) throw std::runtime_error("not a row of five fields: " + line);
  FindingCase c{fields[0], {}, {}, "", ""};
  for (const std::string& file :
       fields[1] == "-" ? std::vector<std::string>{} : split(fields[1], ", ")) {
    const std::vector<std::string> nameAndAge = split(file, " ");
    const std::string& age = nameAndAge.at(1);
    const bool dangling = age == "dangling";
    const int secondsAgo = age == "made" ? launchersOwn : dangling ? 0 : std::stoi(age);
    c.files.push_back({nameAndAge[0], secondsAgo, dangling});
  }
  if (fields[2] != "-") c.node = std::stoi(fields[2]);
  const std::string refusedMark = "refused: ";
  if (fields[3].starts_with(refusedMark)) {
    c.refused = fields[3].substr(refusedMark.size());
  } else if (fields[3] != "none") {
    c.found = fields[3];
  }
  return c;
}

std::vector<FindingCase> findingCases() {
  std::ifstream table(DROP_FILE_FINDING);
  std::vector<FindingCase> cases;
  for (std::string line; std::getline(table, line);) {
    if (!line.empty() && line[0] != '#') cases.push_back(findingCase(line));
  }
  if (cases.empty()) throw std::runtime_error("no rows in " DROP_FILE_FINDING);
  return cases;
}

// The row's name, in place of its bytes, in the tests' names and messages.
void PrintTo(const FindingCase& row, std::ostream* out) {
  *out << row.what;
}

class ThisRunsFile : public testing::TestWithParam<FindingCase> {};

TEST_P(ThisRunsFile, IsTheNewestAndOfItsRunTheUsualOne) {
  const FindingCase& c = GetParam();
  ScratchDir dir;
  for (const Written& file : c.files) {
    const std::string path = dir.file(file.name);
    if (file.dangling) {
      fs::create_symlink("nowhere", path);
      continue;
    }
    writeFile(path, "1\r\n");
    fs::last_write_time(
        path, file.secondsAgo == launchersOwn
                  ? launchersMark()
                  : fs::file_time_type::clock::now() - std::chrono::seconds(file.secondsAgo));
  }
  try {
    const BoardDropFile found = findDropFile(dir.path(), c.node);
    EXPECT_EQ(c.refused, "") << "found " << found.path;
    EXPECT_EQ(found.path.empty() ? "" : found.path.filename().string(), c.found);
    if (!c.found.empty()) {
      EXPECT_EQ(found.format, formatNamed(c.found));
    }
  } catch (const Error& error) {
    EXPECT_NE(c.refused, "") << error.what();
    EXPECT_NE(std::string(error.what()).find(c.refused), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(DropFileFinding, ThisRunsFile, testing::ValuesIn(findingCases()),
                         [](const auto& row) { return testing_support::testName(row.param.what); });

// Of a board's CHAIN.TXT the door opens the one spelt CHAIN.TXT, else any other spelling: it
// opens the board's itself only when no other spelling is beside it.
TEST(DropFileFinding, TheDoorOpensTheBoardsChainTxtItselfOnlyWhereNoOtherSpellingIsBeside) {
  const struct {
    std::vector<std::string> names;
    std::string boards;
    bool itself;
  } cases[] = {{{"CHAIN.TXT"}, "CHAIN.TXT", true},
               {{"chain.txt", "DOOR.SYS"}, "chain.txt", true},
               {{"CHAIN.TXT", "chain.txt"}, "CHAIN.TXT", true},
               {{"CHAIN.TXT", "chain.txt"}, "chain.txt", false},
               {{"Chain.txt", "chain.txt"}, "chain.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names) + " " + c.boards);
    ScratchDir dir;
    for (const std::string& name : c.names) writeFile(dir.file(name), "1\r\n");
    EXPECT_EQ(doorOpensItself({dir.file(c.boards), DropFormat::chain}), c.itself);
  }
}

TEST(DropFileAnsiFlag, Line14SaysWhetherTheCallerHasAnsi) {
  const std::string thirteen =
      "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n";
  struct Case {
    const char* what;
    std::string text;
    bool ansi;
  };
  const Case cases[] = {
      {"1", thirteen + "1\r\n15\r\n", true},
      {"0", thirteen + "0\r\n15\r\n", false},
      {"1 with blanks, the last line", thirteen + " 1 ", true},
      {"1 and more past the sixteenth byte", thirteen + "1" + std::string(15, ' ') + "x\r\n",
       false},
      {"1 after sixteen blanks", thirteen + std::string(16, ' ') + "1\r\n", true},
      {"1 after a hundred thousand blanks", thirteen + std::string(100000, ' ') + "1\r\n", true},
      {"1 1", thirteen + "1 1\r\n", false},
      {"10", thirteen + "10\r\n", false},
      {"empty", thirteen + "\r\n1\r\n", false},
      {"no line 14", thirteen, false},
      {"LF line ends", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n1\n0\n", true},
      {"lone CR line ends", "1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r13\r1\r", true},
      {"line 13 is 1, line 14 is 0",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n1\r\n0\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile(dir.file("CHAIN.TXT"), c.text);
    EXPECT_EQ(callerHasAnsi(dir.file("CHAIN.TXT")), c.ansi);
  }
  EXPECT_FALSE(callerHasAnsi("/nonexistent/CHAIN.TXT"));
}

}  // namespace
}  // namespace launcher
