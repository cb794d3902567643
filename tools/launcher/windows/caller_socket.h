// The caller's connection as a board on Windows hands it over: a socket handle the launcher
// inherited, given on its command line. The socket stays the board's. The launcher never
// changes its blocking mode and never shuts it down, so a would-block is waited out here and
// the board goes on with the caller afterwards.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <string_view>

namespace launcher::windows {

// Makes the handle on the command line usable in this process: the handle itself where
// Winsock accepts it (Windows), or a socket for the same connection through
// WSADuplicateSocketW where Winsock refuses a socket another process created (wine). Neither
// is inherited by the door. Error when the text is not a connected stream socket's handle.
SOCKET adoptCallerSocket(std::string_view handleText);

// Sends every byte, waiting out a full send buffer. False once the caller is gone, or as soon
// as `gone` is set by the other direction.
bool sendToCaller(SOCKET socket, std::string_view bytes, const std::atomic<bool>& gone);

// Up to `size` of the caller's bytes, waiting at most `waitMs` for the first: the count, 0 when
// nothing came in time, -1 when the caller hung up.
int receiveFromCaller(SOCKET socket, char* buffer, int size, int waitMs);

}  // namespace launcher::windows
