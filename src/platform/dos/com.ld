/* A tiny-model DOS .COM: one segment, loaded at offset 100h behind the program segment
   prefix, code and data together; what is not in the file (.bss) is cleared by the start-up
   code. The whole program, stack included, must stay below 64 KiB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

pspTop = 0x02;
pspEnvironment = 0x2C;
pspCommandTail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __bss_start = .;
  .bss : { *(.bss .bss.* COMMON) }
  _end = .;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(__bss_start - 0x100 <= 16384, "the .COM file is over 16 KiB")
ASSERT(_end <= 0xC000, "the program leaves too little of its segment for texts and stack")
