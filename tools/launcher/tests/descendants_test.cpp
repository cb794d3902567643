// Nothing the door started outlives its session: children that left its process group
// (setpgid), its session (setsid), or were orphaned there, all ignoring SIGHUP, end with it,
// whether the line drops or the door ends by itself.
#include "harness.h"

namespace {

using namespace launcher_tests;

// Started before the page goes on, each noting its process id: one in a session of its own,
// one in a process group of its own, and one orphaned in a session of its own (its parent
// gone at once).
const std::string escapees =
    "trap '' HUP\n"
    "setsid sleep 60 & echo $! >> pids\n"
    "perl -e 'setpgrp(0, 0); exec \"sleep\", \"60\"' & echo $! >> pids\n"
    "setsid sh -c 'sleep 60 & echo $! >> pids'\n";

TEST(LauncherDescendants, ChildrenThatLeftTheDoorsGroupEndWithIt) {
  if (underQemuUser) GTEST_SKIP() << "qemu-user has no PR_SET_CHILD_SUBREAPER";
  const struct {
    const char* what;
    std::string writer;
    int signal;  // -1: the board closes the terminal, 0: nothing, the door ends by itself
  } cases[] = {
      {"SIGHUP", escapees + "for i in $(seq 200); do sleep 0.05; printf 'more\\r\\n'; done",
       SIGHUP},
      {"the board closes the terminal",
       escapees + "for i in $(seq 200); do sleep 0.05; printf 'more\\r\\n'; done", -1},
      {"the door ends by itself", escapees + "printf 'more\\r\\n'", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SlowDoor door(c.writer);
    BoardTerminal board({door.copy, "--board", "wwiv", "--linger", "0", door.node.path()},
                        door.node.path(), doorEnv(""));
    ASSERT_TRUE(board.waitForScreen("more")) << board.screen();
    const std::vector<pid_t> pids = door.pids();
    ASSERT_EQ(pids.size(), 5u) << "the door, its child and three that left";
    if (c.signal > 0) kill(board.pid(), c.signal);
    if (c.signal < 0) board.hangUp();
    EXPECT_TRUE(board.finish(10)) << "the launcher stayed";
    EXPECT_TRUE(allGone(pids)) << "a descendant of the door was left running";
    for (const pid_t pid : pids) kill(pid, SIGKILL);  // if the launcher failed to
  }
}

}  // namespace
