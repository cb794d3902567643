// The door's whole life: one straight run from start to exit, and the one way it fails.
// A step that cannot complete calls raiseFailure with its failure number and the operation
// that failed; the report names both, and the run ends with exit code 0 either way.
#pragma once

#include <stdint.h>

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

[[noreturn]] void runDoor();
[[noreturn]] void raiseFailure(int number, Operation operation);

void writeFailureReport(const Failure& failure);
void waitForKey();
