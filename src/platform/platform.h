// The services the door asks of its operating system, as plain functions. Each build links
// exactly one implementation (posix/, windows/, dos/). Every operating-system error is turned
// into the door's failure number for that condition here, one table per kind of operation, so
// the door's own logic only ever raises. Functions that can fail return 0 for success or a
// failure number. Only freestanding headers are used, as the DOS build includes this too.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

using FileHandle = intptr_t;
inline constexpr FileHandle noFile = -1;

// Start-up facts and the end of the run.
bool standardStreamsAreConsole();  // standard input and output are both the console
void switchBreakCheckingOff();     // the setting found is kept for restoreBreakChecking
void restoreBreakChecking();       // harmless when nothing was switched off
[[noreturn]] void exitProgram(int code);

// The clock, read fresh on every call.
struct ClockReading {
  uint8_t hours, minutes, seconds, hundredths;
};
struct DateReading {
  uint16_t year;
  uint8_t month, day;
};
ClockReading readClock();
DateReading readDate();

// The longest line of the drop file the door accepts (a longer one fails with 5), and the
// storage for the texts read: room for three such lines where the system has it; when it is
// used up the reader fails with 14.
inline constexpr size_t longestLine = 32766;
struct ByteSpace {
  char* bytes;
  size_t size;
};
ByteSpace textSpace();

// Files in the current directory, named as on DOS (case does not matter where the system
// cares). readFile sets got to 0 at the end of the file.
int openForReading(const char* name, FileHandle& file);
int readFile(FileHandle file, char* buffer, size_t capacity, size_t& got);
void closeInputFile(FileHandle file);
int createForWriting(const char* name, FileHandle& file);        // replaces an existing file
int writeFile(FileHandle file, const char* bytes, size_t size);  // 61 when not all written
int closeOutputFile(FileHandle file);  // positions at the end (63) and closes

// The environment strings in order, "NAME=value"; nullptr past the last.
const char* environmentString(size_t index);

// The interpreter when COMSPEC is not set: COMMAND.COM at the root of the current drive.
// Each build decides what stands behind that name; isDefault tells it that the default
// applies, so that no build has to know the default by its spelling: a COMSPEC that happens
// to spell it is the sysop's own path, used as given.
inline constexpr char defaultInterpreter[] = "\\COMMAND.COM";
struct Interpreter {
  const char* path;  // the COMSPEC value, or defaultInterpreter
  bool isDefault;    // COMSPEC is not set
};

// Runs the command interpreter with the argument tail (without its closing CR) and waits for
// it. While it runs it has the break setting found at start and only the standard streams;
// its exit code is not kept. Returns 0, 7 (no memory) or 5 (could not start).
int runInterpreter(const Interpreter& interpreter, const char* tail, size_t tailLength);

// The console: one character to standard output, unbuffered; and the key wait: keys typed
// ahead are discarded, then one key is read without echo and without acting as a break.
void writeConsoleChar(char c);
void discardTypedAheadAndReadKey();

}  // namespace platform
