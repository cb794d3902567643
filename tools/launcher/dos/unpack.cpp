// The unpacker at the head of RUMNODE.COM, which keeps the file within its 8 KiB: the rest of
// the file is the program as linked (node.ld), packed by pack.cpp at build time. DOS loads the
// file at 100h; this code copies itself and the packed bytes to 8000h, out of the way of the
// program it writes back at 100h (at most 7F00h bytes: pack.cpp checks), and jumps to the
// program's own first byte (the mover), as if DOS had loaded it. The packing is LZSS: a flag
// byte for each eight items, its low bit first, a clear bit a byte as it is, a set bit a word
// of a distance back (12 bits, 1 to 4,095) and a length less 3 (the top 4 bits, 3 to 18). The
// program sees the registers and the stack as DOS left them, but for SI, DI, CX, DX, BP and AX.
asm(R"(
    .pushsection .text.unpack,"ax",@progbits
    .code16
    .set high, 0x8000
start:
    .byte 0xEB, code - start - 2
fileSize:  # the whole file, this code included: pack.cpp writes it
    .word 0
code:
    cld
    movw $0x100, %si
    movw $high, %di
    movw fileSize - start + 0x100, %cx
    rep movsb
    movw $high + (unpack - start), %ax
    jmp *%ax
unpack:
    movw $high + (packed - start), %si
    movw $0x100, %di
    movw fileSize - start + 0x100, %bp
    addw $high, %bp
1:  lodsb
    movb %al, %dl
    movb $8, %dh
2:  cmpw %bp, %si
    jae 9f
    shrb $1, %dl
    jc 3f
    movsb
    jmp 4f
3:  lodsw
    movw %ax, %cx
    shrw $12, %cx
    addw $3, %cx
    andw $0x0FFF, %ax
    pushw %si
    movw %di, %si
    subw %ax, %si
    rep movsb
    popw %si
4:  decb %dh
    jnz 2b
    jmp 1b
9:  movw $0x100, %ax
    jmp *%ax
packed:
    .code16gcc
    .popsection
)");
