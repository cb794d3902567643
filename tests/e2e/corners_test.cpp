// Conditions a real board can produce that the door must still meet as it promises: a
// read-only bulletin when the door runs as root, a link planted in the bulletin's place, a
// file-size limit smaller than the page, and at the console a terminal left non-blocking (its
// screen full, too), a key that sends several bytes, and a door that is not in the terminal's
// foreground group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/node.h"
#include "support/pty_run.h"

namespace {

using namespace testing_support;
using namespace testing_support::places;

const std::string earlier = "An earlier caller's bulletin\r\n";
const std::string prompt = "\r\nHit any key to return to system";

mode_t modeOf(const std::string& path) {
  struct stat status = {};
  lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// Whoever runs the door, root included: a bulletin without any write bit is read-only, as the
// DOS attribute makes it, under whatever case the board gave its name. A write bit for anyone
// makes it an ordinary file, which root replaces.
struct ModeRow {
  const char* name;
  mode_t mode;
  bool replaced;
};

std::string modeRowName(const ModeRow& row) {
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(row.mode));
  return std::string(row.name) + " mode " + mode;
}

void PrintTo(const ModeRow& row, std::ostream* out) {
  *out << modeRowName(row);
}

class ReadOnlyBulletin : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ReadOnlyBulletin, RefusedEvenToRootUnderAnyCaseOfItsName) {
  const ModeRow& c = GetParam();
  Node node;
  writeFile(node.file(c.name), earlier);
  ASSERT_EQ(chmod(node.file(c.name).c_str(), c.mode), 0);
  const ChildResult result = node.door();
  EXPECT_EQ(result.exitCode, 0);
  if (c.replaced) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(node.file(c.name)), frontPage());
    return;
  }
  EXPECT_EQ(result.out, reportLine("Path/File access error", createBulletin));
  EXPECT_EQ(readFile(node.file(c.name)), earlier);
  EXPECT_EQ(modeOf(node.file(c.name)), c.mode);
  if (std::string(c.name) != "RUMORAX.MSG") {
    EXPECT_FALSE(fileExists(node.file("RUMORAX.MSG"))) << "a second bulletin beside it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReadOnlyBulletin,
    ::testing::Values(ModeRow{"RUMORAX.MSG", 0444, false}, ModeRow{"rumorax.msg", 0444, false},
                      ModeRow{"Rumorax.Msg", 0400, false}, ModeRow{"RUMORAX.MSG", 0555, false},
                      ModeRow{"RUMORAX.MSG", 0000, false}, ModeRow{"RUMORAX.MSG", 0200, true},
                      ModeRow{"rumorax.msg", 0644, true}),
    [](const auto& row) { return testName(modeRowName(row.param)); });

// A link in the bulletin's place is never followed: what it points to, in the node or
// anywhere else, stays as it was, and so does the link.
struct LinkRow {
  const char* name;
  const char* bulletin;  // the link's name
  const char* target;    // what the link holds: a name in the node, or one in another folder
  bool elsewhere;        // the target is in another folder, written there as a full path
  bool targetExists;
};

void PrintTo(const LinkRow& row, std::ostream* out) {
  *out << row.name;
}

class LinkedBulletin : public ::testing::TestWithParam<LinkRow> {};

