// The failure report and the key wait. The report goes out a character at a time through the
// console service, so it follows a redirection of standard output and never touches the error
// stream. The places are fixed per operation, so that a sysop's report means the same in every
// build.
#include "door/failure.h"

#include "door/text.h"
#include "platform/platform.h"

namespace door {

namespace {

bool atConsole = false;

struct Place {
  uint16_t segment, offset;
};

constexpr Place places[] = {
    {0x1A2F, 0x003C},  // OpenDropFile
    {0x1A2F, 0x0071},  // ReadUserNumber
    {0x1A2F, 0x008E},  // ReadAlias
    {0x1A2F, 0x00AB},  // ReadRealName
    {0x1B04, 0x0022},  // CreateBulletin
    {0x1B04, 0x01F6},  // WriteBulletin
    {0x1B04, 0x0310},  // CloseBulletin
    {0x1C13, 0x0058},  // StartInterpreter
};
static_assert(sizeof places / sizeof places[0] == static_cast<int>(Operation::Count));

struct Message {
  int number;
  Text text;
};

constexpr Message messages[] = {
    {failure::illegalFunctionCall, literal("Illegal function call")},
    {failure::outOfMemory, literal("Out of memory")},
    {failure::outOfStringSpace, literal("Out of string space")},
    {failure::deviceFault, literal("Device fault")},
    {failure::fileNotFound, literal("File not found")},
    {failure::deviceIoError, literal("Device I/O error")},
    {failure::diskFull, literal("Disk full")},
    {failure::inputPastEndOfFile, literal("Input past end of file")},
    {failure::badRecordNumber, literal("Bad record number")},
    {failure::tooManyFiles, literal("Too many files")},
    {failure::deviceUnavailable, literal("Device unavailable")},
    {failure::permissionDenied, literal("Permission denied")},
    {failure::diskNotReady, literal("Disk not ready")},
    {failure::diskMediaError, literal("Disk-media error")},
    {failure::pathFileAccessError, literal("Path/File access error")},
    {failure::pathNotFound, literal("Path not found")},
};

Text messageFor(int number) {
  for (const Message& message : messages) {
    if (message.number == number) return message.text;
  }
  return literal("Unprintable error");
}

void put(Text text) {
  for (size_t i = 0; i < text.size; ++i) platform::writeConsoleChar(text.bytes[i]);
}

void putHex(uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) {
    platform::writeConsoleChar("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
}

// The prompt stays on the screen for a moment before the wait, as a fixed count of steps
// rather than a timer (the door has none): the volatile store keeps the compiler from
// dropping the loop, and the count is the same on every build.
volatile int pauseStep;

void busyPause() {
  for (int round = 0; round < 200; ++round) {
    for (int step = 1000; step > 0; --step) pauseStep = step;
  }
}

}  // namespace

Failure failureAt(int number, Operation operation) {
  const Place& place = places[static_cast<int>(operation)];
  return Failure{number, place.segment, place.offset};
}

void noteConsole(bool console) {
  atConsole = console;
}

// The module name is printed as its fixed eight-character field, trailing blank and all, and
// " at address" brings its own blank: so two blanks stand before "at". That is the line as
// sysops have always seen it, and what anything matching it expects.
void writeFailureReport(const Failure& failure) {
  put(literal("\r\n"));
  put(messageFor(failure.number));
  put(literal(" in "));
  put(literal("module "));
  put(literal("RUMORAX "));
  put(literal(" at address "));
  putHex(failure.segment);
  platform::writeConsoleChar(':');
  putHex(failure.offset);
  put(literal("\r\n"));
}

void waitForKey() {
  put(literal("\r\nHit any key to return to system"));
  busyPause();
  platform::discardTypedAheadAndReadKey();
  put(literal("\r\n"));
}

void raiseFailure(int number, Operation operation) {
  writeFailureReport(failureAt(number, operation));
  if (atConsole) waitForKey();
  platform::restoreBreakChecking();
  platform::exitProgram(0);
}

}  // namespace door
