// The command line and the board profiles. The lingers come from bench/linger, the door run
// through re-creations of the boards' output loops under CPU load (docs/performance.md): the
// longest that ever fell short was 0.05 s, on WWIV's loop, and half a second is ten times
// that. Mystic keeps the caller's session terminal open after the door, so nothing is lost
// there. ENiGMA's node-pty reads on for at most 200 ms after its child ends, then destroys the
// terminal, which cut a tail written just before the end beside a busy machine: it gets the
// same half second.
#include "options.h"

#include <filesystem>
#include <string_view>

namespace launcher {
namespace {

constexpr Profile profiles[] = {
    {"wwiv", Colours::automatic, 500},   {"synchronet", Colours::raw, 500},
    {"mystic", Colours::automatic, 0},   {"talisman", Colours::automatic, 500},
    {"enigma", Colours::automatic, 500},
};

constexpr int longestLingerSeconds = 60;
constexpr int longestPauseLimitSeconds = 300;

Board boardNamed(std::string_view name) {
  for (const Profile& profile : profiles) {
    if (name == profile.name) return static_cast<Board>(&profile - profiles);
  }
  throw Error("unknown board " + inQuotes(name) +
              " (wwiv, synchronet, mystic, talisman or enigma)");
}

Colours coloursNamed(std::string_view name) {
  if (name == "auto") return Colours::automatic;
  if (name == "ansi") return Colours::ansi;
  if (name == "strip") return Colours::strip;
  if (name == "raw") return Colours::raw;
  throw Error("unknown --colours " + inQuotes(name) + " (auto, ansi, strip or raw)");
}

bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Seconds with an optional fraction, "0", "0.25" or "2", from 0 to `longest`, as whole
// milliseconds (halves up). Read as decimal digits rather than as a floating-point number:
// parsing and rounding that would bring in the maths library, loaded on every run for this.
int secondsNamed(std::string_view option, std::string_view text, int longest) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == text.npos ? "" : text.substr(point + 1);
  const bool digits = whole.size() + fraction.size() > 0 && allDigits(whole) && allDigits(fraction);
  int seconds = 0;  // read no further once past the longest, so that it cannot overflow
  for (size_t i = 0; digits && i < whole.size() && seconds <= longest; ++i) {
    seconds = seconds * 10 + (whole[i] - '0');
  }
  if (!digits || seconds > longest ||
      (seconds == longest && fraction.find_first_not_of('0') != text.npos)) {
    throw Error(std::string(option) + " needs seconds from 0 to " + std::to_string(longest) +
                ", not " + inQuotes(text));
  }
  int ms = seconds * 1000;
  for (size_t i = 0, scale = 100; i < 3 && i < fraction.size(); ++i, scale /= 10) {
    ms += (fraction[i] - '0') * static_cast<int>(scale);
  }
  return fraction.size() > 3 && fraction[3] >= '5' ? ms + 1 : ms;
}

constexpr std::string_view optionsWithValues[] = {"--board",  "--colours", "--colors",
                                                  "--drop",   "--linger",  "--pause-limit",
                                                  "--socket", "--temp"};

bool takesValue(std::string_view option) {
  for (const std::string_view name : optionsWithValues) {
    if (option == name) return true;
  }
  return false;
}

// Other programs' habits, each answered with what to write instead.
Error notAnOption(std::string_view option) {
  const size_t equals = option.find('=');
  if (option.starts_with("--") && equals != std::string_view::npos) {
    return Error("write " +
                 inQuotes(std::string(option.substr(0, equals)) + " " +
                          std::string(option.substr(equals + 1))) +
                 ", the option and its value as two words, not " + inQuotes(option));
  }
  return Error("unknown option " + inQuotes(option) + " (rumorax-node --help lists them)");
}

bool isNodeNumber(std::string_view text) {
  return !text.empty() && text.size() <= 5 && allDigits(text);
}

}  // namespace

