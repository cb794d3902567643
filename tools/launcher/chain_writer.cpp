// The formats' usual layouts, as ENiGMA, Talisman and the DOS-era boards write them. The
// board's file is read again from its start for each value rather than held, so a board's
// file of any size costs no more memory than a small one, and values longer than the door
// takes still reach the door whole, for it to refuse as it would in its own drop file. The
// board's file is opened only through system.h, and the CHAIN.TXT written as a Replacement,
// so nothing half-written is ever left.
#include "chain_writer.h"

#include <stdio.h>

#include <string>
#include <string_view>
#include <system_error>

#include "files.h"
#include "options.h"

namespace launcher {
namespace fs = std::filesystem;
namespace {

constexpr char chainName[] = "CHAIN.TXT";
constexpr int emptyLinesBeforeFlag = 10;  // lines 4 to 13: nothing the door or launcher reads

// Where one CHAIN.TXT value is in the board's file: line `first`, and where `second` is not
// 0, a space and line `second` after it unless that line is empty (DORINFO's first and last
// name). A `first` of 0: the format has no such value, and the CHAIN.TXT line is empty.
// An optional value the board's file lacks is an empty line too: the alias, which the door
// never shows, is missing from DOOR.SYS as the format first was (31 lines).
struct Source {
  int first;
  int second = 0;
  bool optional = false;
};

struct Layout {
  DropFormat format;
  Source userNumber, alias, realName;
  int ansiFlag;                    // the line of the caller's graphics mode
  std::string_view ansiValues[4];  // its values that mean ANSI colour, in capitals
};

constexpr Source alias(int first, int second = 0) {
  return {first, second, true};
}

constexpr Layout layouts[] = {
    // 5 user record number, 6 real name, 7 handle, 10 emulation: 0 ASCII, 1 ANSI, 2 AVATAR,
    // 3 RIP, 4 MaxGraph; the door kits show ANSI colour on all but ASCII.
    {DropFormat::door32, {5}, alias(7), {6}, 10, {"1", "2", "3", "4"}},
    // 10 full name, 20 graphics mode: GR graphics, NG none, 7E 7-bit; 26 user record number,
    // 36 alias.
    {DropFormat::doorSys, {26}, alias(36), {10}, 20, {"GR"}},
    // 7 and 8 first and last name, 10 graphics: 0 TTY, 1 ANSI, 2 ANSI in colour. No user
    // number, and no alias apart from the name.
    {DropFormat::dorinfo, {0}, alias(7, 8), {7, 8}, 10, {"1", "2"}},
};

const Layout& layoutOf(DropFormat format) {
  for (const Layout& layout : layouts) {
    if (layout.format == format) return layout;
  }
  throw Error("CHAIN.TXT needs no writing");
}

// The board's file as lines ending at CR LF, LF or a lone CR.
class BoardLines {
 public:
  explicit BoardLines(FILE* in) : in_(in) {}

  // To the start of line `number`; false when the file ends before it.
  bool seek(int number) {
    rewind(in_);
    for (int line = 1; line < number; ++line) {
      if (!skipLine()) return false;
    }
    return peek() != EOF;
  }
  bool atLineEnd() {
    const int c = peek();
    return c == EOF || c == '\r' || c == '\n';
  }
  // The rest of the line, without its end, to `out`.
  void copyLine(FILE* out) {
    for (int c; (c = getc(in_)) != EOF && c != '\r' && c != '\n';) putc(c, out);
  }
  // The rest of the line, as a flag.
  FlagLine flag() {
    FlagLine flag;
    for (int c; (c = getc(in_)) != EOF && c != '\r' && c != '\n';) flag.add(static_cast<char>(c));
    return flag;
  }
  bool failed() const { return ferror(in_) != 0; }

 private:
  int peek() {
    const int c = getc(in_);
    if (c != EOF) ungetc(c, in_);
    return c;
  }
  bool skipLine() {
    for (int c; (c = getc(in_)) != EOF;) {
      if (c == '\n') return true;
      if (c == '\r') {
        if (peek() == '\n') getc(in_);
        return true;
      }
    }
    return false;
  }
  FILE* in_;
};

bool present(BoardLines& lines, const Source& source) {
  return (source.first == 0 || lines.seek(source.first)) &&
         (source.second == 0 || lines.seek(source.second));
}

void copyValue(BoardLines& lines, const Source& source, FILE* out) {
  if (source.first == 0 || !present(lines, source)) return;
  lines.seek(source.first);
  lines.copyLine(out);
  if (source.second == 0) return;
  lines.seek(source.second);
  if (lines.atLineEnd()) return;
  putc(' ', out);
  lines.copyLine(out);
}

// Whether the flag's line holds one of the layout's ANSI values, judged on the whole line.
bool ansiFlagSet(BoardLines& lines, const Layout& layout) {
  const FlagLine flag = lines.flag();
  for (const std::string_view value : layout.ansiValues) {
    if (!value.empty() && flag.is(value)) return true;
  }
  return false;
}

// The CHAIN.TXT's lines in order, up to the first whose value the board's file lacks.
void writeLines(BoardLines& lines, const Layout& layout, FILE* out) {
  for (const Source* value : {&layout.userNumber, &layout.alias, &layout.realName}) {
    if (!value->optional && !present(lines, *value)) return;
    copyValue(lines, *value, out);
    fputs("\r\n", out);
  }
  if (!lines.seek(layout.ansiFlag)) return;
  const bool ansi = ansiFlagSet(lines, layout);
  for (int line = 0; line < emptyLinesBeforeFlag; ++line) fputs("\r\n", out);
  fputs(ansi ? "1\r\n" : "0\r\n", out);
}

}  // namespace

fs::path writeChainFrom(const BoardDropFile& from, const fs::path& directory) {
  const fs::path chain = directory / chainName;
  File in(from.path);
  if (in.stream == nullptr) throw troubleWith(from.path, "read");
  Replacement fresh(chain, Made::launchers);
  BoardLines lines(in.stream);
  writeLines(lines, layoutOf(from.format), fresh.stream());
  if (lines.failed()) throw troubleWith(from.path, "read");
  if (ferror(fresh.stream())) throw troubleWith(chain, "write the new text of");
  fresh.commit();
  return chain;
}

fs::path MadeChain::write(const BoardDropFile& from, const fs::path& directory) {
  if (from.format != DropFormat::chain) {
    made_ = writeChainFrom(from, directory);
  } else {
    copyWithCrLf(from.path, directory / chainName);
    made_ = directory / chainName;
  }
  return made_;
}

MadeChain::~MadeChain() {
  std::error_code error;
  if (!made_.empty()) fs::remove(made_, error);
}

}  // namespace launcher
