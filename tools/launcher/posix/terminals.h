// The board's terminal, and the door's own pseudo-terminal that follows it. The door starts
// with the board's modes but no output processing (its bytes pass as written) and no echo
// (the board's terminal already echoes). When the door changes its modes, as its key wait
// does, the board's terminal makes the same change, so a key reaches the door at once; the
// board's modes are put back at the end. Every change of the board's modes goes ahead from a
// background process group too, since the launcher holds SIGTTOU back (signals.h).
#pragma once

#include <termios.h>

namespace launcher::posix {

class Terminals {
 public:
  // Makes the door's terminal when standard input and output are both terminals; false (and
  // nothing made) otherwise. Error when a pseudo-terminal cannot be had.
  bool open();
  int master() const { return master_; }  // -1 when the door is on pipes
  int slave() const { return slave_; }
  void closeSlave();
  void copyWindowSize();
  void followDoorModes();
  // The door discards keys typed ahead before it asks for one: so do the board's keys not
  // yet passed on, once the board's terminal follows the door's modes.
  void discardTypedAhead();
  // For the launcher's own pause: the board's terminal in the door's key-wait modes (one key,
  // no echo, no signal keys) with its keys typed ahead discarded, until restoreBoard(). False
  // when standard input is no terminal.
  bool enterKeyWait();
  void restoreBoard();
  // The board's terminal gives the launcher keys only while it is in the terminal's
  // foreground process group; a hung-up terminal, which has none, counts as giving them, so
  // that its end of file is read.
  bool keysReachLauncher() const;

 private:
  termios board_ = {};
  termios doorStart_ = {};
  termios doorNow_ = {};
  int master_ = -1;
  int slave_ = -1;
  bool changed_ = false;
};

}  // namespace launcher::posix
