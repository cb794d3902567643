// The command interpreter's part on POSIX, for the door's default "\COMMAND.COM": it knows
// one command, "/C TYPE NAME", which copies the named file to standard output byte for byte
// as DOS TYPE does. Names are found regardless of case, as on DOS. Anything else is answered
// as DOS answers a command it does not know.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/dos_names.h"

namespace {

bool sameWord(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

void say(const char* text) {
  for (size_t length = strlen(text); length > 0;) {
    const ssize_t count = write(1, text, length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    text += count;
    length -= static_cast<size_t>(count);
  }
}

int type(const char* name) {
  char spare[NAME_MAX + 1];
  const int fd = open(dosnames::resolve(name, spare, sizeof spare), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say("File not found - ");
    say(name);
    say("\r\n");
    return 1;
  }
  char block[4096];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written = write(1, block + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        close(fd);
        return 1;
      }
      done += written;
    }
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && sameWord(argv[1], "/C") && sameWord(argv[2], "TYPE")) return type(argv[3]);
  say("Bad command or file name\r\n");
  return 1;
}
