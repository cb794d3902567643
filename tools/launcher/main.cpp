// rumorax-node: what a board runs in the door's place. It fits the board's drop file and
// launch conventions to the door, which never changes for a board: the node directory from
// the board's arguments, held by one run at a time, the board's file for this run (never an
// older caller's) given DOS line ends or made into a CHAIN.TXT for this run only, heart codes
// turned into the caller's colours where the board does not, and the whole page handed to a
// board that stops reading the moment its child ends. The launcher's own troubles are one
// line on standard error and exit status 1, reported by the platform half (report, session.h)
// to whoever else can see them; the door's are the door's, for the caller to see.
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "chain_writer.h"
#include "drop_file.h"
#include "files.h"
#include "options.h"
#include "session.h"
#include "system.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

common::HeartMode heartsFor(Colours colours, const fs::path& dropFile) {
  switch (colours) {
    case Colours::ansi:
      return common::HeartMode::ansi;
    case Colours::strip:
      return common::HeartMode::strip;
    case Colours::raw:
      return common::HeartMode::raw;
    case Colours::automatic:
      break;
  }
  return !dropFile.empty() && callerHasAnsi(dropFile) ? common::HeartMode::ansi
                                                      : common::HeartMode::strip;
}

fs::path existingDirectory(const std::string& name) {
  std::error_code error;
  const fs::path directory = pathOf(name);
  if (!fs::is_directory(directory, error)) {
    throw Error("node directory " + inQuotes(name) + ": " +
                (error ? error.message() : std::string("not a directory")));
  }
  return directory;
}

// A second run in a node directory in use waits this long for the first to end.
constexpr int nodeLockWaitMs = 5000;

// The file --drop names must be the board's, usable as it is: never a fall-back to whatever
// else is in its directory.
void checkUsable(const std::string& named, const fs::path& drop) {
  std::error_code error;
  if (!fs::is_regular_file(fs::status(drop, error))) {
    throw Error("--drop " + inQuotes(named) + ": " +
                (error ? error.message() : std::string("not a regular file")));
  }
  if (File in(drop); in.stream == nullptr) throw troubleWith(drop, "read");
  checkReplaceable(drop);
}

// The board's drop file: the one --drop names, else this run's in the node directory.
BoardDropFile boardDropFile(const Options& options, const fs::path& directory) {
  if (options.drop.empty()) return findDropFile(directory, nodeNumberOf(options));
  const fs::path drop = pathOf(options.drop);
  const std::optional<DropFormat> format = formatNamed(drop);
  if (!format) {
    throw Error("--drop " + inQuotes(options.drop) +
                ": not a drop file the door can use (CHAIN.TXT, DOOR32.SYS, DOOR.SYS, "
                "DORINFOn.DEF)");
  }
  checkUsable(options.drop, drop);
  return {drop, *format};
}

// The CHAIN.TXT the door will read, or empty. A missing drop file is the door's to report, to
// the caller, and so is what is wrong with a board's CHAIN.TXT the door opens itself (the
// launcher only warns that it could not give it CR LF line ends). Any other file becomes the
// launcher's own CHAIN.TXT, or the launcher's error: the door never reads one left from
// before in its place.
fs::path chainForDoor(const BoardDropFile& board, const fs::path& directory, MadeChain& made,
                      int lingerMs) {
  if (board.path.empty()) return {};
  if (board.format != DropFormat::chain || !doorOpensItself(board)) {
    return made.write(board, directory);
  }
  try {
    endLinesInCrLf(board.path);
  } catch (const Error& trouble) {
    report(Trouble::warning, trouble.what(), lingerMs);
  }
  return board.path;
}

int run(const Options& options, int lingerMs) {
  const Profile& profile = profileOf(options.board);
  const fs::path directory = existingDirectory(nodeDirectoryOf(options));
  const fs::path door = doorBesideLauncher();
  if (!isRunnable(door)) throw Error("no door at " + inQuotes(door.string()));
  const NodeLock lock(directory, nodeLockWaitMs);
  const BoardDropFile board = boardDropFile(options, directory);

  holdHangUps();  // from here on every way out goes through `made`'s end
  {
    MadeChain made;
    const fs::path chain = chainForDoor(board, directory, made, lingerMs);
    const Session session{
        .door = door,
        .directory = directory,
        .hearts = heartsFor(options.colours.value_or(profile.colours), chain),
        .lingerMs = lingerMsOf(options),
        .pause = options.pause,
        .pauseLimitMs = options.pauseLimitMs,
        .socket = options.socket,
    };
    if (!hungUpMeanwhile()) return runSession(session);
  }
  endByHangUp();  // the caller went while the drop file was written: no door for a caller gone
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) {
  using namespace launcher;
  int lingerMs = profileOf(Board::wwiv).lingerMs;  // for an error before the options are known
  openStandardStreams();
  try {
    std::vector<std::string> arguments = argumentsOf(argc, argv);
    std::vector<char*> words;
    for (std::string& argument : arguments) words.push_back(argument.data());
    const Options options = parseOptions(static_cast<int>(words.size()), words.data());
    if (options.help) {
      fputs(usage, stdout);
      return 0;
    }
    lingerMs = options.lingerMs.value_or(profileOf(options.board).lingerMs);
    return run(options, lingerMs);
  } catch (const std::exception& trouble) {
    report(Trouble::error, trouble.what(), lingerMs);
    return 1;
  }
}
