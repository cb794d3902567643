// The clock digits: rounding of the seconds, the verb and subject picked for a reading, and
// every subject reachable on both a fine clock and DOS's 18.2 Hz one. The tables' texts are
// held where a caller sees them, on the pages of the end-to-end tests.
#include "headline/headline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace door;

std::string str(Text text) {
  return std::string(text.bytes, text.size);
}

platform::ClockReading at(int seconds, int hundredths) {
  return platform::ClockReading{10, 0, static_cast<uint8_t>(seconds),
                                static_cast<uint8_t>(hundredths)};
}

TEST(Headline, SecondsRoundToTheNearest) {
  const struct {
    int seconds, hundredths, rounded;
  } cases[] = {{9, 0, 9},    {9, 49, 9},  {9, 50, 10}, {46, 50, 47},
               {59, 49, 59}, {59, 50, 0}, {59, 99, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(roundedSeconds(at(c.seconds, c.hundredths)), c.rounded)
        << c.seconds << "." << c.hundredths;
  }
}

TEST(Headline, VerbFollowsTheUnitsOfTheRoundedSeconds) {
  const struct {
    int seconds, hundredths;
    const char* verb;
  } cases[] = {
      {9, 0, "reveals hidden past to"},
      {10, 0, "reveals hidden past to"},
      {32, 0, "attacks"},
      {46, 50, "has sighting of"},
      {46, 49, "has love affair with"},
      {59, 50, "reveals hidden past to"},
      {18, 0, "is illegitimate child of"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(VerbTable[verbDigitOf(at(c.seconds, c.hundredths))]), c.verb)
        << c.seconds << "." << c.hundredths;
  }
}

TEST(Headline, EverySubjectIsReachable) {
  std::set<int> fine, dos;
  for (int hundredths = 0; hundredths < 100; ++hundredths) {
    fine.insert(subjectDigitOf(at(30, hundredths)));
  }
  // A DOS clock advances in ticks of about 5.5 hundredths.
  for (int tick = 0; tick < 19; ++tick) dos.insert(subjectDigitOf(at(30, tick * 100 / 18.2)));
  EXPECT_EQ(fine.size(), 10u);
  EXPECT_EQ(dos.size(), 10u);
  for (int digit : fine) EXPECT_TRUE(digit >= 0 && digit <= 9);
}

TEST(Headline, ComposedFromTheNameAsReadAndTheTwoDigits) {
  const char name[] = "  Jos\xE9 O'Hara! ";
  const Text realName = literal(name);
  const Headline headline = composeHeadline(realName, 2, 4);
  EXPECT_EQ(headline.realName.bytes, realName.bytes);
  EXPECT_EQ(str(headline.realName), name);
  EXPECT_EQ(str(headline.verb), "attacks");
  EXPECT_EQ(str(headline.subject), "Maffia Kingpin");
}

}  // namespace
