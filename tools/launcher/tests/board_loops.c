/* The output loops of the boards that run doors on Unix, re-created from their sources, for
 * the launcher's tests, its benchmark and the stand-in boards (stand_in_boards/): each starts a
 * program the way its board does and copies what it reads from it to standard output, and
 * stops when its board would, whatever is left unread. The loops are here once, in C, because
 * their timing is what loses a page: a one-byte read or a 256-byte one in Python would not be.
 *
 *   board_loops [--keys] BOARD DIR COMMAND...
 *
 *   board_loops wwiv DIR COMMAND         forkpty, /bin/bash -c COMMAND in DIR; before every
 *                                        one-byte read a waitpid(WNOHANG), stop once it exited
 *   board_loops synchronet DIR ARGV...   forkpty, ARGV in DIR; each turn waitpid(WNOHANG) and
 *                                        stop if it exited, then poll 1 ms and read 4 KiB
 *   board_loops talisman DIR ARGV...     openpty, both ends raw, ARGV with the loop's own
 *                                        standard error; read 256 bytes at a time until
 *                                        SIGCHLD, never closing its own copy of the terminal
 *   board_loops mystic DIR COMMAND       forkpty, /bin/sh -c COMMAND; the pty is the caller's
 *                                        session, so everything is read until it closes
 *   board_loops enigma DIR ARGV...       forkpty, ARGV in DIR (node-pty); reads until the child
 *                                        exited, then at most 200 ms more, and destroys the pty
 *   board_loops pipe DIR ARGV...         ARGV's output a pipe, read to its end
 *
 * With --keys the loop also carries what arrives on its standard input (the caller's keys) to
 * the program's terminal, as the boards do, until that input ends; without it the keys are
 * not passed in, and the pipe loop never passes them. The loop is killed by SIGALRM after 20
 * seconds, so a hang fails a test instead of stalling it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t childEnded = 0;
static int keysFrom = -1; /* the caller's keys, while they last; -1 once they ended or unused */

static void onChild(int number) {
  (void)number;
  childEnded = 1;
}

static long long nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

static void copyOut(const char* bytes, ssize_t size) {
  while (size > 0) {
    const ssize_t written = write(1, bytes, (size_t)size);
    if (written <= 0) exit(4);
    bytes += written;
    size -= written;
  }
}

/* Waits up to `ms` for the program's output on `master`, or for the caller's keys, which it
 * hands to the program; whether there is output to read. Keys end the wait early, so the
 * loop's own check (a waitpid, a deadline) comes round as often as it would without them. */
static int outputReady(int master, int ms) {
  struct pollfd watched[2] = {{master, POLLIN, 0}, {keysFrom, POLLIN, 0}};
  if (poll(watched, keysFrom < 0 ? 1 : 2, ms) <= 0) return 0;
  if (watched[0].revents) return 1;
  char keys[256];
  const ssize_t got = read(keysFrom, keys, sizeof keys);
  if (got <= 0 || write(master, keys, (size_t)got) < 0) keysFrom = -1;
  return 0;
}

static void startIn(const char* dir) {
  if (chdir(dir) != 0) {
    perror(dir);
    _exit(126);
  }
}

static pid_t forkOnPty(int* master, const char* dir) {
  struct winsize size = {25, 80, 0, 0};
  const pid_t child = forkpty(master, NULL, NULL, &size);
  if (child == 0) startIn(dir);
  return child;
}

static int wwiv(const char* dir, const char* command) {
  int master;
  const pid_t child = forkOnPty(&master, dir);
  if (child == 0) {
    execl("/bin/bash", "bash", "-c", command, (char*)NULL);
    _exit(127);
  }
  for (;;) {
    int status;
    if (waitpid(child, &status, WNOHANG) != 0) return 0;
    if (!outputReady(master, 100)) continue;
    char byte;
    if (read(master, &byte, 1) == 1) copyOut(&byte, 1);
  }
}

