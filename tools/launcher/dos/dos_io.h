// The DOS calls the launcher's DOS half makes beyond the door's platform layer: files by
// handle, the directory search, the current drive and directory, handles duplicated, the
// program segment, far memory (the environment, the caller's buffers, the BIOS data area) and
// the BIOS keyboard. The calls are out of line in dos_io.cpp, in the resident part, so that
// the set-up part and the resident part share one copy that stays while the door runs; the
// far-memory reads are inline, a few bytes each.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/calls.h"
#include "platform/dos/machine.h"

namespace node {

using dos::callDos;
using dos::low16;
using dos::Registers;

using dos::farByte;

uint16_t farWord(uint16_t segment, uint16_t offset);

// The BIOS tick count (about 18.2 a second), for waits with a limit.
inline uint16_t biosTicks() {
  return farWord(0x40, 0x6C);
}

// INT 21h with AX, BX, CX and DX: AX after it, or -1 where DOS set the carry flag.
int dosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

// -1 on failure, else the handle.
inline int openFile(const char* name, uint8_t mode) {
  return dosCall(static_cast<uint16_t>(0x3D00u | mode), 0, 0, low16(name));
}
inline int createFile(const char* name) {
  return dosCall(0x3C00, 0, 0, low16(name));
}
// The bytes read or written, -1 on failure.
inline int readFile(int handle, char* buffer, uint16_t size) {
  return dosCall(0x3F00, static_cast<uint16_t>(handle), size, low16(buffer));
}
inline int writeFile(int handle, const char* bytes, uint16_t size) {
  return dosCall(0x4000, static_cast<uint16_t>(handle), size, low16(bytes));
}
inline void closeFile(int handle) {
  dosCall(0x3E00, static_cast<uint16_t>(handle), 0, 0);
}
// The new position from `whence` (0 start, 1 here, 2 end).
uint32_t seekFile(int handle, uint32_t offset, uint8_t whence);
inline void setFileTime(int handle, uint16_t time, uint16_t date) {
  dosCall(0x5701, static_cast<uint16_t>(handle), time, date);
}
inline void removeFile(const char* name) {
  dosCall(0x4100, 0, 0, low16(name));
}
// -1 on failure, else the new handle.
inline int duplicate(int handle) {
  return dosCall(0x4500, static_cast<uint16_t>(handle), 0, 0);
}
inline void duplicateOnto(int handle, int onto) {
  dosCall(0x4600, static_cast<uint16_t>(handle), static_cast<uint16_t>(onto), 0);
}

inline uint8_t currentDrive() {
  return static_cast<uint8_t>(dosCall(0x1900, 0, 0, 0));
}
inline void selectDrive(uint8_t drive) {
  dosCall(0x0E00, 0, 0, drive);
}
inline bool changeDirectory(const char* path) {
  return dosCall(0x3B00, 0, 0, low16(path)) >= 0;
}

uint16_t currentPsp();
inline void setPsp(uint16_t segment) {
  dosCall(0x5000, segment, 0, 0);
}

inline uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace node
