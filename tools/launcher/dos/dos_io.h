// The DOS calls the launcher's DOS half makes beyond the door's platform layer: files by
// handle, the directory search, the current drive and directory, handles duplicated, the
// program segment, far memory (the environment, the caller's buffers, the BIOS data area) and
// the BIOS keyboard. Inline and small, over the shared INT 21h call (platform/dos/calls.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/calls.h"

namespace node {

using dos::callDos;
using dos::low16;
using dos::Registers;

inline uint8_t farByte(uint16_t segment, uint16_t offset) {
  uint8_t byte;
  asm volatile("pushw %%fs\n\tmovw %w1, %%fs\n\tmovb %%fs:(%2), %0\n\tpopw %%fs"
               : "=q"(byte)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return byte;
}

inline uint16_t farWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(farByte(segment, offset) | farByte(segment, offset + 1) << 8);
}

// The BIOS tick count (about 18.2 a second), for waits with a limit.
inline uint16_t biosTicks() {
  return farWord(0x40, 0x6C);
}

// -1 on failure, else the handle.
inline int openFile(const char* name, uint8_t mode) {
  Registers r = {0x3D00u | mode, 0, 0, low16(name)};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}
inline int createFile(const char* name) {
  Registers r = {0x3C00, 0, 0, low16(name)};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}
// The bytes read or written, -1 on failure.
inline int readFile(int handle, char* buffer, uint16_t size) {
  Registers r = {0x3F00, static_cast<uint16_t>(handle), size, low16(buffer)};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}
inline int writeFile(int handle, const char* bytes, uint16_t size) {
  Registers r = {0x4000, static_cast<uint16_t>(handle), size, low16(bytes)};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}
inline void closeFile(int handle) {
  Registers r = {0x3E00, static_cast<uint16_t>(handle), 0, 0};
  callDos(r);
}
// The new position from `whence` (0 start, 1 here, 2 end).
inline uint32_t seekFile(int handle, uint32_t offset, uint8_t whence) {
  Registers r = {0x4200u | whence, static_cast<uint16_t>(handle), offset >> 16, offset & 0xFFFF};
  callDos(r);
  return (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
}
inline void setFileTime(int handle, uint16_t time, uint16_t date) {
  Registers r = {0x5701, static_cast<uint16_t>(handle), time, date};
  callDos(r);
}
inline void removeFile(const char* name) {
  Registers r = {0x4100, 0, 0, low16(name)};
  callDos(r);
}

inline uint16_t currentPsp() {
  Registers r = {0x6200, 0, 0, 0};
  callDos(r);
  return static_cast<uint16_t>(r.bx);
}
inline void setPsp(uint16_t segment) {
  Registers r = {0x5000, segment, 0, 0};
  callDos(r);
}

inline uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace node