static int synchronet(const char* dir, char** argv) {
  int master;
  const pid_t child = forkOnPty(&master, dir);
  if (child == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  for (;;) {
    int status;
    if (waitpid(child, &status, WNOHANG) != 0) return 0;
    if (!outputReady(master, 1)) continue;
    char block[4096];
    const ssize_t got = read(master, block, sizeof block);
    if (got > 0) copyOut(block, got);
  }
}

static int talisman(const char* dir, char** argv) {
  int master, slave;
  if (openpty(&master, &slave, NULL, NULL, NULL) != 0) return 2;
  struct termios raw;
  tcgetattr(master, &raw);
  cfmakeraw(&raw);
  tcsetattr(master, TCSANOW, &raw);
  tcsetattr(slave, TCSANOW, &raw);
  signal(SIGCHLD, onChild);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    close(slave);
    startIn(dir);
    execvp(argv[0], argv);
    _exit(127);
  }
  /* Talisman keeps the slave open for the session, so the master never reports its end. */
  while (!childEnded) {
    if (!outputReady(master, 100)) continue;
    char block[256];
    const ssize_t got = read(master, block, sizeof block);
    if (got > 0) copyOut(block, got);
  }
  waitpid(child, NULL, 0);
  close(slave);
  return 0;
}

/* node-pty (ENiGMA's door module) reads as data comes; once its child has exited it waits
 * for the end of the terminal's output, but for 200 ms at most, then closes it. */
static int enigma(const char* dir, char** argv) {
  int master;
  const pid_t child = forkOnPty(&master, dir);
  if (child == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  long long giveUpAt = -1;
  for (;;) {
    if (giveUpAt < 0 && waitpid(child, NULL, WNOHANG) == child) giveUpAt = nowMs() + 200;
    const long long left = giveUpAt < 0 ? 100 : giveUpAt - nowMs();
    if (left <= 0) return 0;
    if (!outputReady(master, (int)left)) continue;
    char block[4096];
    const ssize_t got = read(master, block, sizeof block);
    if (got > 0) copyOut(block, got);
    if (got < 0 && errno != EINTR && errno != EAGAIN) { /* EIO: no writer left */
      if (giveUpAt < 0) waitpid(child, NULL, 0);
      return 0;
    }
  }
}

static int drain(int from, pid_t child) {
  char block[4096];
  for (;;) {
    if (!outputReady(from, 100)) continue;
    const ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break; /* the pipe's end; EIO: the pty has no writer left */
    copyOut(block, got);
  }
  waitpid(child, NULL, 0);
  return 0;
}

static int mystic(const char* dir, const char* command) {
  int master;
  const pid_t child = forkOnPty(&master, dir);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command, (char*)NULL);
    _exit(127);
  }
  return drain(master, child);
}

static int onPipe(const char* dir, char** argv) {
  int fds[2];
  if (pipe(fds) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    startIn(dir);
    execvp(argv[0], argv);
    _exit(127);
  }
  close(fds[1]);
  keysFrom = -1; /* a pipe has nowhere to take keys */
  return drain(fds[0], child);
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--keys") == 0) {
    keysFrom = 0;
    argv++;
    argc--;
  }
  if (argc < 4) {
    fputs(
        "usage: board_loops [--keys] wwiv|synchronet|talisman|mystic|enigma|pipe DIR "
        "COMMAND...\n",
        stderr);
    return 2;
  }
  alarm(20);
  signal(SIGALRM, SIG_DFL);
  const char* board = argv[1];
  if (strcmp(board, "wwiv") == 0) return wwiv(argv[2], argv[3]);
  if (strcmp(board, "synchronet") == 0) return synchronet(argv[2], argv + 3);
  if (strcmp(board, "talisman") == 0) return talisman(argv[2], argv + 3);
  if (strcmp(board, "mystic") == 0) return mystic(argv[2], argv[3]);
  if (strcmp(board, "enigma") == 0) return enigma(argv[2], argv + 3);
  if (strcmp(board, "pipe") == 0) return onPipe(argv[2], argv + 3);
  return 2;
}
