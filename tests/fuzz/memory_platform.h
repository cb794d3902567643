// A platform that lives in memory, for driving the door's unchanged logic many thousand times
// a second: the drop file is a byte buffer the harness sets, the bulletin and the console are
// captured, the clock is fixed, and exitProgram jumps back into the harness instead of ending
// the process. It also keeps the facts the door promises about its resources (one file open at
// a time, none while the interpreter runs, the break setting back at exit) for the harness to
// check.
#pragma once

#include <setjmp.h>

#include <string>

namespace memory_platform {

// What the harness sets before a run.
struct Setup {
  const unsigned char* dropFile = nullptr;
  size_t dropFileSize = 0;
  size_t readChunk = 512;        // at most this many bytes per read, as a short read might give
  size_t textSpace = 3 * 32766;  // the storage the reader may use for its texts (as the door has)
};

// What a run left behind.
struct Record {
  bool exited = false;
  int exitCode = -1;
  bool breakOffAtExit = false;
  bool bulletinCreated = false;
  std::string bulletin;
  std::string console;
  int interpreterRuns = 0;
  std::string interpreterPath, interpreterTail;
  bool defaultInterpreter = false;  // told that COMSPEC was not set
  int filesOpenWhileInterpreterRan = 0;
  int mostFilesOpen = 0;
  int filesOpenAtExit = 0;
  bool keyWaited = false;
};

// Resets the platform for a new run with the given setup.
void prepare(const Setup& setup);
const Record& record();

// Runs body; returns true when it ended through exitProgram, false when it returned.
bool runUntilExit(void (*body)());

}  // namespace memory_platform
