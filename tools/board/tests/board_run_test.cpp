// The board program as a sysop runs it: real child processes in scratch directories, the
// real door and its interpreter, small shell-script doors where a test needs a door that
// misbehaves or reports what it was given, libfaketime for a frozen clock, and preloaded
// shims that take iconv or libansilove away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::vector<std::string> frozenClock = {"FAKETIME=2026-12-22 10:00:32.02", "TZ=UTC",
                                              "LD_PRELOAD="s + FAKETIME_LIBRARY};

struct Ended {
  int status = -1;
  std::string out, err;
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The test's environment with the given NAME=value strings put in place of their names.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string string = *entry;
    bool replaced = false;
    for (const std::string& change : changes) {
      replaced |= string.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
    }
    if (!replaced) strings.push_back(string);
  }
  strings.insert(strings.end(), changes.begin(), changes.end());
  return strings;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

class BoardRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "board-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directory(nodes());
    fs::create_directory(capture());
  }
  void TearDown() override { fs::remove_all(scratch_); }

  fs::path nodes() const { return scratch_ / "nodes"; }      // the board's TMPDIR
  fs::path capture() const { return scratch_ / "capture"; }  // where fake doors report

  // Runs a program with the changes to the environment; standard output and error are
  // collected in files, so neither can fill up and stall it.
  Ended run(std::vector<std::string> arguments, const std::vector<std::string>& changes = {}) {
    std::vector<std::string> environment = environmentWith(changes);
    environment.push_back("TMPDIR=" + nodes().string());
    environment.push_back("CAPTURE=" + capture().string());
    const fs::path out = scratch_ / "stdout", err = scratch_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = pointersTo(arguments), envp = pointersTo(environment);
    pid_t child = 0;
    Ended ended;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    waitpid(child, &ended.status, 0);
    ended.out = readFile(out);
    ended.err = readFile(err);
    return ended;
  }

  Ended board(std::initializer_list<std::string> options,
              const std::vector<std::string>& changes = {}) {
    std::vector<std::string> arguments = {BOARD};
    arguments.insert(arguments.end(), options);
    return run(arguments, changes);
  }

  // A door made of a shell script, in the scratch directory.
  std::string fakeDoor(const std::string& script) const {
    const fs::path door = scratch_ / "door.sh";
    writeFile(door, "#!/bin/sh\n" + script);
    fs::permissions(door, fs::perms::owner_all);
    return door.string();
  }

  bool nodesLeftBehind() const { return !fs::is_empty(nodes()); }

  fs::path scratch_;
};

TEST_F(BoardRun, TheRealDoorShowsTheCallerFromTheDropFileInColour) {
  // COMSPEC is the board's own setting, not the caller's: the door must still use its own
  // interpreter.
  std::vector<std::string> changes = frozenClock;
  changes.push_back("COMSPEC=/nonexistent/COMMAND.COM");
  const Ended ended =
      board({"--number", "42", "--alias", "ZQP", "--name", "Zoë Q. Public"}, changes);
  ASSERT_TRUE(ended.exitedWith(0)) << ended.err;
  EXPECT_EQ(ended.err, "");
  const std::string& out = ended.out;
  EXPECT_EQ(out.rfind(" \r\n\x1b[0;1;33m≡≡≡", 0), 0u) << out;
  EXPECT_NE(out.find("\r\n\x1b[0;35m Weekly  ╓─┐ ╓─╥─┐ ╓──┐  ╓─┐ ╥  ┬ ─╥─ ╓──┐ ╓──┐   ╥──┐"),
            std::string::npos);
  EXPECT_NE(
      out.find("\r\n\x1b[0;32m Date: 12-22-2026" + std::string(40, ' ') + "Issue Number: 42\r\n"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\r\n\x1b[0;1;36m Zoë Q. Public attacks Bigfoot!\r\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find('\x03'), std::string::npos);
  const std::string ending = "\x1b[0;37m \r\n\x1b[0m";
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), ending.size())), ending);
  EXPECT_FALSE(nodesLeftBehind());
}

