// INT 21h from C++ with the four registers most DOS calls take, for every program built on
// this layer: the door's services (platform_dos.cpp) and the launcher's DOS half
// (tools/launcher/dos/). The programs are tiny-model .COMs, so a near pointer is DS:DX as it is.
#pragma once

#include <stdint.h>

namespace dos {

struct Registers {
  uint32_t ax, bx, cx, dx;
};

// INT 21h with AX, BX, CX and DX; true when DOS set the carry flag.
[[gnu::noinline]] inline bool callDos(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
               :
               : "memory");
  return carry;
}

inline uint16_t low16(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace dos
