// The cursor the interpreter finds: run at a console (console.sh gives it one under wine), this
// sets the console's cursor as a board might have left it, starts the door in a node of its
// own with the interpreter stand-in, and writes one line per case to cursor.txt in the current
// directory: what it set, and what the stand-in found while the door waited for it.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "files.h"

namespace {

// The door in node, its standard handles this program's console, the stand-in as ComSpec.
std::string cursorFoundByInterpreter(const std::string& node) {
  const std::string here = directoryOfThisProgram();
  const std::string report = node + "\\cursor-found.txt";
  std::string environment = "ComSpec=" + here + "\\fake_interpreter.exe";
  environment.push_back('\0');
  environment += "RUMORAX_TEST_CURSOR=" + report;
  environment.push_back('\0');
  environment.push_back('\0');
  std::string door = here + "\\rumorax.exe";
  std::string line = "\"" + door + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (!CreateProcessA(door.c_str(), line.data(), nullptr, nullptr, FALSE, 0, environment.data(),
                      node.c_str(), &startup, &child)) {
    return "<the door did not start>";
  }
  CloseHandle(child.hThread);
  if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 99);
  }
  CloseHandle(child.hProcess);
  return readWholeFile(report);
}

}  // namespace

int main() {
  FILE* results = fopen("cursor.txt", "wb");
  if (results == nullptr) return 2;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_CURSOR_INFO found = {};
  if (!GetConsoleCursorInfo(out, &found)) {
    fprintf(results, "no console\n");
    return 2;
  }
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const CONSOLE_CURSOR_INFO cases[] = {{25, FALSE}, {100, TRUE}, {1, FALSE}};
  int run = 0;
  for (const CONSOLE_CURSOR_INFO& left : cases) {
    // A node of its own for each case: nothing an earlier case's door or interpreter still
    // holds under wine (their console host lets go late) can stand in this one's way.
    const std::string node = std::string(temp) + "rumorax-cursor-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++run);
    CreateDirectoryA(node.c_str(), nullptr);
    writeWholeFile(node + "\\CHAIN.TXT", "42\r\nSAMMY\r\nSam Sysop\r\n");
    SetConsoleCursorInfo(out, &left);
    const std::string seen = cursorFoundByInterpreter(node);
    fprintf(results, "left size=%lu visible=%d, found %s\n", left.dwSize, left.bVisible,
            seen.c_str());
    DeleteFileA((node + "\\cursor-found.txt").c_str());
    DeleteFileA((node + "\\RUMORAX.MSG").c_str());
    DeleteFileA((node + "\\CHAIN.TXT").c_str());
    RemoveDirectoryA(node.c_str());
  }
  SetConsoleCursorInfo(out, &found);
  fclose(results);
  return 0;
}
