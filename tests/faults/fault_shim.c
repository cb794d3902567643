/* A fault seam for the door's end-to-end tests, preloaded with LD_PRELOAD: it makes chosen
 * system calls of the door fail the way a sick disk or a starved system would, so that the
 * door's answer to each condition can be seen from outside. RUMORAX_FAULTS holds entries
 * "call:NAME:action" separated by commas. call is open, read, write, close or lseek, acting on
 * the file whose last path component is NAME in any case, or spawn, acting on the program
 * whose last component is NAME ("*" for any). action is an errno name (EIO, ENOSPC...), or
 * for write "short" (the first write stores half of what it was given, later ones fail with
 * ENOSPC, as when the disk fills up) or "partial" (every write stores about half, which a
 * caller must simply continue), or for open "nofds" (the real open runs with no descriptor
 * left, so the kernel itself answers EMFILE). Only a process named rumorax is affected, so
 * an interpreter that the door starts runs untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

enum call { CALL_OPEN, CALL_READ, CALL_WRITE, CALL_CLOSE, CALL_LSEEK, CALL_SPAWN };
enum action { ACT_ERRNO, ACT_SHORT, ACT_PARTIAL, ACT_NOFDS };

struct fault {
  enum call call;
  enum action action;
  int error;
  int writes; /* matching writes seen so far, for "short" */
  char name[256];
};

enum { MAX_FAULTS = 16, MAX_FDS = 1024 };
static struct fault faults[MAX_FAULTS];
static int fault_count;
static unsigned int fd_faults[MAX_FDS]; /* bit i: the fd was opened under fault i's name */

/* The C library's own function of that name (through any other preloaded library), copied
 * into a function pointer without an object-to-function pointer conversion. */
#define NEXT(type, symbol, var)              \
  type var;                                  \
  do {                                       \
    void* found_ = dlsym(RTLD_NEXT, symbol); \
    memcpy(&var, &found_, sizeof var);       \
  } while (0)

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*close_fn)(int);
typedef off_t (*lseek_fn)(int, off_t, int);
typedef off64_t (*lseek64_fn)(int, off64_t, int);
typedef int (*spawn_fn)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                        const posix_spawnattr_t*, char* const[], char* const[]);

static int errno_named(const char* name) {
  for (int number = 1; number < 256; ++number) {
    const char* known = strerrorname_np(number);
    if (known != NULL && strcmp(known, name) == 0) return number;
  }
  return 0;
}

static int parse_call(const char* word, enum call* call) {
  static const char* const names[] = {"open", "read", "write", "close", "lseek", "spawn"};
  for (int i = 0; i < 6; ++i) {
    if (strcmp(word, names[i]) == 0) {
      *call = (enum call)i;
      return 1;
    }
  }
  return 0;
}

static void parse_entry(char* entry) {
  char* name = strchr(entry, ':');
  char* action = name != NULL ? strchr(name + 1, ':') : NULL;
  if (action == NULL || fault_count == MAX_FAULTS) return;
  *name++ = '\0';
  *action++ = '\0';
  struct fault* fault = &faults[fault_count];
  if (!parse_call(entry, &fault->call) || strlen(name) >= sizeof fault->name) return;
  strcpy(fault->name, name);
  fault->action = ACT_ERRNO;
  if (strcmp(action, "short") == 0) fault->action = ACT_SHORT;
  if (strcmp(action, "partial") == 0) fault->action = ACT_PARTIAL;
  if (strcmp(action, "nofds") == 0) fault->action = ACT_NOFDS;
  fault->error = fault->action == ACT_ERRNO ? errno_named(action) : 0;
  if (fault->action == ACT_ERRNO && fault->error == 0) return; /* unknown: ignored */
  ++fault_count;
}

__attribute__((constructor)) static void read_faults(void) {
  const char* setting = getenv("RUMORAX_FAULTS");
  if (setting == NULL || strcmp(program_invocation_short_name, "rumorax") != 0) return;
  char copy[4096];
  if (strlen(setting) >= sizeof copy) return;
  strcpy(copy, setting);
  char* rest = copy;
  for (char* entry; (entry = strsep(&rest, ",")) != NULL;) parse_entry(entry);
}

