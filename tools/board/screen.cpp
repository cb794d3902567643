// Heart codes become ANSI colours; iconv does the character sets. PC colour numbers run
// blue-green-red, ANSI's red-green-blue, so the three low bits are reordered.
#include "screen.h"

#include <errno.h>

#include "board_error.h"

namespace board {
namespace {

constexpr char ansiFromPc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

bool isDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

std::string ansiForAttribute(unsigned char attribute) {
  std::string sequence = "\x1b[0";
  if (attribute & 0x08) sequence += ";1";
  if (attribute & 0x80) sequence += ";5";
  sequence += ";3";
  sequence += ansiFromPc[attribute & 0x07];
  const int background = (attribute >> 4) & 0x07;
  if (background != 0) {
    sequence += ";4";
    sequence += ansiFromPc[background];
  }
  sequence += 'm';
  return sequence;
}

std::string ansiFromHearts(std::string_view doorOutput) {
  std::string shown;
  shown.reserve(doorOutput.size() + doorOutput.size() / 4);
  bool coloured = false;
  for (size_t i = 0; i < doorOutput.size(); ++i) {
    const char byte = doorOutput[i];
    if (byte != '\x03') {
      shown += byte;
      continue;
    }
    if (i + 1 < doorOutput.size() && isDigit(doorOutput[i + 1])) {
      shown += ansiForAttribute(heartColours[doorOutput[++i] - '0']);
      coloured = true;
    }
  }
  if (coloured) shown += "\x1b[0m";
  return shown;
}

Charset::Charset(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {
  if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
    throw BoardError(std::string("iconv cannot convert ") + from + " to " + to +
                     " (is the C library's gconv set installed?)");
  }
}

Charset::~Charset() {
  iconv_close(descriptor_);
}

bool Charset::convert(std::string_view text, std::string& converted) {
  converted.clear();
  iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char block[4096];
  while (inLeft > 0) {
    char* out = block;
    size_t outLeft = sizeof block;
    const size_t done = iconv(descriptor_, &in, &inLeft, &out, &outLeft);
    converted.append(block, static_cast<size_t>(out - block));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

}  // namespace board
