// The bulletin's one story: the caller's real name, a verb phrase and a subject, picked by
// digits of the time of day from two constant tables. No random numbers and no state.
#pragma once

#include "door/text.h"
#include "dropfile/door_info.h"
#include "platform/platform.h"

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

// The digits as taken from one reading each; verbDigit and subjectDigit read the clock.
int verbDigitOf(const platform::ClockReading& reading);
int subjectDigitOf(const platform::ClockReading& reading);
int verbDigit();
int subjectDigit();

Headline composeHeadline(const DoorInfo& info, int verbDigit, int subjectDigit);
