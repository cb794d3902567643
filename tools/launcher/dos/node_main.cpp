// RUMNODE.COM: what a DOS board runs in the door's place, so that the page reaches the caller's
// line: `RUMNODE A:\DOOR.SYS`, or a node directory, or nothing for the current one. It finds the
// board's drop file for this run, makes the CHAIN.TXT the door reads from another format (and
// removes it afterwards), opens the caller's line (a FOSSIL, else the UART), and runs the door
// beside it (RUMORAX.COM) with the console taken over (console.cpp); with /PAUSE, the
// launcher's prompt after the door. It gives back what it took, vectors, port, memory and
// directory, and exits 0 as the door does; its own mistakes are one line and exit code 1.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"
#include "platform/dos/dos.h"
#include "platform/dos/vectors.h"
#include "platform/platform.h"

extern "C" {
alignas(4) char mainStack[1024];
[[noreturn]] void nodeMain();
}

// The stack DOS gave is at the top of the segment, which the door gets: RUMNODE runs on one
// inside its own image from the start.
asm(R"(
    .pushsection .text.start.node,"ax",@progbits
    .code16gcc
    .globl programMain
programMain:
    movl $mainStack+1024, %esp
    calll nodeMain
    .popsection
)");

namespace node {
namespace {

constexpr uint16_t pauseTicks = 2184;  // 120 s of the BIOS's 18.2 ticks a second
constexpr char captureName[] = "RUMNODE.$$$";

struct Options {
  char* path = nullptr;  // the drop file or the node directory, else null
  int com = 0, nodeNumber = 0;
  bool pause = false, heartsGiven = false;
  common::HeartMode hearts = common::HeartMode::strip;
};

char tail[128];
uint8_t foundDrive = 0xFF;
char foundDirectory[68] = "\\";  // the node drive's directory as found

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
    o.pause = true;
    return;
  }
  for (const auto& c : colours) {
    if (isOption(word, c.name)) {
      o.hearts = c.mode;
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

uint8_t currentDrive() {
  Registers r = {0x1900, 0, 0, 0};
  callDos(r);
  return static_cast<uint8_t>(r.ax);
}

void selectDrive(uint8_t drive) {
  Registers r = {0x0E00, 0, 0, drive};
  callDos(r);
}

bool changeDirectory(const char* path) {
  Registers r = {0x3B00, 0, 0, low16(path)};
  return !callDos(r);
}

// 47h: the current drive's directory, without its leading backslash, at DS:SI.
void readDirectory(char* into) {
  uint32_t ax = 0x4700, dx = 0, si = low16(into);
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "+S"(si) : : "cc", "memory");
}

void leaveNodeDirectory() {
  if (foundDrive == 0xFF) return;
  changeDirectory(foundDirectory);
  selectDrive(foundDrive);
  foundDrive = 0xFF;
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
char doorPath[80];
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

int duplicate(int handle) {
  Registers r = {0x4500, static_cast<uint16_t>(handle), 0, 0};
  return callDos(r) ? -1 : static_cast<int>(r.ax & 0xFFFF);
}

void duplicateOnto(int handle, int onto) {
  Registers r = {0x4600, static_cast<uint16_t>(handle), static_cast<uint16_t>(onto), 0};
  callDos(r);
}

struct ExecBlock {
  uint16_t environment;
  dos::FarPointer tail, firstFcb, secondFcb;
};

// The door, with only RUMNODE's own image kept: the rest of its segment and memory go to it.
void runDoor() {
  const uint16_t segment = codeSegment();
  Registers shrink = {0x4A00, static_cast<uint16_t>((low16(_end) + 15u) >> 4), 0, 0};
  callDos(shrink);
  static const char noArguments[2] = {0, '\r'};
  static ExecBlock block;
  block = ExecBlock{0, {low16(noArguments), segment}, {0x5C, segment}, {0x6C, segment}};
  dosExec(doorPath, &block);
}

void pause() {
  plainToCaller("\r\nHit any key to return to system");
  discardTypedAhead();
  waitForKey(pauseTicks);
  plainToCaller("\r\n");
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

extern "C" void nodeMain() {
  using namespace node;
  dos::takeOverVectors();
  Options options = readCommandLine();
  findDoor();
  const char* named = options.path != nullptr ? enterPath(options.path) : nullptr;
  const DropFile drop = named != nullptr ? namedDropFile(named) : boardDropFile(options.nodeNumber);
  const int com = options.com != 0 ? options.com : comPortOf(drop);
  if (com < 1 || com > 4) fail(drop.name, " names no COM port (a local call): give /COMn");
  const bool made = drop.format != Format::chain;
  if (made) writeChainFrom(drop);
  if (!options.heartsGiven && chainSaysAnsi()) options.hearts = common::HeartMode::ansi;
  if (!openLine(com)) {
    if (made) removeMadeChain();
    static char number[2] = {static_cast<char>('0' + com), '\0'};
    fail("no serial port at COM", number);
  }

  const int capture = createFile(captureName);
  const int console = duplicate(1);
  if (capture >= 0) duplicateOnto(capture, 1);
  takeConsole(options.hearts, capture);
  runDoor();
  giveConsoleBack();
  endOfDoorOutput();
  if (options.pause && !doorWaitedForKey() && lineCarrier()) pause();

  if (capture >= 0) {
    duplicateOnto(console, 1);
    closeFile(capture);
    removeFile(captureName);
  }
  closeFile(console);
  if (made) removeMadeChain();
  closeLine();
  leaveNodeDirectory();
  platform::exitProgram(0);
}
