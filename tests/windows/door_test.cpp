// End-to-end tests of rumorax.exe on Windows (under wine in CI): each test makes a node
// directory, starts the real door there with CreateProcess, its output captured in a file,
// standard input on NUL, and an environment the test chooses, then looks at the exit code,
// what the door printed and what it left on disk. The interpreter is the system's own cmd.exe
// unless a test starts its stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "support/places.h"
#include "support/test_name.h"

namespace {

namespace places = testing_support::places;
using testing_support::testName;

std::string systemInterpreter() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("ComSpec", path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length)
                                            : "C:\\windows\\system32\\cmd.exe";
}

void removeTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.push_back(text.substr(start));  // an unterminated rest
  return lines;
}

std::string report(const char* message, const char* place) {
  return std::string("\r\n") + message + " in module RUMORAX  at address " + place + "\r\n";
}

struct Outcome {
  DWORD exitCode = 0;
  std::string out, err;
};

// What the door's environment holds for the interpreter: a string to add, or nothing at all.
struct Interpreter {
  std::string entry;  // "NAME=value", empty for no COMSPEC in any spelling
};

class Door : public ::testing::Test {
 public:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static unsigned counter = 0;
    root_ = std::string(temp) + "rumorax-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    node_ = root_ + "\\node";
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(node_.c_str(), nullptr));
  }
  void TearDown() override { removeTree(root_); }

  std::string at(const std::string& name) const { return node_ + "\\" + name; }

  void put(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(writeWholeFile(at(name), bytes)) << name;
  }

  std::string contentsOf(const std::string& path) const { return readWholeFile(path); }
  std::string bulletin() const { return contentsOf(at("RUMORAX.MSG")); }

  void putDropFile(const std::string& realName = "Sam Sysop") const {
    put("CHAIN.TXT", "42\r\nSAMMY\r\n" + realName + "\r\n0\r\n");
  }

  // The test's own environment without COMSPEC in any spelling, plus the interpreter's entry
  // and any extra strings.
  static std::string environmentFor(const Interpreter& interpreter,
                                    const std::vector<std::string>& extra) {
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* string = strings; *string != '\0'; string += strlen(string) + 1) {
      if (_strnicmp(string, "COMSPEC=", 8) != 0) block.append(string).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
    if (!interpreter.entry.empty()) block.append(interpreter.entry).push_back('\0');
    for (const std::string& string : extra) block.append(string).push_back('\0');
    block.push_back('\0');
    return block;
  }

  HANDLE inheritableFile(const std::string& path, DWORD access, DWORD disposition) const {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  Outcome run(const Interpreter& interpreter, const std::vector<std::string>& extra = {}) const {
    Outcome result;
    const std::string outPath = root_ + "\\out.bin", errPath = root_ + "\\err.bin";
    const HANDLE in = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string environment = environmentFor(interpreter, extra);
    std::string door = directoryOfThisProgram() + "\\rumorax.exe";
    std::string line = "\"" + door + "\"";
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessA(door.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        environment.data(), node_.c_str(), &startup, &child);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    EXPECT_TRUE(started) << "could not start " << door;
    if (!started) return result;
    CloseHandle(child.hThread);
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 99);
      ADD_FAILURE() << "the door did not end within a minute";
    }
    GetExitCodeProcess(child.hProcess, &result.exitCode);
    CloseHandle(child.hProcess);
    result.out = contentsOf(outPath);
    result.err = contentsOf(errPath);
    return result;
  }

  Outcome runWithSystemInterpreter() const { return run({"ComSpec=" + systemInterpreter()}); }

  // A file held open by another program (the board) for the whole of the door's run.
  HANDLE hold(const std::string& name, DWORD access, DWORD share) const {
    return CreateFileA(at(name).c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }

  std::string root_, node_;
};

void expectCompleteBulletin(const std::string& bytes) {
  const std::vector<std::string> lines = linesOf(bytes);
  ASSERT_EQ(lines.size(), 16u) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], " ");
  const std::string issue = "Issue Number: 42";
  EXPECT_EQ(lines[7].substr(lines[7].size() - issue.size()), issue) << lines[7];
}

