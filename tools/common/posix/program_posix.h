// What the companion programs share on POSIX only: the environment they start the door with.
#pragma once

#include <vector>

namespace common {

// This process's environment without COMSPEC, as an execve or posix_spawn argument (the
// strings are the environment's own). On a Linux board a COMSPEC names the board's idea of a
// DOS interpreter, if anything, never one the door could run: without it the door uses its
// own interpreter, which shows the page.
std::vector<char*> environmentWithoutComspec();

}  // namespace common
