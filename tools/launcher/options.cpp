// The command line and the board profiles. The lingers come from bench/linger, the door run
// through re-creations of the boards' output loops under CPU load: on WWIV's loop the page
// was cut in some runs with lingers up to 0.05 s and whole in every run from 0.1 s; the
// Synchronet and Talisman loops lost a tail now and then without a linger and never with
// 0.01 s. Half a second is ten times the longest that ever fell short. Mystic keeps the
// caller's session terminal open after the door, so nothing is lost there.
#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace launcher {
namespace {

constexpr Profile profiles[] = {
    {"wwiv", Colours::automatic, 500},
    {"synchronet", Colours::raw, 500},
    {"mystic", Colours::automatic, 0},
    {"talisman", Colours::automatic, 500},
};

constexpr int longestLingerSeconds = 60;
constexpr int longestPauseLimitSeconds = 300;

Board boardNamed(std::string_view name) {
  for (const Profile& profile : profiles) {
    if (name == profile.name) return static_cast<Board>(&profile - profiles);
  }
  throw Error("unknown board \"" + std::string(name) + "\" (wwiv, synchronet, mystic or talisman)");
}

Colours coloursNamed(std::string_view name) {
  if (name == "auto") return Colours::automatic;
  if (name == "ansi") return Colours::ansi;
  if (name == "strip") return Colours::strip;
  if (name == "raw") return Colours::raw;
  throw Error("unknown --colours \"" + std::string(name) + "\" (auto, ansi, strip or raw)");
}

// Seconds with an optional fraction, "0", "0.25" or "2", as whole milliseconds.
int secondsNamed(std::string_view option, std::string_view text, int longest) {
  double seconds = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
      seconds > longest) {
    throw Error(std::string(option) + " needs seconds from 0 to " + std::to_string(longest) +
                ", not \"" + std::string(text) + "\"");
  }
  return static_cast<int>(std::lround(seconds * 1000));
}

bool isNodeNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

const char usage[] =
    "usage: rumorax-node --board wwiv|synchronet|mystic|talisman [--colours auto|ansi|strip|raw]\n"
    "                    [--linger SECONDS] [--pause] [--temp DIR] [--socket HANDLE] [NODE]\n"
    "Runs the door beside this program in the node directory NODE (default: the current\n"
    "directory; with --temp DIR, NODE is a node number and the directory is DIR/NODE).\n"
    "  --colours  heart colour codes: auto (ANSI if line 14 of CHAIN.TXT is 1, else removed;\n"
    "             the default but on synchronet), ansi, strip, or raw (unchanged)\n"
    "  --linger   seconds to stay on a terminal after the door ends, so the board reads all\n"
    "             (defaults: 0.5 but on mystic, 0)\n"
    "  --pause    then show \"Hit any key to return to system\" and wait for one key (at most\n"
    "             2 minutes; not after the door's own prompt), in place of the linger: for\n"
    "             boards with no pause of their own after a door\n"
    "  --socket   Windows: the caller's socket handle the board passes (Mystic %0,\n"
    "             Talisman's second argument, WWIV and Synchronet %H); ignored elsewhere\n";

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
    if (!option.starts_with("--")) {
      if (!options.node.empty())
        throw Error("one node only, not also \"" + std::string(option) + "\"");
      if (option.empty()) throw Error("the node directory is an empty argument");
      options.node = option;
      continue;
    }
    if (option == "--pause") {
      options.pause = true;
      continue;
    }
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
    } else if (option == "--temp") {
      if (value.empty()) throw Error("--temp needs a directory");
      options.temp = value;
    } else {
      throw Error("unknown option " + std::string(option));
    }
  }
  if (!boardGiven) throw Error("--board is required");
  return options;
}

int lingerMsOf(const Options& options) {
  return options.pause ? 0 : options.lingerMs.value_or(profileOf(options.board).lingerMs);
}

std::string nodeDirectoryOf(const Options& options) {
  if (options.temp.empty()) {
    if (options.board == Board::talisman) {
      throw Error("--board talisman needs --temp DIR (Talisman passes a node number)");
    }
    return options.node.empty() ? "." : options.node;
  }
  // The number comes from the board; a path in its place would lead out of the temp directory.
  if (!isNodeNumber(options.node)) {
    throw Error("with --temp, the node must be a node number, not \"" + options.node + "\"");
  }
  return options.temp + "/" + options.node;
}

}  // namespace launcher
