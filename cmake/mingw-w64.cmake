# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (or 32-bit Windows, through
# cmake/mingw-w64-i686.cmake, which sets RUMORAX_MINGW_CPU first), in its POSIX-threads flavour
# (the tests' GoogleTest needs std::mutex; the door uses no threads at all). Everything is
# linked statically, so rumorax.exe needs no DLL beyond the system's own. Programs built here
# run under wine, which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DEFINED RUMORAX_MINGW_CPU)
  set(RUMORAX_MINGW_CPU x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${RUMORAX_MINGW_CPU})

set(mingw_prefix ${RUMORAX_MINGW_CPU}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(RUMORAX_WINE NAMES wine wine64)
if(RUMORAX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RUMORAX_WINE})
endif()
