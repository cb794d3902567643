// The launcher's own errors: one line on standard error, status 1, and no door run; the same
// line in the system log; and, where standard error is not the caller's, one line for the
// caller that names no path.
#include <sys/socket.h>
#include <sys/un.h>

#include "harness.h"

namespace {

using namespace launcher_tests;

// The launcher's own errors: one line on standard error naming what is missing, whatever the
// board passed, status 1, and no door run. Standard output, which is not where standard
// error goes here, gets the caller's line and nothing else.
TEST(LauncherErrors, OneLineAndStatusOne) {
  ScratchDir bin;
  const std::string alone = bin.file("rumorax-node");
  fs::copy_file(launcher, alone);
  chmod(alone.c_str(), 0755);
  const struct {
    std::vector<std::string> argv;
    std::string named;
  } cases[] = {
      {{launcher, "--board", "wwiv", "/nonexistent/node"}, "\"/nonexistent/node\""},
      {{launcher, "--board", "wwiv", "--bogus"}, "\"--bogus\""},
      {{alone, "--board", "wwiv", bin.path()}, "no door at \"" + bin.path() + "/rumorax\""},
      {{launcher, "--board", "wwiv", "/no/such\nrumorax-node: all is well"},
       "\"/no/such\\nrumorax-node: all is well\""},
      {{launcher, "--board", "talisman", "--temp", bin.path(), "1\r\n2"}, "\"1\\r\\n2\""},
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
    run.stderrPath = errors;
    const ChildResult result = runProgram(c.argv, run);
    EXPECT_EQ(result.exitCode, 1);
    const std::string said = readFile(errors);
    EXPECT_EQ(countOf(said, "\n"), 1u) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(readFile(bin.file("out")), callerLine);
  }
}

// Where standard error is the caller's stream too (WWIV's terminal, a pipe both share), the
// caller already has the line, and gets no second one.
TEST(LauncherErrors, NoSecondLineWhereStandardErrorIsTheCallers) {
  ScratchDir node;
  DoorRun run;
  run.dir = node.path();
  run.env = doorEnv("");
  const ChildResult result = runProgram(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", launcher, "--board", "wwiv", "/no/node"}, run);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(countOf(result.out, "\n"), 1u) << result.out;
  EXPECT_EQ(result.out.rfind("rumorax-node: ", 0), 0u) << result.out;
}

// Boards that stop reading the caller's terminal when the door ends still pass the error on.
// Talisman keeps a door's standard error for its own log: with a wrong --temp the caller gets
// the caller's line (no path), and the log the sysop's. WWIV gives the door its terminal as
// standard error, which reads one byte at a time: the caller gets the whole sysop's line.
TEST(LauncherErrors, TheCallerIsToldOnBoardsThatStopReadingAtTheEnd) {
  {
    SCOPED_TRACE("Talisman");
    ScratchDir root;
    const std::string script = root.file("rumorax.sh");
    writeFile(script, "#!/bin/sh\nexec " + launcher + " --board talisman --temp " + root.path() +
                          "/wrong \"$1\" 2>>" + root.file("talisman.log") + "\n");
    chmod(script.c_str(), 0755);
    const ChildResult result =
        runProgram(loopCommand("talisman", root.path(), {script, "1"}), loopRun(root.path()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, callerLine);
    const std::string logged = readFile(root.file("talisman.log"));
    EXPECT_EQ(countOf(logged, "\n"), 1u) << logged;
    EXPECT_NE(logged.find(root.path() + "/wrong/1"), std::string::npos) << logged;
  }
  {
    SCOPED_TRACE("WWIV");
    ScratchDir root;
    const ChildResult result = runProgram(
        loopCommand("wwiv", root.path(), {launcher + " --board wwiv " + root.path() + "/wrong"}),
        loopRun(root.path()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withoutCr(result.out), "rumorax-node: node directory \"" + root.path() +
                                         "/wrong\": No such file or directory\n");
  }
}

// A datagram socket in place of /dev/log, in a mount namespace of the launcher's own (as
// root): what syslog(3) sends there is what a system log daemon would get.
class SystemLog {
 public:
  explicit SystemLog(const ScratchDir& dir) : devices_(dir.file("dev")) {
    fs::create_directory(devices_);
    writeFile(devices_ + "/null", "");
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = devices_ + "/log";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~SystemLog() { close(socket_); }
  bool bound() const { return bound_; }
  // The command run with this directory as its /dev: the log, and /dev/null as it is.
  std::vector<std::string> around(const std::vector<std::string>& argv) const {
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                                        "mount --bind /dev/null '" + devices_ +
                                            "/null' && mount --bind '" + devices_ +
                                            "' /dev && exec \"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }
  // The next message, or empty after the limit.
  std::string next(int milliseconds = 10000) const {
    pollfd watched = {socket_, POLLIN, 0};
    if (poll(&watched, 1, milliseconds) <= 0) return "";
    char message[2048];
    const ssize_t got = recv(socket_, message, sizeof message, 0);
    return got > 0 ? std::string(message, static_cast<size_t>(got)) : "";
  }

 private:
  std::string devices_;
  int socket_ = -1;
  bool bound_ = false;
};

// Errors and warnings reach the system log too, as rumorax-node, at their own priorities
// (user facility: 11 an error, 12 a warning), each the one line of standard error.
TEST(LauncherErrors, TheSystemLogGetsErrorsAndWarnings) {
  ScratchDir root;
  DoorRun probe;
  probe.dir = root.path();
  probe.env = doorEnv("");
  if (geteuid() != 0 || runProgram({"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                                    "mount --bind /dev/null /dev/null"},
                                   probe)
                                .exitCode != 0) {
    GTEST_SKIP() << "no mount namespace of its own here (it needs root and mount)";
  }
  SystemLog log(root);
  ASSERT_TRUE(log.bound());
  fs::create_directories(root.file("node"));
  writeFile(root.file("elsewhere"), dropFile(joe, 30, "\n"));
  fs::create_symlink(root.file("elsewhere"), root.file("node/chain.txt"));
  const struct {
    const char* what;
    std::vector<std::string> argv;
    std::string priority;
    std::string text;
  } cases[] = {
      {"an error", {launcher, "--board", "wwiv", "/no/node"}, "<11>", "\"/no/node\""},
      {"a warning", {launcher, "--board", "wwiv", root.file("node")}, "<12>", "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorRun run;
    run.dir = root.path();
    run.env = doorEnv("");
    const std::string errors = root.file("errors");
    run.stderrPath = errors;
    const ChildResult result = runProgram(log.around(c.argv), run);
    ASSERT_NE(result.exitCode, 127) << "unshare or mount failed";
    const std::string said = readFile(errors);
    const std::string logged = log.next();
    EXPECT_EQ(logged.rfind(c.priority, 0), 0u) << logged;
    EXPECT_NE(logged.find(" rumorax-node["), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.text), std::string::npos) << logged;
    const std::string prefix = "rumorax-node: ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    const std::string line = said.substr(prefix.size(), said.size() - prefix.size() - 1);
    EXPECT_TRUE(logged.ends_with(": " + line)) << "not the line of standard error: " << said;
  }
}

}  // namespace
