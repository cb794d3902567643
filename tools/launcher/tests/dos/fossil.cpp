// TESTFOS.COM: a FOSSIL driver of the DOS node tests' own, so that RUMNODE's FOSSIL path runs
// under DOSBox, which has none. Written from the revision 5 function list: its INT 14h
// handler carries the signature 1954h at offset 6 and its highest function at offset 8, and it
// serves 00h to 0Bh, the block read and write (18h, 19h) and the driver's information (1Bh) on
// COM1's UART by polling, with a one-byte receive buffer. It counts the calls to each function,
// so a test can show the FOSSIL was used: "TESTFOS COUNT" writes the resident copy's counts of
// the functions RUMNODE calls to standard output. DOSBox's nullmodem never raises the carrier,
// so this driver reports it up until the caller sends the byte 04h (EOT), which it takes as the
// hang-up and never delivers; initialising (04h) raises it again for the next run. Run without
// arguments it stays resident and takes INT 14h; it is never unloaded (the batch ends DOSBox).
#include <stdint.h>

#include "platform/dos/calls.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

extern "C" {
uint16_t fossilCounts[32];  // calls of each function, 00h to 1Fh
uint8_t pending, havePending, carrierLost;
const char fossilName[] = "Rumorax tests' FOSSIL";
// 1Bh's answer: its size, revision 5, driver revision 1, the name (its segment filled in
// when installed), buffers of one byte (in and out, size and free), an 80 by 25 screen, and
// 9,600 baud 8N1 in the bits of function 00h.
uint8_t fossilInfo[19] = {19, 0, 5, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 80, 25, 0xE3};
void fossilEntry();
}

asm(R"(
    .pushsection .text.fossil,"ax",@progbits
    .code16
    .set uartData, 0x3F8
    .set uartLineStatus, 0x3FD
    .set hangUpByte, 0x04

    .globl fossilEntry
fossilEntry:
    .byte 0xEB, fossilStart - fossilEntry - 2
    .byte 0, 0, 0, 0
    .word 0x1954
    .byte 0x1B
fossilStart:
    sti
    cld
    pushw %bx
    movzbw %ah, %bx
    cmpw $0x1F, %bx
    ja 1f
    shlw $1, %bx
    incw %cs:fossilCounts(%bx)
1:  popw %bx
    cmpb $0x00, %ah
    je status
    cmpb $0x01, %ah
    je sendWaiting
    cmpb $0x02, %ah
    je receiveWaiting
    cmpb $0x03, %ah
    je status
    cmpb $0x04, %ah
    je initialise
    cmpb $0x08, %ah
    je flush
    cmpb $0x0A, %ah
    je purgeInput
    cmpb $0x0B, %ah
    je sendNoWait
    cmpb $0x18, %ah
    je readBlock
    cmpb $0x19, %ah
    je writeBlock
    cmpb $0x1B, %ah
    je driverInfo
    iret

# A byte the caller sent, into the buffer when it is empty; the hang-up byte drops the carrier.
poll:
    cmpb $0, %cs:havePending
    jne 2f
    pushw %ax
    pushw %dx
    movw $uartLineStatus, %dx
    inb %dx, %al
    testb $1, %al
    jz 1f
    movw $uartData, %dx
    inb %dx, %al
    cmpb $hangUpByte, %al
    je 3f
    movb %al, %cs:pending
    movb $1, %cs:havePending
    jmp 1f
3:  movb $1, %cs:carrierLost
1:  popw %dx
    popw %ax
2:  ret

# AL to the UART once it can take it.
sendByte:
    pushw %dx
    pushw %ax
    movw $uartLineStatus, %dx
1:  inb %dx, %al
    testb $0x20, %al
    jz 1b
    popw %ax
    movw $uartData, %dx
    outb %al, %dx
    popw %dx
    ret

# AH: data ready (the buffer), the UART's transmitter bits; AL: bit 3 always, 80h the carrier.
status:
    call poll
    pushw %dx
    movw $uartLineStatus, %dx
    inb %dx, %al
    popw %dx
    andb $0x60, %al
    orb %cs:havePending, %al
    movb %al, %ah
    movb $0x08, %al
    cmpb $0, %cs:carrierLost
    jne 1f
    orb $0x80, %al
1:  iret

sendWaiting:
    call sendByte
    jmp status

# The next byte; AH 80h (a time-out) once the carrier is gone.
receiveWaiting:
1:  call poll
    cmpb $0, %cs:carrierLost
    jne 2f
    cmpb $0, %cs:havePending
    je 1b
    movb $0, %cs:havePending
    movb %cs:pending, %al
    movb $0, %ah
    iret
2:  movw $0x8000, %ax
    iret

initialise:
    movb $0, %cs:carrierLost
    movb $0, %cs:havePending
    movw $0x1954, %ax
    movw $0x051B, %bx
    iret

flush:
    pushw %dx
    pushw %ax
    movw $uartLineStatus, %dx
1:  inb %dx, %al
    testb $0x40, %al
    jz 1b
    popw %ax
    popw %dx
    iret

purgeInput:
    movb $0, %cs:havePending
    iret

sendNoWait:
    pushw %dx
    pushw %ax
    movw $uartLineStatus, %dx
    inb %dx, %al
    testb $0x20, %al
    popw %ax
    jz 1f
    movw $uartData, %dx
    outb %al, %dx
    popw %dx
    movw $1, %ax
    iret
1:  popw %dx
    xorw %ax, %ax
    iret

# Up to CX bytes to ES:DI, as many as have come; AX the count.
readBlock:
    pushw %bx
    xorw %bx, %bx
1:  cmpw %cx, %bx
    jae 2f
    call poll
    cmpb $0, %cs:havePending
    je 2f
    movb %cs:pending, %al
    movb $0, %cs:havePending
    movb %al, %es:(%bx,%di)
    incw %bx
    jmp 1b
2:  movw %bx, %ax
    popw %bx
    iret

# CX bytes from ES:DI, each as the UART takes it; AX the count.
writeBlock:
    pushw %bx
    xorw %bx, %bx
1:  cmpw %cx, %bx
    jae 2f
    movb %es:(%bx,%di), %al
    call sendByte
    incw %bx
    jmp 1b
2:  movw %bx, %ax
    popw %bx
    iret

# Up to CX bytes of the information to ES:DI; AX the count.
driverInfo:
    pushw %bx
    pushw %cx
    cmpw $19, %cx
    jbe 1f
    movw $19, %cx
1:  xorw %bx, %bx
2:  cmpw %cx, %bx
    jae 3f
    movb %cs:fossilInfo(%bx), %al
    movb %al, %es:(%bx,%di)
    incw %bx
    jmp 2b
3:  movw %bx, %ax
    popw %cx
    popw %bx
    iret

    .code16gcc
    .popsection
)");