static int names_match(const struct fault* fault, const char* path) {
  if (path == NULL) return 0;
  if (strcmp(fault->name, "*") == 0) return 1;
  const char* slash = strrchr(path, '/');
  return strcasecmp(slash != NULL ? slash + 1 : path, fault->name) == 0;
}

static struct fault* fault_for_path(enum call call, const char* path) {
  for (int i = 0; i < fault_count; ++i) {
    if (faults[i].call == call && names_match(&faults[i], path)) return &faults[i];
  }
  return NULL;
}

static struct fault* fault_for_fd(enum call call, int fd) {
  if (fd < 0 || fd >= MAX_FDS) return NULL;
  for (int i = 0; i < fault_count; ++i) {
    if (faults[i].call == call && (fd_faults[fd] & (1u << i)) != 0) return &faults[i];
  }
  return NULL;
}

static void mark_fd(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_FDS) return;
  fd_faults[fd] = 0;
  for (int i = 0; i < fault_count; ++i) {
    if (names_match(&faults[i], path)) fd_faults[fd] |= 1u << i;
  }
}

static int lowest_free_fd(void) {
  int fd = 0;
  while (fcntl(fd, F_GETFD) != -1) ++fd;
  return fd;
}

static int open_through(const char* symbol, int dir, const char* path, int flags, mode_t mode) {
  const struct fault* fault = fault_for_path(CALL_OPEN, path);
  if (fault != NULL && fault->action == ACT_ERRNO) {
    errno = fault->error;
    return -1;
  }
  struct rlimit found;
  const int starve = fault != NULL && fault->action == ACT_NOFDS;
  if (starve) {
    getrlimit(RLIMIT_NOFILE, &found);
    struct rlimit none = found;
    none.rlim_cur = (rlim_t)lowest_free_fd();
    setrlimit(RLIMIT_NOFILE, &none);
  }
  int fd;
  if (strncmp(symbol, "openat", 6) == 0) {
    NEXT(openat_fn, symbol, real);
    fd = real(dir, path, flags, mode);
  } else {
    NEXT(open_fn, symbol, real);
    fd = real(path, flags, mode);
  }
  if (starve) {
    const int error = errno;
    setrlimit(RLIMIT_NOFILE, &found);
    errno = error;
  }
  mark_fd(fd, path);
  return fd;
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through("openat64", dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  const struct fault* fault = fault_for_fd(CALL_READ, fd);
  if (fault != NULL) {
    errno = fault->error;
    return -1;
  }
  NEXT(read_fn, "read", real);
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  NEXT(write_fn, "write", real);
  struct fault* fault = fault_for_fd(CALL_WRITE, fd);
  if (fault == NULL || count == 0) return real(fd, bytes, count);
  switch (fault->action) {
    case ACT_PARTIAL:
      return real(fd, bytes, count > 1 ? count / 2 : count);
    case ACT_SHORT:
      if (fault->writes++ == 0 && count > 1) return real(fd, bytes, count / 2);
      errno = ENOSPC;
      return -1;
    default:
      errno = fault->error;
      return -1;
  }
}

int close(int fd) {
  const struct fault* fault = fault_for_fd(CALL_CLOSE, fd);
  NEXT(close_fn, "close", real);
  const int result = real(fd);
  if (fd >= 0 && fd < MAX_FDS) fd_faults[fd] = 0;
  if (fault == NULL) return result;
  errno = fault->error; /* the descriptor is gone all the same, as after a real close error */
  return -1;
}

// The fault, if one is set for a seek on FD: lseek and lseek64 differ where off_t has 32 bits.
static int seek_fails(int fd) {
  const struct fault* fault = fault_for_fd(CALL_LSEEK, fd);
  if (fault == NULL) return 0;
  errno = fault->error;
  return 1;
}

off_t lseek(int fd, off_t offset, int whence) {
  if (seek_fails(fd)) return -1;
  NEXT(lseek_fn, "lseek", real);
  return real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  if (seek_fails(fd)) return -1;
  NEXT(lseek64_fn, "lseek64", real);
  return real(fd, offset, whence);
}

int posix_spawn(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  const struct fault* fault = fault_for_path(CALL_SPAWN, path);
  if (fault != NULL) return fault->error;
  NEXT(spawn_fn, "posix_spawn", real);
  return real(child, path, actions, attributes, argv, envp);
}
