// The door's services over DOS: INT 21h for files, clock, console, break setting, memory and
// EXEC, the program segment prefix for the environment and the memory held, and the BIOS for
// the cursor. A failed call's DOS error (the one INT 24h recorded for disk trouble, else the
// extended error of 59h) becomes the door's failure number through one table per kind of
// operation. The program is a tiny-model .COM, so every near pointer is an offset in the one
// segment that CS, DS, ES and SS share; only the environment lies in another segment.
//
// The divisions of this file: DOS's calls and the errors, then the services in platform.h's
// order.
//   DOS calls                    INT 21h from C++, the extended error, the code segment
//   Errors                       DOS errors to the door's failure numbers, a table per operation
//   Start-up and break checking  the break setting and the INT 23h and 24h handlers, exit
//   Clock and text space         the DOS clock; the texts between the program and the stack
//   Files                        handles opened deny-none, the end of the file found at close
//   Environment and interpreter  the PSP's environment; EXEC with the memory given back
//   Console and key wait         characters through DOS; one key, an extended key whole
#include "door/failure.h"
#include "platform/dos/calls.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "platform/dos/vectors.h"
#include "platform/error_table.h"
#include "platform/platform.h"

namespace platform {

using namespace door::failure;

// --- DOS calls -----------------------------------------------------------------------------------

namespace {

using dos::callDos;
using dos::low16;
using dos::Registers;

// 59h destroys CL, DX, SI, DI, BP, DS and ES besides its results.
uint16_t extendedError() {
  uint32_t ax = 0x5900, bx = 0;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\t"
      "int $0x21\n\t"
      "popl %%ebp\n\tpopw %%es\n\tpopw %%ds"
      : "+a"(ax), "+b"(bx)
      :
      : "ecx", "edx", "esi", "edi", "cc", "memory");
  return static_cast<uint16_t>(ax);
}

// A file call: 0, or the DOS error code of its failure. A disk error that INT 24h saw fails
// the call even where DOS was only allowed to ignore it.
uint16_t fileCall(Registers& r) {
  criticalError = 0;
  const bool failed = callDos(r);
  if (criticalError != 0) return criticalError;
  return failed ? extendedError() : 0;
}

uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace

// --- Errors --------------------------------------------------------------------------------------

namespace {

using Row = ErrorRow<uint8_t>;

// The disk errors DOS would have asked the user about (13h to 22h, as INT 24h numbers them
// from 13h), the same for every operation.
constexpr Row sharedErrors[] = {
    {0x13, permissionDenied}, {0x14, deviceUnavailable}, {0x15, diskNotReady},
    {0x16, deviceIoError},    {0x17, diskMediaError},    {0x18, deviceIoError},
    {0x19, diskMediaError},   {0x1A, diskMediaError},    {0x1B, diskMediaError},
    {0x1C, deviceIoError},    {0x1D, deviceFault},       {0x1E, diskMediaError},
    {0x1F, deviceIoError},    {0x20, permissionDenied},  {0x21, permissionDenied},
    {0x22, deviceIoError},
};

constexpr Row openReadRows[] = {
    {0x02, fileNotFound}, {0x03, pathNotFound}, {0x04, fileNotFound}, {0x05, pathFileAccessError}};
// DOS itself answers a file it cannot create with 05h; DOSBox and some network redirectors
// say 02h (file not found) when the host refuses, so both count as access denied.
constexpr Row createRows[] = {{0x02, pathFileAccessError},
                              {0x03, pathNotFound},
                              {0x04, tooManyFiles},
                              {0x05, pathFileAccessError}};
constexpr Row transferRows[] = {{0x05, pathFileAccessError}};

constexpr OperationErrors<uint8_t> openReadErrors{openReadRows, fileNotFound};
constexpr OperationErrors<uint8_t> createErrors{createRows, tooManyFiles};
constexpr OperationErrors<uint8_t> transferErrors{transferRows, pathFileAccessError};

// 0 for a call that succeeded, else the failure number of its DOS error.
int failureOf(uint16_t error, const OperationErrors<uint8_t>& operation) {
  if (error == 0) return 0;
  return failureFor(error, operation, ErrorRows<uint8_t>(sharedErrors));
}

}  // namespace

// --- Start-up and break checking -----------------------------------------------------------------

namespace {

uint8_t foundBreakSetting = 0;
bool breakSwitchedOff = false;

void setBreakChecking(uint8_t setting) {
  Registers r = {0x3301, 0, 0, setting};
  callDos(r);
}

using dos::FarPointer;
FarPointer foundBreakVector, foundCriticalVector;
bool vectorsTaken = false;

}  // namespace

}  // namespace platform