namespace {

using dos::callDos;
using dos::low16;
using dos::Registers;

using dos::farWord;

uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

[[noreturn]] void exitWith(uint8_t code) {
  Registers r = {0x4C00u | code, 0, 0, 0};
  callDos(r);
  __builtin_unreachable();
}

// "03=0012 04=0001 ..." in hex, the resident copy's counts of the functions RUMNODE calls.
[[noreturn]] void writeCounts() {
  const uint16_t offset = farWord(0, 0x14 * 4), segment = farWord(0, 0x14 * 4 + 2);
  if (farWord(segment, offset + 6) != 0x1954) exitWith(1);
  char text[64];
  uint16_t used = 0;
  constexpr uint8_t functions[] = {0x03, 0x04, 0x05, 0x08, 0x18, 0x19};
  for (const uint8_t function : functions) {
    const uint16_t count = farWord(segment, low16(&fossilCounts[function]));
    const char* const digits = "0123456789ABCDEF";
    text[used++] = digits[function >> 4];
    text[used++] = digits[function & 15];
    text[used++] = '=';
    for (int shift = 12; shift >= 0; shift -= 4) text[used++] = digits[(count >> shift) & 15];
    text[used++] = ' ';
  }
  text[used++] = '\r';
  text[used++] = '\n';
  Registers r = {0x4000, 1, used, low16(text)};
  callDos(r);
  exitWith(0);
}

}  // namespace

extern "C" [[noreturn]] void programMain() {
  if (dos::commandTailIs("COUNT")) writeCounts();
  fossilInfo[4] = static_cast<uint8_t>(low16(fossilName));
  fossilInfo[5] = static_cast<uint8_t>(low16(fossilName) >> 8);
  fossilInfo[6] = static_cast<uint8_t>(codeSegment());
  fossilInfo[7] = static_cast<uint8_t>(codeSegment() >> 8);
  Registers vector = {0x2514, 0, 0, low16(reinterpret_cast<const void*>(&fossilEntry))};
  callDos(vector);
  Registers stay = {0x3100, 0, 0, static_cast<uint16_t>((low16(_end) + 15) >> 4)};
  callDos(stay);
  __builtin_unreachable();
}
