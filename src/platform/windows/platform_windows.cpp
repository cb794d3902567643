// The door's services on Windows, through the Win32 API alone. Break checking is a console
// control handler that swallows Ctrl-C and Ctrl-Break for the run; handlers are not inherited,
// so the interpreter gets the console's own handling as the door found it. Disk trouble never
// raises a system dialog: the error mode fails such operations, and GetLastError values become
// the door's failure numbers through one table per kind of operation. Environment names are
// matched as Windows matches them, regardless of case, because the system itself writes
// "ComSpec"; the interpreter gets the door's environment unchanged.
//
// The divisions of this file: the error tables, then the services in platform.h's order.
//   Errors                       Win32 errors to the door's failure numbers, as the DOS build's
//   Start-up and break checking  the error mode, the console control handler, the console, exit
//   Clock and text space         the local time and date; the room for the drop file
//   Files                        shared reads, read-only files refused as DOS refuses them
//   Environment and interpreter  names matched as Windows does; CreateProcess, three handles
//   Console and key wait         one character at a time; one key, shift keys alone not counted
#include "platform/windows/platform_windows.h"

#include <windows.h>

#include "door/failure.h"
#include "platform/error_table.h"
#include "platform/platform.h"

namespace platform {

using namespace door::failure;

// --- Errors --------------------------------------------------------------------------------------

namespace {

using Row = ErrorRow<DWORD>;

// Conditions the system would once have asked the user about, the same for every operation.
// Win32 keeps DOS's numbers for them (19 to 34, 13h to 22h), and each gives what it gives in
// the DOS build.
constexpr Row sharedErrors[] = {
    {ERROR_NOT_READY, diskNotReady},
    {ERROR_WRITE_PROTECT, permissionDenied},
    {ERROR_BAD_COMMAND, deviceIoError},
    {ERROR_CRC, diskMediaError},
    {ERROR_BAD_LENGTH, deviceIoError},
    {ERROR_SECTOR_NOT_FOUND, diskMediaError},
    {ERROR_SEEK, diskMediaError},
    {ERROR_NOT_DOS_DISK, diskMediaError},
    {ERROR_OUT_OF_PAPER, deviceIoError},
    {ERROR_WRITE_FAULT, deviceFault},
    {ERROR_BAD_UNIT, deviceUnavailable},
    {ERROR_READ_FAULT, diskMediaError},
    {ERROR_GEN_FAILURE, deviceIoError},
    {ERROR_WRONG_DISK, deviceIoError},
    {ERROR_SHARING_VIOLATION, permissionDenied},
    {ERROR_LOCK_VIOLATION, permissionDenied},
    {ERROR_NOT_ENOUGH_MEMORY, outOfMemory},
    {ERROR_OUTOFMEMORY, outOfMemory},
};

constexpr Row openReadRows[] = {
    {ERROR_FILE_NOT_FOUND, fileNotFound},
    {ERROR_PATH_NOT_FOUND, pathNotFound},
    {ERROR_ACCESS_DENIED, pathFileAccessError},
};

constexpr Row createRows[] = {
    {ERROR_PATH_NOT_FOUND, pathNotFound},
    {ERROR_ACCESS_DENIED, pathFileAccessError},
    {ERROR_TOO_MANY_OPEN_FILES, tooManyFiles},
    {ERROR_DISK_FULL, tooManyFiles},  // a full disk at creation is a full directory
    {ERROR_HANDLE_DISK_FULL, tooManyFiles},
};

constexpr Row writeRows[] = {
    {ERROR_DISK_FULL, diskFull},
    {ERROR_HANDLE_DISK_FULL, diskFull},
};

constexpr OperationErrors<DWORD> openReadErrors{openReadRows, fileNotFound};
constexpr OperationErrors<DWORD> readErrors{{}, pathFileAccessError};
constexpr OperationErrors<DWORD> createErrors{createRows, tooManyFiles};
constexpr OperationErrors<DWORD> writeErrors{writeRows, pathFileAccessError};

int failureOf(DWORD error, const OperationErrors<DWORD>& operation) {
  return failureFor(error, operation, ErrorRows<DWORD>(sharedErrors));
}

int startFailure(DWORD error) {
  const bool noMemory = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
                        error == ERROR_COMMITMENT_LIMIT;
  return noMemory ? outOfMemory : illegalFunctionCall;
}

}  // namespace

// --- Start-up and break checking -----------------------------------------------------------------

namespace {

BOOL WINAPI swallowBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

bool breakSwitchedOff = false;
UINT foundErrorMode = 0;

}  // namespace

void takeOverDiskErrors() {
  foundErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool standardStreamsAreConsole() {
  DWORD mode = 0;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return GetFileType(in) == FILE_TYPE_CHAR && GetConsoleMode(in, &mode) &&
         GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode);
}

void switchBreakCheckingOff() {
  if (breakSwitchedOff) return;
  breakSwitchedOff = SetConsoleCtrlHandler(swallowBreak, TRUE) != 0;
}

void restoreBreakChecking() {
  if (!breakSwitchedOff) return;
  SetConsoleCtrlHandler(swallowBreak, FALSE);
  breakSwitchedOff = false;
}

void exitProgram(int code) {
  ExitProcess(static_cast<UINT>(code));
}

// --- Clock and text space ------------------------------------------------------------------------

namespace {

// The drop file's three lines, each as long as the door accepts.
char texts[3 * longestLine];

}  // namespace

// Hundredths are whole hundredths, as the system clock counts them: rounding the
// milliseconds first would round twice, and 46.496 s would become 47 s instead of 46 s.
ClockReading readClock() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return ClockReading{static_cast<uint8_t>(now.wHour), static_cast<uint8_t>(now.wMinute),
                      static_cast<uint8_t>(now.wSecond),
                      static_cast<uint8_t>(now.wMilliseconds / 10)};
}

