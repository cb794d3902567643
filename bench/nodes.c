/* A busy board in one command: nodes PROGRAM PARENT COUNT starts PROGRAM once in each of the
 * node directories PARENT/1 ... PARENT/COUNT, all at once, the way a board with COUNT lines
 * runs a door for COUNT callers, and waits for every one. It is spawned directly, with no
 * shell between, so that the launcher adds as little as it can to what is measured. It exits
 * 1 if any node could not be started or did not exit 0. */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char** environ;

enum { mostNodes = 1024 };

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: nodes PROGRAM PARENT COUNT\n");
    return 2;
  }
  const int count = atoi(argv[3]);
  if (count < 1 || count > mostNodes) {
    fprintf(stderr, "nodes: COUNT must be 1 to %d\n", mostNodes);
    return 2;
  }
  char* childArgv[] = {argv[1], NULL};
  int failed = 0;
  for (int node = 1; node <= count; ++node) {
    char directory[4096];
    snprintf(directory, sizeof directory, "%s/%d", argv[2], node);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t child;
    if (posix_spawn(&child, argv[1], &actions, NULL, childArgv, environ) != 0) failed = 1;
    posix_spawn_file_actions_destroy(&actions);
  }
  int status;
  while (wait(&status) > 0) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}
