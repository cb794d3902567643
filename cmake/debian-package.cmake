# What the POSIX build installs beyond its programs (manual pages, README, copyright,
# changelog and lintian's overrides), and the Debian package made from those same install
# rules by CPack's DEB generator (`cpack --preset package`). CPack rather than a debian/ directory because the
# package is exactly one `cmake --install` of the build, so a prefix install and the package
# cannot drift apart, and making it needs no debhelper. What Debian asks beyond CPack's
# defaults is done here: manual pages, README and changelog compressed with gzip -9n, a DEP-5
# copyright file, stripped programs (rumorax_install_program), Depends from dpkg-shlibdeps.
include(GNUInstallDirs)
find_program(RUMORAX_GZIP gzip REQUIRED)

set(RUMORAX_PACKAGE_MAINTAINER "Rumorax Trash developers <rumorax@rumorax.invalid>"
    CACHE STRING "The Debian package's Maintainer field (name <address>)")

set(rumorax_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The changelog's newest entry names the version the package gets, so a version raised
# without an entry would ship a changelog that contradicts its package.
file(STRINGS ${rumorax_packaging}/changelog rumorax_newest LIMIT_COUNT 1)
if(NOT rumorax_newest MATCHES "^rumorax \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins \"${rumorax_newest}\": add an entry for "
                      "version ${PROJECT_VERSION} at its top")
endif()

# gzip -9n: best compression and no name or time stamp inside, as Debian wants, so the same
# source gives the same bytes. Installs the result into DESTINATION.
function(rumorax_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${RUMORAX_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "compress_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/compressed)
rumorax_install_compressed(${PROJECT_SOURCE_DIR}/man/rumorax.6 ${CMAKE_INSTALL_MANDIR}/man6)
rumorax_install_compressed(${PROJECT_SOURCE_DIR}/man/rumorax-board.1 ${CMAKE_INSTALL_MANDIR}/man1)
rumorax_install_compressed(${PROJECT_SOURCE_DIR}/man/rumorax-node.1 ${CMAKE_INSTALL_MANDIR}/man1)
rumorax_install_compressed(${rumorax_packaging}/changelog ${CMAKE_INSTALL_DOCDIR})
rumorax_install_compressed(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_INSTALL_DOCDIR})

# The copyright file in Debian's machine-readable form, made from LICENSE so that the two
# cannot disagree: its holders line, and its terms as a DEP-5 text block.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE rumorax_licence)
if(NOT rumorax_licence MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT licence text this package describes")
endif()
set(RUMORAX_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" rumorax_terms)
string(REPLACE "\n\n" "\n.\n" rumorax_terms "${rumorax_terms}")
string(REPLACE "\n" "\n " RUMORAX_LICENCE_TERMS " ${rumorax_terms}")
configure_file(${rumorax_packaging}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The hardening flags (src/platform/posix/) leave lintian one note it cannot get right: a
# program whose every checkable call is proved safe at compile time uses no checked call.
install(FILES ${rumorax_packaging}/lintian-overrides RENAME rumorax
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The package's long description: what the door does, for which boards, and what each
# companion program is for.
function(rumorax_package_description out)
  set(text "\
Rumorax Trash is a door: a program that a bulletin-board system runs while a
caller is on line. It reads the caller's user number and real name from the
board's WWIV CHAIN.TXT drop file, makes up one scandal headline about the
caller from the clock, and shows the caller the front page of a gossip weekly,
drawn in CP437 box characters and coloured with WWIV heart codes. It suits
WWIV, Synchronet, Mystic, Talisman and any other board that writes CHAIN.TXT.

rumorax-board plays the host board for a pretend caller, so that a sysop can
try the door and see its page in ANSI colour before a caller does (or draw it
as a PNG picture, with libansilove).

rumorax-node is what a board runs in the door's place: it fits each board's
drop file and way of starting doors to the door, turns heart codes into
colours where the board does not, and stays until the board has taken the
whole page.

The door itself needs only the C library; libstdc++ and libgcc are needed by
the companion programs.
")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# CPack's configuration must see every install rule, so it waits until the whole project has
# been read.
function(rumorax_finish_package)
  set(CPACK_PACKAGE_CONTACT "${RUMORAX_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "gossip-weekly front page door for WWIV-style bulletin boards")
  rumorax_package_description(CPACK_PACKAGE_DESCRIPTION)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build's toolchain names its Debian architecture; CPack would take the machine's.
  if(DEFINED RUMORAX_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${RUMORAX_DEBIAN_ARCHITECTURE})
  endif()
  # rumorax-board loads libansilove only to draw a picture (--png).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libansilove1")
  include(CPack)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL rumorax_finish_package)
