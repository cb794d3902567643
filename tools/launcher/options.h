// What the sysop writes on the board's door command line: which board runs the launcher (each
// has its own profile of defaults), how heart codes reach the caller, how long to stay once
// the door has ended, whether to pause for the caller's key after it, and where the node
// directory and the board's drop file are. Portable: both halves of the launcher share it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace launcher {

// The launcher's own trouble: one line on standard error, exit status 1.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

enum class Board { wwiv, synchronet, mystic, talisman, enigma };
enum class Colours { automatic, ansi, strip, raw };

// What a board needs unless the command line says otherwise.
struct Profile {
  const char* name;
  Colours colours;  // Synchronet translates heart codes itself
  int lingerMs;     // how long to stay on a terminal after the door, for the board to read
};

const Profile& profileOf(Board board);

// How long --pause waits for a caller who presses no key: well inside the boards' own
// inactivity limits, which do not run while the door does, so no node is held for long.
inline constexpr int pauseLimitSeconds = 120;

struct Options {
  bool help = false;
  Board board = Board::wwiv;
  std::optional<Colours> colours;
  std::optional<int> lingerMs;
  bool pause = false;  // the launcher's own key prompt after the door
  // --pause-limit, left out of the usage: it exists so that tests can see the limit end a
  // pause without waiting two minutes. Sysops have the fixed limit above.
  int pauseLimitMs = pauseLimitSeconds * 1000;
  std::string temp;                   // with it, node is a node number under this directory
  std::string node;                   // the node directory; empty for the current one
  std::string drop;                   // the board's drop file, whose directory is the node's
  std::optional<std::string> socket;  // the caller's socket handle a Windows board passes
};

// Text from the board's command line or a path, as an error line shows it: in double quotes,
// with a quote, a backslash and every control character written as a C escape (\n, \x1b),
// so that whatever the board passed, the line stays one line.
std::string inQuotes(std::string_view text);

// The options, or Error naming the one that is wrong.
Options parseOptions(int argc, char** argv);

// How long to linger after the door: the profile's, or --linger's; none with --pause, which
// replaces it (after the caller's key the board has read everything before the prompt).
int lingerMsOf(const Options& options);

// The node number, when the command line gives one (--temp DIR NODE).
std::optional<int> nodeNumberOf(const Options& options);

// The directory the door runs in, from --drop, --temp and NODE: only checked for its form here.
std::string nodeDirectoryOf(const Options& options);

// The path an argument names. Arguments are UTF-8 on Windows (argumentsOf in session.h), which
// the path takes as such; on POSIX the path is the argument's bytes, whatever they are.
std::filesystem::path pathOf(const std::string& argument);

extern const char usage[];

}  // namespace launcher