// The interpreter's variable is found however the environment spells its name, since Windows
// itself writes "ComSpec" and treats names without regard to case.
class NormalRun : public Door, public ::testing::WithParamInterface<const char*> {};

TEST_P(NormalRun, ShowsTheBulletinThroughTheSystemInterpreter) {
  const char* name = GetParam();
  putDropFile();
  const Outcome result = run({std::string(name) + "=" + systemInterpreter()});
  EXPECT_EQ(result.exitCode, 0u);
  expectCompleteBulletin(bulletin());
  EXPECT_EQ(result.out, bulletin()) << "what cmd.exe showed is the file, and nothing else";
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Door, NormalRun, ::testing::Values("ComSpec", "COMSPEC", "comspec"),
                         [](const auto& row) { return testName(row.param); });

// A name longer than a 512-byte block is read across blocks and written across buffer flushes
// in one piece; an earlier, longer bulletin leaves no tail behind.
TEST_F(Door, LongRealNameAndLongerEarlierBulletin) {
  std::string name;
  for (int i = 0; name.size() < 1500; ++i) name += "Name" + std::to_string(i) + " ";
  putDropFile(name);
  put("RUMORAX.MSG", std::string(8000, 'x'));
  const Outcome result = runWithSystemInterpreter();
  EXPECT_EQ(result.exitCode, 0u);
  const std::vector<std::string> lines = linesOf(bulletin());
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[10].substr(0, 3 + name.size()),
            "\x03"
            "1 " +
                name);
  EXPECT_EQ(result.out, bulletin());
}

// The interpreter cannot be started: 5 once the bulletin is complete on disk.
struct UnstartableRow {
  const char* name;
  std::string (*entry)(const Door&);  // the interpreter's entry in the door's environment
};

void PrintTo(const UnstartableRow& row, std::ostream* out) {
  *out << row.name;
}

class InterpreterThatCannotStart : public Door,
                                   public ::testing::WithParamInterface<UnstartableRow> {};

TEST_P(InterpreterThatCannotStart, FailsWithIllegalFunctionCall) {
  putDropFile();
  const Outcome result = run({GetParam().entry(*this)});
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, report("Illegal function call", places::startInterpreter));
  expectCompleteBulletin(bulletin());
}

INSTANTIATE_TEST_SUITE_P(
    Door, InterpreterThatCannotStart,
    ::testing::Values(
        UnstartableRow{"absent, so \\COMMAND.COM", [](const Door&) { return std::string(); }},
        UnstartableRow{"missing file",
                       [](const Door&) { return std::string("COMSPEC=C:\\nowhere\\cmd.exe"); }},
        UnstartableRow{"a directory", [](const Door& door) { return "ComSpec=" + door.root_; }},
        UnstartableRow{"empty value", [](const Door&) { return std::string("COMSPEC="); }}),
    [](const auto& row) { return testName(row.param.name); });

// The interpreter gets "/C TYPE RUMORAX.MSG" after its own path (quoted, as the path has a
// blank), the error mode the door found, only the standard handles, and its exit code is not
// the door's.
TEST_F(Door, InterpreterGetsTheCommandAndNothingOfTheDoorsOwn) {
  const std::string folder = root_ + "\\with blank";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string fake = folder + "\\fake.exe";
  ASSERT_TRUE(CopyFileA((directoryOfThisProgram() + "\\fake_interpreter.exe").c_str(), fake.c_str(),
                        FALSE));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE event = CreateEventA(&inherit, TRUE, TRUE, nullptr);
  char value[32];
  snprintf(value, sizeof value, "%llx", reinterpret_cast<unsigned long long>(event));
  // The door fails disk errors itself, but the interpreter must get the mode the door found:
  // here the default. (Wine hands no error mode down to a child, so there only Windows tells.)
  const UINT testMode = SetErrorMode(0);

  putDropFile();
  const Outcome result = run({"COMSPEC=" + fake}, {std::string("RUMORAX_TEST_HANDLE=") + value});
  SetErrorMode(testMode);
  CloseHandle(event);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "line=[\"" + fake + "\" /C TYPE RUMORAX.MSG]\r\n" + "errormode=0" +
                            "\r\nhandle=absent\r\n");
}

