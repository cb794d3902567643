// The board's drop file on DOS, by the launcher's rules against a file left from an earlier
// caller: the file used is the one the board wrote for this run, the newest of the candidates
// (boards write theirs just before they start the door); files written within a moment of it
// (DOS file times step by 2 s) are the same run's, and the usual order (CHAIN.TXT, DOOR32.SYS,
// DOOR.SYS, DORINFOn.DEF) picks among those. A DORINFOn.DEF counts only for the node's own n
// when the node is known, and two of them from one run for an unknown node cannot be told
// apart. The CHAIN.TXT made here carries the DOS epoch (1 January 1980, 00:00:00) as its time,
// which no board's file has, so that one left behind by a machine reset is never taken for a
// board's. The chosen file is read whole, once, into the set-up part's memory (given up before
// the door runs) and its lines indexed: every format is then a row of line numbers, and a
// value is copied byte for byte, however long, for the door to judge. A file of 32 KiB or
// more, which no board writes, is refused rather than read in part.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"

namespace node {
namespace {

constexpr char chainName[] = "CHAIN.TXT";
constexpr char knownNames[] = " (CHAIN.TXT, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)";
constexpr uint16_t madeTime = 0, madeDate = 0x21;  // 1980-01-01 00:00:00
constexpr uint32_t sameRunSteps = 1;               // 2 s, one step of a DOS file time

char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `name` in any case is `pattern`, whose '?' stands for one digit or letter.
bool matches(const char* name, const char* pattern) {
  for (; *name != '\0' || *pattern != '\0'; ++name, ++pattern) {
    const char c = folded(*name);
    const bool digitOrLetter = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (*pattern == '?' ? !digitOrLetter : c != *pattern) return false;
  }
  return true;
}

// --- The file read whole, its lines ending at CR LF, LF or a lone CR -------------------------

// Where each format keeps what the door needs, by line; 0: the format has no such line. The
// alias and the real name may add a second line, after a space, unless it is empty (DORINFO's
// first and last name). DOOR32.SYS: 5 user record, 6 real name, 7 handle, 10 emulation (0
// ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGraph: all but ASCII show ANSI colours); its comm
// handle is no DOS port. DOOR.SYS: 1 port, 10 full name, 20 graphics (GR), 26 user record, 36
// alias (the 31-line DOOR.SYS ends before it). DORINFOn.DEF: 4 port, 7 and 8 first and last
// name, 10 graphics (0 TTY, 1 ANSI, 2 ANSI in colour).
struct Layout {
  uint8_t user, alias, real, second, ansi, port;
  bool aliasMayBeMissing;
  const char* ansiValues;  // separated by spaces, in capitals
};
constexpr Layout layouts[] = {
    {1, 2, 3, 0, 14, 21, false, "1"},
    {5, 7, 6, 0, 10, 0, false, "1 2 3 4"},
    {26, 36, 10, 0, 20, 1, true, "GR"},
    {0, 7, 7, 8, 10, 4, false, "1 2"},
};
constexpr int lastLine = 36;

char text[0x8000];
const char* fileEnd;
const char* starts[lastLine + 2];  // where line n begins; fileEnd: past the file's end
const Layout* layout;

bool blank(char c) {
  return c == ' ' || c == '\t';
}

const char* endOfLine(const char* at) {
  while (at < fileEnd && *at != '\r' && *at != '\n') ++at;
  return at;
}

bool has(int line) {
  return starts[line] < fileEnd;
}

// Whether the line, blanks around it aside and in any case, is one of `values`.
bool lineIsOneOf(int line, const char* values) {
  const char *from = starts[line], *to = endOfLine(from);
  while (from < to && blank(*from)) ++from;
  while (to > from && blank(to[-1])) --to;
  while (from < to && *values != '\0') {
    const char* at = from;
    while (at < to && folded(*at) == *values) ++at, ++values;
    if (at == to && (*values == ' ' || *values == '\0')) return true;
    while (*values != ' ' && *values != '\0') ++values;
    if (*values == ' ') ++values;
  }
  return false;
}

// --- Choosing the file ------------------------------------------------------------------------

struct [[gnu::packed]] Found {  // the DOS search's record (its DTA)
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];
};
Found found;

// A DOS date and time as steps of 2 s since 1980, to tell how far apart two files were
// written.
[[gnu::noinline]] uint32_t stepsOf(uint16_t date, uint16_t time) {
  constexpr uint16_t daysBefore[16] = {0,   0,   31,  59,  90,  120, 151, 181,
                                       212, 243, 273, 304, 334, 334, 334, 334};
  const uint16_t year = date >> 9, month = (date >> 5) & 15;
  const uint16_t days = static_cast<uint16_t>(year * 365 + (year + 3) / 4 + daysBefore[month] +
                                              (date & 31) + ((year & 3) == 0 && month > 2));
  const uint16_t steps =
      static_cast<uint16_t>((time >> 11) * 1800 + ((time >> 5) & 63) * 30 + (time & 31));
  return days * 43200ul + steps;
}

bool madeHere() {
  return found.time == madeTime && found.date == madeDate;
}

// The first (pattern) or next directory entry into `found`; false when there is none.
bool search(const char* pattern) {
  dosCall(0x1A00, 0, 0, low16(&found));
  return dosCall(pattern != nullptr ? 0x4E00 : 0x4F00, 0, 0, low16(pattern)) >= 0;
}

void copyName(DropFile& file) {
  for (int i = 0; i < 13; ++i) file.name[i] = found.name[i];
}

}  // namespace

