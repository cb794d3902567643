# Cross-compiling the door into a real-mode DOS .COM with the host's own g++: -m16 makes
# 32-bit code that runs in real mode through operand-size prefixes, and -march=i386 keeps out
# the instructions a 386 lacks (CMOV among them). There is no C library: the platform layer
# brings its own start-up code, linker script and the few memory routines gcc calls.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Nothing can be linked before the platform layer exists, so probe by compiling only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_flags "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-stack-protector")
string(APPEND dos_flags " -fno-asynchronous-unwind-tables -fno-unwind-tables")
string(APPEND dos_flags " -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--gc-sections,--build-id=none")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--no-warn-rwx-segments")
