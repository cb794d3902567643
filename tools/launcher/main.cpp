// rumorax-node: what a board runs in the door's place. It fits the board's drop file and
// launch conventions to the door, which never changes for a board: the node directory from
// the board's arguments, CHAIN.TXT found in any case and given DOS line ends, heart codes
// turned into the caller's colours where the board does not, and the whole page handed to a
// board that stops reading the moment its child ends. The launcher's own troubles are one
// line on standard error and exit status 1, reported by the platform half (report, session.h)
// to whoever else can see them; the door's are the door's, for the caller to see.
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "drop_file.h"
#include "options.h"
#include "session.h"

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

int run(const Options& options, int lingerMs) {
  const Profile& profile = profileOf(options.board);
  const fs::path directory = existingDirectory(nodeDirectoryOf(options));
  const fs::path door = doorBesideLauncher();
  if (!isRunnable(door)) throw Error("no door at " + inQuotes(door.string()));

  // A missing drop file is the door's to report, to the caller; a drop file the launcher
  // cannot rewrite is still the door's to read, so that too is only a warning here.
  const fs::path dropFile = findDropFile(directory);
  if (!dropFile.empty()) {
    try {
      endLinesInCrLf(dropFile);
    } catch (const Error& trouble) {
      report(Trouble::warning, trouble.what(), lingerMs);
    }
  }
  const Session session{
      .door = door,
      .directory = directory,
      .hearts = heartsFor(options.colours.value_or(profile.colours), dropFile),
      .lingerMs = lingerMsOf(options),
      .pause = options.pause,
      .pauseLimitMs = options.pauseLimitMs,
      .socket = options.socket,
  };
  return runSession(session);
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) {
  using namespace launcher;
  int lingerMs = profileOf(Board::wwiv).lingerMs;  // for an error before the options are known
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
