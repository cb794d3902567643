// The board's drop file on DOS, by the launcher's rules against a file left from an earlier
// caller: the file used is the one the board wrote for this run, the newest of the candidates
// (boards write theirs just before they start the door); files written within a moment of it
// (DOS file times step by 2 s) are the same run's, and the usual order (CHAIN.TXT, DOOR32.SYS,
// DOOR.SYS, DORINFOn.DEF) picks among those. A DORINFOn.DEF counts only for the node's own n
// when the node is known, and two of them from one run for an unknown node cannot be told
// apart. The CHAIN.TXT made here carries the DOS epoch (1 January 1980, 00:00:00) as its time,
// which no board's file has, so that one left behind by a machine reset is never taken for a
// board's. The files are read in small blocks, never held whole, and a value is copied from
// the board's file byte for byte, however long, for the door to judge.
#include <stddef.h>

#include "dos_io.h"
#include "node.h"

namespace node {
namespace {

constexpr char chainName[] = "CHAIN.TXT";
constexpr uint16_t madeTime = 0, madeDate = 0x21;  // 1980-01-01 00:00:00
constexpr uint32_t sameRunSeconds = 2;             // one step of a DOS file time

char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b) {
    if (folded(*a) != folded(*b)) return false;
  }
  return true;
}

// --- The board's file as lines ending at CR LF, LF or a lone CR ----------------------------

class Lines {
 public:
  explicit Lines(int handle) : handle_(handle) {}

  // To the start of line `number`; false when the file ends before it.
  bool seek(int number) {
    seekFile(handle_, 0, 0);
    got_ = at_ = 0;
    for (int line = 1; line < number; ++line) {
      if (!skipLine()) return false;
    }
    return peek() >= 0;
  }
  // The next byte of the line, -1 at its end (which is left unread).
  int next() {
    const int c = peek();
    if (c < 0 || c == '\r' || c == '\n') return -1;
    ++at_;
    return c;
  }

 private:
  int peek() {
    if (at_ == got_) {
      const int got = readFile(handle_, block_, sizeof block_);
      got_ = got > 0 ? static_cast<uint16_t>(got) : 0;
      at_ = 0;
      if (got_ == 0) return -1;
    }
    return static_cast<uint8_t>(block_[at_]);
  }
  bool skipLine() {
    for (int c; (c = peek()) >= 0;) {
      ++at_;
      if (c == '\n') return true;
      if (c == '\r') {
        if (peek() == '\n') ++at_;
        return true;
      }
    }
    return false;
  }

  int handle_;
  char block_[128];
  uint16_t got_ = 0, at_ = 0;
};

// Whether the line, blanks around it aside and in any case, is one of `values` (each at most
// two characters), judged over the whole line.
bool lineIsOneOf(Lines& lines, const char* const* values) {
  char value[3] = {};
  int length = 0;
  bool blankAfter = false, other = false;
  for (int c; (c = lines.next()) >= 0;) {
    if (c == ' ' || c == '\t') {
      blankAfter = length > 0;
    } else if (blankAfter || length == 2) {
      other = true;
    } else {
      value[length++] = folded(static_cast<char>(c));
    }
  }
  for (; !other && *values != nullptr; ++values) {
    if (length > 0 && sameName(value, *values)) return true;
  }
  return false;
}

// A port number as drop files write it: "COM2:", "COM2" or "2"; 0 for anything else.
int portOnLine(Lines& lines) {
  int c = lines.next();
  while (c == ' ') c = lines.next();
  for (const char* letter = "COM"; *letter != '\0'; ++letter) {
    if (folded(static_cast<char>(c)) == *letter) c = lines.next();
  }
  int port = 0;
  for (; c >= '0' && c <= '9' && port < 100; c = lines.next()) port = port * 10 + (c - '0');
  return c < 0 || c == ':' || c == ' ' ? port : 0;
}

// --- The formats ------------------------------------------------------------------------------

// Where one CHAIN.TXT value is: line `first`, and where `second` is not 0, a space and that
// line after it unless it is empty (DORINFO's first and last name). 0: no such value.
struct Source {
  uint8_t first, second;
};

struct Layout {
  Source userNumber, alias, realName;
  bool aliasMayBeMissing;  // the 31-line DOOR.SYS ends before its alias
  uint8_t ansiFlag, port;  // lines; port 0: the format names none
  const char* ansiValues[5];
};

