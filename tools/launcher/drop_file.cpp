// The drop file is streamed in blocks, never held whole: boards write a few hundred bytes,
// but nothing stops a file from being large, and the launcher must not grow with it. It is
// only ever opened through system.h, so that a FIFO or a device in its place cannot hold the
// launcher, and its new text only ever goes to a Replacement.
//
// The file's divisions, in order:
//   names                the formats' names matched in any case, the preferred spelling
//   the rewrite          line ends across blocks, bare LFs found, a fixed copy written
//   this run's file      the candidates, their times, the order of choice
//   the services         formatNamed, findDropFile, doorOpensItself, copyWithCrLf,
//                        endLinesInCrLf, callerHasAnsi (drop_file.h)
#include "drop_file.h"

#include <stdio.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files.h"
#include "options.h"
#include "system.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr char dropFileName[] = "CHAIN.TXT";
constexpr int ansiFlagLine = 14;

struct Named {
  const char* name;
  DropFormat format;
};
constexpr Named namedFormats[] = {
    {dropFileName, DropFormat::chain},
    {"DOOR32.SYS", DropFormat::door32},
    {"DOOR.SYS", DropFormat::doorSys},
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

bool isDigitOrLetter(char c) {
  return (c >= '0' && c <= '9') || (folded(c) >= 'A' && folded(c) <= 'Z');
}

bool isCapitals(std::string_view name) {
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

// Between two names of one format: the one in capitals (as boards and DOS spell them), else
// the smaller, so the choice never depends on the order the directory lists them in.
bool preferred(const std::string& name, const std::string& than) {
  if (isCapitals(name) != isCapitals(than)) return isCapitals(name);
  return name < than;
}

// Carries "the byte before was a CR" from one block to the next.
struct LineEnds {
  bool afterCr = false;
  // Appends the block with its bare LFs made CR LF; returns how many there were.
  size_t convert(const char* block, size_t size, std::string* out) {
    size_t bare = 0;
    for (size_t i = 0; i < size; ++i) {
      if (block[i] == '\n' && !afterCr) {
        ++bare;
        if (out != nullptr) *out += '\r';
      }
      if (out != nullptr) *out += block[i];
      afterCr = block[i] == '\r';
    }
    return bare;
  }
};

bool hasBareLf(const fs::path& dropFile) {
  File in(dropFile);
  if (in.stream == nullptr) throw troubleWith(dropFile, "read");
  LineEnds ends;
  char block[65536];
  while (const size_t got = fread(block, 1, sizeof block, in.stream)) {
    if (ends.convert(block, got, nullptr) > 0) return true;
  }
  if (ferror(in.stream)) throw troubleWith(dropFile, "read");
  return false;
}

// Copies the drop file into its replacement with CR LF line ends; Error on failure.
void writeFixed(const fs::path& dropFile, const Replacement& fixed) {
  File in(dropFile);
  if (in.stream == nullptr) throw troubleWith(dropFile, "read");
  LineEnds ends;
  char block[65536];
  std::string converted;
  while (const size_t got = fread(block, 1, sizeof block, in.stream)) {
    converted.clear();
    ends.convert(block, got, &converted);
    if (fwrite(converted.data(), 1, converted.size(), fixed.stream()) != converted.size()) {
      throw Error("cannot write the new text of " + inQuotes(dropFile.string()) + ": " +
                  strerror(errno));
    }
  }
  if (ferror(in.stream)) throw troubleWith(dropFile, "read");
}

struct Candidate {
  std::string name;
  DropFormat format;
  fs::file_time_type written;
};

// DORINFOn.DEF's n for a node, as boards and door kits spell it: 1 to 9, then A for node 10
// up to Z for node 35; none beyond.
std::optional<char> dorinfoLetterOf(int node) {
  if (node >= 0 && node <= 9) return static_cast<char>('0' + node);
  if (node >= 10 && node <= 35) return static_cast<char>('A' + node - 10);
  return std::nullopt;
}

char dorinfoLetter(const std::string& name) {
  return folded(name[7]);
}

// The files named for a format, with their times; a name that leads nowhere (a dangling link)
// is nothing a board wrote.
std::vector<Candidate> candidatesIn(const fs::path& directory, std::optional<int> node) {
  const std::optional<char> ownLetter = node ? dorinfoLetterOf(*node) : std::nullopt;
  std::vector<Candidate> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    const std::optional<DropFormat> format = formatNamed(name);
    if (!format) continue;
    if (*format == DropFormat::dorinfo && node && dorinfoLetter(name) != ownLetter) continue;
    if (const std::optional<fs::file_time_type> written = writtenAt(entry.path())) {
      found.push_back({name, *format, *written});
    }
  }
  return found;
}

// The order of choice within one run: the formats' order, then the preferred spelling.
bool before(const Candidate& a, const Candidate& b) {
  if (a.format != b.format) return a.format < b.format;
  return preferred(a.name, b.name);
}

Error cannotTell(const fs::path& directory, const std::string& why) {
  return Error("cannot tell which drop file in " + inQuotes(directory.string()) +
               " is this caller's: " + why + "; no door run on a guess");
}

}  // namespace

