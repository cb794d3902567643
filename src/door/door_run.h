// The door's whole life: one straight run from start to exit. Each step either completes or
// ends the run through raiseFailure (door/failure.h); both paths end with exit code 0.
#pragma once

namespace door {

[[noreturn]] void runDoor();

}  // namespace door
