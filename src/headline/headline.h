// The bulletin's one story: the caller's real name, a verb phrase and a subject, picked by
// digits of the time of day from two constant tables. No random numbers, no state and no I/O:
// the run reads the clock and hands the readings in.
#pragma once

#include "door/text.h"
#include "platform/platform.h"

namespace door {

struct Headline {
  Text realName;
  Text verb;
  Text subject;
};

extern const Text VerbTable[10];
extern const Text SubjectTable[10];

// The seconds of a reading rounded to the nearest second: 50 hundredths or more count as
// the next second, and 59.50 or more gives 00.
int roundedSeconds(const platform::ClockReading& reading);

// The digits, each taken from one reading of the clock (the run reads it twice).
int verbDigitOf(const platform::ClockReading& reading);
int subjectDigitOf(const platform::ClockReading& reading);

// The caller's real name exactly as read, and the table entries at the two digits.
Headline composeHeadline(Text realName, int verbDigit, int subjectDigit);

}  // namespace door
