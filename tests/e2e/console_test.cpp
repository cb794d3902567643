// The failure path at the local console, on a real pseudo-terminal: after the report the door
// prompts, waits for exactly one key of any kind (signal, flow-control and suspend keys
// included) without echoing it, ignores keys typed before the prompt, and leaves the terminal
// in the modes it found. When either standard stream is elsewhere, nobody is asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "support/node.h"
#include "support/pty_run.h"

namespace {

using namespace testing_support;

const std::string prompt = "\r\nHit any key to return to system";
const std::string missingDropFile = reportLine("File not found", places::openDropFile);

// No CHAIN.TXT, so the run fails at once; the clock does not matter.
const NodeSetup failingAtOnce = {.dropFile = std::nullopt, .clock = ""};

// Long enough for a door that does not really wait to have ended; the check after it never
// fails for a slow machine, only for a door that stopped waiting.
void pause() {
  usleep(500 * 1000);
}

// Any key ends the wait, the ones a terminal would turn into a signal, a stop or a suspend
// included.
struct KeyRow {
  const char* name;
  std::string key;
};

void PrintTo(const KeyRow& row, std::ostream* out) {
  *out << row.name;
}

class ConsolePrompt : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ConsolePrompt, WaitsForAnyKeyWithoutEchoAndRestoresModes) {
  const KeyRow& k = GetParam();
  Node node(failingAtOnce);
  ConsoleDoor door(node.run, {});
  const termios before = door.modesAtStart();  // read before the door could change them
  ASSERT_TRUE(door.waitForScreen(prompt)) << door.screen();
  ASSERT_TRUE(door.waitUntilReadingInput()) << door.screen();
  pause();
  EXPECT_TRUE(door.running()) << "the door did not wait for a key";
  door.type(k.key);
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut) << "the key did not end the wait";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, missingDropFile + prompt + "\r\n") << "nothing echoed";
  EXPECT_TRUE(sameModes(door.modes(), before)) << "terminal modes not restored";
}

INSTANTIATE_TEST_SUITE_P(Console, ConsolePrompt,
                         ::testing::Values(KeyRow{"a letter", "x"}, KeyRow{"Ctrl-C", "\x03"},
                                           KeyRow{"Ctrl-Backslash", "\x1c"},
                                           KeyRow{"Ctrl-Z", "\x1a"}, KeyRow{"Ctrl-S", "\x13"},
                                           KeyRow{"Enter", "\r"}),
                         [](const auto& row) { return testName(row.param.name); });

TEST(Console, KeysTypedBeforeThePromptAreDiscarded) {
  // A finished line and a partial one: neither may end the wait.
  Node node(failingAtOnce);
  ConsoleSetup setup;
  setup.typedAhead = "ab\rcd";
  ConsoleDoor door(node.run, setup);
  ASSERT_TRUE(door.waitForScreen(prompt)) << door.screen();
  ASSERT_TRUE(door.waitUntilReadingInput()) << "a key typed ahead ended the wait";
  pause();
  EXPECT_TRUE(door.running()) << "a key typed ahead ended the wait";
  door.type("k");
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, missingDropFile + prompt + "\r\n");
}

TEST(Console, CallerHangingUpAtThePromptEndsTheWait) {
  Node node(failingAtOnce);
  ConsoleDoor door(node.run, {});
  ASSERT_TRUE(door.waitForScreen(prompt)) << door.screen();
  ASSERT_TRUE(door.waitUntilReadingInput());
  door.hangUp();
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0);
}

// One standard stream on the terminal and the other elsewhere: the input (the output to a
// file), or the output (the input from /dev/null).
struct StreamsRow {
  const char* name;
  bool inputOnTerminal;
};

void PrintTo(const StreamsRow& row, std::ostream* out) {
  *out << row.name;
}

class ConsoleStreams : public ::testing::TestWithParam<StreamsRow> {};

TEST_P(ConsoleStreams, NobodyIsAskedUnlessBothStreamsAreTheConsole) {
  const bool inputOnTerminal = GetParam().inputOnTerminal;
  Node node(failingAtOnce);
  node.run.stdoutPath = node.file("out.txt");
  ConsoleSetup setup;
  setup.inputOnTerminal = inputOnTerminal;
  setup.outputOnTerminal = !inputOnTerminal;
  ConsoleDoor door(node.run, setup);
  const ChildResult result = door.finish();
  EXPECT_FALSE(result.timedOut) << "the door waited for a key";
  EXPECT_EQ(result.exitCode, 0);
  const std::string report = inputOnTerminal ? readFile(node.file("out.txt")) : result.out;
  EXPECT_EQ(report, missingDropFile);
  if (inputOnTerminal) {
    EXPECT_EQ(result.out, "") << "the terminal shows nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleStreams,
                         ::testing::Values(StreamsRow{"output to a file", true},
                                           StreamsRow{"input from /dev/null", false}),
                         [](const auto& row) { return testName(row.param.name); });

}  // namespace
