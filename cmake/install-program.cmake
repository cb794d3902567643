# rumorax_install_program(TARGET DESTINATION [STRIPPED]): how every build installs a program,
# so that all of them are stripped one way. The installed file loses its symbols and the
# compiler's notes (.comment, .note, as Debian strips programs) whenever the install is asked
# to strip (cmake --install --strip, and cpack); with STRIPPED always: the Windows programs,
# which sysops copy to their boards by hand. DESTINATION is relative to the install prefix.
function(rumorax_install_program target destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "STRIPPED" "" "")
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  set(strip "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      --remove-section=.note \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)")
  if(arg_STRIPPED)
    install(CODE "${strip}")
  else()
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)\n  ${strip}\nendif()")
  endif()
endfunction()
