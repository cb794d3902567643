// The console while the door runs. DOS gives a parent no say over where its child's console
// goes, so RUMNODE puts itself in front of DOS: INT 21h's console calls and INT 29h (DOS's own
// fast console output) are served here, to and from the caller's line. What is written to a
// handle that is the console (or the file standing in for it, below) goes through the heart
// rule to the caller; the key calls the door waits with read the caller's line and the local
// keyboard, and a dropped carrier answers them with a CR, so no wait outlives the caller.
// Every other call goes on to DOS as it came. A command interpreter built into the emulator
// (DOSBox's own COMMAND.COM) writes its TYPE output without any interrupt, straight to the
// file behind standard output: that file is the capture file, and what it gains is sent on at
// the next call the door makes to DOS and when the door ends, so the order stays the door's.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"
#include "platform/dos/vectors.h"

namespace {

// The registers of the call as the hook's entry (hooks.cpp) saved them.
struct Frame {
  uint16_t es, ds;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
};

}  // namespace

extern "C" {
uint8_t hookCarry;  // the carry flag the served call returns with
dos::FarPointer oldDos, oldFastConsole;
void dosHook();
void fastConsoleHook();
void takeHookStack();
bool onDos(Frame* frame);
void onFastConsole(Frame* frame);
}

namespace node {
namespace {

common::HeartStep hearts(common::HeartMode::strip);
int capture = -1;
uint8_t captureEntry = 0xFF;  // the capture file's entry in DOS's open-file table
uint32_t captureSent = 0;
bool keyAwaited = false;
int pendingScanCode = -1;  // an extended local key is two reads: 0, then its scan code

// The entry in DOS's file table behind a handle of the current process.
uint8_t fileEntryOf(uint16_t psp, uint16_t handle) {
  const uint16_t offset = farWord(psp, 0x34), segment = farWord(psp, 0x36);
  return handle < farWord(psp, 0x32) ? farByte(segment, offset + handle) : 0xFF;
}

bool isConsole(uint16_t handle) {
  if (capture >= 0 && fileEntryOf(currentPsp(), handle) == captureEntry) return true;
  Registers r = {0x4400, handle, 0, 0};
  constexpr uint16_t device = 0x80, consoleIn = 0x01, consoleOut = 0x02;
  return !callDos(r) && (r.dx & device) != 0 && (r.dx & (consoleIn | consoleOut)) != 0;
}

// What the file behind standard output gained since the last look, sent on; the handle is
// RUMNODE's own, so its process is made the current one meanwhile.
void sendCaptured() {
  if (capture < 0) return;
  const uint16_t current = currentPsp(), own = codeSegment();
  if (current != own) setPsp(own);
  const uint32_t end = seekFile(capture, 0, 1);
  if (end > captureSent) {
    seekFile(capture, captureSent, 0);
    char block[64];
    for (int got; captureSent < end && (got = readFile(capture, block, sizeof block)) > 0;) {
      toCaller(block, static_cast<uint16_t>(got));
      captureSent += static_cast<uint32_t>(got);
    }
  }
  if (current != own) setPsp(current);
}

bool localKeyWaiting() {
  uint32_t ax = 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
  return !none;
}

uint16_t localKey() {
  uint32_t ax = 0;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return static_cast<uint16_t>(ax);
}

int keyNow() {
  if (pendingScanCode >= 0) {
    const int scan = pendingScanCode;
    pendingScanCode = -1;
    return scan;
  }
  const int byte = lineRead();
  if (byte >= 0) return byte;
  if (!localKeyWaiting()) return -1;
  const uint16_t key = localKey();
  if ((key & 0xFF) == 0 || (key & 0xFF) == 0xE0) {
    pendingScanCode = key >> 8;
    return 0;
  }
  return key & 0xFF;
}

// The door's key wait: no limit of its own, but it ends when the caller hangs up.
uint8_t doorKey() {
  keyAwaited = true;
  for (;;) {
    const int key = keyNow();
    if (key >= 0) return static_cast<uint8_t>(key);
    if (!lineCarrier()) return '\r';
  }
}

void callerBytesAt(uint16_t segment, uint16_t offset, uint16_t size) {
  char block[64];
  while (size > 0) {
    uint16_t part = 0;
    for (; part < size && part < sizeof block; ++part)
      block[part] = farByte(segment, offset + part);
    toCaller(block, part);
    offset = static_cast<uint16_t>(offset + part);
    size = static_cast<uint16_t>(size - part);
  }
}

void setLow8(uint32_t& reg, uint8_t value) {
  reg = (reg & ~0xFFu) | value;
}

bool serveKey(Frame& f, uint8_t function) {
  if (function == 0x01 || function == 0x07 || function == 0x08) {
    const char key = static_cast<char>(doorKey());
    if (function == 0x01) toCaller(&key, 1);
    setLow8(f.eax, static_cast<uint8_t>(key));
    return true;
  }
  return false;
}

bool serve(Frame& f) {
  const uint8_t function = static_cast<uint8_t>(f.eax >> 8), dl = static_cast<uint8_t>(f.edx);
  const char byte = static_cast<char>(dl);
  switch (function) {
    case 0x02:
    case 0x06:
      if (function == 0x06 && dl == 0xFF) return false;  // input, from the local keyboard
      toCaller(&byte, 1);
      setLow8(f.eax, dl);
      return true;
    case 0x09: {
      uint16_t offset = static_cast<uint16_t>(f.edx);
      uint16_t size = 0;
      while (farByte(f.ds, static_cast<uint16_t>(offset + size)) != '$') ++size;
      callerBytesAt(f.ds, offset, size);
      setLow8(f.eax, '$');
      return true;
    }
    case 0x40:
      if (!isConsole(static_cast<uint16_t>(f.ebx))) return false;
      callerBytesAt(f.ds, static_cast<uint16_t>(f.edx), static_cast<uint16_t>(f.ecx));
      f.eax = (f.eax & 0xFFFF0000u) | (f.ecx & 0xFFFF);
      return true;
    case 0x44:  // the capture file answers as the console does, so the door waits for keys
      if ((f.eax & 0xFF) != 0 || capture < 0 ||
          fileEntryOf(currentPsp(), static_cast<uint16_t>(f.ebx)) != captureEntry) {
        return false;
      }
      f.edx = (f.edx & 0xFFFF0000u) | 0x80D3;
      f.eax = (f.eax & 0xFFFF0000u) | 0x80D3;
      return true;
    case 0x0B:
      setLow8(f.eax, pendingScanCode >= 0 || localKeyWaiting() ? 0xFF : 0);
      return true;
    case 0x0C:
      discardTypedAhead();
      return serveKey(f, static_cast<uint8_t>(f.eax));
    default:
      return serveKey(f, function);
  }
}

char sending[64];
uint16_t sendingUsed = 0;

void sendOn() {
  lineWrite(sending, sendingUsed);
  sendingUsed = 0;
}

}  // namespace

NODE_SET_UP void takeConsole(common::HeartMode mode, int captureHandle) {
  hearts = common::HeartStep(mode);
  capture = captureHandle;
  if (capture >= 0) captureEntry = fileEntryOf(codeSegment(), static_cast<uint16_t>(capture));
  takeHookStack();
  oldDos = dos::getVector(0x21);
  oldFastConsole = dos::getVector(0x29);
  dos::setVector(0x21, {low16(reinterpret_cast<const void*>(&dosHook)), codeSegment()});
  dos::setVector(0x29, {low16(reinterpret_cast<const void*>(&fastConsoleHook)), codeSegment()});
}

void giveConsoleBack() {
  sendCaptured();
  dos::setVector(0x29, oldFastConsole);
  dos::setVector(0x21, oldDos);
}

void toCaller(const char* bytes, uint16_t size) {
  for (; size > 0; --size) {
    if (sendingUsed + common::longestSequence > static_cast<int>(sizeof sending)) sendOn();
    sendingUsed = static_cast<uint16_t>(sendingUsed + hearts.feed(*bytes++, sending + sendingUsed));
  }
  sendOn();
}

void plainToCaller(const char* text) {
  uint16_t size = 0;
  while (text[size] != '\0') ++size;
  lineWrite(text, size);
}

void endOfDoorOutput() {
  sendingUsed = static_cast<uint16_t>(hearts.finish(sending));
  sendOn();
}

bool doorWaitedForKey() {
  return keyAwaited;
}

void discardTypedAhead() {
  pendingScanCode = -1;
  while (lineRead() >= 0) {
  }
  while (localKeyWaiting()) localKey();
}

int waitForKey(uint16_t ticks) {
  const uint16_t start = biosTicks();
  while (lineCarrier() && static_cast<uint16_t>(biosTicks() - start) < ticks) {
    const int key = keyNow();
    if (key >= 0) {
      if (key == 0) keyNow();  // an extended key's scan code too
      return key;
    }
  }
  return -1;
}

}  // namespace node

extern "C" bool onDos(Frame* frame) {
  node::sendCaptured();
  hookCarry = 0;
  return node::serve(*frame);
}

extern "C" void onFastConsole(Frame* frame) {
  node::sendCaptured();
  const char byte = static_cast<char>(frame->eax);
  node::toCaller(&byte, 1);
}
