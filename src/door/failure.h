// The door's one way of failing. A step that cannot complete releases what it holds and calls
// raiseFailure with the failure number of its condition and the operation that failed; the
// report names both, a caller at the console is asked for a key, and the run ends with exit
// code 0 as a successful one does. This file knows nothing of the steps that call it, so every
// module and every platform layer can use it without a circle.
#pragma once

#include <stdint.h>

namespace door {

// The failure numbers the door can raise; their messages are in the report's table.
namespace failure {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int outOfMemory = 7;
inline constexpr int outOfStringSpace = 14;
inline constexpr int deviceFault = 25;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEndOfFile = 62;
inline constexpr int badRecordNumber = 63;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace failure

// Every operation that can fail; each has its own fixed place in the report.
enum class Operation : uint8_t {
  OpenDropFile,
  ReadUserNumber,
  ReadAlias,
  ReadRealName,
  CreateBulletin,
  WriteBulletin,
  CloseBulletin,
  StartInterpreter,
  Count
};

struct Failure {
  int number;
  uint16_t segment;  // the place of the failing operation, as two 16-bit values
  uint16_t offset;
};

Failure failureAt(int number, Operation operation);

// Taken once at start: whether standard input and output are both the console, so that the
// failure path knows whether someone is there to press a key.
void noteConsole(bool atConsole);

// Writes the report, waits for a key at the console, puts the break setting back and ends
// the run with exit code 0. The caller has closed its files already.
[[noreturn]] void raiseFailure(int number, Operation operation);

void writeFailureReport(const Failure& failure);
void waitForKey();

}  // namespace door
