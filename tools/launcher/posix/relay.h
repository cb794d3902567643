// One session's copying on POSIX: the door started on its own terminal or a pipe, its output
// to the board through the heart filter, the board's keys to the door, and the wait at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "hearts.h"
#include "posix/signals.h"
#include "posix/terminals.h"
#include "session.h"

namespace launcher::posix {

class Relay {
 public:
  Relay(const Session& session, Terminals& terminals)
      : filter_(session.hearts), terminals_(terminals), onTerminal_(terminals.master() >= 0) {}

  // Forks and execs the door. Error when it cannot be started.
  void start(const Session& session, const SavedSignals& saved);
  // Copies both ways until the door has ended and its output is closed, or the line drops.
  void copyUntilDoorEnds();
  void waitAtEnd(const EndWait& wait);
  bool hungUp() const { return hungUp_; }
  // Whether the door flushed its terminal's input, which it does only as it waits for a key.
  bool doorWaitedForKey() const { return doorWaitedForKey_; }
  // Writes to the caller; false when the line has dropped.
  bool send(std::string_view bytes);

 private:
  void handleSignals();
  bool hangUpSignalled();
  void copyDoorOutput();
  void copyKeys();
  void startOfKeyWait();
  void endDoor(bool hangUp);
  void awaitDoor();

  common::HeartFilter filter_;
  Terminals& terminals_;
  bool onTerminal_;
  pid_t door_ = -1;
  int doorOutput_ = -1;
  bool doorEnded_ = false;
  bool outputClosed_ = false;
  bool hungUp_ = false;
  bool doorWaitedForKey_ = false;
  std::string shown_;
};

}  // namespace launcher::posix
