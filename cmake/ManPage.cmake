# quorvel_add_man_page(<program> <include file>)
#
# Writes <program>.1 from the program's own --help, with the project's
# version and the sections of the include file (help2man's format) added,
# and installs it. The options are thereby described in one place, the
# program's help text. The version is given, not read from --version, whose
# further lines describe the machine the program runs on.
# A cross-build writes no pages: help2man would have to run the program.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(HELP2MAN help2man REQUIRED)
endif()

function(quorvel_add_man_page program include)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
      --include=${CMAKE_CURRENT_SOURCE_DIR}/${include}
      --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program} ${include}
    VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
