// A door for the launcher's tests, put beside a copy of the launcher as rumorax.exe. What it
// does is named by door-mode.txt in the node directory it runs in, so one program serves
// every case:
//   echo     shows each key it reads as two hex digits until it reads "q" (or end of input)
//   flood    starts a copy of itself, and both write without end, even once nobody reads (a
//            tree that only killing ends); both append their process ids to pids.txt first
//   bulk     writes a fixed pattern of `bulk-bytes.txt` bytes, then ends
//   deaf     starts a copy of itself, and both write "ready" and then sleep for two minutes,
//            reading no keys (pids.txt as for flood)
//   away     writes "bye", closes its standard output and error, and sleeps for two minutes
//   linger   shows "ready", lets go of its output and stays 1.5 s more (keys typed then are
//            nobody's until the launcher's pause)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string firstWordOf(const char* path) {
  char text[64] = {};
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return "";
  const size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  std::string word(text, got);
  return word.substr(0, word.find_first_of(" \r\n"));
}

// False once nobody reads the output any more.
bool tryWriteAll(const std::string& bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  for (size_t done = 0; done < bytes.size(); done += written) {
    if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return false;
    }
  }
  return true;
}

void writeAll(const std::string& bytes) {
  if (!tryWriteAll(bytes)) ExitProcess(3);
}

void echo() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  unsigned char key = 0;
  DWORD got = 0;
  writeAll("ready\r\n");
  while (ReadFile(in, &key, 1, &got, nullptr) && got == 1) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", key);
    writeAll(hex);
    if (key == 'q') break;
  }
  writeAll("\r\nend\r\n");
}

void recordPid() {
  FILE* file = std::fopen("pids.txt", "ab");
  std::fprintf(file, "%lu\r\n", GetCurrentProcessId());
  std::fclose(file);
}

void startCopy() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" child";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &started)) {
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
}

[[noreturn]] void flood(bool child) {
  recordPid();
  if (!child) startCopy();
  const std::string line = std::string(child ? "child " : "door ") + std::string(70, '*') + "\r\n";
  for (;;) {
    if (!tryWriteAll(line)) Sleep(10);
  }
}

[[noreturn]] void deaf(bool child) {
  recordPid();
  if (!child) startCopy();
  writeAll(child ? "" : "ready\r\n");
  Sleep(120000);
  ExitProcess(0);
}

[[noreturn]] void away() {
  recordPid();
  writeAll("bye\r\n");
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));  // error is the same pipe's same handle
  Sleep(120000);
  ExitProcess(0);
}

void bulk() {
  const long size = std::atol(firstWordOf("bulk-bytes.txt").c_str());
  std::string block(65536, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('0' + i % 64);
  for (long left = size; left > 0; left -= static_cast<long>(block.size())) {
    writeAll(left >= static_cast<long>(block.size()) ? block : block.substr(0, left));
  }
}

void stayAfterOutput() {
  writeAll("ready\r\n");
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));  // the same pipe's handle: closing it again fails
  Sleep(1500);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = firstWordOf("door-mode.txt");
  const bool child = argc > 1 && std::string(argv[1]) == "child";
  if (mode == "echo") echo();
  if (mode == "flood") flood(child);
  if (mode == "deaf") deaf(child);
  if (mode == "away") away();
  if (mode == "bulk") bulk();
  if (mode == "linger") stayAfterOutput();
  return 0;
}
