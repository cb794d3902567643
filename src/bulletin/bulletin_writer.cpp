// The front page, byte for byte: colour codes (03h and a digit, mapped to colours by the
// board), CP437 rules and a block-letter banner, the date read while its line is written,
// and the caller's texts exactly as the drop file had them, however long. Nothing follows
// the last CR LF. Every failure closes the bulletin before it is raised, so what was written
// by then stays on disk as it was written.
#include "bulletin/bulletin_writer.h"

#include "door/failure.h"
#include "platform/platform.h"

namespace door {

namespace {

platform::FileHandle bulletin = platform::noFile;
char buffer[bulletinBlock];
size_t buffered = 0;

constexpr size_t ruleWidth = 76;
constexpr char doubleBarRule = '\xF0';
constexpr char doubleRule = '\xCD';
constexpr char singleRule = '\xC4';

struct LetterCell {
  char letter;
  Text rows[3];
};

// The banner's block letters, three rows of equal width each, in CP437 box drawing.
constexpr LetterCell letterCells[] = {
    {'S', {literal(" \xD6\xC4\xBF"), literal(" \xD3\xC4\xBF"), literal("\xD3\xC4\xC4\xD9")}},
    {'M', {literal("\xD6\xC4\xD2\xC4\xBF"), literal("\xBA \xBA \xB3"), literal("\xD0 \xD0 \xC1")}},
    {'A', {literal("\xD6\xC4\xC4\xBF"), literal("\xC7\xC4\xC4\xB4"), literal("\xD0  \xC1")}},
    {'H', {literal("\xD2  \xC2"), literal("\xC7\xC4\xC4\xB4"), literal("\xD0  \xC1")}},
    {'I', {literal("\xC4\xD2\xC4"), literal(" \xBA "), literal("\xC4\xD0\xC4")}},
    {'N', {literal("\xD6\xC4\xC4\xBF"), literal("\xBA  \xB3"), literal("\xD0  \xC1")}},
    {'G', {literal("\xD6\xC4\xC4\xBF"), literal("\xBA \xC4\xBF"), literal("\xD3\xC4\xC4\xD9")}},
    {'D', {literal("\xD2\xC4\xC4\xBF"), literal("\xBA  \xB3"), literal("\xD0\xC4\xC4\xD9")}},
};

constexpr Text bannerTitle = literal("SMASHING DISH");
constexpr Text creditLine =
    literal(" Rumorax Trash 1.0 - All the dirt that fits, printed fresh for each caller!");
static_assert(creditLine.size == 75);

void flush() {
  const int failed = platform::writeFile(bulletin, buffer, buffered);
  buffered = 0;
  if (failed == 0) return;
  platform::closeOutputFile(bulletin);
  bulletin = platform::noFile;
  raiseFailure(failed, Operation::WriteBulletin);
}

void put(char byte) {
  if (buffered == sizeof buffer) flush();
  buffer[buffered++] = byte;
}

void put(Text text) {
  for (size_t i = 0; i < text.size; ++i) put(text.bytes[i]);
}

void putRepeated(char byte, size_t count) {
  for (size_t i = 0; i < count; ++i) put(byte);
}

void putTwoDigits(int value) {
  put(static_cast<char>('0' + value / 10 % 10));
  put(static_cast<char>('0' + value % 10));
}

void colour(char digit) {
  put('\x03');
  put(digit);
}

void endLine() {
  put(literal("\r\n"));
}

void ruleLine(char colourDigit, char rule) {
  colour(colourDigit);
  putRepeated(rule, ruleWidth);
  endLine();
}

const LetterCell& cellFor(char letter) {
  for (const LetterCell& cell : letterCells) {
    if (cell.letter == letter) return cell;
  }
  return letterCells[0];  // unreachable: the title uses only letters of the table
}

// One banner row: within a word the cells are one space apart, the words three.
void bannerRow(int row, Text lead, Text tail) {
  char line[128];
  size_t length = 0;
  auto append = [&](Text text) {
    for (size_t i = 0; i < text.size; ++i) line[length++] = text.bytes[i];
  };
  append(lead);
  bool afterCell = false;
  for (size_t i = 0; i < bannerTitle.size; ++i) {
    const char letter = bannerTitle.bytes[i];
    if (letter == ' ') {
      append(literal("   "));
      afterCell = false;
      continue;
    }
    if (afterCell) append(literal(" "));
    append(cellFor(letter).rows[row]);
    afterCell = true;
  }
  append(tail);
  if (tail.size == 0) {
    while (length > 0 && line[length - 1] == ' ') --length;
  }
  colour('3');
  put(Text{line, length});
  endLine();
}

void dateLine(const Text& userNumber) {
  colour('5');
  put(literal(" Date: "));
  const platform::DateReading date = platform::readDate();
  putTwoDigits(date.month);
  put('-');
  putTwoDigits(date.day);
  put('-');
  putTwoDigits(date.year / 100);
  putTwoDigits(date.year % 100);
  putRepeated(' ', 40);
  put(literal("Issue Number: "));
  put(userNumber);
  endLine();
}

void headlineLine(const Headline& headline) {
  colour('1');
  put(' ');
  put(headline.realName);
  put(' ');
  put(headline.verb);
  put(' ');
  put(headline.subject);
  put('!');
  endLine();
}

void closeBulletin() {
  if (buffered > 0) flush();
  const int failed = platform::closeOutputFile(bulletin);
  bulletin = platform::noFile;
  if (failed != 0) raiseFailure(failed, Operation::CloseBulletin);
}

}  // namespace

void writeBulletin(const DoorInfo& info, const Headline& headline) {
  const int failed = platform::createForWriting(bulletinFileName, bulletin);
  if (failed != 0) raiseFailure(failed, Operation::CreateBulletin);

  put(' ');
  endLine();
  ruleLine('2', doubleBarRule);
  bannerRow(0, literal(" Weekly "), literal(" (tm)"));
  bannerRow(1, literal("        "), Text{});
  bannerRow(2, literal("        "), Text{});
  colour('3');
  putRepeated(' ', 15);
  put(literal("THE AMAZING RUMORAX TRASH WEEKLY SMASHING DISH!"));
  endLine();
  ruleLine('2', doubleRule);
  dateLine(info.userNumber);
  ruleLine('2', singleRule);
  colour('0');
  put(' ');
  endLine();
  headlineLine(headline);
  colour('0');
  put(' ');
  endLine();
  ruleLine('2', doubleRule);
  colour('7');
  put(creditLine);
  endLine();
  ruleLine('2', singleRule);
  colour('0');
  put(' ');
  endLine();
  closeBulletin();
}

}  // namespace door
