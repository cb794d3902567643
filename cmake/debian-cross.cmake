# What every Linux cross build shares (cmake/linux-arm64.cmake, cmake/linux-armhf.cmake set
# the target first): Debian's clang for the triple, linking with Debian's cross binutils, and
# the target's own C and C++ libraries and what the tests preload from Debian's multiarch
# packages (libc6-dev, libstdc++-12-dev, libfaketime, libpng-dev, libansilove1 of that
# architecture), so the same library paths serve the link and the run. clang rather than
# Debian's gcc cross compilers: those conflict with gcc-multilib, which the DOS build needs.
# Programs built here run under qemu-user, which CTest uses to run the tests; the programs
# those tests start in turn (the door, its interpreter) reach qemu through the kernel's
# binfmt_misc entry, which scripts/lib.sh registers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${RUMORAX_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${RUMORAX_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${RUMORAX_CROSS_TRIPLE})
set(CMAKE_STRIP ${RUMORAX_CROSS_TRIPLE}-strip)
# Headers without an architecture (ansilove.h, png.h) are the machine's own; libraries are
# found only in the target's multiarch directory.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(RUMORAX_QEMU NAMES qemu-${RUMORAX_QEMU_CPU}-static qemu-${RUMORAX_QEMU_CPU})
if(RUMORAX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RUMORAX_QEMU})
endif()
