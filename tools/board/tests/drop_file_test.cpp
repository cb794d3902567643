// The CHAIN.TXT the board writes: WWIV's line layout with CR LF line ends, the caller's
// texts on the first three lines exactly as given.
#include "drop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node.h"

namespace board {
namespace {

using testing_support::crLfLines;

TEST(ChainText, WwivLayoutWithCrLfLineEnds) {
  const Caller caller{" 42 ", "Z\x89", "Zo\x89 \"Q\", Public"};
  const Session session{2026, 1, 5, 10 * 3600 + 32, "/tmp/node"};
  const std::string text = chainText(caller, session);
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    ASSERT_EQ(text[at - 1], '\r') << "a lone LF at " << at;
  }
  const std::vector<std::string> lines = crLfLines(text);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], " 42 ");
  EXPECT_EQ(lines[1], "Z\x89");
  EXPECT_EQ(lines[2], "Zo\x89 \"Q\", Public");
  EXPECT_EQ(lines[7], "01/05/26");     // last logon
  EXPECT_EQ(lines[8], "80");           // screen columns
  EXPECT_EQ(lines[13], "1");           // ANSI
  EXPECT_EQ(lines[16], "/tmp/node/");  // text files
  EXPECT_EQ(lines[18], "260105.LOG");  // today's log
  EXPECT_EQ(lines[24], "36032");       // logon time, seconds past midnight
  EXPECT_EQ(lines[30], "8N1");
}

TEST(ChainText, EmptyTextsStillTakeTheirLines) {
  const std::vector<std::string> lines =
      crLfLines(chainText(Caller{"", "", ""}, Session{1999, 12, 31, 0, "/n"}));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[4], "30");
  EXPECT_EQ(lines[7], "12/31/99");
}

TEST(ChainText, OnlyTextsWithoutLineEndsFitOnALine) {
  EXPECT_TRUE(fitsOnOneLine(""));
  EXPECT_TRUE(fitsOnOneLine("Sam \x01\x1A\xFF Sysop"));
  EXPECT_FALSE(fitsOnOneLine("Sam\r\n2"));
  EXPECT_FALSE(fitsOnOneLine("Sam\rSysop"));
  EXPECT_FALSE(fitsOnOneLine("Sam\n"));
}

}  // namespace
}  // namespace board
