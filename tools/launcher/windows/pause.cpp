// The pause behind pause.h. Nothing here blocks past the limit: the socket is waited on with
// select (receiveFromCaller), the board's pipe is looked into (PeekNamedPipe) before it is
// read, as the key threads of the bridge do.
#include "windows/pause.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "session.h"
#include "windows/caller_socket.h"

namespace launcher::windows {
namespace {

constexpr DWORD pipePollMs = 20;
// What follows a key's first byte within this time is the same key (an arrow key's ESC [ A),
// and is not left for the board.
constexpr int restOfKeyMs = 15, restOfKeyReads = 16;

unsigned leftUntil(ULONGLONG until) {
  const ULONGLONG now = GetTickCount64();
  return now < until ? static_cast<unsigned>(until - now) : 0;
}

// What one receive brought: `bytes` -1 when the caller is gone, else how many came (0: none
// within the wait), and how many of them were keys rather than telnet commands.
struct Received {
  int bytes;
  size_t keys;
};

Received receiveKeys(SOCKET caller, TelnetInput& telnet, unsigned waitMs) {
  char buffer[512];
  const int got = receiveFromCaller(caller, buffer, sizeof buffer, static_cast<int>(waitMs));
  if (got <= 0) return {got, 0};
  std::string keys;
  telnet.feed(std::string_view(buffer, static_cast<size_t>(got)), keys);
  return {got, keys.size()};
}

// A blocking pipe takes a short write whole, or fails because the board has gone.
bool writeOut(std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) &&
         written == bytes.size();
}

// The count of bytes waiting in the board's pipe, 0 for none, -1 when the board has closed it.
// Standard input that is no pipe (a file, NUL) is read as it is: it never waits.
int waitingInPipe(HANDLE in) {
  DWORD waiting = 0;
  if (PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) return static_cast<int>(waiting);
  return GetLastError() == ERROR_BROKEN_PIPE ? -1 : 1;
}

// Reads `count` bytes away; false at the end of the input.
bool readFromPipe(HANDLE in, int count) {
  char buffer[512];
  while (count > 0) {
    DWORD got = 0;
    const DWORD size = count < int(sizeof buffer) ? DWORD(count) : sizeof buffer;
    if (!ReadFile(in, buffer, size, &got, nullptr) || got == 0) return false;
    count -= static_cast<int>(got);
  }
  return true;
}

}  // namespace

void pauseOnSocket(SOCKET caller, TelnetInput& telnet, unsigned limitMs) {
  const std::atomic<bool> stays = false;
  if (!sendToCaller(caller, pausePrompt, stays)) return;
  const ULONGLONG until = GetTickCount64() + limitMs;
  Received got = {0, 0};
  do {  // what has arrived already was typed ahead
    got = receiveKeys(caller, telnet, 0);
  } while (got.bytes > 0 && leftUntil(until) > 0);
  while (got.bytes >= 0 && got.keys == 0 && leftUntil(until) > 0) {
    got = receiveKeys(caller, telnet, leftUntil(until));
  }
  for (int i = 0; got.bytes > 0 && i < restOfKeyReads; ++i) {
    got = receiveKeys(caller, telnet, restOfKeyMs);
  }
  if (got.bytes >= 0) sendToCaller(caller, pauseEnd, stays);
}

void pauseOnPipes(unsigned limitMs) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!writeOut(pausePrompt)) return;
  const ULONGLONG until = GetTickCount64() + limitMs;
  const int typedAhead = waitingInPipe(in);
  if (typedAhead < 0 || !readFromPipe(in, typedAhead)) return;
  int waiting = 0;
  while ((waiting = waitingInPipe(in)) == 0 && leftUntil(until) > 0) Sleep(pipePollMs);
  if (waiting < 0 || !readFromPipe(in, waiting)) return;
  for (int i = 0; waiting > 0 && i < restOfKeyReads; ++i) {
    Sleep(restOfKeyMs);
    waiting = waitingInPipe(in);
    if (waiting < 0 || !readFromPipe(in, waiting)) return;
  }
  writeOut(pauseEnd);
}

}  // namespace launcher::windows
