// RUMNODE.COM: what a DOS board runs in the door's place, so that the page reaches the caller's
// line: `RUMNODE A:\DOOR.SYS`, or a node directory, or nothing for the current one. The set-up
// (setup.cpp) finds the board's drop file for this run, makes the CHAIN.TXT the door reads from
// another format, opens the caller's line (a FOSSIL, else the UART) and takes the console over
// (console.cpp); this file is the resident run around the door: the program's memory cut back
// to its resident part, the door beside it (RUMORAX.COM) run, with /PAUSE the launcher's
// prompt after it, and what was taken given back, vectors, port, memory and directory. It
// exits 0 as the door does.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"
#include "platform/dos/dos.h"
#include "platform/dos/vectors.h"
#include "platform/platform.h"

extern "C" {
// The run's own stack, inside the resident part: the one DOS gave is at the top of the
// segment, which the door gets.
alignas(4) char runStack[512];
void nodeSetUp();
[[noreturn]] void nodeRun();
extern char residentEnd[];
}

// The mover (see node.ld) runs first, at 100h, before the start-up code; then the set-up runs
// on DOS's stack and the run on its own.
asm(R"(
    .pushsection .text.start.mover,"ax",@progbits
    .code16
    movw $setupLoadLast, %si
    movw $setupLast, %di
    movw $setupSize, %cx
    std
    rep movsb
    cld
    movw $residentBssStart, %di
    movw $residentEnd, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    jmp _start
    .code16gcc
    .popsection

    .pushsection .text.programMain,"ax",@progbits
    .globl programMain
programMain:
    calll nodeSetUp
    movl $runStack+512, %esp
    calll nodeRun
    .popsection
)");

namespace node {

Run run = {common::HeartMode::strip, false, false, -1, -1};
char doorPath[80];
uint8_t foundDrive = 0xFF;
char foundDirectory[68] = "\\";

void leaveNodeDirectory() {
  if (foundDrive == 0xFF) return;
  changeDirectory(foundDirectory);
  selectDrive(foundDrive);
  foundDrive = 0xFF;
}

namespace {

constexpr uint16_t pauseTicks = 2184;  // 120 s of the BIOS's 18.2 ticks a second

struct ExecBlock {
  uint16_t environment;
  dos::FarPointer tail, firstFcb, secondFcb;
};

// The door, with only RUMNODE's resident part kept: the set-up part, the rest of the segment
// and of memory go to it.
void runDoor() {
  const uint16_t segment = codeSegment();
  dosCall(0x4A00, static_cast<uint16_t>(low16(residentEnd) >> 4), 0, 0);
  static const char noArguments[2] = {0, '\r'};
  static ExecBlock block;
  block = ExecBlock{0, {low16(noArguments), segment}, {0x5C, segment}, {0x6C, segment}};
  dosExec(doorPath, &block);
}

void pause() {
  plainToCaller("\r\nHit any key to return to system");
  discardTypedAhead();
  waitForKey(pauseTicks);
  plainToCaller("\r\n");
}

}  // namespace

}  // namespace node

extern "C" void nodeRun() {
  using namespace node;
  runDoor();
  giveConsoleBack();
  endOfDoorOutput();
  if (run.pause && !doorWaitedForKey() && lineCarrier()) pause();

  if (run.capture >= 0) {
    duplicateOnto(run.console, 1);
    closeFile(run.capture);
    removeFile("RUMNODE.$$$");
  }
  closeFile(run.console);
  if (run.madeChain) removeFile("CHAIN.TXT");
  closeLine();
  leaveNodeDirectory();
  platform::exitProgram(0);
}
