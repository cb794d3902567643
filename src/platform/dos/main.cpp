// The DOS entry point, called by the start-up code once memory is cleared and static objects
// are built: the door's handlers for Ctrl-C and disk errors go in first, then the run.
#include "door/door_run.h"
#include "platform/dos/dos.h"

extern "C" void programMain() {
  dos::takeOverVectors();
  door::runDoor();
}
