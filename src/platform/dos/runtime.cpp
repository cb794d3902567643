// The few routines gcc calls on its own even in a freestanding build: block copies and fills
// for structure assignments and large initialisers, and the registration of static
// destructors. This file is built without loop-to-call conversion, or gcc would turn these
// loops back into calls to themselves.
#include <stddef.h>

extern "C" {

void* memset(void* destination, int value, size_t size) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  while (size-- > 0) *to++ = static_cast<unsigned char>(value);
  return destination;
}

void* memcpy(void* destination, const void* source, size_t size) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  while (size-- > 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t size) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  if (to <= from) return memcpy(destination, source, size);
  while (size-- > 0) to[size] = from[size];
  return destination;
}

int memcmp(const void* first, const void* second, size_t size) {
  const unsigned char* a = static_cast<const unsigned char*>(first);
  const unsigned char* b = static_cast<const unsigned char*>(second);
  for (; size > 0; --size, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// The run ends through INT 21h 4Ch, which gives all memory back; no static object holds
// anything else, so there is nothing to tear down and destructors need not be kept.
void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

}  // extern "C"