DateReading readDate() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return DateReading{now.wYear, static_cast<uint8_t>(now.wMonth), static_cast<uint8_t>(now.wDay)};
}

ByteSpace textSpace() {
  return ByteSpace{texts, sizeof texts};
}

// --- Files ---------------------------------------------------------------------------------------

namespace {

HANDLE handleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

// Read with no sharing restriction, so a board that still holds the drop file open does not
// stop the door. Only a disk file is read: a device would never end.
int openForReading(const char* name, FileHandle& file) {
  const HANDLE handle =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failureOf(GetLastError(), openReadErrors);
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return deviceUnavailable;
  }
  file = reinterpret_cast<FileHandle>(handle);
  return 0;
}

int readFile(FileHandle file, char* buffer, size_t capacity, size_t& got) {
  DWORD count = 0;
  const DWORD asked = capacity > 0xFFFF ? 0xFFFF : static_cast<DWORD>(capacity);
  if (!ReadFile(handleOf(file), buffer, asked, &count, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) return failureOf(error, readErrors);
    count = 0;
  }
  got = count;
  return 0;
}

void closeInputFile(FileHandle file) {
  CloseHandle(handleOf(file));
}

// A read-only file is refused before anything is opened, as DOS refuses it: the system would
// let an administrator replace it.
int createForWriting(const char* name, FileHandle& file) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return pathFileAccessError;
  }
  const HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failureOf(GetLastError(), createErrors);
  file = reinterpret_cast<FileHandle>(handle);
  return 0;
}

int writeFile(FileHandle file, const char* bytes, size_t size) {
  while (size > 0) {
    const DWORD asked = size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!WriteFile(handleOf(file), bytes, asked, &count, nullptr)) {
      return failureOf(GetLastError(), writeErrors);
    }
    if (count == 0) return diskFull;
    bytes += count;
    size -= count;
  }
  return 0;
}

int closeOutputFile(FileHandle file) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER none = {};
  if (!SetFilePointerEx(handle, none, nullptr, FILE_END)) {
    CloseHandle(handle);
    return badRecordNumber;
  }
  if (CloseHandle(handle)) return 0;
  return failureOf(GetLastError(), writeErrors);
}

// --- Environment and interpreter -----------------------------------------------------------------

namespace {

// The door's own copy of the environment, read on first use.
char* environmentBlock = nullptr;

// The names of the door's own copy of the environment in upper case, as the system compares
// them; the values stay as they are.
void upperCaseNames(char* block) {
  for (char* string = block; *string != '\0';) {
    char* at = string;
    if (*at == '=') ++at;  // the hidden per-drive entries begin with '='
    for (; *at != '\0' && *at != '='; ++at) {
      if (*at >= 'a' && *at <= 'z') *at = static_cast<char>(*at - 'a' + 'A');
    }
    while (*at != '\0') ++at;
    string = at + 1;
  }
}

// The interpreter inherits the three standard handles and nothing else.
struct StandardHandles {
  HANDLE handles[3] = {};
  DWORD count = 0;
  HANDLE in = nullptr, out = nullptr, error = nullptr;

  HANDLE inheritable(DWORD which) {
    const HANDLE found = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (found == nullptr || found == INVALID_HANDLE_VALUE) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), found, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      return nullptr;
    }
    handles[count++] = copy;
    return copy;
  }
  StandardHandles() {
    in = inheritable(STD_INPUT_HANDLE);
    out = inheritable(STD_OUTPUT_HANDLE);
    error = inheritable(STD_ERROR_HANDLE);
  }
  ~StandardHandles() {
    for (DWORD i = 0; i < count; ++i) CloseHandle(handles[i]);
  }
};

