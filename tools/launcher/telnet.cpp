// The telnet byte rules (RFC 854) the launcher needs on a board's socket: escaping on the way
// out, and a small state machine on the way in that survives a command cut between reads.
#include "telnet.h"

namespace launcher {
namespace {

constexpr unsigned char iac = 255, dont = 254, will = 251, sb = 250, se = 240;

}  // namespace

void escapeTelnetOutput(std::string_view doorBytes, std::string& out) {
  for (const char byte : doorBytes) {
    out.push_back(byte);
    if (static_cast<unsigned char>(byte) == iac) out.push_back(byte);
  }
}

void TelnetInput::feed(std::string_view callerBytes, std::string& keys) {
  for (const char byte : callerBytes) {
    const auto code = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::data:
        if (code == iac) {
          state_ = State::command;
        } else {
          keys.push_back(byte);
        }
        break;
      case State::command:
        if (code == iac) {
          keys.push_back(byte);  // IAC IAC: one data byte 0xFF
          state_ = State::data;
        } else if (code >= will && code <= dont) {
          state_ = State::option;
        } else if (code == sb) {
          state_ = State::subnegotiation;
        } else {
          state_ = State::data;  // a one-byte command: NOP, AYT, GA and the like
        }
        break;
      case State::option:
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (code == iac) state_ = State::subnegotiationIac;
        break;
      case State::subnegotiationIac:
        state_ = code == se ? State::data : State::subnegotiation;  // IAC IAC is data inside
        break;
    }
  }
}

}  // namespace launcher
