// The board's translation of a door's output for a modern terminal: heart colour codes into
// ANSI colours from WWIV's default colours, and CP437 into UTF-8.
#include "screen.h"

#include <gtest/gtest.h>

#include <string>

namespace board {
namespace {

using namespace std::string_literals;

const std::string reset = "\x1b[0m";

struct HeartCase {
  char digit;
  const char* ansi;  // WWIV's default colour for the digit
};

// 7 grey, 11 bright cyan, 14 yellow, 5 magenta, 31 bright white on blue, 2 green, 12 bright
// red, 9 bright blue, 6 brown, 3 cyan.
const HeartCase heartCases[] = {
    {'0', "\x1b[0;37m"},      {'1', "\x1b[0;1;36m"}, {'2', "\x1b[0;1;33m"}, {'3', "\x1b[0;35m"},
    {'4', "\x1b[0;1;37;44m"}, {'5', "\x1b[0;32m"},   {'6', "\x1b[0;1;31m"}, {'7', "\x1b[0;1;34m"},
    {'8', "\x1b[0;33m"},      {'9', "\x1b[0;36m"},
};

TEST(HeartCodes, EachDigitBecomesItsDefaultColour) {
  for (const HeartCase& heart : heartCases) {
    SCOPED_TRACE(heart.digit);
    EXPECT_EQ(ansiFromHearts("\x03"s + heart.digit + "Gossip"), heart.ansi + "Gossip"s + reset);
  }
}

TEST(HeartCodes, CodesAmongTextAndLineEnds) {
  struct Case {
    const char* what;
    std::string door;
    std::string shown;
  };
  const Case cases[] = {
      {"no codes: bytes, CR LF and CP437 untouched", "a\r\nb\xCD\xFF\r\n", "a\r\nb\xCD\xFF\r\n"},
      {"a code at the end of a line keeps the line end",
       "\x03"
       "5Date\x03"
       "2\r\n",
       "\x1b[0;32mDate\x1b[0;1;33m\r\n" + reset},
      {"a code starts each line",
       "\x03"
       "2\xF0\r\n\x03"
       "0 \r\n",
       "\x1b[0;1;33m\xF0\r\n\x1b[0;37m \r\n" + reset},
      {"03h and a non-digit: the 03h is dropped, the byte shows", "a\x03x", "ax"},
      {"03h before a line end", "a\x03\r\nb", "a\r\nb"},
      {"03h and the bytes either side of the digits", "\x03/\x03:", "/:"},
      {"03h as the last byte", "end\x03", "end"},
      {"03h followed by a code",
       "\x03\x03"
       "1x",
       "\x1b[0;1;36mx" + reset},
      {"a code followed by a digit shows the digit",
       "\x03"
       "742",
       "\x1b[0;1;34m42" + reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ansiFromHearts(c.door), c.shown);
  }
}

TEST(HeartCodes, No03hIsEverShownRaw) {
  for (int next = 0; next < 256; ++next) {
    SCOPED_TRACE(next);
    const std::string door = "x\x03"s + static_cast<char>(next) + "y\x03";
    EXPECT_EQ(ansiFromHearts(door).find('\x03'), std::string::npos);
  }
}

TEST(Cp437, BoxDrawingAndRulesBecomeUtf8) {
  struct Case {
    char cp437;
    const char* utf8;
  };
  // Every line-drawing byte of the bulletin's rules and banner.
  const Case cases[] = {
      {'\xF0', "≡"}, {'\xCD', "═"}, {'\xC4', "─"}, {'\xD6', "╓"}, {'\xBF', "┐"},
      {'\xD3', "╙"}, {'\xD9', "┘"}, {'\xD2', "╥"}, {'\xBA', "║"}, {'\xB3', "│"},
      {'\xD0', "╨"}, {'\xC1', "┴"}, {'\xC7', "╟"}, {'\xB4', "┤"}, {'\xC2', "┬"},
  };
  Charset fromCp437("UTF-8", "CP437");
  std::string shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    ASSERT_TRUE(fromCp437.convert(std::string(1, c.cp437), shown));
    EXPECT_EQ(shown, c.utf8);
  }
}

TEST(Cp437, LineEndsEscapesAndTextPassThrough) {
  Charset fromCp437("UTF-8", "CP437");
  std::string shown;
  ASSERT_TRUE(fromCp437.convert("\x1b[0;32m Date:\r\n\x89\r\n", shown));
  EXPECT_EQ(shown, "\x1b[0;32m Date:\r\në\r\n");
  // Longer than one conversion block, so the text is converted in pieces.
  const std::string rules(10000, '\xCD');
  ASSERT_TRUE(fromCp437.convert(rules, shown));
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "═";
  EXPECT_EQ(shown, expected);
}

TEST(Cp437, CallerTextsGoIntoCp437OrAreRefused) {
  Charset toCp437("CP437", "UTF-8");
  std::string stored;
  ASSERT_TRUE(toCp437.convert("Zoë Ñúñez", stored));
  EXPECT_EQ(stored,
            "Zo\x89 \xA5\xA3\xA4"
            "ez");
  EXPECT_FALSE(toCp437.convert("5 €", stored));
  EXPECT_FALSE(toCp437.convert("bad \xFF byte", stored));
  // A refused text leaves the conversion usable for the next one.
  ASSERT_TRUE(toCp437.convert("ok", stored));
  EXPECT_EQ(stored, "ok");
}

}  // namespace
}  // namespace board
