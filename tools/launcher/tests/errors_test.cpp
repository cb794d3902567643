// The launcher's own errors: one line on standard error, status 1, and no door run.
#include "harness.h"

namespace {

using namespace launcher_tests;

// The launcher's own errors: one line on standard error naming what is missing, status 1,
// and no door run.
TEST(LauncherErrors, OneLineAndStatusOne) {
  ScratchDir bin;
  const std::string alone = bin.file("rumorax-node");
  fs::copy_file(launcher, alone);
  chmod(alone.c_str(), 0755);
  const struct {
    std::vector<std::string> argv;
    std::string named;
  } cases[] = {
      {{launcher, "--board", "wwiv", "/nonexistent/node"}, "/nonexistent/node"},
      {{launcher, "--board", "wwiv", "--bogus"}, "--bogus"},
      {{alone, "--board", "wwiv", bin.path()}, "no door at " + bin.path() + "/rumorax"},
      {{launcher, "--board", "enigma", "--drop", bin.file("USERINFO.DAT")}, "USERINFO.DAT"},
      {{launcher, "--board", "enigma"}, "--drop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    DoorRun run;
    run.dir = bin.path();
    run.env = doorEnv("");
    run.stdoutPath = bin.file("out");
    const std::string errors = bin.file("errors");
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + errors};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const ChildResult result = runProgram(argv, run);
    EXPECT_EQ(result.exitCode, 1);
    const std::string said = readFile(errors);
    EXPECT_EQ(countOf(said, "\n"), 1u) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(readFile(bin.file("out")), "");
  }
}

}  // namespace
