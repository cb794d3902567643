// What the pieces of RUMNODE.COM, the launcher's DOS half, offer each other: the one-line
// report of its own mistakes, the board's drop file and the CHAIN.TXT made from it
// (drop_file.cpp), the caller's line through a FOSSIL or the UART (line.cpp), and the console
// taken over while the door runs (console.cpp).
#pragma once

#include <stdint.h>

#include "heart_codes.h"

// A function of a resident file that runs only before the door: node.ld puts it in the set-up
// part, which is given up when the door starts.
#define NODE_SET_UP [[gnu::section(".setup.text")]]

namespace node {

// The program's own mistake: "RUMNODE: " and the texts as one line on standard output (DOS
// cannot redirect standard error, and a board's batch file should be able to keep it), the
// vectors and the directory given back, exit code 1.
[[noreturn]] void fail(const char* what, const char* more = "", const char* end = "");

// --- What the set-up (setup.cpp) leaves for the run around the door (node_main.cpp) ----------

struct Run {
  common::HeartMode hearts;
  bool pause, madeChain;
  int capture, console;  // the file standing in for standard output, and the console's handle
};
extern Run run;
extern char doorPath[80];
// The drive and directory found at start, given back at the end; foundDrive 0xFF: not left.
extern uint8_t foundDrive;
extern char foundDirectory[68];
void leaveNodeDirectory();

// --- The drop file, in the current directory (the node's) --------------------------------------

enum class Format : uint8_t { chain, door32, doorSys, dorinfo, none };

struct DropFile {
  char name[13];  // 8.3, as DOS spells it
  Format format;
};

// The format an 8.3 name says, any case; none for any other name.
Format formatNamed(const char* name);
// The file the board wrote for this run (see drop_file.cpp); fails where there is none or it
// cannot tell which is this caller's. nodeNumber 0: not known.
DropFile boardDropFile(int nodeNumber);
// The file the command line names; fails when it is not there or is a CHAIN.TXT made here.
DropFile namedDropFile(const char* name);
// Reads the file whole, for the two below; fails where it cannot, or at 32 KiB or more.
void readDropFile(const DropFile& file);
// The COM port the file names, 0 for none (a local call, or a format that has no such line).
int comPortNamed();
// The CHAIN.TXT the door reads: the board's own, else one written now from the board's file and
// marked as made here (never the board's). Its line 14, the caller's ANSI flag.
bool chainForDoor();

// --- The caller's line ----------------------------------------------------------------------

// Through the FOSSIL when one is loaded, else the UART of COM1 to COM4; false when the port
// has no UART.
bool openLine(int com);
void lineWrite(const char* bytes, uint16_t size);
int lineRead();  // the next byte from the caller, -1 for none yet
bool lineCarrier();
void closeLine();

// --- The console while the door runs ----------------------------------------------------------

// Puts the console hooks in: what the door and its interpreter write reaches the caller
// through the heart rule, their key waits read the caller's keys. captureHandle, when not -1,
// is the file the door's standard output goes to, sent on as it grows.
void takeConsole(common::HeartMode mode, int captureHandle);
void giveConsoleBack();
void toCaller(const char* bytes, uint16_t size);  // through the heart rule
void plainToCaller(const char* text);             // the program's own words, as they are
void endOfDoorOutput();                           // the colour reset, if a colour was chosen
bool doorWaitedForKey();
void discardTypedAhead();
// One key from the caller or the local keyboard; -1 when the carrier drops or `ticks` pass.
int waitForKey(uint16_t ticks);

}  // namespace node
