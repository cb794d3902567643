// The launcher's children are read from /proc, the one place that lists the orphans handed to
// a subreaper: from the launcher's task's "children" file, and where the kernel has none,
// from every process's stat line (which names its parent). Each round kills every child and
// reaps it; a child's own children are handed over before it can be reaped, so the next round
// finds them, and the rounds end when a round finds none. Only the launcher's own children are
// ever signalled, and a killed child keeps its number until it is reaped here, so no other
// process can be hit.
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
#include <string>
#include <vector>

namespace launcher::posix {
namespace {

// The parent in /proc/PID/stat, after the command name in parentheses (which may hold any
// character, so the last ')' ends it); -1 when the process is gone.
pid_t parentOf(const char* pid) {
  char line[512];
  const std::string path = std::string("/proc/") + pid + "/stat";
  FILE* stat = fopen(path.c_str(), "re");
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

// All the processes' stat lines: slow with many processes, so only where the list is missing.
std::vector<pid_t> childrenFromEveryProcess() {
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

// The launcher has one thread, so its task's list holds all its children.
std::vector<pid_t> children() {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
  FILE* list = fopen(path, "re");
  if (list == nullptr) return childrenFromEveryProcess();
  std::vector<pid_t> found;
  for (int child; fscanf(list, "%d", &child) == 1;) found.push_back(child);
  fclose(list);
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
