// The run sequence. The clock digits are taken before any file is touched, and the drop file
// is read before the bulletin is created, so a bad drop file never costs an earlier bulletin;
// the run ends with the break setting put back and exit code 0. Each step closes what it
// opened before it returns or fails, so nothing is open while the interpreter runs.
#include "door/door_run.h"

#include "bulletin/bulletin_display.h"
#include "bulletin/bulletin_writer.h"
#include "door/failure.h"
#include "dropfile/door_info.h"
#include "headline/headline.h"
#include "platform/platform.h"

namespace door {

void runDoor() {
  noteConsole(platform::standardStreamsAreConsole());
  platform::switchBreakCheckingOff();

  const int verb = verbDigitOf(platform::readClock());
  const int subject = subjectDigitOf(platform::readClock());
  const DoorInfo info = readDoorInfo();
  writeBulletin(info, composeHeadline(info.realName, verb, subject));
  showBulletin();

  platform::restoreBreakChecking();
  platform::exitProgram(0);
}

}  // namespace door
