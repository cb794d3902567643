# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian's armhf, ARMv7:
# Raspberry Pi OS's 32-bit system, from the Pi 2 on: ARMv7-A with VFPv3-D16, clang's default).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(RUMORAX_CROSS_TRIPLE arm-linux-gnueabihf)
set(RUMORAX_QEMU_CPU arm)
set(RUMORAX_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
