// PROBE.COM: a stand-in command interpreter for the DOS tests. Run through COMSPEC it shows
// what the door handed its child; run directly it shows the same facts as the baseline. It
// writes one line to standard output: its command tail byte for byte (count, text and CR),
// the Ctrl-Break setting, the INT 23h and INT 24h vectors and the paragraphs of memory it
// was given, whether its static constructor ran, and whether a key is waiting on standard
// input (a key the door should have taken). "BREAK=ON" or "BREAK=OFF" as the tail first
// sets the break setting. It always exits with code 3, which the door must not pass on.
#include <stdint.h>

#include "platform/dos/command_tail.h"
#include "platform/dos/dos.h"
#include "platform/dos/vectors.h"

namespace {

struct Registers {
  uint32_t ax, bx, cx, dx;
};

[[gnu::noinline]] void callDos(Registers& r) {
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%si\n\tpopw %%es"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "esi", "cc", "memory");
}

char line[256];
uint16_t length = 0;

// Built at start-up by the .init_array walk, before programMain.
struct StartUpMark {
  volatile uint8_t value;
  StartUpMark() : value(1) {}
};
StartUpMark startUpMark;

void put(const char* text) {
  while (*text != '\0') line[length++] = *text++;
}

void putHex(uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    line[length++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
}

}  // namespace

extern "C" [[noreturn]] void programMain() {
  const volatile uint8_t* tail = pspCommandTail;
  if (dos::commandTailIs("BREAK=ON") || dos::commandTailIs("BREAK=OFF")) {
    Registers set = {0x3301, 0, 0, dos::commandTailIs("BREAK=ON") ? 1u : 0u};
    callDos(set);
  }

  put("tail=");
  for (uint16_t i = 0; i < 1 + tail[0] + 1u && i < 128; ++i)
    line[length++] = static_cast<char>(tail[i]);
  Registers breakSetting = {0x3300, 0, 0, 0};
  callDos(breakSetting);
  put((breakSetting.dx & 0xFF) != 0 ? " break=on" : " break=off");
  put(" int23=");
  putHex(dos::getVector(0x23).segment);
  put(":");
  putHex(dos::getVector(0x23).offset);
  put(" int24=");
  putHex(dos::getVector(0x24).segment);
  put(":");
  putHex(dos::getVector(0x24).offset);
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  put(" memory=");
  putHex(static_cast<uint16_t>(pspTop - segment));
  put(startUpMark.value == 1 ? " constructed=yes" : " constructed=no");
  Registers inputStatus = {0x0B00, 0, 0, 0};
  callDos(inputStatus);
  put((inputStatus.ax & 0xFF) != 0 ? " key=yes" : " key=no");
  put("\r\n");

  Registers write = {0x4000, 1, length, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(line))};
  callDos(write);
  Registers exit = {0x4C03, 0, 0, 0};
  callDos(exit);
  __builtin_unreachable();
}