namespace dos {

void takeOverVectors() {
  using namespace platform;
  if (!vectorsTaken) {
    foundBreakVector = dos::getVector(0x23);
    foundCriticalVector = dos::getVector(0x24);
  }
  const uint16_t segment = codeSegment();
  dos::setVector(0x23, {low16(reinterpret_cast<const void*>(&breakHandler)), segment});
  dos::setVector(0x24, {low16(reinterpret_cast<const void*>(&criticalErrorHandler)), segment});
  vectorsTaken = true;
}

void giveBackVectors() {
  using namespace platform;
  if (!vectorsTaken) return;
  dos::setVector(0x23, foundBreakVector);
  dos::setVector(0x24, foundCriticalVector);
  vectorsTaken = false;
}

}  // namespace dos

namespace platform {

// Handles 0 and 1 are character devices flagged as the console's input and output.
bool standardStreamsAreConsole() {
  constexpr uint16_t device = 0x80, consoleInput = 0x01, consoleOutput = 0x02;
  Registers input = {0x4400, 0, 0, 0};
  Registers output = {0x4400, 1, 0, 0};
  if (callDos(input) || callDos(output)) return false;
  return (input.dx & (device | consoleInput)) == (device | consoleInput) &&
         (output.dx & (device | consoleOutput)) == (device | consoleOutput);
}

void switchBreakCheckingOff() {
  Registers r = {0x3300, 0, 0, 0};
  callDos(r);
  foundBreakSetting = static_cast<uint8_t>(r.dx);
  setBreakChecking(0);
  breakSwitchedOff = true;
}

void restoreBreakChecking() {
  if (!breakSwitchedOff) return;
  setBreakChecking(foundBreakSetting);
  breakSwitchedOff = false;
}

void exitProgram(int code) {
  dos::giveBackVectors();
  Registers r = {0x4C00u | static_cast<uint8_t>(code), 0, 0, 0};
  callDos(r);
  __builtin_unreachable();
}

// --- Clock and text space ------------------------------------------------------------------------

namespace {

// The texts live between the end of the program and the stack; the reserve keeps room for
// the door's own calls and for whatever interrupt handlers push on the stack they find.
constexpr uint16_t stackReserve = 4096;

}  // namespace

ClockReading readClock() {
  Registers r = {0x2C00, 0, 0, 0};
  callDos(r);
  return ClockReading{static_cast<uint8_t>(r.cx >> 8), static_cast<uint8_t>(r.cx),
                      static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}

DateReading readDate() {
  Registers r = {0x2A00, 0, 0, 0};
  callDos(r);
  return DateReading{static_cast<uint16_t>(r.cx), static_cast<uint8_t>(r.dx >> 8),
                     static_cast<uint8_t>(r.dx)};
}

ByteSpace textSpace() {
  const uint16_t start = low16(_end);
  if (initialStackTop < start + stackReserve) return ByteSpace{_end, 0};
  return ByteSpace{_end, static_cast<size_t>(initialStackTop - stackReserve - start)};
}

// --- Files ---------------------------------------------------------------------------------------

// Read access, deny none: a board that still holds the drop file open does not lock it out.
int openForReading(const char* name, FileHandle& file) {
  Registers r = {0x3D40, 0, 0, low16(name)};
  const uint16_t error = fileCall(r);
  if (error != 0) return failureOf(error, openReadErrors);
  file = static_cast<uint16_t>(r.ax);
  return 0;
}

int readFile(FileHandle file, char* buffer, size_t capacity, size_t& got) {
  if (capacity > 0xFFF0) capacity = 0xFFF0;
  Registers r = {0x3F00, static_cast<uint16_t>(file), static_cast<uint16_t>(capacity),
                 low16(buffer)};
  const uint16_t error = fileCall(r);
  got = error == 0 ? static_cast<uint16_t>(r.ax) : 0;
  return failureOf(error, transferErrors);
}

void closeInputFile(FileHandle file) {
  Registers r = {0x3E00, static_cast<uint16_t>(file), 0, 0};
  fileCall(r);
}

// 3Ch cuts an existing file to length 0 and creates a missing one with ordinary attributes.
int createForWriting(const char* name, FileHandle& file) {
  Registers r = {0x3C00, 0, 0, low16(name)};
  const uint16_t error = fileCall(r);
  if (error != 0) return failureOf(error, createErrors);
  file = static_cast<uint16_t>(r.ax);
  return 0;
}

// A count of zero would cut the file at the current position, so nothing is sent for it.
int writeFile(FileHandle file, const char* bytes, size_t size) {
  while (size > 0) {
    const uint16_t part = size > 0x8000 ? 0x8000 : static_cast<uint16_t>(size);
    Registers r = {0x4000, static_cast<uint16_t>(file), part, low16(bytes)};
    const uint16_t error = fileCall(r);
    if (error != 0) return failureOf(error, transferErrors);
    if (r.ax < part) return diskFull;
    bytes += part;
    size -= part;
  }
  return 0;
}

int closeOutputFile(FileHandle file) {
  const uint16_t handle = static_cast<uint16_t>(file);
  Registers seek = {0x4202, handle, 0, 0};
  const uint16_t seekError = fileCall(seek);
  Registers close = {0x3E00, handle, 0, 0};
  const uint16_t closeError = fileCall(close);
  if (seekError != 0) return badRecordNumber;
  return failureOf(closeError, transferErrors);
}

// --- Environment and interpreter -----------------------------------------------------------------

namespace {

// The environment string at index, copied into the program's segment; it stays valid until
// the next call.
char environmentCopy[256];
constexpr uint16_t environmentLimit = 0x8000;  // DOS keeps environments below 32 KiB

uint8_t environmentByte(uint16_t segment, uint16_t offset) {
  return dos::farByte(segment, offset);
}

// The cursor as DOS programs expect it: visible, normal shape for the video mode, unmoved.
void showNormalCursor() {
  uint32_t ax = 0x0F00, bx = 0;
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx)
               :
               : "ecx", "edx", "esi", "edi", "cc", "memory");
  const uint32_t shape = (ax & 0xFF) == 7 ? 0x0B0C : 0x0607;
  ax = 0x0100;
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax)
               : "c"(shape)
               : "ebx", "edx", "esi", "edi", "cc", "memory");
}