const char usage[] =
    "usage: rumorax-node --board wwiv|synchronet|mystic|talisman|enigma\n"
    "                    [--colours auto|ansi|strip|raw] [--linger SECONDS] [--pause]\n"
    "                    [--drop FILE | --temp DIR NODE | NODE] [--socket HANDLE]\n"
    "Runs the door beside this program in the node directory NODE (default: the current\n"
    "directory; with --temp DIR, NODE is a node number and the directory is DIR/NODE; with\n"
    "--drop FILE, the directory FILE is in). The door reads CHAIN.TXT, from the board's file\n"
    "for this run: the FILE --drop names, else the newest there of CHAIN.TXT, DOOR32.SYS,\n"
    "DOOR.SYS and DORINFOn.DEF (any case), written just before; a CHAIN.TXT is given CR LF\n"
    "line ends, from the others the launcher makes one for this run only. One run at a time\n"
    "uses a node directory.\n"
    "  --colours  heart colour codes: auto (ANSI if the caller's ANSI flag says so, else\n"
    "             removed; the default but on synchronet), ansi, strip, or raw (unchanged)\n"
    "  --linger   seconds to stay on a terminal after the door ends, so the board reads all\n"
    "             (defaults: 0.5 but on mystic, 0)\n"
    "  --pause    then show \"Hit any key to return to system\" and wait for one key (at most\n"
    "             2 minutes; not after the door's own prompt), in place of the linger: for\n"
    "             boards that clear the screen after a door\n"
    "  --drop     the board's drop file (ENiGMA's {dropFilePath}); required on enigma\n"
    "  --socket   Windows: the caller's socket handle the board passes (Mystic %0,\n"
    "             Talisman's second argument, WWIV and Synchronet %H); ignored elsewhere\n"
    "On Windows the door keeps ComSpec (cmd.exe shows the page) and runs on pipes; on the\n"
    "board's pipes the launcher stays --linger after it, as a pipe cannot tell whether the\n"
    "board has read it; a --socket value that is not a connected socket's handle, or an\n"
    "empty one, is an error (status 1) and the door is not run.\n";

std::string inQuotes(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown + '"';
}

const Profile& profileOf(Board board) {
  return profiles[static_cast<int>(board)];
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool boardGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      options.help = true;
      return options;
    }
    if (!option.starts_with("-")) {
      if (!options.node.empty()) throw Error("one node only, not also " + inQuotes(option));
      if (option.empty()) throw Error("the node directory is an empty argument");
      options.node = option;
      continue;
    }
    if (option == "--pause") {
      options.pause = true;
      continue;
    }
    if (!takesValue(option)) throw notAnOption(option);
    if (i + 1 == argc) throw Error(std::string(option) + " needs a value");
    const std::string_view value = argv[++i];
    if (option == "--board") {
      options.board = boardNamed(value);
      boardGiven = true;
    } else if (option == "--colours" || option == "--colors") {
      options.colours = coloursNamed(value);
    } else if (option == "--linger") {
      options.lingerMs = secondsNamed(option, value, longestLingerSeconds);
    } else if (option == "--pause-limit") {
      options.pauseLimitMs = secondsNamed(option, value, longestPauseLimitSeconds);
    } else if (option == "--socket") {
      options.socket = value;
    } else if (option == "--drop") {
      if (value.empty()) throw Error("--drop needs a file");
      options.drop = value;
    } else if (option == "--temp") {
      if (value.empty()) throw Error("--temp needs a directory");
      options.temp = value;
    }
  }
  if (!boardGiven) throw Error("--board is required");
  return options;
}

int lingerMsOf(const Options& options) {
  return options.pause ? 0 : options.lingerMs.value_or(profileOf(options.board).lingerMs);
}

std::string nodeDirectoryOf(const Options& options) {
  if (!options.drop.empty()) {
    if (!options.temp.empty() || !options.node.empty()) {
      throw Error("--drop names the node directory already, so not also " +
                  (options.temp.empty() ? inQuotes(options.node) : std::string("--temp")));
    }
    const std::string directory = pathOf(options.drop).parent_path().string();
    return directory.empty() ? "." : directory;
  }
  if (options.temp.empty()) {
    if (options.board == Board::talisman) {
      throw Error("--board talisman needs --temp DIR (Talisman passes a node number)");
    }
    // ENiGMA starts a door in the program's own directory, never the drop file's.
    if (options.board == Board::enigma && options.node.empty()) {
      throw Error("--board enigma needs --drop {dropFilePath}");
    }
    return options.node.empty() ? "." : options.node;
  }
  // The number comes from the board; a path in its place would lead out of the temp directory.
  if (!isNodeNumber(options.node)) {
    throw Error("with --temp, the node must be a node number, not " + inQuotes(options.node));
  }
  return options.temp + "/" + options.node;
}

std::optional<int> nodeNumberOf(const Options& options) {
  if (options.temp.empty() || !isNodeNumber(options.node)) return std::nullopt;
  return std::stoi(options.node);
}

std::filesystem::path pathOf(const std::string& argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

}  // namespace launcher
