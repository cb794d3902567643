// What the caller's terminal makes of a door's output: the board turns heart colour codes
// (03h and a digit) into ANSI colours from WWIV's compiled-in defaults, and CP437 bytes into
// UTF-8 for a modern terminal. Everything else, CR LF line ends included, passes unchanged.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace board {

// WWIV's default colours for heart codes 0 to 9, as PC text attributes (low nibble the
// foreground with its bright bit, high nibble the background).
inline constexpr unsigned char heartColours[10] = {7, 11, 14, 5, 31, 2, 12, 9, 6, 3};

// The ANSI sequence that selects a PC text attribute, starting from a reset.
std::string ansiForAttribute(unsigned char attribute);

// The door's bytes with each heart code replaced by its ANSI colour and the colours reset at
// the end. A 03h not followed by a digit selects nothing and is dropped; the byte after it
// shows as usual. The result is still CP437.
std::string ansiFromHearts(std::string_view doorOutput);

// One iconv conversion, opened once. Fails with BoardError when the C library cannot convert
// between the two character sets.
class Charset {
 public:
  Charset(const char* to, const char* from);
  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  // The whole text converted; false if some character has no form in the target set.
  bool convert(std::string_view text, std::string& converted);

 private:
  iconv_t descriptor_;
};

}  // namespace board
