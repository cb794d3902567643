// Byte texts as the door handles them: CP437 bytes in storage the run owns, never copied
// into a string class, so the same code builds freestanding for DOS. A Text is a view; its
// bytes live in a constant table or in the run's text space.
#pragma once

#include <stddef.h>

namespace door {

struct Text {
  const char* bytes = nullptr;
  size_t size = 0;
};

// A text from a string literal, without the literal's closing NUL.
template <size_t N>
constexpr Text literal(const char (&bytes)[N]) {
  return Text{bytes, N - 1};
}

constexpr bool startsWith(const char* string, Text prefix) {
  for (size_t i = 0; i < prefix.size; ++i) {
    if (string[i] != prefix.bytes[i]) return false;
  }
  return true;
}

}  // namespace door
