// Every process the door started, wherever it went. A child that calls setsid or setpgid and
// ignores SIGHUP leaves the door's process group, and killing that group no longer reaches
// it; as the session's child subreaper the launcher is handed each such orphan instead of
// init, so it can find them all among its own children and end them.
#pragma once

namespace launcher::posix {

// Before the door starts: orphans of the door's tree become the launcher's children.
void becomeSubreaper();

// Kills and reaps every child of the launcher, then the children those leave behind, until
// none is left. The door itself must be reaped first (it is killed with its group).
void endDescendants();

}  // namespace launcher::posix