Format formatNamed(const char* name) {
  constexpr const char* names[] = {chainName, "DOOR32.SYS", "DOOR.SYS", "DORINFO?.DEF"};
  int format = 0;
  while (format < 4 && !matches(name, names[format])) ++format;
  return static_cast<Format>(format);
}

// The candidates in the directory, one a name (CHAIN.TXT, DOOR32.SYS, DOOR.SYS, DORINFO0.DEF
// to DORINFOZ.DEF), with when each was written.
struct Candidate {
  uint32_t steps;
  DropFile file;
} candidates[40];

DropFile boardDropFile(int nodeNumber) {
  Candidate* last = candidates;
  uint32_t newest = 0;
  const char letter = static_cast<char>(nodeNumber < 10 ? '0' + nodeNumber : 'A' + nodeNumber - 10);
  for (bool more = search("*.*"); more && last < candidates + 40; more = search(nullptr)) {
    const Format format = last->file.format = formatNamed(found.name);
    if (format == Format::none || (format == Format::chain && madeHere())) continue;
    if (format == Format::dorinfo && nodeNumber != 0 && found.name[7] != letter) continue;
    copyName(last->file);
    last->steps = stepsOf(found.date, found.time);
    if (last->steps > newest) newest = last->steps;
    ++last;
  }
  if (last == candidates) fail("no drop file here", knownNames);
  const DropFile* chosen = nullptr;
  int dorinfos = 0;
  for (const Candidate* c = candidates; c < last; ++c) {
    if (c->steps + sameRunSteps < newest) continue;
    if (c->file.format == Format::dorinfo) ++dorinfos;
    if (chosen == nullptr || c->file.format < chosen->format) chosen = &c->file;
  }
  if (chosen->format == Format::dorinfo && dorinfos > 1)
    fail("cannot tell which DORINFOn.DEF is this caller's: give /NODE:n");
  return *chosen;
}

DropFile namedDropFile(const char* name) {
  DropFile named = {{}, formatNamed(name)};
  if (named.format == Format::none) fail("not a drop file: ", name, knownNames);
  if (!search(name)) fail("no drop file ", name);
  if (named.format == Format::chain && madeHere())
    fail("CHAIN.TXT was made by RUMNODE for an earlier run");
  copyName(named);
  return named;
}

void readDropFile(const DropFile& file) {
  const int handle = openFile(file.name, 0x40);
  const int got = handle < 0 ? -1 : readFile(handle, text, sizeof text);
  if (handle >= 0) closeFile(handle);
  if (got < 0) fail("cannot read ", file.name);
  if (got == static_cast<int>(sizeof text)) fail(file.name, " is 32 KiB or more");
  fileEnd = text + got;
  const char* at = text;
  for (const char** start = starts + 1; start <= starts + lastLine + 1; ++start) {
    *start = at;
    at = endOfLine(at);
    if (at < fileEnd && *at++ == '\r' && at < fileEnd && *at == '\n') ++at;
  }
  layout = &layouts[static_cast<int>(file.format)];
}

// A port number as drop files write it: "COM2:", "COM2" or "2"; 0 for anything else.
int comPortNamed() {
  if (layout->port == 0) return 0;
  const char *at = starts[layout->port], *end = endOfLine(at);
  while (at < end && *at == ' ') ++at;
  for (const char* letter = "COM"; *letter != '\0'; ++letter) {
    if (at < end && folded(*at) == *letter) ++at;
  }
  int port = 0;
  for (; at < end && *at >= '0' && *at <= '9' && port < 100; ++at) port = port * 10 + (*at - '0');
  return at == end || *at == ':' || *at == ' ' ? port : 0;
}

namespace {

int chain;
bool written;

void put(const char* bytes, uint16_t size) {
  written = written && writeFile(chain, bytes, size) == size;
}

void putLine(int line) {
  put(starts[line], static_cast<uint16_t>(endOfLine(starts[line]) - starts[line]));
}

}  // namespace

bool chainForDoor() {
  if (layout == &layouts[0]) return lineIsOneOf(14, "1");
  chain = createFile(chainName);
  if (chain < 0) fail("cannot write CHAIN.TXT here");
  written = true;
  // The lines in order, up to the first whose value the board's file lacks: the door then
  // reports that line missing, as in a board's own short file.
  const uint8_t values[] = {layout->user, layout->alias, layout->real};
  bool whole = true;
  for (int i = 0; i < 3 && whole; ++i) {
    const int line = values[i];
    whole = line == 0 || has(line) || (i == 1 && layout->aliasMayBeMissing);
    if (!whole) break;
    if (line != 0) putLine(line);
    const int second = i > 0 ? layout->second : 0;
    if (second != 0 && endOfLine(starts[second]) > starts[second]) {
      put(" ", 1);
      putLine(second);
    }
    put("\r\n", 2);
  }
  const bool ansi = whole && lineIsOneOf(layout->ansi, layout->ansiValues);
  if (whole && has(layout->ansi)) {
    put("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 20);  // lines 4 to 13
    put(ansi ? "1\r\n" : "0\r\n", 3);
  }
  setFileTime(chain, madeTime, madeDate);
  closeFile(chain);
  if (!written) {
    removeFile(chainName);
    fail("cannot write CHAIN.TXT here");
  }
  return ansi;
}

}  // namespace node
