# Cross-compiles for 32-bit Windows (i686) with Debian's mingw-w64: the same build as the
# 64-bit one, for boards kept on 32-bit Windows for its DOS support, which cannot run a 64-bit
# program. Its tests run under wine32.
set(RUMORAX_MINGW_CPU i686)
# wine runs a 32-bit program in an i386 process, so the tests preload i386's libfaketime.
set(RUMORAX_FAKETIME_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
