# libfaketime freezes the clock for the tests that need a known instant. It is looked up once
# here, in every build, and its path handed to every test program that preloads it; the
# scripts read it from the build's cache (faketime_library in scripts/lib.sh), so the
# benchmark's build, which has no tests, knows it too. Only the tests cannot do without it.
# The target's own comes first: a cross build's door can preload only a library of its kind,
# and a Windows build's tests preload it into wine, whose loader is i386 for 32-bit programs
# (its toolchain names the multiarch directory).
if(NOT DEFINED RUMORAX_FAKETIME_MULTIARCH)
  set(RUMORAX_FAKETIME_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
endif()
find_file(RUMORAX_FAKETIME_LIBRARY libfaketime.so.1
          PATHS /usr/lib/${RUMORAX_FAKETIME_MULTIARCH}/faketime /usr/lib/x86_64-linux-gnu/faketime
                /usr/lib/faketime /usr/local/lib/faketime
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT RUMORAX_FAKETIME_LIBRARY AND RUMORAX_TESTS AND NOT RUMORAX_PLATFORM STREQUAL "dos")
  message(FATAL_ERROR "libfaketime not found: install the Debian package faketime")
endif()

# What the tests put in LD_PRELOAD. A Linux cross build's tests start programs of two kinds,
# the build's own and the machine's (sh), so they name the library through ld.so's $LIB,
# which each loader expands to its own multiarch directory, here in a folder of the build's:
# the build's own programs find their libfaketime there, the machine's find glibc's empty
# libdl stub. The machine's programs need no frozen clock, and must not join the build's:
# libfaketime's processes share one semaphore, and a 32-bit glibc lays it out otherwise than
# a 64-bit one, so an amd64 sh and an armhf door on one clock end up each waiting on the other.
set(RUMORAX_FAKETIME_PRELOAD "${RUMORAX_FAKETIME_LIBRARY}")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND RUMORAX_FAKETIME_LIBRARY MATCHES "^/usr/lib/[^/]+/faketime/")
  set(machine_multiarch "${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu")
  set(preload_folder "${CMAKE_BINARY_DIR}/faketime/lib")
  file(MAKE_DIRECTORY "${preload_folder}/${RUMORAX_FAKETIME_MULTIARCH}"
       "${preload_folder}/${machine_multiarch}")
  file(CREATE_LINK "${RUMORAX_FAKETIME_LIBRARY}"
       "${preload_folder}/${RUMORAX_FAKETIME_MULTIARCH}/libfaketime.so.1" SYMBOLIC)
  file(CREATE_LINK "/usr/lib/${machine_multiarch}/libdl.so.2"
       "${preload_folder}/${machine_multiarch}/libfaketime.so.1" SYMBOLIC)
  set(RUMORAX_FAKETIME_PRELOAD "${CMAKE_BINARY_DIR}/faketime/\$LIB/libfaketime.so.1")
endif()
