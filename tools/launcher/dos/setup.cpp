// RUMNODE's set-up, the part of the program that is given up before the door starts (node.ld
// places it last, and the run cuts the program's memory back to what comes before it): the
// command line, the node directory, the door beside the program, the board's drop file and
// the CHAIN.TXT made from it, the caller's line opened and the capture file made. What the run
// around the door needs from here it finds in `run` (node.h). Its own mistakes are one line
// and exit code 1.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace node {
namespace {

struct Options {
  char* path = nullptr;  // the drop file or the node directory, else null
  int com = 0, nodeNumber = 0;
  bool heartsGiven = false;
};

char tail[128];

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `word` is `option` in any case, and the digits after it (when `number` is given).
bool isOption(const char* word, const char* option, int* number = nullptr, int most = 0) {
  for (; *option != '\0'; ++option, ++word) {
    if (upper(*word) != *option) return false;
  }
  if (number == nullptr) return *word == '\0';
  *number = 0;
  for (; *word >= '0' && *word <= '9' && *number <= most; ++word)
    *number = *number * 10 + *word - '0';
  return *word == '\0' && *number >= 1 && *number <= most;
}

void readOption(Options& o, char* word) {
  using common::HeartMode;
  constexpr struct {
    const char* name;
    HeartMode mode;
  } colours[] = {
      {"/ANSI", HeartMode::ansi}, {"/STRIP", HeartMode::strip}, {"/RAW", HeartMode::raw}};
  if (isOption(word, "/COM", &o.com, 4) || isOption(word, "/NODE:", &o.nodeNumber, 35)) return;
  if (isOption(word, "/PAUSE")) {
    run.pause = true;
    return;
  }
  for (const auto& c : colours) {
    if (isOption(word, c.name)) {
      run.hearts = c.mode;
      o.heartsGiven = true;
      return;
    }
  }
  if (word[0] == '/') fail("unknown option ", word, " (/COMn /PAUSE /ANSI /STRIP /RAW /NODE:n)");
  if (o.path != nullptr) fail("one drop file or node directory only: ", word);
  o.path = word;
}

Options readCommandLine() {
  const uint8_t count = pspCommandTail[0] < 127 ? pspCommandTail[0] : 127;
  for (uint8_t i = 0; i < count; ++i) tail[i] = static_cast<char>(pspCommandTail[1 + i]);
  Options o;
  for (char* at = tail; *at != '\0';) {
    while (*at == ' ' || *at == '\t') *at++ = '\0';
    char* word = at;
    while (*at != '\0' && *at != ' ' && *at != '\t') ++at;
    if (*at != '\0') *at++ = '\0';
    if (*word != '\0') readOption(o, word);
  }
  return o;
}

// 47h: the current drive's directory, without its leading backslash, at DS:SI.
void readDirectory(char* into) {
  uint32_t ax = 0x4700, dx = 0, si = low16(into);
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "+S"(si) : : "cc", "memory");
}

// Into the directory of `path` (up to `end`): its drive, then the directory itself.
void enterNodeDirectory(char* path, char* end) {
  const uint8_t drive = currentDrive();
  uint8_t nodeDrive = drive;
  if (end - path >= 2 && path[1] == ':') nodeDrive = static_cast<uint8_t>(upper(path[0]) - 'A');
  if (nodeDrive != drive) {
    selectDrive(nodeDrive);
    if (currentDrive() != nodeDrive) fail("no drive ", path);
  }
  foundDrive = drive;
  readDirectory(foundDirectory + 1);
  const char* root = path + (nodeDrive != drive || (end - path >= 2 && path[1] == ':') ? 2 : 0);
  if (end - root > 1 && end[-1] == '\\') --end;  // DOS takes no trailing backslash
  const char kept = *end;
  *end = '\0';
  if (end > root && !changeDirectory(path)) fail("no node directory ", path);
  *end = kept;
}

// The path's drop file, after RUMNODE has moved into its directory; none for a directory.
const char* enterPath(char* path) {
  char* name = path;
  for (char* at = path; *at != '\0'; ++at) {
    if (*at == '\\' || *at == ':') name = at + 1;
  }
  if (formatNamed(name) == Format::none) {
    char* end = path;
    while (*end != '\0') ++end;
    enterNodeDirectory(path, end);
    return nullptr;
  }
  enterNodeDirectory(path, name);
  return name;
}

// The door beside this program: the environment ends in the program's own path.
void findDoor() {
  uint16_t at = 0;
  while (farByte(pspEnvironment, at) != 0 || farByte(pspEnvironment, at + 1) != 0) ++at;
  at += 4;
  size_t length = 0, afterDirectory = 0;
  for (char c; length + 12 < sizeof doorPath &&
               (c = static_cast<char>(farByte(pspEnvironment, at++))) != 0;) {
    doorPath[length++] = c;
    if (c == '\\' || c == ':') afterDirectory = length;
  }
  const char door[] = "RUMORAX.COM";
  for (size_t i = 0; i < sizeof door; ++i) doorPath[afterDirectory + i] = door[i];
  const int handle = openFile(doorPath, 0x40);
  if (handle < 0) fail("no door at ", doorPath);
  closeFile(handle);
}

}  // namespace

[[noreturn]] void fail(const char* what, const char* more, const char* end) {
  const char* const texts[] = {"RUMNODE: ", what, more, end, "\r\n"};
  for (const char* text : texts) {
    uint16_t size = 0;
    while (text[size] != '\0') ++size;
    writeFile(1, text, size);
  }
  leaveNodeDirectory();
  platform::exitProgram(1);
}

}  // namespace node

extern "C" void nodeSetUp() {
  using namespace node;
  dos::takeOverVectors();
  Options options = readCommandLine();
  findDoor();
  const char* named = options.path != nullptr ? enterPath(options.path) : nullptr;
  const DropFile drop = named != nullptr ? namedDropFile(named) : boardDropFile(options.nodeNumber);
  readDropFile(drop);
  const int com = options.com != 0 ? options.com : comPortNamed();
  if (com < 1 || com > 4) fail(drop.name, " names no COM port (a local call): give /COMn");
  run.madeChain = drop.format != Format::chain;
  const bool ansi = chainForDoor();
  if (!options.heartsGiven && ansi) run.hearts = common::HeartMode::ansi;
  if (!openLine(com)) {
    if (run.madeChain) removeFile("CHAIN.TXT");
    const char number[2] = {static_cast<char>('0' + com), '\0'};
    fail("no serial port at COM", number);
  }
  run.capture = createFile("RUMNODE.$$$");
  run.console = duplicate(1);
  if (run.capture >= 0) duplicateOnto(run.capture, 1);
  takeConsole(run.hearts, run.capture);
}
