// The verb comes from the units of the rounded seconds. The subject comes from a second
// reading, from the units of its hundredths: that digit runs through all ten values within
// a tenth of a second even on an 18.2 Hz DOS clock, and it does not depend on the rounding
// that picks the verb.
#include "headline/headline.h"

namespace door {

const Text VerbTable[10] = {
    literal("reveals hidden past to"),
    literal("gives birth to"),
    literal("attacks"),
    literal("marries"),
    literal("stalks"),
    literal("divorces"),
    literal("has love affair with"),
    literal("has sighting of"),
    literal("is illegitimate child of"),
    literal("reveals hidden past to"),
};

const Text SubjectTable[10] = {
    literal("Hank Vossler"),
    literal("incredible frog boy"),
    literal("Bigfoot"),
    literal("space alien"),
    literal("Maffia Kingpin"),
    literal("Loch Ness Monster"),
    literal("possessed teenager"),
    literal("Rocco"),
    literal("Jasper Quillby"),
    literal("ghost of Rosalind Quade"),
};

int roundedSeconds(const platform::ClockReading& reading) {
  const int seconds = reading.seconds + (reading.hundredths >= 50 ? 1 : 0);
  return seconds % 60;
}

int verbDigitOf(const platform::ClockReading& reading) {
  return roundedSeconds(reading) % 10;
}

int subjectDigitOf(const platform::ClockReading& reading) {
  return reading.hundredths % 10;
}

Headline composeHeadline(Text realName, int verbDigit, int subjectDigit) {
  return Headline{realName, VerbTable[verbDigit], SubjectTable[subjectDigit]};
}

}  // namespace door