// DOOR32.SYS: 5 user record, 6 real name, 7 handle, 10 emulation (0 ASCII, 1 ANSI, 2 AVATAR,
// 3 RIP, 4 MaxGraph: all but ASCII show ANSI colours); its comm handle is no DOS port.
// DOOR.SYS: 1 port, 10 full name, 20 graphics (GR), 26 user record, 36 alias. DORINFOn.DEF:
// 4 port, 7 and 8 first and last name, 10 graphics (0 TTY, 1 ANSI, 2 ANSI in colour).
constexpr Layout layouts[] = {
    {{5, 0}, {7, 0}, {6, 0}, false, 10, 0, {"1", "2", "3", "4", nullptr}},
    {{26, 0}, {36, 0}, {10, 0}, true, 20, 1, {"GR", nullptr}},
    {{0, 0}, {7, 8}, {7, 8}, false, 10, 4, {"1", "2", nullptr}},
};
constexpr uint8_t chainPortLine = 21, chainAnsiLine = 14;

const Layout& layoutOf(Format format) {
  return layouts[static_cast<int>(format) - 1];
}

class Output {
 public:
  explicit Output(int handle) : handle_(handle) {}
  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
  bool flush() {
    if (used_ > 0 && writeFile(handle_, buffer_, used_) != used_) failed_ = true;
    used_ = 0;
    return !failed_;
  }

 private:
  int handle_;
  char buffer_[128];
  uint16_t used_ = 0;
  bool failed_ = false;
};

void copyLine(Lines& lines, Output& out) {
  for (int c; (c = lines.next()) >= 0;) out.put(static_cast<char>(c));
}

// false where the board's file ends before the value's line.
bool copyValue(Lines& lines, const Source& source, bool mayBeMissing, Output& out) {
  if (source.first != 0) {
    if (!lines.seek(source.first)) return mayBeMissing;
    copyLine(lines, out);
  }
  if (source.second != 0 && lines.seek(source.second) && lines.next() >= 0) {
    lines.seek(source.second);
    out.put(' ');
    copyLine(lines, out);
  }
  out.put("\r\n");
  return true;
}

// The CHAIN.TXT's lines in order, up to the first whose value the board's file lacks: the
// door then reports that line missing, as in a board's own short file.
void writeLines(Lines& lines, const Layout& layout, Output& out) {
  if (!copyValue(lines, layout.userNumber, false, out) ||
      !copyValue(lines, layout.alias, layout.aliasMayBeMissing, out) ||
      !copyValue(lines, layout.realName, false, out) || !lines.seek(layout.ansiFlag)) {
    return;
  }
  const bool ansi = lineIsOneOf(lines, layout.ansiValues);
  for (int line = 4; line < chainAnsiLine; ++line) out.put("\r\n");
  out.put(ansi ? "1\r\n" : "0\r\n");
}

// --- Choosing the file ------------------------------------------------------------------------

struct [[gnu::packed]] Found {  // the DOS search's record (its DTA)
  uint8_t reserved[21];
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];
};

// Seconds since 1980 of a DOS date and time, to tell how far apart two files were written.
uint32_t secondsOf(uint16_t date, uint16_t time) {
  constexpr uint16_t daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const uint32_t year = date >> 9, day = date & 31;
  uint32_t month = (date >> 5) & 15;
  month = month < 1 ? 1 : month > 12 ? 12 : month;
  const uint32_t days = year * 365 + (year + 3) / 4 + daysBefore[month - 1] + day +
                        (year % 4 == 0 && month > 2 ? 1 : 0);
  return days * 86400 + (time >> 11) * 3600u + ((time >> 5) & 63) * 60u + (time & 31) * 2u;
}

bool madeHere(const Found& found) {
  return found.time == madeTime && found.date == madeDate;
}

char nodeLetter(int nodeNumber) {
  return static_cast<char>(nodeNumber < 10 ? '0' + nodeNumber : 'A' + nodeNumber - 10);
}

struct Candidate {
  char name[13];
  uint32_t seconds;
};

// Calls `each` for every candidate in the directory: a drop file's name, not made here, and a
// DORINFOn.DEF only for the node's own n when that is known.
Found found;  // the search's record, DOS's DTA while the program searches

void searchInto() {
  dosCall(0x1A00, 0, 0, low16(&found));
}

