// Fuzz harness for the drop-file reader and the bulletin writer. Arbitrary bytes are the
// CHAIN.TXT; the door's unchanged logic runs on the in-memory platform, and what it did is held
// against a small reference reader written straight from the line rules: the same three texts
// or the same failure at the same read, whatever the size of the reads and of the text space.
// A finished run must have written the fixture's bulletin with the caller's texts in lines 8
// and 11 exactly as read; a failed one must have written nothing but one report line. Any
// broken promise aborts, which the fuzzer reports as a crash.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door/door_run.h"
#include "door/failure.h"
#include "dropfile/door_info.h"
#include "memory_platform.h"

namespace {

using namespace door;

constexpr size_t longestText = 32766;
constexpr size_t fullSpace = 3 * longestText;

[[noreturn]] void broken(const char* promise) {
  fprintf(stderr, "broken promise: %s\n", promise);
  abort();
}

void check(bool kept, const char* promise) {
  if (!kept) broken(promise);
}

// The line rules, read off the bytes directly: the first 1Ah ends the file, NULs are dropped,
// CR ends a line unless the line's last byte so far is an LF, and a CR's line end takes an LF
// that directly follows it.
struct Reference {
  int failure = 0;  // 0 when three texts were read
  int failedRead = -1;
  std::string texts[3];
};

Reference referenceRead(const uint8_t* data, size_t size, size_t space) {
  Reference result;
  size_t end = 0;
  while (end < size && data[end] != 0x1A) ++end;
  size_t at = 0, used = 0;
  for (int read = 0; read < 3; ++read) {
    std::string& text = result.texts[read];
    auto fail = [&](int number) {
      result.failure = number;
      result.failedRead = read;
      return result;
    };
    if (at == end) return fail(62);
    while (at < end) {
      const uint8_t byte = data[at++];
      if (byte == 0) continue;
      if (byte == '\r' && (text.empty() || text.back() != '\n')) {
        if (at < end && data[at] == '\n') ++at;
        break;
      }
      if (text.size() == longestText) return fail(5);
      if (used == space) return fail(14);
      text.push_back(static_cast<char>(byte));
      ++used;
    }
  }
  return result;
}

// What the reader itself returned, read straight from readDoorInfo.
DoorInfo lastInfo;

void readOnly() {
  lastInfo = readDoorInfo();
}

void wholeRun() {
  runDoor();
}

std::string asString(Text text) {
  return std::string(text.bytes, text.size);
}

const Operation readOperations[] = {Operation::ReadUserNumber, Operation::ReadAlias,
                                    Operation::ReadRealName};

std::string hex4(unsigned value) {
  char digits[5];
  snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}

std::string expectedReport(const Reference& reference) {
  const char* message = reference.failure == 5    ? "Illegal function call"
                        : reference.failure == 14 ? "Out of string space"
                                                  : "Input past end of file";
  const Failure place = failureAt(reference.failure, readOperations[reference.failedRead]);
  return std::string("\r\n") + message + " in module RUMORAX  at address " + hex4(place.segment) +
         ":" + hex4(place.offset) + "\r\n";
}

// A text as the rules allow it: within the length limit, no NUL, no 1Ah, and a CR only
// directly after an LF.
void checkTextShape(const std::string& text) {
  check(text.size() <= longestText, "a text longer than 32,766 bytes");
  for (size_t i = 0; i < text.size(); ++i) {
    check(text[i] != '\0', "a NUL in a text");
    check(text[i] != '\x1A', "a 1Ah in a text");
    if (text[i] == '\r') check(i > 0 && text[i - 1] == '\n', "a CR in a text not after an LF");
  }
}

void checkEnded(const memory_platform::Record& record) {
  check(record.exited, "the run did not end through exitProgram");
  check(record.exitCode == 0, "an exit code other than 0");
  check(!record.breakOffAtExit, "break checking still off at exit");
  check(record.filesOpenAtExit == 0, "a file still open at exit");
  check(record.mostFilesOpen <= 1, "two files open at once");
  check(!record.keyWaited, "a key wait away from the console");
}

// The reader alone, with reads cut short and the text space as given.
void checkReader(const uint8_t* data, size_t size, size_t chunk, size_t space) {
  memory_platform::prepare({data, size, chunk, space});
  const bool exited = memory_platform::runUntilExit(readOnly);
  const Reference reference = referenceRead(data, size, space);
  const memory_platform::Record& record = memory_platform::record();
  if (reference.failure != 0) {
    check(exited, "the reader returned where the rules fail");
    checkEnded(record);
    check(record.console == expectedReport(reference), "not the reader's failure report");
    return;
  }
  check(!exited, "the reader failed where the rules read three lines");
  check(record.console.empty(), "the reader printed something");
  const Text texts[] = {lastInfo.userNumber, lastInfo.alias, lastInfo.realName};
  for (int i = 0; i < 3; ++i) {
    const std::string text = asString(texts[i]);
    checkTextShape(text);
    check(text == reference.texts[i], "a text other than the rules give");
  }
}

// The fixture's bulletin, split around the two places the caller's texts go.
struct BulletinFrame {
  std::string beforeNumber, betweenTexts, afterName;
};

BulletinFrame loadFrame() {
  std::ifstream in(RUMORAX_FIXTURE, std::ios::binary);
  const std::string fixture{std::istreambuf_iterator<char>(in), {}};
  const std::string number = "Issue Number: 42\r\n";
  const std::string name =
      "\x03"
      "1 Joe Caller has sighting of Rocco!\r\n";
  const size_t numberAt = fixture.find(number), nameAt = fixture.find(name);
  if (numberAt == std::string::npos || nameAt == std::string::npos) broken("fixture unreadable");
  const size_t numberEnd = numberAt + number.size() - 4;  // at "42"
  return BulletinFrame{fixture.substr(0, numberEnd),
                       fixture.substr(numberEnd + 2, nameAt + 3 - (numberEnd + 2)),
                       fixture.substr(nameAt + 3 + 10)};
}

// The whole run: a bulletin with the texts in their places and the interpreter asked to
// show it, or the one report line and nothing else.
void checkRun(const uint8_t* data, size_t size) {
  static const BulletinFrame frame = loadFrame();
  memory_platform::prepare({data, size, 512, fullSpace});
  check(memory_platform::runUntilExit(wholeRun), "runDoor returned");
  const memory_platform::Record& record = memory_platform::record();
  checkEnded(record);
  const Reference reference = referenceRead(data, size, fullSpace);
  if (reference.failure != 0) {
    check(!record.bulletinCreated, "a bulletin created after the drop file failed");
    check(record.interpreterRuns == 0, "the interpreter ran after a failure");
    check(record.console == expectedReport(reference), "not the reader's failure report");
    return;
  }
  check(record.console.empty(), "the door printed something of its own");
  check(record.bulletin == frame.beforeNumber + reference.texts[0] + frame.betweenTexts +
                               reference.texts[2] + frame.afterName,
        "a bulletin other than the front page with the caller's texts");
  check(record.interpreterRuns == 1, "the interpreter not run exactly once");
  check(record.interpreterPath == "\\COMMAND.COM" && record.defaultInterpreter,
        "not the default interpreter");
  check(record.interpreterTail == "/C TYPE RUMORAX.MSG", "not the TYPE command");
  check(record.filesOpenWhileInterpreterRan == 0, "a file open while the interpreter ran");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkReader(data, size, 512, fullSpace);
  checkReader(data, size, 1 + size % 13, fullSpace);
  checkReader(data, size, 512, 1 + size % 61);
  checkRun(data, size);
  return 0;
}
