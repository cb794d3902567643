/* Preloaded into the board to take a library away from it: built with WITHOUT_ICONV, iconv
 * cannot open any conversion; built with WITHOUT_ANSILOVE, libansilove cannot be loaded. The
 * board must then say so in one line instead of running the door. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <string.h>

#ifdef WITHOUT_ICONV
iconv_t iconv_open(const char* to, const char* from) {
  (void)to;
  (void)from;
  errno = EINVAL;
  return (iconv_t)-1;
}
#endif

#ifdef WITHOUT_ANSILOVE
void* dlopen(const char* name, int flags) {
  static void* (*next)(const char*, int);
  if (name != NULL && strstr(name, "libansilove") != NULL) return NULL;
  if (next == NULL) {
    void* found = dlsym(RTLD_NEXT, "dlopen");
    memcpy(&next, &found, sizeof next); /* object to function pointer, as POSIX allows */
  }
  return next(name, flags);
}
#endif
