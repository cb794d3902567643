// The telnet side of a caller's socket, for boards that hand the launcher the connection
// itself: the board has already negotiated the session, so the launcher only keeps the byte
// stream honest in both directions. A 0xFF the door writes is doubled, so the caller sees the
// CP437 character rather than the start of a command; the caller's commands (IAC and what
// follows) never reach the door as keys. Both work on a stream, so a command split between two
// reads is still recognised.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// Appends the door's bytes to `out` with every 0xFF doubled.
void escapeTelnetOutput(std::string_view doorBytes, std::string& out);

// Takes the caller's bytes as they arrive and keeps only the data: IAC IAC is one 0xFF, the
// option commands (WILL, WONT, DO, DONT and their option byte), subnegotiations (up to
// IAC SE) and the one-byte commands are dropped.
class TelnetInput {
 public:
  void feed(std::string_view callerBytes, std::string& keys);

 private:
  enum class State { data, command, option, subnegotiation, subnegotiationIac };
  State state_ = State::data;
};

}  // namespace launcher
