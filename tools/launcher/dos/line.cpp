// The caller's line on DOS. A board that talks through a FOSSIL driver (INT 14h, revision 5)
// leaves it loaded while the door runs, and the FOSSIL then owns the port: the page goes out in
// its block writes, keys come from its block reads, and its status says whether the carrier
// is still there. Without one, the UART of the port (8250 or 16550, at the address the BIOS
// lists, else the usual one) is driven directly by polling, its interrupts held off meanwhile
// so that the board's suspended handler takes no byte; its line settings are the board's and
// stay untouched. A port whose carrier was never up (a cable without it, a local test) is
// taken to have none to lose, so the page is still sent and a key still awaited.
#include "dos_io.h"
#include "node.h"

namespace node {
namespace {

constexpr uint16_t fossilSignature = 0x1954;
constexpr uint16_t usualPorts[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// UART registers from the base, and the bits used.
constexpr uint16_t interruptEnable = 1, lineStatus = 5, modemStatus = 6;
constexpr uint8_t dataReady = 0x01, holdingEmpty = 0x20, carrierDetect = 0x80;

bool fossil = false;
uint16_t port = 0;  // the FOSSIL's port number (COM1 is 0), or the UART's base address
uint8_t foundInterrupts = 0;
bool carrierSeen = false;

uint8_t in(uint16_t address) {
  return dos::readPort(address);
}
void out(uint16_t address, uint8_t value) {
  dos::writePort(address, value);
}

// INT 14h with AX, CX and DX, ES:DI the buffer; AX after it.
uint16_t callFossil(uint16_t ax, uint16_t cx, const void* buffer = nullptr) {
  uint32_t a = ax, c = cx, d = port, di = low16(buffer), b = 0;
  asm volatile("int $0x14" : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+D"(di) : : "cc", "memory");
  return static_cast<uint16_t>(a);
}

// A FOSSIL puts its signature 6 bytes into its INT 14h handler.
NODE_SET_UP bool fossilLoaded() {
  const uint16_t offset = farWord(0, 0x14 * 4), segment = farWord(0, 0x14 * 4 + 2);
  return farWord(segment, offset + 6) == fossilSignature;
}

bool carrierNow() {
  if (fossil) return (callFossil(0x0300, 0) & carrierDetect) != 0;
  return (in(port + modemStatus) & carrierDetect) != 0;
}

}  // namespace

NODE_SET_UP bool openLine(int com) {
  port = static_cast<uint16_t>(com - 1);
  fossil = fossilLoaded() && callFossil(0x0400, 0) == fossilSignature;
  if (!fossil) {
    port = farWord(0x40, static_cast<uint16_t>(2 * (com - 1)));
    if (port == 0) port = usualPorts[com - 1];
    if (in(port + lineStatus) == 0xFF) return false;  // nothing answers there
    foundInterrupts = in(port + interruptEnable);
    out(port + interruptEnable, 0);
  }
  carrierSeen = carrierNow();
  return true;
}

bool lineCarrier() {
  return !carrierSeen || carrierNow();
}

// Nothing waits for a caller who has gone: once the carrier drops, the rest is not sent.
void lineWrite(const char* bytes, uint16_t size) {
  while (size > 0 && lineCarrier()) {
    if (fossil) {
      const uint16_t sent = callFossil(0x1900, size, bytes);
      bytes += sent;
      size = static_cast<uint16_t>(size - sent);
      continue;
    }
    if ((in(port + lineStatus) & holdingEmpty) == 0) continue;
    out(port, static_cast<uint8_t>(*bytes++));
    --size;
  }
}

int lineRead() {
  if (fossil) {
    char byte;
    return callFossil(0x1800, 1, &byte) == 1 ? static_cast<uint8_t>(byte) : -1;
  }
  if ((in(port + lineStatus) & dataReady) == 0) return -1;
  return in(port);
}

void closeLine() {
  if (fossil) {
    if (lineCarrier()) callFossil(0x0800, 0);  // waits until the output buffer is sent
    callFossil(0x0500, 0);
  } else {
    while (lineCarrier() && (in(port + lineStatus) & 0x40) == 0) {
    }
    out(port + interruptEnable, foundInterrupts);
  }
}

}  // namespace node