TEST_F(BoardRun, ADoorFindsItsNodeAsABoardSetsItUp) {
  const std::string door = fakeDoor(R"(
cp CHAIN.TXT "$CAPTURE/chain"
pwd > "$CAPTURE/pwd"
echo "${COMSPEC-unset}" > "$CAPTURE/comspec"
if read line; then echo input; else echo none; fi > "$CAPTURE/stdin"
printf '\0031Hi \315\r\n\003x!'
)");
  const Ended ended = board({"--door", door, "--number", "7", "--alias", "ZQ", "--name", "Zoë"},
                            {"COMSPEC=C:\\COMMAND.COM"});
  ASSERT_TRUE(ended.exitedWith(0)) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.out, "\x1b[0;1;36mHi ═\r\nx!\x1b[0m");

  const std::string chain = readFile(capture() / "chain");
  EXPECT_EQ(chain.rfind("7\r\nZQ\r\nZo\x89\r\n", 0), 0u) << chain;
  std::regex crLfLine("[^\r\n]*\r\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(chain.begin(), chain.end(), crLfLine),
                          std::sregex_iterator()),
            31);
  EXPECT_TRUE(std::regex_match(chain, std::regex("([^\r\n]*\r\n)*")));
  EXPECT_EQ(readFile(capture() / "comspec"), "unset\n");
  EXPECT_EQ(readFile(capture() / "stdin"), "none\n");
  std::string node = readFile(capture() / "pwd");
  node.pop_back();
  EXPECT_EQ(fs::path(node).parent_path(), fs::canonical(nodes()));
  EXPECT_FALSE(fs::exists(node)) << "the node directory is removed after the run";
}