TEST_P(LinkedBulletin, NeitherLinkNorTargetIsTouched) {
  const LinkRow& c = GetParam();
  ScratchDir elsewhere;
  const std::string victim = elsewhere.file("victim.txt");
  const std::string pointsTo = c.elsewhere ? elsewhere.file(c.target) : std::string(c.target);
  Node node;
  writeFile(victim, "someone else's file\n");
  const std::string link = node.file(c.bulletin);
  ASSERT_EQ(symlink(pointsTo.c_str(), link.c_str()), 0);
  const std::string target = pointsTo[0] == '/' ? pointsTo : node.file(pointsTo);
  const std::string before = readFile(target);
  const ChildResult result = node.door();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, reportLine("Path/File access error", createBulletin));
  char points[4096] = {};
  ASSERT_GT(readlink(link.c_str(), points, sizeof points - 1), 0) << "the link is gone";
  EXPECT_EQ(std::string(points), pointsTo);
  EXPECT_EQ(fileExists(target), c.targetExists);
  EXPECT_EQ(readFile(target), before);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedBulletin,
    ::testing::Values(
        LinkRow{"to a file elsewhere", "RUMORAX.MSG", "victim.txt", true, true},
        LinkRow{"in lower case to a file elsewhere", "rumorax.msg", "victim.txt", true, true},
        LinkRow{"to the drop file", "RUMORAX.MSG", "CHAIN.TXT", false, true},
        LinkRow{"to a file not yet made elsewhere", "RUMORAX.MSG", "not-yet.txt", true, false}),
    [](const auto& row) { return testName(row.param.name); });

// The door's command line, started with SIGXFSZ ignored when asked, as a board's shell can
// leave it: an ignored signal stays ignored across exec.
std::vector<std::string> doorCommandWith(bool fileSizeSignalIgnored) {
  std::vector<std::string> argv = doorCommand();
  if (fileSizeSignalIgnored) {
    argv.insert(argv.begin(), {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh"});
  }
  return argv;
}

// Each test runs twice: with SIGXFSZ ignored at the door's start (true), and at its default.
class FileSizeLimit : public ::testing::TestWithParam<bool> {};

// A file-size limit below the page's size ends the writing as a full disk does, whether the
// board left SIGXFSZ at its default or ignored: what fitted stays, exactly as written.
TEST_P(FileSizeLimit, ReportedAsDiskFullWithWhatFittedKept) {
  constexpr long limit = 700;  // the first 512-byte block fits, the second only in part
  const bool ignoredAtStart = GetParam();
  Node node;
  writeFile(node.file("RUMORAX.MSG"), std::string(2000, 'X'));
  node.run.fileSizeLimit = limit;
  const ChildResult result = runProgram(doorCommandWith(ignoredAtStart), node.run);
  EXPECT_EQ(result.signal, 0) << "the door died of a signal";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, reportLine("Disk full", writeBulletin));
  EXPECT_EQ(readFile(node.file("RUMORAX.MSG")), frontPage().substr(0, limit));
}

constexpr const char* dispositionRecorder = R"(#!/bin/sh
grep SigIgn /proc/self/status > sigign.txt
)";

// The interpreter gets SIGXFSZ as the door found it, not as the door set it for its run.
TEST_P(FileSizeLimit, InterpreterGetsTheSignalAsFoundAtStart) {
  constexpr unsigned long long fileSizeSignal = 1ull << (SIGXFSZ - 1);
  const bool ignoredAtStart = GetParam();
  Node node({.env = {"COMSPEC=./record.sh"}});
  writeFile(node.file("record.sh"), dispositionRecorder);
  chmod(node.file("record.sh").c_str(), 0755);
  const ChildResult result = runProgram(doorCommandWith(ignoredAtStart), node.run);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  const std::string line = readFile(node.file("sigign.txt"));
  ASSERT_NE(line.find(':'), std::string::npos) << "the interpreter did not run";
  EXPECT_EQ(ignoredSignals(line) & fileSizeSignal, ignoredAtStart ? fileSizeSignal : 0ull);
}

INSTANTIATE_TEST_SUITE_P(SignalAtStart, FileSizeLimit, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "SIGXFSZ_ignored_at_start"
                                                        : "SIGXFSZ_at_its_default");
                         });

// The console cases fail at once (no drop file), so the door goes straight to its prompt.
const NodeSetup atConsole = {.dropFile = std::nullopt, .clock = ""};

const std::string missingDropFile = reportLine("File not found", openDropFile);

// Long enough for a door that does not really wait to have ended.
void pause() {
  usleep(500 * 1000);
}

