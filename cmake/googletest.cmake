# GoogleTest for the tests of every build, found once here: the machine's own (Debian's
# libgtest-dev) for a native build, or built from Debian's sources (googletest) with the
# cross compiler, whose programs cannot link the machine's. A freestanding toolchain (the DOS
# build) has no C++ library to build it with; its tests are DOS programs of their own.
#
# Test programs are named <part>_<kind>_tests: the part under test (door, launcher, board,
# common) and unit for its rules on their own, run for the real program run as a board runs
# it, or the concern of a group of end-to-end tests (door_failure_tests); a cross build's own
# begin with its platform (windows_door_run_tests).
if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
  return()
endif()

if(CMAKE_CROSSCOMPILING)
  set(RUMORAX_GOOGLETEST_SOURCES /usr/src/googletest
      CACHE PATH "GoogleTest sources to build with the cross compiler")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RUMORAX_GOOGLETEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# rumorax_add_tests(NAME SOURCES... [LIBRARIES lib...] [DEPENDS target...] [ONE_TEST test])
# A GoogleTest program linked with gtest_main, whose tests CTest lists one by one (named with
# the platform, or a Linux build's processor, in front in a cross build, where they run under
# its emulator), or, with ONE_TEST, as one test of that name: for programs whose start costs
# more than their tests. Each test is labelled with its program's name (ctest -L, -LE).
function(rumorax_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ONE_TEST" "LIBRARIES;DEPENDS")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  set(prefix "")
  if(CMAKE_CROSSCOMPILING AND RUMORAX_PLATFORM STREQUAL "posix")
    set(prefix "${CMAKE_SYSTEM_PROCESSOR}.")
  elseif(CMAKE_CROSSCOMPILING)
    set(prefix "${RUMORAX_PLATFORM}.")
  endif()
  if(arg_ONE_TEST)
    add_test(NAME ${prefix}${arg_ONE_TEST} COMMAND ${name})
    set_tests_properties(${prefix}${arg_ONE_TEST} PROPERTIES LABELS ${name})
  elseif(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX ${prefix}
                         PROPERTIES LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${name})
  endif()
endfunction()
