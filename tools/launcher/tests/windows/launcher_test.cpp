// The Windows half's own rules, inside one process under wine: which handles the launcher
// accepts as the caller's socket, the drop file's rules in folders whose names are outside
// ASCII, where a narrow name would be read in the ANSI code page, the launcher's own
// CHAIN.TXT never taken for a board's file, and the node folder held by one run.
#include <gtest/gtest.h>
#include <stdio.h>
#include <winsock2.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "chain_writer.h"
#include "drop_file.h"
#include "options.h"
#include "system.h"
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
  SocketPair pair;  // its listener only listens
  const SOCKET datagram = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const SOCKET unconnected = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  for (const std::string& text :
       {std::string(""), std::string("abc"), std::string("12x"), std::string("-5"),
        std::string("123456789"), std::to_string(datagram), std::to_string(pair.listener),
        std::to_string(unconnected)}) {
    EXPECT_THROW(launcher::windows::adoptCallerSocket(text), launcher::Error) << text;
  }
  closesocket(unconnected);
  closesocket(datagram);
}

namespace fs = std::filesystem;

// A node folder under the system's temporary folder, removed afterwards.
struct NodeFolder {
  fs::path path;
  explicit NodeFolder(const wchar_t* name) : path(fs::temp_directory_path() / name) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~NodeFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  void put(const wchar_t* name, const std::string& bytes) const {
    FILE* file = _wfopen((path / name).c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  std::string get(const wchar_t* name) const {
    FILE* file = _wfopen((path / name).c_str(), L"rb");
    if (file == nullptr) return "<none>";
    std::string bytes;
    for (int c; (c = getc(file)) != EOF;) bytes += static_cast<char>(c);
    fclose(file);
    return bytes;
  }
};

std::string dropFile(const char* lineEnd) {
  std::string text;
  for (const char* line :
       {"42", "PATSY", "Pat Caller", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"}) {
    text += std::string(line) + lineEnd;
  }
  return text;
}

// Letters in the ANSI code page (é), outside it (Cyrillic, kana), and beyond the BMP.
constexpr const wchar_t* folderNames[] = {L"nod\u00e9 caf\u00e9", L"\u0443\u0437\u0435\u043b",
                                          L"\u30ce\u30fc\u30c9", L"node \U0001F4F0"};

TEST(DropFileInFolderNamedOutsideAscii, IsFoundMadeCrLfAndItsAnsiFlagRead) {
  for (const wchar_t* name : folderNames) {
    const NodeFolder node(name);
    node.put(L"CHAIN.TXT", dropFile("\n"));
    const fs::path found = launcher::findDropFile(node.path, std::nullopt).path;
    ASSERT_EQ(found, node.path / L"CHAIN.TXT") << found.string();
    EXPECT_NO_THROW(launcher::endLinesInCrLf(found)) << found.string();
    EXPECT_EQ(node.get(L"CHAIN.TXT"), dropFile("\r\n")) << found.string();
    EXPECT_TRUE(launcher::callerHasAnsi(found)) << found.string();
  }
}

TEST(DropFileInFolderNamedOutsideAscii, TheCommandLinesUtf8NamesTheFolder) {
  EXPECT_EQ(launcher::pathOf("C:\\nod\xc3\xa9 caf\xc3\xa9\\\xd1\x83\xd0\xb7\xd0\xb5\xd0\xbb"),
            fs::path(L"C:\\nod\u00e9 caf\u00e9\\\u0443\u0437\u0435\u043b"));
  EXPECT_EQ(launcher::pathOf("\xf0\x9f\x93\xb0"), fs::path(L"\U0001F4F0"));
}

// The CHAIN.TXT the launcher makes carries its mark for a time, so one a terminated launcher
// left is older than the board's next file and never taken for it.
TEST(LaunchersOwnChainTxt, IsMarkedAndNeverTakenForTheBoards) {
  const NodeFolder node(L"n\u00f3de mark");
  node.put(L"DOOR32.SYS", "0\r\n1\r\n2\r\n3\r\n7\r\nPat Caller\r\nPat\r\n8\r\n9\r\n1\r\n");
  {
    launcher::MadeChain made;
    made.write({node.path / L"DOOR32.SYS", launcher::DropFormat::door32}, node.path);
    EXPECT_EQ(fs::last_write_time(node.path / L"CHAIN.TXT"), launcher::launchersMark());
    std::error_code error;
    fs::copy_file(node.path / L"CHAIN.TXT", node.path / L"LEFT.TXT", error);
  }
  EXPECT_EQ(node.get(L"CHAIN.TXT"), "<none>");
  std::error_code error;
  fs::rename(node.path / L"LEFT.TXT", node.path / L"CHAIN.TXT", error);
  fs::last_write_time(node.path / L"CHAIN.TXT", launcher::launchersMark(), error);
  const launcher::BoardDropFile found = launcher::findDropFile(node.path, std::nullopt);
  EXPECT_EQ(found.path.filename(), fs::path(L"DOOR32.SYS"));
}

// A second run in a node folder in use is refused once its wait is over, and the folder is
// free again once the first lets go; no file is left in it.
TEST(NodeLock, OneRunPerNodeFolder) {
  const NodeFolder node(L"n\u00f3de lock");
  bool refused = false;
  {
    const launcher::NodeLock first(node.path, 0);
    std::thread second([&] {
      try {
        const launcher::NodeLock again(node.path / L".", 200);
      } catch (const launcher::Error& error) {
        refused = std::string(error.what()).find("in use") != std::string::npos;
      }
    });
    second.join();
  }
  EXPECT_TRUE(refused);
  bool taken = false;
  std::thread third([&] {
    const launcher::NodeLock free(node.path, 200);
    taken = true;
  });
  third.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(fs::is_empty(node.path));
}

}  // namespace
