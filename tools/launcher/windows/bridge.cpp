// Each bridge is two threads: this one reads the door's output until it closes, which is
// what ends the run, and a second one carries the caller's keys in. The key thread only waits
// for input it can see (select, PeekNamedPipe) and reads what is there, so it never takes a
// key meant for the board after the door is done, and it can be told to stop.
//
// The file's divisions, in order:
//   shared state         the hang-up flag both threads watch, whole writes
//   key threads          from the caller's socket, from the board's pipe
//   the output pump      the door's output through the heart filter to one destination
//   the two bridges      bridgeSocket and bridgePipes (bridge.h)
#include "windows/bridge.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "telnet.h"
#include "windows/caller_socket.h"
#include "windows/pause.h"

namespace launcher::windows {
namespace {

constexpr DWORD keyPollMs = 20;

struct Shared {
  DoorProcess& door;
  std::atomic<bool> gone = false;      // the caller hung up
  std::atomic<bool> finished = false;  // the door's output has ended
  SOCKET caller = INVALID_SOCKET;
  TelnetInput telnet = {};  // the caller's telnet state, kept for the pause after the door
};

void hangUp(Shared& shared) {
  shared.gone = true;
  shared.door.killTree();
}

bool writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

DWORD WINAPI socketKeys(void* context) {
  auto& shared = *static_cast<Shared*>(context);
  char buffer[512];
  std::string keys;
  while (!shared.finished && !shared.gone) {
    const int got = receiveFromCaller(shared.caller, buffer, sizeof buffer, keyPollMs);
    if (got < 0) {
      hangUp(shared);
    } else if (got > 0) {
      keys.clear();
      shared.telnet.feed(std::string_view(buffer, static_cast<size_t>(got)), keys);
      writeAll(shared.door.input(), keys);  // a door that stopped reading loses nothing else
    }
  }
  return 0;
}

// The board's pipe as standard input: read what has arrived. Anything else (a file, NUL) is
// read as it comes until its end.
DWORD WINAPI pipeKeys(void* context) {
  auto& shared = *static_cast<Shared*>(context);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[512];
  while (!shared.finished && !shared.gone) {
    DWORD waiting = 0, got = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (waiting == 0) {
        Sleep(keyPollMs);
        continue;
      }
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
      break;
    }
    if (!ReadFile(in, buffer, waiting > 0 && waiting < sizeof buffer ? waiting : sizeof buffer,
                  &got, nullptr) ||
        got == 0) {
      break;
    }
    writeAll(shared.door.input(), std::string_view(buffer, got));
  }
  shared.door.closeInput();
  return 0;
}

// Reads the door's output to its end, handing each piece, filtered, to `deliver`; a delivery
// that fails is a hang-up.
template <typename Deliver>
void pumpOutput(Shared& shared, common::HeartFilter& filter, Deliver deliver) {
  char buffer[4096];
  std::string filtered;
  DWORD got = 0;
  while (ReadFile(shared.door.output(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    filtered.clear();
    filter.feed(std::string_view(buffer, got), filtered);
    if (!shared.gone && !deliver(filtered)) hangUp(shared);
  }
  filtered.clear();
  filter.finish(filtered);
  if (!shared.gone && !deliver(filtered)) hangUp(shared);
  shared.finished = true;
}

void runWithKeys(Shared& shared, LPTHREAD_START_ROUTINE keys, auto&& pump) {
  const HANDLE thread = CreateThread(nullptr, 0, keys, &shared, 0, nullptr);
  pump();
  if (thread != nullptr) {
    WaitForSingleObject(thread, 2000);
    CloseHandle(thread);
  }
  shared.door.waitForExit(shared.gone ? 2000 : 10000);
}

}  // namespace

void bridgeSocket(DoorProcess& door, SOCKET caller, common::HeartFilter& filter,
                  std::optional<unsigned> pauseLimitMs) {
  Shared shared{door};
  shared.caller = caller;
  runWithKeys(shared, socketKeys, [&] {
    std::string escaped;
    pumpOutput(shared, filter, [&](std::string_view bytes) {
      escaped.clear();
      escapeTelnetOutput(bytes, escaped);
      return sendToCaller(caller, escaped, shared.gone);
    });
  });
  if (pauseLimitMs && !shared.gone) pauseOnSocket(caller, shared.telnet, *pauseLimitMs);
}

void bridgePipes(DoorProcess& door, common::HeartFilter& filter, unsigned lingerMs,
                 std::optional<unsigned> pauseLimitMs) {
  Shared shared{door};
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  runWithKeys(shared, pipeKeys, [&] {
    pumpOutput(shared, filter, [&](std::string_view bytes) { return writeAll(out, bytes); });
  });
  if (pauseLimitMs && !shared.gone) pauseOnPipes(*pauseLimitMs);
  if (!shared.gone) Sleep(lingerMs);
}

}  // namespace launcher::windows