// The list attribute that limits inheritance to the standard handles, where the system has it.
struct HandleList {
  alignas(16) char storage[128];
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

  explicit HandleList(StandardHandles& standard) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof storage || standard.count == 0) return;
    auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage);
    if (!InitializeProcThreadAttributeList(candidate, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(candidate, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   standard.handles, standard.count * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      DeleteProcThreadAttributeList(candidate);
      return;
    }
    list = candidate;
  }
  ~HandleList() {
    if (list != nullptr) DeleteProcThreadAttributeList(list);
  }
};

// "<path> /C TYPE RUMORAX.MSG"; a path with blanks is quoted so that the interpreter finds its
// switches after it. Returns false when it does not fit.
bool commandLine(const char* path, const char* tail, size_t tailLength, char* line,
                 size_t capacity) {
  bool blank = false;
  size_t pathLength = 0;
  for (; path[pathLength] != '\0'; ++pathLength) blank = blank || path[pathLength] == ' ';
  const size_t needed = pathLength + (blank ? 2 : 0) + 1 + tailLength + 1;
  if (needed > capacity) return false;
  size_t used = 0;
  if (blank) line[used++] = '"';
  for (size_t i = 0; i < pathLength; ++i) line[used++] = path[i];
  if (blank) line[used++] = '"';
  line[used++] = ' ';
  for (size_t i = 0; i < tailLength; ++i) line[used++] = tail[i];
  line[used] = '\0';
  return true;
}

// The cursor as the system shows it by default, where it is: visible, a quarter of the cell
// high. Only a console has one.
void showNormalCursor() {
  constexpr DWORD normalSize = 25;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_CURSOR_INFO cursor = {};
  if (!GetConsoleCursorInfo(out, &cursor)) return;
  cursor.dwSize = normalSize;
  cursor.bVisible = TRUE;
  SetConsoleCursorInfo(out, &cursor);
}

}  // namespace

const char* environmentString(size_t index) {
  if (environmentBlock == nullptr) {
    environmentBlock = GetEnvironmentStringsA();
    if (environmentBlock == nullptr) return nullptr;
    upperCaseNames(environmentBlock);
  }
  const char* string = environmentBlock;
  for (size_t i = 0; i < index && *string != '\0'; ++i) {
    while (*string != '\0') ++string;
    ++string;
  }
  return *string == '\0' ? nullptr : string;
}

// The path is used as given: no search along PATH and no added extension. While the
// interpreter runs it has the error mode the door found, so its own disk trouble is handled
// as the system would, and a normal cursor, whatever the board left; the door's break handler
// stays, so a break ends the interpreter only.
int runInterpreter(const Interpreter& interpreter, const char* tail, size_t tailLength) {
  const char* path = interpreter.path;
  char line[32768];
  if (!commandLine(path, tail, tailLength, line, sizeof line)) return illegalFunctionCall;

  StandardHandles standard;
  HandleList inherit(standard);
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = inherit.list != nullptr ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard.in;
  startup.StartupInfo.hStdOutput = standard.out;
  startup.StartupInfo.hStdError = standard.error;
  startup.lpAttributeList = inherit.list;
  const DWORD flags = inherit.list != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0;

  showNormalCursor();
  const UINT doorMode = GetErrorMode();
  SetErrorMode(foundErrorMode);
  PROCESS_INFORMATION child = {};
  const BOOL started = CreateProcessA(path, line, nullptr, nullptr, standard.count > 0, flags,
                                      nullptr, nullptr, &startup.StartupInfo, &child);
  const DWORD error = GetLastError();
  SetErrorMode(doorMode);
  if (!started) return startFailure(error);

  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hProcess);
  return 0;
}

// --- Console and key wait ------------------------------------------------------------------------

void writeConsoleChar(char c) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &written, nullptr);
}

// Raw input: no line editing, no echo, and Ctrl-C arrives as a key rather than a break. Any
// key counts except the shift keys pressed alone.
void discardTypedAheadAndReadKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD found = 0;
  if (!GetConsoleMode(in, &found)) {
    char key = 0;
    DWORD got = 0;
    ReadFile(in, &key, 1, &got, nullptr);
    return;
  }
  SetConsoleMode(in, 0);
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record = {};
    DWORD got = 0;
    if (!ReadConsoleInputA(in, &record, 1, &got)) break;
    if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    const bool shiftKey = key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU ||
                          key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL ||
                          key == VK_LWIN || key == VK_RWIN;
    if (!shiftKey) break;
  }
  SetConsoleMode(in, found);
}

}  // namespace platform
