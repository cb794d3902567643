# Cross-compiles for 64-bit ARM Linux (Debian's arm64: a Raspberry Pi 3, 4 or 5 on a 64-bit
# system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RUMORAX_CROSS_TRIPLE aarch64-linux-gnu)
set(RUMORAX_QEMU_CPU aarch64)
set(RUMORAX_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
