// The launcher's children are read from /proc (each process's parent is in its stat line),
// since that is the one list that holds orphans handed to a subreaper. Each round kills every
// child and reaps it; a child's own children are handed over before it can be reaped, so the
// next round finds them, and the rounds end when a round finds none. Only the launcher's own
// children are ever signalled, and a killed child keeps its number until it is reaped here,
// so no other process can be hit.
#include "posix/descendants.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace launcher::posix {
namespace {

// The parent in /proc/PID/stat, after the command name in parentheses (which may hold any
// character, so the last ')' ends it); -1 when the process is gone.
pid_t parentOf(const char* pid) {
  char path[64], line[512];
  snprintf(path, sizeof path, "/proc/%s/stat", pid);
  FILE* stat = fopen(path, "re");
  if (stat == nullptr) return -1;
  const size_t got = fread(line, 1, sizeof line - 1, stat);
  fclose(stat);
  line[got] = '\0';
  const char* end = strrchr(line, ')');
  char state = 0;
  int parent = -1;
  if (end == nullptr || sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return found;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (parentOf(entry->d_name) == self) found.push_back(atoi(entry->d_name));
  }
  closedir(processes);
  return found;
}

}  // namespace

void becomeSubreaper() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void endDescendants() {
  for (std::vector<pid_t> round = children(); !round.empty(); round = children()) {
    for (const pid_t child : round) kill(child, SIGKILL);
    for (const pid_t child : round) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace launcher::posix
