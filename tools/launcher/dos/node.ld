/* RUMNODE.COM in two parts. The resident part (the console hooks, the line, the run around the
   door) comes first and stays while the door runs; the set-up part (the command line, the drop
   file, the CHAIN.TXT written) comes last, so the program's memory block can be cut back to
   the resident part before the door starts and the rest goes to the door. In the file the
   set-up part follows the resident data directly; the mover at 100h copies it up past the
   resident part's uninitialised data (which is not in the file), clears that data, and goes on
   to the usual start-up code, which clears the set-up part's own. The objects of the set-up
   part are those of the node_setup library and the functions of resident files marked
   NODE_SET_UP (node.h). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

pspTop = 0x02;
pspEnvironment = 0x2C;
pspCommandTail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start.mover))
    KEEP(*(.text.start))
    *(EXCLUDE_FILE(*node_setup.dir/*) .text EXCLUDE_FILE(*node_setup.dir/*) .text.*)
  }
  .rodata : { *(EXCLUDE_FILE(*node_setup.dir/*) .rodata EXCLUDE_FILE(*node_setup.dir/*) .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(EXCLUDE_FILE(*node_setup.dir/*) .data EXCLUDE_FILE(*node_setup.dir/*) .data.*) }
  residentBssStart = .;
  .resident.bss (NOLOAD) : {
    *(EXCLUDE_FILE(*node_setup.dir/*) .bss EXCLUDE_FILE(*node_setup.dir/*) .bss.* COMMON)
    . = ALIGN(16);
  }
  residentEnd = .;
  .setup : AT(LOADADDR(.data) + SIZEOF(.data)) {
    *(.setup.text) *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*)
  }
  setupLast = ADDR(.setup) + SIZEOF(.setup) - 1;
  setupLoadLast = LOADADDR(.setup) + SIZEOF(.setup) - 1;
  setupSize = SIZEOF(.setup);
  __bss_start = .;
  .bss : { *(.bss .bss.*) }
  _end = .;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(residentEnd <= 6144, "the resident part (with the PSP) is over 6 KiB")
ASSERT(_end <= 0xF000, "the program leaves too little of its segment for its set-up stack")