// A drop file the door cannot read gives its report, and an earlier bulletin stays as it was.
struct UnreadableRow {
  const char* name;
  void (*prepare)(const Door&);
  std::string expected;
};

void PrintTo(const UnreadableRow& row, std::ostream* out) {
  *out << row.name;
}

class DropFileThatCannotBeRead : public Door,
                                 public ::testing::WithParamInterface<UnreadableRow> {};

TEST_P(DropFileThatCannotBeRead, IsReportedAndTheEarlierBulletinKept) {
  const UnreadableRow& each = GetParam();
  put("RUMORAX.MSG", "an earlier bulletin");
  each.prepare(*this);
  const Outcome result = runWithSystemInterpreter();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, each.expected);
  EXPECT_EQ(bulletin(), "an earlier bulletin");
}

INSTANTIATE_TEST_SUITE_P(
    Door, DropFileThatCannotBeRead,
    ::testing::Values(UnreadableRow{"missing", [](const Door&) {},
                                    report("File not found", places::openDropFile)},
                      UnreadableRow{"a directory has the name",
                                    [](const Door& door) {
                                      CreateDirectoryA(door.at("CHAIN.TXT").c_str(), nullptr);
                                    },
                                    report("Path/File access error", places::openDropFile)},
                      UnreadableRow{"fewer than three lines",
                                    [](const Door& door) { door.put("CHAIN.TXT", "42\r\nSAMMY"); },
                                    report("Input past end of file", places::readRealName)}),
    [](const auto& row) { return testName(row.param.name); });

// The door reads with no sharing restriction: a board that still has the drop file open for
// writing does not stop it, and only a board that denies all sharing does.
TEST_F(Door, DropFileHeldOpenByTheBoard) {
  putDropFile();
  const HANDLE writing = hold("CHAIN.TXT", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  Outcome result = runWithSystemInterpreter();
  CloseHandle(writing);
  EXPECT_EQ(result.exitCode, 0u);
  expectCompleteBulletin(result.out);

  const HANDLE exclusive = hold("CHAIN.TXT", GENERIC_READ, 0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  result = runWithSystemInterpreter();
  CloseHandle(exclusive);
  EXPECT_EQ(result.out, report("Permission denied", places::openDropFile));
}

TEST_F(Door, DropFileNamedInLowerCaseIsRead) {
  put("chain.txt", "42\r\nSAMMY\r\nSam Sysop\r\n");
  const Outcome result = runWithSystemInterpreter();
  expectCompleteBulletin(result.out);
}

TEST_F(Door, BulletinThatCannotBeCreatedStaysAsItWas) {
  putDropFile();
  put("RUMORAX.MSG", "an earlier bulletin");
  const HANDLE reader = hold("RUMORAX.MSG", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Outcome result = runWithSystemInterpreter();
  CloseHandle(reader);
  EXPECT_EQ(result.out, report("Permission denied", places::createBulletin))
      << "a sharing violation";
  EXPECT_EQ(bulletin(), "an earlier bulletin");

  DeleteFileA(at("RUMORAX.MSG").c_str());
  ASSERT_TRUE(CreateDirectoryA(at("RUMORAX.MSG").c_str(), nullptr));
  result = runWithSystemInterpreter();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, report("Path/File access error", places::createBulletin)) << "a directory";
}

// Even where the system would let the door replace it (an administrator, or wine as root):
// the read-only attribute is the file's word, as on DOS.
TEST_F(Door, ReadOnlyBulletinStaysAsItWas) {
  putDropFile();
  put("RUMORAX.MSG", "an earlier bulletin");
  ASSERT_TRUE(SetFileAttributesA(at("RUMORAX.MSG").c_str(), FILE_ATTRIBUTE_READONLY));
  const Outcome result = runWithSystemInterpreter();
  EXPECT_EQ(result.out, report("Path/File access error", places::createBulletin));
  EXPECT_EQ(bulletin(), "an earlier bulletin");
}

}  // namespace