TEST_F(BoardRun, ADoorThatFailsShowsItsFailureLineAsTheCallerSeesIt) {
  // A real name longer than the door can read is the door's failure, not the board's.
  const Ended ended = board({"--name", std::string(40000, 'x')});
  ASSERT_TRUE(ended.exitedWith(0)) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_TRUE(std::regex_match(ended.out,
                               std::regex("\r\nIllegal function call in module RUMORAX  at address "
                                          "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << ended.out;
}

TEST_F(BoardRun, ADoorThatEndsBadlyIsShownAndThenReported) {
  struct Case {
    const char* script;
    const char* shown;
    const char* report;
  };
  const Case cases[] = {
      {"printf '\\0035half'; exit 3", "\x1b[0;32mhalf\x1b[0m",
       "board: the door ended with exit code 3\n"},
      {"printf 'gone'; kill -SEGV $$", "gone",
       "board: the door was ended by signal 11 (Segmentation fault)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Ended ended = board({"--door", fakeDoor(c.script)});
    EXPECT_TRUE(ended.exitedWith(1));
    EXPECT_EQ(ended.out, c.shown);
    EXPECT_EQ(ended.err, c.report);
  }
}

TEST_F(BoardRun, TheBoardsOwnTroublesAreOneLineAndRunNoDoor) {
  const std::string door = fakeDoor("touch \"$CAPTURE/ran\"\n");
  const std::string notRunnable = (scratch_ / "plain").string();
  writeFile(notRunnable, "#!/bin/sh\n");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> changes;
    std::string report;  // the first line on standard error
    int exitCode;
  };
  const Case cases[] = {
      {"no door there",
       {"--door", (scratch_ / "none").string()},
       {},
       "board: door not found: " + (scratch_ / "none").string(),
       1},
      {"a directory as the door",
       {"--door", scratch_.string()},
       {},
       "board: door not found: " + scratch_.string(),
       1},
      {"a door that is not executable",
       {"--door", notRunnable},
       {},
       "board: door not found: " + notRunnable,
       1},
      {"iconv missing",
       {"--door", door},
       {"LD_PRELOAD="s + WITHOUT_ICONV},
       "board: iconv cannot convert",
       1},
      {"libansilove missing",
       {"--door", door, "--png", (scratch_ / "p.png").string()},
       {"LD_PRELOAD="s + WITHOUT_ANSILOVE},
       "board: libansilove is missing",
       1},
      {"a name with no CP437 form",
       {"--door", door, "--name", "Ed €"},
       {},
       "board: --name \"Ed €\" has characters that CP437 lacks",
       1},
      {"a name of two lines",
       {"--door", door, "--name", "Ed\r\n2"},
       {},
       "board: --name must be one line",
       1},
      {"an unknown option",
       {"--door", door, "--caller", "x"},
       {},
       "board: unknown option --caller",
       2},
      {"an option without its value",
       {"--door", door, "--name"},
       {},
       "board: --name needs a value",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {BOARD};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Ended ended = run(arguments, c.changes);
    EXPECT_TRUE(ended.exitedWith(c.exitCode)) << ended.status;
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err.rfind(c.report, 0), 0u) << ended.err;
    const auto lines = std::count(ended.err.begin(), ended.err.end(), '\n');
    EXPECT_EQ(lines, c.exitCode == 2 ? 2 : 1) << ended.err;
    EXPECT_FALSE(fs::exists(capture() / "ran"));
    EXPECT_FALSE(nodesLeftBehind());
  }
}

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Picture decode(const fs::path& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

unsigned rgbAt(const Picture& picture, unsigned x, unsigned y) {
  const unsigned char* pixel = &picture.rgb[(y * picture.width + x) * 3];
  return pixel[0] << 16 | pixel[1] << 8 | pixel[2];
}

TEST_F(BoardRun, ThePictureIsTheScreenOn80ColumnsOfNineDotVgaCells) {
  const fs::path png = scratch_ / "bulletin.png";
  const Ended ended = board({"--png", png.string()}, frozenClock);
  ASSERT_TRUE(ended.exitedWith(0)) << ended.err;
  EXPECT_EQ(ended.out, "");
  const Picture picture = decode(png);
  ASSERT_EQ(picture.width, 80u * 9);
  ASSERT_EQ(picture.height, 16u * 16);  // sixteen lines of a 16-line font
  // The colours drawn on each text line, from the heart code that starts it: yellow (14)
  // rules, magenta (5) banner, green (2) date, bright cyan (11) headline, bright blue (9)
  // credit; lines holding only spaces draw nothing.
  constexpr unsigned none = 0, yellow = 0xFFFF55, magenta = 0xAA00AA, green = 0x00AA00,
                     brightCyan = 0x55FFFF, brightBlue = 0x5555FF;
  const unsigned lineColours[16] = {none,   yellow,     magenta, magenta, magenta,    magenta,
                                    yellow, green,      yellow,  none,    brightCyan, none,
                                    yellow, brightBlue, yellow,  none};
  for (unsigned line = 0; line < 16; ++line) {
    SCOPED_TRACE(line + 1);
    std::set<unsigned> drawn;
    for (unsigned y = line * 16; y < line * 16 + 16; ++y) {
      for (unsigned x = 0; x < picture.width; ++x) drawn.insert(rgbAt(picture, x, y));
    }
    drawn.erase(0);  // the black background
    const std::set<unsigned> expected =
        lineColours[line] == none ? std::set<unsigned>{} : std::set<unsigned>{lineColours[line]};
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(BoardRun, TheReadmePictureIsWhatTheBoardDrawsNow) {
  const fs::path png = scratch_ / "bulletin.png";
  const Ended ended = run({"/bin/bash", RENDER_PICTURE, BOARD, png.string()},
                          {"FAKETIME_LIBRARY="s + FAKETIME_LIBRARY});
  ASSERT_TRUE(ended.exitedWith(0)) << ended.err;
  const Picture drawn = decode(png), readme = decode(README_PICTURE);
  const char* regenerate =
      "docs/bulletin.png is stale: tools/board/render-picture build/board "
      "docs/bulletin.png";
  ASSERT_EQ(drawn.width, readme.width) << regenerate;
  ASSERT_EQ(drawn.height, readme.height) << regenerate;
  EXPECT_TRUE(drawn.rgb == readme.rgb) << regenerate;
}

}  // namespace
