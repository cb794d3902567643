// The bare machine under the door: the .COM entry point, the two interrupt handlers the door
// installs, and the EXEC call. They are assembly because each of them runs where compiled code
// cannot: before the stack is set up for 32-bit addressing, inside an interrupt, or across a
// DOS call that may destroy every register including SS:SP. DOS loads a .COM with CS, DS, ES
// and SS all on the program segment prefix and SP at the top of the segment; the compiler's
// code addresses memory through 32-bit registers, so the upper halves must be zero.
#include <stdint.h>

#include "platform/dos/dos.h"

extern "C" {
uint16_t initialStackTop;
volatile uint16_t criticalError;
uint16_t savedStack;
}

asm(R"(
    .pushsection .text.start,"ax",@progbits
    .code16
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %sp, initialStackTop
    movw $__init_array_start, %si
1:  cmpw $__init_array_end, %si
    jae 2f
    calll *(%si)
    addw $4, %si
    jmp 1b
2:  calll programMain
    movw $0x4c00, %ax
    int $0x21

    # INT 24h: remember which disk error it was (DOS numbers them from 13h in its extended
    # errors) and fail the call, so the door reports it instead of DOS asking the user.
    # Where DOS does not allow failing, the call is let through as ignored; the error stays
    # recorded and the platform layer fails the call all the same.
    .globl criticalErrorHandler
criticalErrorHandler:
    pushw %ax
    movw %di, %ax
    xorb %ah, %ah
    addw $0x13, %ax
    movw %ax, %cs:criticalError
    popw %ax
    testb $0x08, %ah
    movb $3, %al
    jnz 3f
    xorb %al, %al
3:  iret

    # INT 23h: a Ctrl-C typed while the door writes its report is ignored; the run goes on.
    .globl breakHandler
breakHandler:
    iret

    # int dosExec(const char* path, const void* parameterBlock): 0 or the DOS error code.
    .code16gcc
    .globl dosExec
dosExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    movw %sp, %cs:savedStack
    movw $0x4b00, %ax
    int $0x21
    movw %cs, %cx
    movw %cx, %ss
    movzwl %cs:savedStack, %esp
    movw %cx, %ds
    movw %cx, %es
    cld
    movzwl %ax, %eax
    jc 4f
    xorl %eax, %eax
4:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .popsection
)");
