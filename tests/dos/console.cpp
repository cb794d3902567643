// CONSOLE.COM: the DOS tests' hands at DOSBox's console, for the cases that need the console
// itself rather than redirected files. DOSBox's COM1 is a TCP connection to the test, and this
// program is how the batch and the test meet on it. "FAST" sets COM1 to 115,200 baud, so that
// a page sent there takes milliseconds rather than the second it takes at DOSBox's 9,600.
// "WAIT" sends ENQ and waits for a byte from the test: "?" is answered with the number of keys
// in the BIOS keyboard buffer, as a digit (the test types keys ahead while the batch waits
// here, and checks that they arrived before the door starts); any other byte ends the wait.
// "SCREEN" writes the 80 by 25 text screen's cells (character, attribute) to standard output,
// so what a key wait left on the console can be read after the door has gone.
#include <stdint.h>

#include "platform/dos/command_tail.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace {

constexpr uint16_t com1 = 0x3F8, lineControl = com1 + 3, lineStatus = com1 + 5;
constexpr uint8_t dataReady = 0x01, transmitterEmpty = 0x20;

using dos::farWord;
using dos::readPort;
using dos::writePort;

void send(uint8_t byte) {
  while ((readPort(lineStatus) & transmitterEmpty) == 0) {
  }
  writePort(com1, byte);
}

uint8_t receive() {
  while ((readPort(lineStatus) & dataReady) == 0) {
  }
  return readPort(com1);
}

// The BIOS keeps its 16-key ring buffer's head and tail at 0040:001A and 0040:001C.
uint8_t keysWaiting() {
  uint16_t head = farWord(0x40, 0x1A), tail = farWord(0x40, 0x1C);
  return static_cast<uint8_t>(((tail - head) & 0x1F) / 2);
}

// INT 21h 40h with DS at the colour text screen: 4,000 bytes from B800:0000 to handle 1.
void writeScreen() {
  asm volatile(
      "pushw %%ds\n\tmovw $0xB800, %%dx\n\tmovw %%dx, %%ds\n\txorw %%dx, %%dx\n\t"
      "int $0x21\n\tpopw %%ds"
      :
      : "a"(0x4000), "b"(1), "c"(80 * 25 * 2)
      : "edx", "cc", "memory");
}

[[noreturn]] void exitWith(uint8_t code) {
  asm volatile("int $0x21" : : "a"(0x4C00 | code));
  __builtin_unreachable();
}

}  // namespace

extern "C" [[noreturn]] void programMain() {
  if (dos::commandTailIs("FAST")) {
    constexpr uint8_t divisorLatch = 0x80, eightBitsNoParity = 0x03;
    writePort(lineControl, divisorLatch | eightBitsNoParity);
    writePort(com1, 1);  // 115,200 / 1
    writePort(com1 + 1, 0);
    writePort(lineControl, eightBitsNoParity);
  } else if (dos::commandTailIs("WAIT")) {
    constexpr uint8_t enq = 0x05;
    send(enq);
    for (uint8_t byte = receive(); byte == '?'; byte = receive()) send('0' + keysWaiting());
  } else if (dos::commandTailIs("SCREEN")) {
    writeScreen();
  } else {
    exitWith(1);
  }
  exitWith(0);
}
