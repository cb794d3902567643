// The launcher on the board's terminal, where the door gets a terminal of its own: the door's
// failure report and key wait reach the caller, and the board's modes are left as they were.
#include "harness.h"

namespace {

using namespace launcher_tests;

// No drop file: the door's report reaches the caller's console, the door waits for a key
// there, a single key ends it, and the board's terminal modes are as they were.
TEST(LauncherAtAConsole, FailureReportPromptAndTheCallersKey) {
  ScratchDir node;
  BoardTerminal board({launcher, "--board", "wwiv", "--linger", "0"}, node.path(), doorEnv(""));
  const termios before = board.modesAtStart();
  const std::string prompt = "Hit any key to return to system";
  ASSERT_TRUE(board.waitForScreen(prompt)) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(board.ended()) << "the door did not wait for the key";
  board.type("x");
  ASSERT_TRUE(board.finish()) << "one key (no Enter) did not end the wait: " << board.screen();
  EXPECT_EQ(board.exitCode(), 0);
  EXPECT_EQ(
      withoutCr(board.screen()),
      withoutCr(reportLine("File not found", places::openDropFile) + "\r\n" + prompt + "\r\n"));
  const termios after = board.modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Keys the caller typed before the prompt, still in the board's terminal as an unfinished
// line, are discarded with the door's own: only a key typed at the prompt ends the wait.
TEST(LauncherAtAConsole, KeysTypedAheadDoNotEndTheWait) {
  ScratchDir node;
  BoardTerminal board({launcher, "--board", "wwiv", "--linger", "0"}, node.path(), doorEnv(""));
  board.type("ab");
  ASSERT_TRUE(board.waitForScreen("Hit any key to return to system")) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(board.ended()) << "a key typed ahead ended the wait";
  board.type("k");
  ASSERT_TRUE(board.finish());
  EXPECT_EQ(board.exitCode(), 0);
}

// The same, where the door's own flush comes too early to catch them: a door that leaves line
// mode and never flushes still gets only the key typed at its prompt, since the line the
// caller had begun is dropped when the board's terminal follows the door out of line mode.
TEST(LauncherAtAConsole, AnUnfinishedLineNeverReachesAKeyWait) {
  ScratchDir bin, node;
  const std::string copy = bin.file("rumorax-node");
  fs::copy_file(launcher, copy);
  writeFile(bin.file("rumorax"),
            "#!/bin/sh\n"
            "printf 'Hit any key to return to system'\n"
            "stty -icanon -echo min 1 time 0\n"
            "sleep 0.5\n"
            "key=$(dd bs=1 count=1 2>/dev/null)\n"
            "printf '\\r\\nkey=%s\\r\\n' \"$key\"\n");
  chmod(bin.file("rumorax").c_str(), 0755);
  BoardTerminal board({copy, "--board", "wwiv", "--linger", "0"}, node.path(), doorEnv(""));
  board.type("ab");
  ASSERT_TRUE(board.waitForScreen("Hit any key to return to system")) << board.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  board.type("k");
  ASSERT_TRUE(board.finish()) << board.screen();
  EXPECT_NE(board.screen().find("key=k"), std::string::npos) << board.screen();
}

// The caller's line drops while the door waits for the key, with the board's terminal made
// to follow the door's key-wait modes: the launcher puts the board's own modes back.
TEST(LauncherAtAConsole, HangUpAtThePromptLeavesTheBoardsModes) {
  ScratchDir node;
  BoardTerminal board({launcher, "--board", "wwiv", "--linger", "0"}, node.path(), doorEnv(""));
  const termios before = board.modesAtStart();
  ASSERT_TRUE(board.waitForScreen("Hit any key to return to system")) << board.screen();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((board.modes().c_lflag & ICANON) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(board.modes().c_lflag & ICANON) << "the board's terminal did not follow the door";
  kill(board.pid(), SIGHUP);
  ASSERT_TRUE(board.finish());
  EXPECT_EQ(board.modes().c_lflag, before.c_lflag);
  EXPECT_EQ(board.modes().c_iflag, before.c_iflag);
}

}  // namespace