std::optional<DropFormat> formatNamed(const fs::path& file) {
  const std::string name = file.filename().string();
  for (const Named& named : namedFormats) {
    if (sameIgnoringCase(name, named.name)) return named.format;
  }
  if (name.size() == 12 && sameIgnoringCase(name.substr(0, 7), "DORINFO") &&
      sameIgnoringCase(name.substr(8), ".DEF") && isDigitOrLetter(name[7])) {
    return DropFormat::dorinfo;
  }
  return std::nullopt;
}

BoardDropFile findDropFile(const fs::path& directory, std::optional<int> node) {
  const std::vector<Candidate> found = candidatesIn(directory, node);
  if (found.empty()) return {};
  const fs::file_time_type now = nowInDirectory(directory);
  const Candidate* newest = &found[0];
  for (const Candidate& candidate : found) {
    if (candidate.written > newest->written) newest = &candidate;
  }
  if (newest->written < now - thisRun || newest->written > now + thisRun) {
    throw cannotTell(directory,
                     "the newest, " + inQuotes(newest->name) + ", was not written for this run");
  }
  const Candidate* chosen = nullptr;
  for (const Candidate& candidate : found) {
    if (candidate.written + sameRun < newest->written) continue;
    if (chosen == nullptr || before(candidate, *chosen)) chosen = &candidate;
  }
  for (const Candidate& candidate : found) {
    if (chosen->format == DropFormat::dorinfo && candidate.format == DropFormat::dorinfo &&
        candidate.written + sameRun >= newest->written &&
        dorinfoLetter(candidate.name) != dorinfoLetter(chosen->name)) {
      throw cannotTell(directory, inQuotes(chosen->name) + " and " + inQuotes(candidate.name) +
                                      " are of one run (give the node number: --temp DIR NODE)");
    }
  }
  return {directory / chosen->name, chosen->format};
}

bool doorOpensItself(const BoardDropFile& board) {
  const std::string name = board.path.filename().string();
  if (name == dropFileName) return true;
  const fs::path directory = board.path.parent_path().empty() ? "." : board.path.parent_path();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    const std::string other = entry.path().filename().string();
    if (other != name && formatNamed(other) == DropFormat::chain) return false;
  }
  return true;
}

void copyWithCrLf(const fs::path& from, const fs::path& to) {
  Replacement copy(to, Made::launchers);
  writeFixed(from, copy);
  copy.commit();
}

void endLinesInCrLf(const fs::path& dropFile) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(dropFile, error);
  if (fs::is_symlink(status)) {
    // Renamed over, the link would become a file and the file it names keep its text.
    if (fs::is_regular_file(fs::status(dropFile, error)) && hasBareLf(dropFile)) {
      throw Error("cannot rewrite " + inQuotes(dropFile.string()) +
                  ": a symbolic link is left as it is, LF line ends and all");
    }
    return;
  }
  if (!fs::is_regular_file(status) || !hasBareLf(dropFile)) return;
  Replacement fixed(dropFile, Made::rewrite);
  writeFixed(dropFile, fixed);
  fixed.commit();
}

bool callerHasAnsi(const fs::path& dropFile) {
  File in(dropFile);
  if (in.stream == nullptr) return false;
  int line = 1;
  FlagLine flag;
  bool afterCr = false;
  for (int c; line <= ansiFlagLine && (c = getc(in.stream)) != EOF;) {
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (c == '\r' || c == '\n') {
      ++line;
    } else if (line == ansiFlagLine) {
      flag.add(static_cast<char>(c));
    }
  }
  return flag.is("1");
}

}  // namespace launcher
