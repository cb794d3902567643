// The drop-file reader follows the line rules of DOS BASIC's line input, because the boards'
// files and the sysops' expectations were made for them: CR LF and a lone CR end a line; an LF
// not after a line-ending CR is text, and so is a CR right after such LFs; NULs are dropped;
// the first 1Ah is the end of the file. The file is read in 512-byte blocks and closed as soon
// as the third line is in, so the rest of the file is never read.
#include "dropfile/door_info.h"

#include "door/failure.h"
#include "platform/platform.h"

namespace door {

namespace {

constexpr int endOfFile = -1;
constexpr int nothingPutBack = -2;

platform::FileHandle dropFile = platform::noFile;
char block[dropFileBlock];
size_t blockNext = 0;
size_t blockLength = 0;
bool fileEnded = false;  // the system's end of file, or the first 1Ah
int putBack = nothingPutBack;
char* spaceNext = nullptr;
char* spaceEnd = nullptr;

void closeDropFile() {
  if (dropFile == platform::noFile) return;
  platform::closeInputFile(dropFile);
  dropFile = platform::noFile;
}

// Every failure of the reader goes through here, so the drop file is never left open.
[[noreturn]] void fail(int number, Operation operation) {
  closeDropFile();
  raiseFailure(number, operation);
}

int nextByte(Operation operation) {
  if (putBack != nothingPutBack) {
    const int byte = putBack;
    putBack = nothingPutBack;
    return byte;
  }
  if (fileEnded) return endOfFile;
  if (blockNext == blockLength) {
    size_t got = 0;
    const int failed = platform::readFile(dropFile, block, sizeof block, got);
    if (failed != 0) fail(failed, operation);
    if (got == 0) {
      fileEnded = true;
      return endOfFile;
    }
    blockNext = 0;
    blockLength = got;
  }
  const int byte = static_cast<unsigned char>(block[blockNext++]);
  if (byte == 0x1A) {
    fileEnded = true;
    return endOfFile;
  }
  return byte;
}

void store(int byte, size_t& length, Operation operation) {
  if (length == platform::longestLine) fail(failure::illegalFunctionCall, operation);
  if (spaceNext == spaceEnd) fail(failure::outOfStringSpace, operation);
  *spaceNext++ = static_cast<char>(byte);
  ++length;
}

Text readLine(Operation operation) {
  int byte = nextByte(operation);
  if (byte == endOfFile) fail(failure::inputPastEndOfFile, operation);

  const char* start = spaceNext;
  size_t length = 0;
  bool afterLooseLf = false;  // directly after an LF that was text, NULs aside
  for (; byte != endOfFile; byte = nextByte(operation)) {
    if (byte == 0) continue;
    if (byte == '\r' && !afterLooseLf) {
      const int following = nextByte(operation);
      if (following != '\n' && following != endOfFile) putBack = following;
      break;
    }
    afterLooseLf = byte == '\n';
    store(byte, length, operation);
  }
  return Text{start, length};
}

}  // namespace

DoorInfo readDoorInfo() {
  const int failed = platform::openForReading(dropFileName, dropFile);
  if (failed != 0) fail(failed, Operation::OpenDropFile);

  const platform::ByteSpace space = platform::textSpace();
  spaceNext = space.bytes;
  spaceEnd = space.bytes + space.size;
  blockNext = blockLength = 0;
  fileEnded = false;
  putBack = nothingPutBack;

  DoorInfo info;
  info.userNumber = readLine(Operation::ReadUserNumber);
  info.alias = readLine(Operation::ReadAlias);
  info.realName = readLine(Operation::ReadRealName);
  closeDropFile();
  return info;
}

}  // namespace door
