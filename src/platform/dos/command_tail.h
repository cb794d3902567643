// The one word the DOS tests' own small programs (PROBE, CONSOLE, STANDIN, TESTFOS) are told
// what to do by: the first word of the command tail in the program segment prefix.
#pragma once

#include <stdint.h>

#include "platform/dos/dos.h"

namespace dos {

// True when the command tail's first word, after any blanks, is `word`.
inline bool commandTailIs(const char* word) {
  uint16_t i = 1;
  while (pspCommandTail[i] == ' ') ++i;
  for (; *word != '\0'; ++word, ++i) {
    if (pspCommandTail[i] != static_cast<uint8_t>(*word)) return false;
  }
  return pspCommandTail[i] == '\r' || pspCommandTail[i] == ' ';
}

}  // namespace dos
