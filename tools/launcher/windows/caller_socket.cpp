// Adopting and using the board's socket. select() is what waits, in both directions, because
// it works alike on blocking and non-blocking sockets and leaves the mode as the board set it.
#include "windows/caller_socket.h"

#include <windows.h>

#include <charconv>
#include <string>

#include "options.h"

namespace launcher::windows {
namespace {

bool isStreamSocket(SOCKET socket) {
  int type = 0, length = sizeof type;
  return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0 &&
         type == SOCK_STREAM;
}

// The handle is the board's connection and only this launcher's business, not the door's.
void keepFromChildren(SOCKET socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

SOCKET duplicateIntoThisProcess(SOCKET inherited) {
  WSAPROTOCOL_INFOW info;
  if (WSADuplicateSocketW(inherited, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// select() for one socket: true when it is ready (or in error, which the next call reports).
bool waitFor(SOCKET socket, bool writing, int waitMs) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket, &ready);
  FD_SET(socket, &failed);
  timeval limit = {waitMs / 1000, (waitMs % 1000) * 1000};
  const int count = writing ? select(0, nullptr, &ready, &failed, &limit)
                            : select(0, &ready, nullptr, &failed, &limit);
  return count != 0;
}

}  // namespace

SOCKET adoptCallerSocket(std::string_view handleText) {
  unsigned long long value = 0;
  const auto [end, problem] =
      std::from_chars(handleText.data(), handleText.data() + handleText.size(), value);
  if (handleText.empty() || problem != std::errc() ||
      end != handleText.data() + handleText.size()) {
    throw Error("not a socket handle: " + std::string(handleText));
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    throw Error("Winsock did not start");
  }
  const auto inherited = static_cast<SOCKET>(value);
  keepFromChildren(inherited);
  if (isStreamSocket(inherited)) return inherited;
  if (WSAGetLastError() == WSAENOTSOCK) {
    const SOCKET own = duplicateIntoThisProcess(inherited);
    if (own != INVALID_SOCKET && isStreamSocket(own)) return own;
  }
  throw Error("no connected socket with handle " + std::string(handleText));
}

bool sendToCaller(SOCKET socket, std::string_view bytes, const std::atomic<bool>& gone) {
  while (!bytes.empty()) {
    if (gone) return false;
    const int chunk = bytes.size() > 65536 ? 65536 : static_cast<int>(bytes.size());
    const int sent = send(socket, bytes.data(), chunk, 0);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
    } else if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      waitFor(socket, true, 200);  // a slow caller: the board's socket is non-blocking
    } else {
      return false;
    }
  }
  return true;
}

int receiveFromCaller(SOCKET socket, char* buffer, int size, int waitMs) {
  if (!waitFor(socket, false, waitMs)) return 0;
  const int got = recv(socket, buffer, size, 0);
  if (got > 0) return got;
  if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
  return -1;  // 0 is an orderly close, anything else a broken connection
}

}  // namespace launcher::windows
