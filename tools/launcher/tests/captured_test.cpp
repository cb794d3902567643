// Drop files as live boards wrote them (Synchronet, Mystic, WWIV, Talisman), read from the
// shared folder beside the repository, ../shared/boards/captured, whose README gives each
// caller's real values; they are other programs' output, so they are read there and never
// copied into the repository. Each, named with --drop as its board names it, must give the
// page of its caller: the user number, the name and the colours by the caller's terminal.
// Without the folder the tests are skipped, except under CI, where they fail.
#include <stdlib.h>

#include "harness.h"

namespace {

using namespace launcher_tests;

struct Captured {
  std::string file;    // under the captured folder
  std::string as;      // the name its board gives it
  std::string number;  // the page's issue number; DORINFO has none
  std::string name;    // the name in the headline
  bool ansi;
};

// Synchronet, with "Use Real Names" off, writes the alias where DOOR.SYS and DORINFO have the
// real name; its DORINFO, like WWIV's, in capitals. Mystic's and WWIV's DORINFO hold the alias.
const Captured capturedFiles[] = {
    {"sbbs/door32-ann-DOOR32.SYS", "DOOR32.SYS", "2", "Annabel Other", true},
    {"sbbs/door32-tex-DOOR32.SYS", "DOOR32.SYS", "3", "Textus Plainer", false},
    {"sbbs/gap31-ann-DOOR.SYS", "DOOR.SYS", "2", "Ann Other", true},
    {"sbbs/gap31-tex-DOOR.SYS", "DOOR.SYS", "3", "Tex Plain", false},
    {"sbbs/gap52-ann-DOOR.SYS", "DOOR.SYS", "2", "Ann Other", true},
    {"sbbs/gap52-tex-DOOR.SYS", "DOOR.SYS", "3", "Tex Plain", false},
    {"sbbs/dorinfo-ann-DORINFO1.DEF", "DORINFO1.DEF", "", "ANN OTHER", true},
    {"sbbs/dorinfo-tex-DORINFO1.DEF", "DORINFO1.DEF", "", "TEX PLAIN", false},
    {"mystic/DOOR.SYS.ansi", "DOOR.SYS", "2", "Zoe Quill", true},
    {"mystic/DOOR.SYS.noansi", "DOOR.SYS", "2", "Zoe Quill", false},
    {"mystic/door32.sys.ansi", "door32.sys", "2", "Zoe Quill", true},
    {"mystic/door32.sys.noansi", "door32.sys", "2", "Zoe Quill", false},
    {"mystic/DORINFO1.DEF.ansi", "DORINFO1.DEF", "", "zed", true},
    {"mystic/DORINFO1.DEF.noansi", "DORINFO1.DEF", "", "zed", false},
    {"wwiv/CALLER/chain.txt", "chain.txt", "2", "Carla Caller", true},
    {"wwiv/CALLER/door.sys", "door.sys", "2", "Carla Caller", true},
    {"wwiv/CALLER/door32.sys", "door32.sys", "2", "Carla Caller", true},
    {"wwiv/CALLER/dorinfo1.def", "dorinfo1.def", "", "CALLER", true},
    {"wwiv/PLAIN/chain.txt", "chain.txt", "3", "Pete Plain", false},
    {"wwiv/PLAIN/door.sys", "door.sys", "3", "Pete Plain", false},
    {"wwiv/PLAIN/door32.sys", "door32.sys", "3", "Pete Plain", false},
    {"wwiv/PLAIN/dorinfo1.def", "dorinfo1.def", "", "PLAIN", false},
    {"talisman/chain.txt", "chain.txt", "3", "Joe Second", true},
    {"talisman/door.sys", "door.sys", "3", "Joe Second", true},
    {"talisman/door32.sys", "door32.sys", "3", "Joe Second", true},
};

// The row's name, in place of its bytes, in the tests' names and messages.
void PrintTo(const Captured& row, std::ostream* out) {
  *out << row.file;
}

class CapturedDropFile : public testing::TestWithParam<Captured> {
 protected:
  void SetUp() override {
    if (fs::is_directory(CAPTURED_DROP_FILES)) return;
    const char* ci = getenv("CI");
    if (ci != nullptr && *ci != '\0') FAIL() << "no " << CAPTURED_DROP_FILES << " under CI";
    GTEST_SKIP() << "no " << CAPTURED_DROP_FILES << " (../shared beside the repository)";
  }
};

TEST_P(CapturedDropFile, GivesItsCallersPage) {
  const Captured& c = GetParam();
  ScratchDir node;
  fs::copy_file(std::string(CAPTURED_DROP_FILES) + "/" + c.file, node.file(c.as));
  chmod(node.file(c.as).c_str(), 0644);
  const PipeRun run =
      runOnPipe(node.path(), {launcher, "--board", "wwiv", "--drop", node.file(c.as)});
  ASSERT_EQ(run.result.exitCode, 0) << run.errors;
  EXPECT_NE(run.result.out.find("Issue Number: " + c.number + "\r\n"), std::string::npos)
      << run.result.out;
  EXPECT_NE(run.result.out.find(" " + c.name + " "), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find("\x1b[") != std::string::npos, c.ansi);
}

INSTANTIATE_TEST_SUITE_P(LiveBoards, CapturedDropFile, testing::ValuesIn(capturedFiles),
                         [](const auto& row) { return testName(row.param.file); });

}  // namespace
