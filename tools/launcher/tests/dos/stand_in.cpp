// STANDIN.COM: the door as RUMNODE's tests need it, put beside RUMNODE.COM as RUMORAX.COM, and
// a probe of the machine. As the door it copies the CHAIN.TXT it finds to SEEN.TXT, writes the
// memory DOS gave it to MEM.TXT (paragraphs, in hex) and overwrites all of it that it does not
// use itself, so that a RUMNODE that still called into memory it gave up would fail; it writes
// heart-coded text through each console call a door may use (40h to standard output, 02h, 09h),
// and, where KEY.TXT is present, waits for one key (0Ch 07h, as the door's failure prompt does)
// and writes it to GOT.TXT. Run with "WAIT" it waits (at most 30 s) for a byte on COM1, the
// caller's hello, so a batch starts only once the test's caller is there (DOSBox's nullmodem
// raises no carrier for it); with "STATE" it writes the interrupt vector table and COM1's
// settings as hex, to be compared before and after RUMNODE.
#include <stdint.h>

#include "platform/dos/calls.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

namespace {

using dos::callDos;
using dos::low16;
using dos::Registers;

using dos::farWord;
using dos::readPort;
using dos::writePort;

uint16_t ticks() {
  return farWord(0x40, 0x6C);
}

void write(uint16_t handle, const char* bytes, uint16_t size) {
  Registers r = {0x4000, handle, size, low16(bytes)};
  callDos(r);
}

char text[2200];
uint16_t used = 0;

void putHex(uint8_t byte) {
  text[used++] = "0123456789ABCDEF"[byte >> 4];
  text[used++] = "0123456789ABCDEF"[byte & 15];
}

int create(const char* name) {
  Registers r = {0x3C00, 0, 0, low16(name)};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}

void writeFile(const char* name, const char* bytes, uint16_t size) {
  const int handle = create(name);
  if (handle < 0) return;
  write(static_cast<uint16_t>(handle), bytes, size);
  Registers close = {0x3E00, static_cast<uint16_t>(handle), 0, 0};
  callDos(close);
}

void state() {
  for (uint16_t i = 0; i < 1024; ++i) putHex(dos::farByte(0, i));
  const uint8_t lcr = readPort(0x3FB);
  text[used++] = ' ';
  for (uint16_t port = 0x3F9; port <= 0x3FC; ++port) putHex(readPort(port));
  writePort(0x3FB, static_cast<uint8_t>(lcr | 0x80));
  putHex(readPort(0x3F8));
  putHex(readPort(0x3F9));
  writePort(0x3FB, lcr);
  text[used++] = '\r';
  text[used++] = '\n';
  write(1, text, used);
}

void door() {
  Registers open = {0x3D00, 0, 0, low16("CHAIN.TXT")};
  if (!callDos(open)) {
    Registers read = {0x3F00, open.ax & 0xFFFF, sizeof text, low16(text)};
    callDos(read);
    writeFile("SEEN.TXT", text, static_cast<uint16_t>(read.ax));
    Registers close = {0x3E00, open.ax & 0xFFFF, 0, 0};
    callDos(close);
  }
  // DOS gives a .COM the largest block there is: what a door and its interpreter have. Its
  // free part is overwritten, so that a launcher's memory given up to the door is really gone
  // before the launcher runs again.
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  const uint16_t held = static_cast<uint16_t>(pspTop - segment);
  for (char* at = _end; at < reinterpret_cast<char*>(0xF000); ++at) *at = '\xCC';
  used = 0;
  putHex(static_cast<uint8_t>(held >> 8));
  putHex(static_cast<uint8_t>(held));
  writeFile("MEM.TXT", text, used);

  const char page[] =
      "\x03"
      "1Stand-in \x03"
      "2door\r\n";
  write(1, page, sizeof page - 1);
  Registers one = {0x0200, 0, 0, '!'};
  callDos(one);
  Registers line = {0x0900, 0, 0,
                    low16("\x03"
                          "3nine\r\n$")};
  callDos(line);
  Registers key = {0x3D00, 0, 0, low16("KEY.TXT")};
  if (callDos(key)) return;
  const char prompt[] = "\r\nHit any key to return to system";
  write(1, prompt, sizeof prompt - 1);
  Registers wait = {0x0C07, 0, 0, 0};
  callDos(wait);
  const char got = static_cast<char>(wait.ax);
  writeFile("GOT.TXT", &got, 1);
}

}  // namespace

extern "C" [[noreturn]] void programMain() {
  if (dos::commandTailIs("WAIT")) {
    const uint16_t start = ticks();
    while ((readPort(0x3FD) & 0x01) == 0 && static_cast<uint16_t>(ticks() - start) < 546) {
    }
    readPort(0x3F8);
  } else if (dos::commandTailIs("STATE")) {
    state();
  } else {
    door();
  }
  Registers exit = {0x4C00, 0, 0, 0};
  callDos(exit);
  __builtin_unreachable();
}
