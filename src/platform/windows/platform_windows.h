// What the Windows build does before the run starts, beside the services every build shares.
#pragma once

namespace platform {

// Disk trouble (drive not ready, write protection, bad media) fails the operation at once
// instead of asking the user; the mode found is what the interpreter runs with.
void takeOverDiskErrors();

}  // namespace platform
