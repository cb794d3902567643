// The door at a console, or any program at a terminal (the launcher at a board's): a real
// pseudo-terminal whose slave is the program's standard input and output (either may be
// left off the terminal), the test holding the master as the keyboard and screen. The test
// keeps a slave descriptor of its own, so the terminal's modes can be read before and after
// the program has used them. Every wait has a generous limit, so a program that hangs fails
// the test instead of stalling the suite. The one pty harness of every test tree.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace testing_support {

struct ConsoleSetup {
  bool inputOnTerminal = true;   // otherwise /dev/null
  bool outputOnTerminal = true;  // otherwise DoorRun::stdoutPath
  std::string typedAhead;        // keys typed, and echoed, before the door starts
  bool nonBlocking = false;      // O_NONBLOCK on the terminal's open file, as a board may leave it
  bool background = false;       // the door in a process group of its own, not the foreground
  bool screenFull = false;       // the screen takes nothing more until the test reads it
  std::vector<std::string> command;  // what runs there; empty: the door (doorCommand())
  bool freshModes = false;  // a new pty's modes, as a board's own terminal has, not a login line's
};

class ConsoleDoor {
 public:
  ConsoleDoor(const DoorRun& run, const ConsoleSetup& setup);
  ~ConsoleDoor();  // kills the door if it is still running
  ConsoleDoor(const ConsoleDoor&) = delete;
  ConsoleDoor& operator=(const ConsoleDoor&) = delete;

  // Reads the screen until it shows text; false if the door ended or the limit passed first.
  bool waitForScreen(const std::string& text, int seconds = 20);
  // Waits until the door sits in a read of its standard input (or, on a non-blocking
  // terminal, in a poll of it), so that a key typed now is one it waits for and not one typed
  // ahead.
  bool waitUntilReadingInput(int seconds = 20);
  bool running();
  pid_t pid() const { return child_; }  // the program started, or the background door's leader
  void type(const std::string& keys);
  // Types the keys unless the terminal has no room for them now; false when it had none.
  bool typeIfRoom(const std::string& keys);
  void hangUp();  // closes the terminal's master side, as a caller's line dropping
  ChildResult finish(int seconds = 20);  // out is everything the screen showed
  termios modes() const;
  const termios& modesAtStart() const { return startModes_; }  // as set before the door ran
  // What is still waiting to be read on the terminal once the door has ended.
  std::string leftOnTerminal();
  const std::string& screen() const { return screen_; }
  const std::string& filler() const { return filler_; }  // what filled the screen

 private:
  bool readScreen(int milliseconds);  // false once the screen side has nothing more to give
  void fillScreen();
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  pid_t door_ = -1;  // the door itself: child_, or child_'s child when in the background
  int status_ = 0;
  bool exited_ = false;
  std::string screen_;
  termios startModes_ = {};
  std::string filler_;
};

bool sameModes(const termios& a, const termios& b);

}  // namespace testing_support
