// rumorax-board: plays the host board for one pretend caller. It writes the caller's CHAIN.TXT
// into a scratch node directory, runs the door there with its standard output piped, and
// shows what the door printed as the caller's terminal would: heart colour codes as ANSI
// colours, CP437 as UTF-8, or, with --png, as a picture. A door's own failure line is part of
// what it printed and is shown like the rest; the board's own troubles are one line on
// standard error and exit code 1 (2 for a command line it does not understand).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "board_error.h"
#include "drop_file.h"
#include "hearts.h"
#include "node.h"
#include "picture.h"
#include "program.h"
#include "screen.h"

namespace board {
namespace {

constexpr char usage[] =
    "usage: rumorax-board [--number N] [--alias A] [--name \"REAL NAME\"] [--door PATH] "
    "[--png FILE]\n";

struct Options {
  std::string number = "1";
  std::string alias = "SYSOP";
  std::string realName = "Sam Sysop";
  std::string door;  // empty: the door beside the board's own program
  std::string png;   // empty: show the screen on standard output
};

class UsageError : public BoardError {
  using BoardError::BoardError;
};

// Options: --help, or pairs of an option and its value.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") return false;
    std::string* value = option == "--number"  ? &options.number
                         : option == "--alias" ? &options.alias
                         : option == "--name"  ? &options.realName
                         : option == "--door"  ? &options.door
                         : option == "--png"   ? &options.png
                                               : nullptr;
    if (value == nullptr) throw UsageError("unknown option " + std::string(option));
    if (i + 1 == argc) throw UsageError(std::string(option) + " needs a value");
    *value = argv[++i];
    if (value->empty() && (value == &options.door || value == &options.png)) {
      throw UsageError(std::string(option) + " needs a file name");
    }
  }
  return true;
}

// The door beside the board's own program; the bare name, to be reported as not found, when
// the system cannot tell where that is.
std::string doorBesideBoard() {
  const std::string door = common::besideThisProgram("rumorax").string();
  return door.empty() ? "rumorax" : door;
}

// A caller's text as the board would store it: CP437, one line.
std::string cp437Field(Charset& toCp437, const char* option, const std::string& text) {
  if (!fitsOnOneLine(text)) throw BoardError(std::string(option) + " must be one line");
  std::string converted;
  if (!toCp437.convert(text, converted)) {
    throw BoardError(std::string(option) + " \"" + text + "\" has characters that CP437 lacks");
  }
  return converted;
}

Session sessionNow(const std::string& nodeDirectory) {
  const time_t now = time(nullptr);
  tm local = {};
  localtime_r(&now, &local);
  return Session{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, nodeDirectory};
}

void writeOut(std::string_view bytes) {
  if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0) {
    throw BoardError(std::string("cannot write the screen: ") + strerror(errno));
  }
}

int run(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    fputs(usage, stdout);
    return 0;
  }
  // Everything the board needs is found before the door runs, so a missing piece costs
  // nothing but the one line that names it.
  Charset toCp437("CP437", "UTF-8");
  Charset fromCp437("UTF-8", "CP437");
  std::unique_ptr<PictureMaker> pictures;
  if (!options.png.empty()) pictures = std::make_unique<PictureMaker>();
  const Caller caller{cp437Field(toCp437, "--number", options.number),
                      cp437Field(toCp437, "--alias", options.alias),
                      cp437Field(toCp437, "--name", options.realName)};
  const std::string door = findDoor(options.door.empty() ? doorBesideBoard() : options.door);

  const ScratchNode node;
  node.writeFile("CHAIN.TXT", chainText(caller, sessionNow(node.directory())));
  const DoorEnd end = runDoor(door, node);
  const std::string screen = common::ansiFromHearts(end.output);
  if (pictures) {
    pictures->draw(screen, node.directory() + "/SCREEN.ANS", options.png);
  } else {
    std::string shown;
    if (!fromCp437.convert(screen, shown)) throw BoardError("the door's output is not CP437");
    writeOut(shown);
  }
  const std::string trouble = abnormalEnd(end.status);
  if (!trouble.empty()) throw BoardError(trouble);
  return 0;
}

}  // namespace
}  // namespace board

int main(int argc, char** argv) {
  try {
    return board::run(argc, argv);
  } catch (const board::UsageError& error) {
    if (error.what()[0] != '\0') fprintf(stderr, "rumorax-board: %s\n", error.what());
    fputs(board::usage, stderr);
    return 2;
  } catch (const std::exception& error) {
    fprintf(stderr, "rumorax-board: %s\n", error.what());
    return 1;
  }
}
