// The command line and the board profiles. The lingers come from bench/linger, the door run
// through re-creations of the boards' output loops under CPU load: on WWIV's loop the page
// was cut in some runs with lingers up to 0.05 s and whole in every run from 0.1 s; the
// Synchronet and Talisman loops lost a tail now and then without a linger and never with
// 0.01 s. Half a second is ten times the longest that ever fell short. Mystic keeps the
// caller's session terminal open after the door, so nothing is lost there. ENiGMA's node-pty
// reads on for at most 200 ms after its child ends, then destroys the terminal, which cut a
// tail written just before the end beside a busy machine: it gets WWIV's half second.
#include "options.h"

#include <charconv>
#include <cmath>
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

Board boardNamed(std::string_view name) {
  for (const Profile& profile : profiles) {
    if (name == profile.name) return static_cast<Board>(&profile - profiles);
  }
  throw Error("unknown board \"" + std::string(name) +
              "\" (wwiv, synchronet, mystic, talisman or enigma)");
}

Colours coloursNamed(std::string_view name) {
  if (name == "auto") return Colours::automatic;
  if (name == "ansi") return Colours::ansi;
  if (name == "strip") return Colours::strip;
  if (name == "raw") return Colours::raw;
  throw Error("unknown --colours \"" + std::string(name) + "\" (auto, ansi, strip or raw)");
}

// Seconds with an optional fraction, "0", "0.25" or "2", as whole milliseconds.
int lingerNamed(std::string_view text) {
  double seconds = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
      seconds > longestLingerSeconds) {
    throw Error("--linger needs seconds from 0 to " + std::to_string(longestLingerSeconds) +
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
    "usage: rumorax-node --board wwiv|synchronet|mystic|talisman|enigma\n"
    "                    [--colours auto|ansi|strip|raw] [--linger SECONDS]\n"
    "                    [--drop FILE | --temp DIR NODE | NODE] [--socket HANDLE]\n"
    "Runs the door beside this program in the node directory NODE (default: the current\n"
    "directory; with --temp DIR, NODE is a node number and the directory is DIR/NODE; with\n"
    "--drop FILE, the directory FILE is in). The door reads CHAIN.TXT: one there is used,\n"
    "given CR LF line ends; from DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (any case, or the FILE\n"
    "--drop names) the launcher writes one for this run only and removes it afterwards.\n"
    "  --colours  heart colour codes: auto (ANSI if the caller's ANSI flag says so, else\n"
    "             removed; the default but on synchronet), ansi, strip, or raw (unchanged)\n"
    "  --linger   seconds to stay on a terminal after the door ends, so the board reads all\n"
    "             (defaults: 0.5 but on mystic, 0)\n"
    "  --drop     the board's drop file (ENiGMA's {dropFilePath}); required on enigma\n"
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
    if (i + 1 == argc) throw Error(std::string(option) + " needs a value");
    const std::string_view value = argv[++i];
    if (option == "--board") {
      options.board = boardNamed(value);
      boardGiven = true;
    } else if (option == "--colours" || option == "--colors") {
      options.colours = coloursNamed(value);
    } else if (option == "--linger") {
      options.lingerMs = lingerNamed(value);
    } else if (option == "--socket") {
      options.socket = value;
    } else if (option == "--drop") {
      if (value.empty()) throw Error("--drop needs a file");
      options.drop = value;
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

std::string nodeDirectoryOf(const Options& options) {
  if (!options.drop.empty()) {
    if (!options.temp.empty() || !options.node.empty()) {
      throw Error("--drop names the node directory already, so not also " +
                  (options.temp.empty() ? "\"" + options.node + "\"" : std::string("--temp")));
    }
    const std::string directory = std::filesystem::path(options.drop).parent_path().string();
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
    throw Error("with --temp, the node must be a node number, not \"" + options.node + "\"");
  }
  return options.temp + "/" + options.node;
}

}  // namespace launcher
