// The door takes no arguments and reads no settings of its own: the whole program is the run.
#include "door/door_run.h"

int main() {
  door::runDoor();
}
