// The Windows half's own rules, inside one process under wine: which handles the launcher
// accepts as the caller's socket.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "options.h"
#include "windows/caller_socket.h"

namespace {

// A connected loopback pair of this process's own sockets.
struct SocketPair {
  SOCKET listener = INVALID_SOCKET, accepted = INVALID_SOCKET, connecting = INVALID_SOCKET;
  SocketPair() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    connecting = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(connecting, reinterpret_cast<sockaddr*>(&address), sizeof address);
    accepted = accept(listener, nullptr, nullptr);
  }
  ~SocketPair() {
    closesocket(accepted);
    closesocket(connecting);
    closesocket(listener);
  }
};

TEST(CallerSocket, AHandleWinsockAcceptsIsUsedAsItIs) {
  SocketPair pair;
  ASSERT_NE(pair.accepted, INVALID_SOCKET);
  EXPECT_EQ(launcher::windows::adoptCallerSocket(std::to_string(pair.accepted)), pair.accepted);
}

TEST(CallerSocket, RefusesWhatIsNoConnectedStreamSocket) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET datagram = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  for (const std::string& text :
       {std::string(""), std::string("abc"), std::string("12x"), std::string("-5"),
        std::string("123456789"), std::to_string(datagram)}) {
    EXPECT_THROW(launcher::windows::adoptCallerSocket(text), launcher::Error) << text;
  }
  closesocket(datagram);
}

}  // namespace