// 4Ah on the program's own block (ES is the PSP); on failure BX is the largest size offered.
bool resizeMemory(uint16_t paragraphs, uint16_t& largest) {
  Registers r = {0x4A00, paragraphs, 0, 0};
  const bool failed = callDos(r);
  largest = static_cast<uint16_t>(r.bx);
  return !failed;
}

constexpr uint16_t segmentParagraphs = 0x1000;  // the 64 KiB the program runs in

struct ExecBlock {
  uint16_t environment;  // 0: a copy of the door's
  FarPointer tail, firstFcb, secondFcb;
};

}  // namespace

const char* environmentString(size_t index) {
  const uint16_t segment = pspEnvironment;
  if (segment == 0) return nullptr;
  uint16_t offset = 0;
  for (; index > 0; --index) {
    while (offset < environmentLimit && environmentByte(segment, offset) != 0) ++offset;
    ++offset;
  }
  if (offset >= environmentLimit || environmentByte(segment, offset) == 0) return nullptr;
  size_t length = 0;
  while (length + 1 < sizeof environmentCopy && offset < environmentLimit) {
    const char byte = static_cast<char>(environmentByte(segment, offset++));
    if (byte == 0) break;
    environmentCopy[length++] = byte;
  }
  environmentCopy[length] = '\0';
  return environmentCopy;
}

// The interpreter gets all memory past the door's own 64 KiB, the break setting and the
// handlers found at start, and a normal cursor; the door takes them back when it returns.
int runInterpreter(const Interpreter& interpreter, const char* tail, size_t tailLength) {
  static char tailBuffer[1 + 127 + 1];
  if (tailLength > 127) return illegalFunctionCall;
  tailBuffer[0] = static_cast<char>(tailLength);
  for (size_t i = 0; i < tailLength; ++i) tailBuffer[1 + i] = tail[i];
  tailBuffer[1 + tailLength] = '\r';

  const uint16_t segment = codeSegment();
  const uint16_t held = static_cast<uint16_t>(pspTop - segment);
  uint16_t largest = 0;
  resizeMemory(held < segmentParagraphs ? held : segmentParagraphs, largest);
  const bool breakWasOff = breakSwitchedOff;
  restoreBreakChecking();
  dos::giveBackVectors();
  showNormalCursor();

  static ExecBlock block;
  block = ExecBlock{0, {low16(tailBuffer), segment}, {0x5C, segment}, {0x6C, segment}};
  const int error = dosExec(interpreter.path, &block);

  dos::takeOverVectors();
  if (breakWasOff) switchBreakCheckingOff();
  if (!resizeMemory(held, largest) && !resizeMemory(largest, largest)) return outOfMemory;
  if (error == 0) return 0;
  return error == 0x08 ? outOfMemory : illegalFunctionCall;
}

// --- Console and key wait ------------------------------------------------------------------------

void writeConsoleChar(char c) {
  Registers r = {0x0200, 0, 0, static_cast<uint8_t>(c)};
  callDos(r);
}

// 0Ch empties the keyboard buffer and then runs 07h: one key, no echo, no break check. An
// extended key comes as 0 and its scan code; both are taken so nothing is left for the board.
void discardTypedAheadAndReadKey() {
  Registers r = {0x0C07, 0, 0, 0};
  callDos(r);
  if ((r.ax & 0xFF) != 0) return;
  r.ax = 0x0700;
  callDos(r);
}

}  // namespace platform
