// The machine below DOS, for every real-mode program built on this layer (the door, the
// launcher's DOS half, the DOS tests' own programs): I/O ports (the serial port's UART) and
// far memory (the BIOS data area, another program's segment), each a few instructions inline.
#pragma once

#include <stdint.h>

namespace dos {

[[gnu::always_inline]] inline uint8_t readPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

[[gnu::always_inline]] inline void writePort(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

[[gnu::always_inline]] inline uint8_t farByte(uint16_t segment, uint16_t offset) {
  uint8_t byte;
  asm volatile("pushw %%fs\n\tmovw %w1, %%fs\n\tmovb %%fs:(%2), %0\n\tpopw %%fs"
               : "=q"(byte)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return byte;
}

[[gnu::always_inline]] inline uint16_t farWord(uint16_t segment, uint16_t offset) {
  uint16_t word;
  asm volatile("pushw %%fs\n\tmovw %w1, %%fs\n\tmovw %%fs:(%2), %0\n\tpopw %%fs"
               : "=r"(word)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return word;
}

}  // namespace dos