template <typename Each>
void forEachCandidate(int nodeNumber, Each each) {
  searchInto();
  for (int r = dosCall(0x4E00, 0, 0, low16("*.*")); r >= 0; r = dosCall(0x4F00, 0, 0, 0)) {
    const Format format = formatNamed(found.name);
    if (format == Format::none || (format == Format::chain && madeHere(found))) continue;
    if (format == Format::dorinfo && nodeNumber != 0 && found.name[7] != nodeLetter(nodeNumber))
      continue;
    each(found, format);
  }
}

}  // namespace

Format formatNamed(const char* name) {
  constexpr const char* names[] = {chainName, "DOOR32.SYS", "DOOR.SYS"};
  for (int format = 0; format < 3; ++format) {
    if (sameName(name, names[format])) return static_cast<Format>(format);
  }
  char pattern[13];  // DORINFOn.DEF with its n as a question mark
  int length = 0;
  for (; length < 12 && name[length] != '\0'; ++length) pattern[length] = name[length];
  pattern[length] = '\0';
  if (length != 12) return Format::none;
  const char n = folded(pattern[7]);
  pattern[7] = '?';
  const bool digitOrLetter = (n >= '0' && n <= '9') || (n >= 'A' && n <= 'Z');
  return digitOrLetter && sameName(pattern, "DORINFO?.DEF") ? Format::dorinfo : Format::none;
}

DropFile boardDropFile(int nodeNumber) {
  uint32_t newest = 0;
  bool any = false;
  forEachCandidate(nodeNumber, [&](const Found& found, Format) {
    const uint32_t seconds = secondsOf(found.date, found.time);
    if (!any || seconds > newest) newest = seconds;
    any = true;
  });
  if (!any) fail("no drop file here (CHAIN.TXT, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)");
  DropFile chosen = {{}, Format::none};
  bool twoDorinfo = false;
  forEachCandidate(nodeNumber, [&](const Found& found, Format format) {
    if (secondsOf(found.date, found.time) + sameRunSeconds < newest) return;
    if (format == Format::dorinfo && chosen.format == Format::dorinfo) twoDorinfo = true;
    if (format >= chosen.format) return;
    chosen.format = format;
    for (int i = 0; i < 13; ++i) chosen.name[i] = found.name[i];
  });
  if (twoDorinfo && chosen.format == Format::dorinfo)
    fail("cannot tell which DORINFOn.DEF is this caller's: give /NODE:n");
  return chosen;
}

DropFile namedDropFile(const char* name) {
  DropFile named = {{}, formatNamed(name)};
  if (named.format == Format::none)
    fail("not a drop file: ", name, " (CHAIN.TXT, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)");
  searchInto();
  if (dosCall(0x4E00, 0, 0, low16(name)) < 0) fail("no drop file ", name);
  if (named.format == Format::chain && madeHere(found))
    fail("CHAIN.TXT here was made by RUMNODE for an earlier run, not by the board");
  for (int i = 0; i < 13; ++i) named.name[i] = found.name[i];
  return named;
}

int comPortOf(const DropFile& file) {
  const uint8_t line = file.format == Format::chain ? chainPortLine : layoutOf(file.format).port;
  const int handle = openFile(file.name, 0x40);
  if (line == 0 || handle < 0) return 0;
  Lines lines(handle);
  const int port = lines.seek(line) ? portOnLine(lines) : 0;
  closeFile(handle);
  return port;
}

void writeChainFrom(const DropFile& file) {
  const int in = openFile(file.name, 0x40);
  if (in < 0) fail("cannot read ", file.name);
  const int chain = createFile(chainName);
  if (chain < 0) {
    closeFile(in);
    fail("cannot write CHAIN.TXT here");
  }
  Lines lines(in);
  Output out(chain);
  writeLines(lines, layoutOf(file.format), out);
  const bool written = out.flush();
  setFileTime(chain, madeTime, madeDate);
  closeFile(chain);
  closeFile(in);
  if (!written) {
    removeFile(chainName);
    fail("cannot write CHAIN.TXT here");
  }
}

bool chainSaysAnsi() {
  const int handle = openFile(chainName, 0x40);
  if (handle < 0) return false;
  Lines lines(handle);
  constexpr const char* one[] = {"1", nullptr};
  const bool ansi = lines.seek(chainAnsiLine) && lineIsOneOf(lines, one);
  closeFile(handle);
  return ansi;
}

}  // namespace node
