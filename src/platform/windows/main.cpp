// The door takes no arguments and reads no settings of its own: the whole program is the run,
// with disk errors answered by the door itself rather than by a system dialog.
#include "door/door_run.h"
#include "platform/windows/platform_windows.h"

int main() {
  platform::takeOverDiskErrors();
  door::runDoor();
}
