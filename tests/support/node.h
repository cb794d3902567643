// The one fixture of the end-to-end tests: a node directory as a board leaves it before it runs
// the door (a drop file, the door's environment, a frozen clock, optionally the fault seam),
// the front page the door must write there, and the places its failure reports name. Every
// test that runs the real door starts from here, the launcher's and the board's included, so
// a change to what a board provides is made once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/places.h"
#include "support/scratch.h"
#include "support/test_name.h"

namespace testing_support {

// libfaketime reads fractions as binary floating point, so each clock sits half a hundredth
// past the hundredth it means: this one gives verb 7 and subject 7, the fixture's headline.
inline constexpr const char* frozenClock = "2026-12-22 10:00:46.575";

// A drop file as a board writes it: the lines given, then more up to `lines` in all, each
// holding its own line number but line 14 (the caller's ANSI flag, 1). Every line is ended
// by `end`, except line crLfLine, ended by CR LF as WWIV 5 on Linux ends line 20.
std::string dropFile(const std::vector<std::string>& first, int lines,
                     const std::string& end = "\r\n", int crLfLine = 0);
// The first lines of a WWIV drop file for a caller, CR LF as a DOS board writes them; the door
// reads three.
std::string chainText(const std::string& number, const std::string& realName);
// The text with DOS line ends: a CR put before every LF that lacks one.
std::string crLfOf(const std::string& text);
// The lines of a text whose every line must end in CR LF (a page, a drop file), without their
// ends; anything after the last CR LF fails the test.
std::vector<std::string> crLfLines(const std::string& text);

// The front page for user 42, Joe Caller, at the frozen clock (tests/fixtures/), and the same
// page with another caller's texts in lines 8 and 11.
std::string frontPage();
std::string frontPage(const std::string& number, const std::string& realName);

// The signals a process ignores, from its "SigIgn:" line of /proc/PID/status: a 64-bit mask,
// more than an unsigned long holds on a 32-bit machine.
unsigned long long ignoredSignals(const std::string& statusLine);

struct NodeSetup {
  std::optional<std::string> dropFile = chainText("42", "Joe Caller");  // nullopt: none
  std::vector<std::string> env = {"COMSPEC=/bin/true"};  // beside PATH, TZ and the clock
  std::string clock = frozenClock;                       // empty: the real clock
  std::string faults;  // for the fault seam (tests/faults/), empty: not preloaded
};

class Node {
 public:
  explicit Node(const NodeSetup& setup = {});

  std::string file(const std::string& name) const { return dir.file(name); }
  std::string bulletin() const { return readFile(file("RUMORAX.MSG")); }
  ChildResult door() const { return runDoor(run); }

  ScratchDir dir;
  DoorRun run;  // what the door is started with; tests may change it before door()
};

}  // namespace testing_support
