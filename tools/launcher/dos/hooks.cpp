// The entries of INT 21h and INT 29h while the door runs. They are assembly because they run
// on whatever stack and segments the door (or its interpreter, or DOS itself) had: each saves
// every register, 32-bit halves included (the door is 32-bit code in real mode), moves to a
// stack of RUMNODE's own with its segments, and hands the call to console.cpp. A call that
// arrives while one is being served (console.cpp's own DOS calls) goes straight on to DOS, as
// does every INT 21h call console.cpp does not serve, with the registers it came with.
#include <stdint.h>

#include "node.h"

extern "C" {
struct FarStack {
  uint32_t offset;
  uint16_t segment;
};
uint8_t hookBusy, hookHandled;
FarStack callerStack, hookStack;
alignas(4) uint8_t hookStackSpace[640];
uint16_t currentCodeSegment();

NODE_SET_UP void takeHookStack() {
  hookStack = {reinterpret_cast<uintptr_t>(hookStackSpace + sizeof hookStackSpace),
               currentCodeSegment()};
}
}

asm(R"(
    .pushsection .text.hooks,"ax",@progbits
    .code16
    .globl currentCodeSegment
currentCodeSegment:
    movw %cs, %ax
    movzwl %ax, %eax
    retl

    .macro enterHook busyTarget
    cmpb $0, %cs:hookBusy
    jne \busyTarget
    movb $1, %cs:hookBusy
    movl %esp, %cs:callerStack
    movw %ss, %cs:callerStack+4
    lssl %cs:hookStack, %esp
    sti
    pushal
    pushw %ds
    pushw %es
    movw %cs:hookStack+4, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movl %esp, %eax
    pushl %eax
    .endm

    .macro leaveHook
    addl $4, %esp
    movb %al, %cs:hookHandled
    popw %es
    popw %ds
    popal
    cli
    lssl %cs:callerStack, %esp
    movb $0, %cs:hookBusy
    .endm

    .globl dosHook
dosHook:
    enterHook 1f
    calll onDos
    leaveHook
    cmpb $0, %cs:hookHandled
    je 1f
    sti
    testb $1, %cs:hookCarry
    jnz 2f
    clc
    lret $2
2:  stc
    lret $2
1:  ljmp *%cs:oldDos

    .globl fastConsoleHook
fastConsoleHook:
    enterHook 3f
    calll onFastConsole
    leaveHook
    iret
3:  ljmp *%cs:oldFastConsole
    .code16gcc
    .popsection
)");