// A board may leave the terminal's open file non-blocking; the door shares it, and must still
// wait for the key rather than take the first empty read for one.
TEST(ConsoleCorners, NonBlockingTerminalStillWaitsForTheKey) {
  Node node(atConsole);
  ConsoleSetup setup;
  setup.nonBlocking = true;
  ConsoleDoor door(node.run, setup);
  ASSERT_TRUE(door.waitForScreen(prompt)) << door.screen();
  ASSERT_TRUE(door.waitUntilReadingInput()) << "the door did not wait: " << door.screen();
  pause();
  ASSERT_TRUE(door.running()) << "the door did not wait for a key";
  door.type("k");
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut) << "the key did not end the wait";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, missingDropFile + prompt + "\r\n");
  EXPECT_TRUE(sameModes(door.modes(), door.modesAtStart()));
}

// On a non-blocking terminal whose screen is full (a slow line), the report and the prompt
// wait for room as they would on a blocking one: not a byte of them is lost.
TEST(ConsoleCorners, NonBlockingTerminalLosesNothingOfTheReport) {
  Node node(atConsole);
  ConsoleSetup setup;
  setup.nonBlocking = true;
  setup.screenFull = true;
  ConsoleDoor door(node.run, setup);
  ASSERT_FALSE(door.filler().empty());
  usleep(200 * 1000);  // the door meets the full screen before anything is read
  ASSERT_TRUE(door.waitForScreen(prompt)) << "the report or the prompt was lost";
  ASSERT_TRUE(door.waitUntilReadingInput());
  door.type("k");
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, door.filler() + missingDropFile + prompt + "\r\n");
}

// Every byte a key sends belongs to that key: none is left for the board to read as typing,
// including bytes that a slow line delivers a moment after the first.
struct KeyRow {
  const char* name;
  std::string key;
  size_t splitAt;  // the rest follows 2 ms later; 0: all at once
  bool nonBlocking;
};

void PrintTo(const KeyRow& row, std::ostream* out) {
  *out << row.name;
}

class KeyOfSeveralBytes : public ::testing::TestWithParam<KeyRow> {};

TEST_P(KeyOfSeveralBytes, LeavesNothingBehind) {
  const KeyRow& k = GetParam();
  Node node(atConsole);
  ConsoleSetup setup;
  setup.nonBlocking = k.nonBlocking;
  ConsoleDoor door(node.run, setup);
  ASSERT_TRUE(door.waitForScreen(prompt)) << door.screen();
  ASSERT_TRUE(door.waitUntilReadingInput()) << door.screen();
  if (k.splitAt == 0) {
    door.type(k.key);
  } else {
    door.type(k.key.substr(0, k.splitAt));
    usleep(2000);
    door.type(k.key.substr(k.splitAt));
  }
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, missingDropFile + prompt + "\r\n") << "nothing echoed";
  EXPECT_EQ(door.leftOnTerminal(), "") << "part of the key was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleCorners, KeyOfSeveralBytes,
    ::testing::Values(KeyRow{"an arrow key", "\x1b[A", 0, false},
                      KeyRow{"a function key", "\x1b[15~", 0, false},
                      KeyRow{"a letter in UTF-8", "\xc3\xa9", 0, false},
                      KeyRow{"an arrow key on a non-blocking terminal", "\x1b[B", 0, true},
                      KeyRow{"an arrow key whose rest comes later", "\x1b[C", 1, false}),
    [](const auto& row) { return testName(row.param.name); });

// A door outside the terminal's foreground process group is not stopped by the mode changes
// of the wait, so the node does not hang; it cannot be given a key there, so the wait ends,
// and the terminal keeps its modes.
TEST(ConsoleCorners, DoorInTheBackgroundDoesNotHang) {
  Node node(atConsole);
  ConsoleSetup setup;
  setup.background = true;
  ConsoleDoor door(node.run, setup);
  const ChildResult result = door.finish(10);
  EXPECT_FALSE(result.timedOut) << "the door hung: " << result.out;
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, missingDropFile + prompt + "\r\n");
  EXPECT_TRUE(sameModes(door.modes(), door.modesAtStart()));
}

}  // namespace
