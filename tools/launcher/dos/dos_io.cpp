// The DOS calls of dos_io.h that take more than a line, kept out of line in the resident part
// so that the set-up part and the run around the door share them.
#include "dos_io.h"

namespace node {

uint16_t farWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(farByte(segment, offset) | farByte(segment, offset + 1) << 8);
}

int dosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Registers r = {ax, bx, cx, dx};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}

uint32_t seekFile(int handle, uint32_t offset, uint8_t whence) {
  Registers r = {0x4200u | whence, static_cast<uint16_t>(handle), offset >> 16, offset & 0xFFFF};
  callDos(r);
  return (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
}

uint16_t currentPsp() {
  Registers r = {0x6200, 0, 0, 0};
  callDos(r);
  return static_cast<uint16_t>(r.bx);
}

}  // namespace node
